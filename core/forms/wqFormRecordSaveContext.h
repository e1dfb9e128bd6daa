#pragma once
// What one save of a record hands from its core to the link handling: the posted values, the saving user, the
// number format, the submitting page's parameter string, the creation values for records made from text lines and
// the custom edit form the submitting page shows (if any). Lives for the length of one save.

#include "core/forms/wqFormRecord.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace wq {

struct wqFormRecord::SaveContext {
    explicit SaveContext(const PostedValues& posted) : values(posted) {}

    const PostedValues& values;
    std::shared_ptr<User> user;
    long numericFormat = 0;
    std::string_view parameterString;
    // referer, client address, page referer, server address
    std::array<std::string, 4> creation;
    bool hasCustomForm = false;
    std::string customFormText;
    long customFormTextId = 0;
    bool secureFiles = false;
};

} // namespace wq
