#pragma once
// The text cache of the texts subsystem; verifying it comes with that subsystem.

#include "core/common/Manager.h"

namespace wq {

class TextCache : public Manager {
public:
    virtual void Verify();
};

} // namespace wq
