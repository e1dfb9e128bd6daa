#pragma once
// A user of a site. Loading users comes with the users subsystem.

#include "core/common/Manager.h"

#include <string>

namespace wq {

class User : public Manager {
public:
    virtual long UserId() const { return userId_; }
    virtual std::string userName() const { return userName_; }
    virtual std::string FirstName() const { return firstName_; }
    virtual std::string LastName() const { return lastName_; }

protected:
    long userId_ = 0;
    std::string userName_, firstName_, lastName_;
};

} // namespace wq
