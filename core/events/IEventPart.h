#pragma once
// The interface of the action classes that keep settings of their own in an event part's data XML: appended under
// an element for the editor, stored from one, removed with the part.

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

class IEventPart {
public:
    virtual ~IEventPart() = default;
    virtual void AppendDataEl(platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl) = 0;
    virtual void UpdateWithDataEl(const platform::XmlNodePtr& dataEl) = 0;
    virtual void Delete() = 0;
};

} // namespace wq
