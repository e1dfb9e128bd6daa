#pragma once
// The typed properties of event parts (the settings of the status-post, lookup and record-update actions): stored
// in eventpartproperty (one row per part and property type, its current value type) and eventpartpropertyvalue
// (one row per value type), resolved when the event runs (a literal, a value of the fired record, of a placed
// query, a default, a number, an OAuth token), and turned into `Property` elements for the editors and back.

#include "core/common/Manager.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
}

namespace wq {

enum EventPartPropertyValueTypeEnum : long {
    TextPropertyValueType = 0,
    FormFieldIdPropertyValueType = 1,
    QueryInstanceIdPropertyValueType = 2,
    QueryFieldIdPropertyValueType = 3,
    DefaultPropertyValueType = 4,
    LongPropertyValueType = 5,
    OAuthTokenIdPropertyValueType = 6,
};

class wqEventsConfigUtils : public Manager {
public:
    // The number of a long property (current value type 5); 0 when there is none.
    long GetLongProperty(long eventPartId, long propertyType);
    void SetLongProperty(long eventPartId, long propertyType, long value);
    // A long property from its element (`propertytype` and the number as its text); error 13 (nothing stored) for
    // a text that is not a whole number. One transaction.
    void SetLongPropertyFromEl(long eventPartId, const platform::XmlNodePtr& propertyEl);
    void AppendLongPropertyEl(long eventPartId, platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl,
                              long propertyType);
    // The resolved text of a property; `isDefault` when its current value type is Default.
    std::string GetTextPropertyValue(long eventPartId, long propertyType, std::string_view fireParameters,
                                     const platform::Dictionary* recordValues, bool& isDefault);
    // The OAuth token id a property names (a token, or a whole number of the record or a query); 0 when none.
    long GetOAuthTokenIdPropertyValue(long eventPartId, long propertyType, std::string_view fireParameters,
                                      const platform::Dictionary* recordValues, long& valueType);
    // A property from an editor's element: every number checked first (error 13, nothing stored), then the rows in
    // one transaction. `protectText`: the text is a credential, stored protected and never cleared by an element
    // without one.
    void SetPropertyFromEl(long eventPartId, const platform::XmlNodePtr& propertyEl, bool protectText = false);
    // The property's element; `withText` false leaves a credential's text out.
    void AppendPropertyEl(long eventPartId, platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl,
                          long propertyType, bool withText = true);
    // Finds or creates the property row with its current value type; its id.
    long UpdateProperty(long eventPartId, long propertyType, long currentValueType);
    // Upserts one value row (an unchanged value saved again inserts nothing).
    void UpdateTextValue(long propertyId, long valueType, std::string_view text);
    void UpdateLongValue(long propertyId, long valueType, long value);
    static platform::XmlNodePtr AppendTextEl(platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl,
                                             std::string_view name, std::string_view text);

    // Whether the text is a whole number of a long's range.
    static bool IsWholeNumber(std::string_view text);

private:
    std::string QueryFieldText(long propertyId, long queryFieldId, std::string_view fireParameters);
};

} // namespace wq
