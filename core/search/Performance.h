#pragma once
// Page-hit statistics. Recording and the information dictionary of background jobs come with the
// statistics subsystem; until then they raise.

#include "core/common/Manager.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string_view>

namespace wq {

class Feature;
class User;

class Performance : public Manager {
public:
    // A new information dictionary for a background job.
    virtual std::shared_ptr<platform::Dictionary> NewInfoDictionary();
    // Takes the dictionary a job was given and returns the one it is to use.
    virtual std::shared_ptr<platform::Dictionary> TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given);
    virtual void LogPageHit(std::shared_ptr<Feature> feature, std::shared_ptr<User> user, std::string_view serverName,
                            std::string_view ipAddress, std::string_view referer, long integerValue,
                            std::string_view memoValue, std::string_view linkText, std::string_view linkQueryString,
                            long count, long flag);
    // Counts the web-server log rows and page views of every site hour by hour into the sites' statistics periods.
    virtual void PrepareHourlySiteStats();
};

} // namespace wq
