#pragma once
// One entry of a MIME map (the "MimeMap" object of the ADSI provider): a file extension with its leading dot
// (".svg") and the content type served for it. A `MimeMap` property of the store holds a list of these.

#include "platform/automation/Variant.h"

#include <memory>
#include <string>

namespace wq::platform::iis {

class MimeMap : public Object {
public:
    MimeMap() = default;
    MimeMap(std::string extension, std::string mimeType)
        : Extension(std::move(extension)), MimeType(std::move(mimeType)) {}

    std::string Extension;
    std::string MimeType;

    bool operator==(const MimeMap&) const = default;
};

using MimeMapPtr = std::shared_ptr<MimeMap>;

} // namespace wq::platform::iis
