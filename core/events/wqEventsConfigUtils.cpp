/*
 * Stores the settings of event parts in two tables and resolves them when an event runs. A head
 * row names a property's current value type; value rows under its id hold one text or number per
 * type. An editor's element is checked in full, then its head row is found or made, its values are
 * upserted, and value rows not marked to stay are deleted. The getters join the head to the value
 * row of its current type and follow it, where needed, into a record's values or a placed query.
 * The upsert methods open no transaction themselves; the setters here wrap them in one.
 */
#include "core/events/wqEventsConfigUtils.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthToken.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplates.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"
#include "platform/xml/XmlNodeList.h"

#include <cctype>
#include <optional>
#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// Escapes for use inside a quoted SQL literal; the quotes themselves are left to the statement
// that takes the result.
std::string Escaped(std::string_view text) {
    return Common::SqlEscape(platform::Variant(std::string(text)));
}

// The 0 passed along is the fallback for a column without a usable number, such as integer_value
// when a LEFT JOIN found no value row.
long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

// A whole number written as one ("-12", " 7 "); nothing for any other text.
std::optional<long> WholeNumber(std::string_view text) {
    // Just blanks are trimmed, so a tab or line break around the digits makes the text fail below.
    // A text that is empty or all blanks stops here, which is what makes reading text[0] further
    // down valid.
    std::size_t start = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(start, end - start + 1);
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Refuses a sign without digits, and more than ten digits. Ten digits cannot overflow the long
    // long sum, so the range test can wait until the end. Leading zeros count too: "00000000007"
    // has eleven digits and is refused.
    if (i == text.size() || text.size() - i > 10) {
        return std::nullopt;
    }
    long long value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can
        // be.
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) {
            return std::nullopt;
        }
        value = value * 10 + (text[k] - '0');
    }
    if (text[0] == '-') {
        value = -value;
    }
    // The limits are those of a 32-bit number, written out so that the result is the same where
    // long has 64 bits. "2147483648" passes the digit count and is refused here, while
    // "-2147483648" is accepted.
    if (value < -2147483648LL || value > 2147483647LL) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

// Turns a refused text into error 13, with `what` naming the attribute or value at fault. The
// setters call it before they open their transaction, so the error leaves the tables untouched.
long NumberOrRaise(std::string_view text, std::string_view what) {
    const auto number = WholeNumber(text);
    if (!number) {
        throw Error(13, "wqEventsConfigUtils",
                    std::string(what) + " is not a whole number: \"" + std::string(text) + "\"");
    }
    return *number;
}

// No dictionary, no such key and a Null or Empty value all give "", so a caller cannot tell a
// missing field from an empty one.
std::string TextOf(const platform::Dictionary* dict, const std::string& key) {
    if (!dict) {
        return {};
    }
    const platform::Variant* value = dict->LookupString(key);
    return value && !value->IsNull() && !value->IsEmpty() ? platform::CStr(*value) : std::string();
}

// The two arrays run in parallel: entry k of one belongs to entry k of the other. AppendPropertyEl
// also indexes the names by value type minus one, so the first three must stay in the order of
// types 1, 2 and 3. The token type is 6 and does not fit that rule, which is why its name is
// written out there.
constexpr std::string_view kValueAttributes[] = {"formfieldid", "queryinstanceid", "queryfieldid", "oauthtokenid"};
constexpr long kValueAttributeTypes[] = {FormFieldIdPropertyValueType, QueryInstanceIdPropertyValueType,
                                         QueryFieldIdPropertyValueType, OAuthTokenIdPropertyValueType};

} // namespace

bool wqEventsConfigUtils::IsWholeNumber(std::string_view text) {
    return WholeNumber(text).has_value();
}

// Looks the head row up by part and property type and changes just its current value type; the
// value rows stay, whatever their type. The lookup and the write are separate statements, and both
// setters here call this inside their transaction.
long wqEventsConfigUtils::UpdateProperty(long eventPartId, long propertyType, long currentValueType) {
    auto db = Utility()->SiteDB();
    auto rs = db->RunQuery("SELECT propertyid FROM eventpartproperty WHERE eventpartid = " + N(eventPartId) +
                           " AND propertytype = " + N(propertyType) + ";");
    if (rs && !rs->Eof()) {
        const long id = LongOf(*rs, "propertyid");
        rs->Close();
        db->ExecuteQuery("UPDATE eventpartproperty SET currentvaluetype = " + N(currentValueType) +
                         " WHERE propertyid = " + N(id) + ";");
        return id;
    }
    db->ExecuteQuery("INSERT INTO eventpartproperty(eventpartid, propertytype, currentvaluetype) VALUES(" +
                     N(eventPartId) + ", " + N(propertyType) + ", " + N(currentValueType) + ");");
    // Has to follow the INSERT on the same database object, since another insert in between would
    // change the id returned.
    return static_cast<long>(db->GetLastInsertId());
}

// Touches the text column alone, so an integer_value already in the row is left as it is.
void wqEventsConfigUtils::UpdateTextValue(long propertyId, long valueType, std::string_view text) {
    // One statement on the row's key: an unchanged text saved again changes nothing and adds no row.
    Utility()->SiteDB()->ExecuteQuery("INSERT INTO eventpartpropertyvalue(propertyid, valuetype, text) VALUES(" +
                                      N(propertyId) + ", " + N(valueType) + ", '" + Escaped(text) +
                                      "') ON DUPLICATE KEY UPDATE text = VALUES(text);");
}

// The counterpart for numbers. It relies on the same table key over property and value type: the
// first save inserts, a later one replaces integer_value and leaves text alone.
void wqEventsConfigUtils::UpdateLongValue(long propertyId, long valueType, long value) {
    Utility()->SiteDB()->ExecuteQuery(
        "INSERT INTO eventpartpropertyvalue(propertyid, valuetype, integer_value) VALUES(" + N(propertyId) + ", " +
        N(valueType) + ", " + N(value) + ") ON DUPLICATE KEY UPDATE integer_value = VALUES(integer_value);");
}

// Both the head row and the value row must be of type 5. A property switched to another type
// therefore reads as 0 even while its old number is still stored, and a stored 0 looks the same as
// no property.
long wqEventsConfigUtils::GetLongProperty(long eventPartId, long propertyType) {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT epv.integer_value FROM eventpartproperty ep INNER JOIN eventpartpropertyvalue epv ON ep.propertyid = "
        "epv.propertyid AND ep.currentvaluetype = epv.valuetype WHERE ep.eventpartid = " +
        N(eventPartId) + " AND ep.propertytype = " + N(propertyType) + " AND ep.currentvaluetype = 5;");
    return rs && !rs->Eof() ? LongOf(*rs, "integer_value") : 0;
}

void wqEventsConfigUtils::SetLongProperty(long eventPartId, long propertyType, long value) {
    auto utility = Utility();
    DbTransaction transaction(utility->SiteDB(), utility.get());
    // The inner call runs first and supplies the property id under which the number is then
    // stored. The type is passed twice because GetLongProperty finds the number just when head and
    // value row agree on it.
    UpdateLongValue(UpdateProperty(eventPartId, propertyType, LongPropertyValueType), LongPropertyValueType, value);
    transaction.Commit();
}

// Reads the shape AppendLongPropertyEl writes. Property type 3 with the text " 7 " stores 7 under
// type 3; a missing attribute is read as "" and raises error 13.
void wqEventsConfigUtils::SetLongPropertyFromEl(long eventPartId, const platform::XmlNodePtr& propertyEl) {
    if (!propertyEl) {
        throw Error(91, "wqEventsConfigUtils", "No Property element");
    }
    const long propertyType = NumberOrRaise(propertyEl->getAttribute("propertytype").value_or(""), "propertytype");
    const long value = NumberOrRaise(propertyEl->text(), "The property's number");
    SetLongProperty(eventPartId, propertyType, value);
}

// A property that was never stored is written as 0, so an editor that sends the element back
// unchanged creates a row holding 0.
void wqEventsConfigUtils::AppendLongPropertyEl(long eventPartId, platform::XmlDocument& dom,
                                               const platform::XmlNodePtr& parentEl, long propertyType) {
    auto property = dom.createElement("Property");
    parentEl->appendChild(property);
    property->setAttribute("propertytype", N(propertyType));
    property->appendChild(dom.createTextNode(N(GetLongProperty(eventPartId, propertyType))));
}

// A query field needs two value rows of one property: the field id comes in from the current row
// of type 3, the placed query's id is read here from the row of type 2. With 40 under type 2 and 7
// under type 3, the result is field 7 of placed query 40. A missing or non-positive id, or no
// output page, gives "".
std::string wqEventsConfigUtils::QueryFieldText(long propertyId, long queryFieldId, std::string_view fireParameters) {
    if (queryFieldId < 1) {
        return {};
    }
    auto utility = Utility();
    auto rs = utility->SiteDB()->RunQuery(
        "SELECT integer_value FROM eventpartpropertyvalue WHERE propertyid = " + N(propertyId) + " AND valuetype = 2;");
    const long instanceId = rs && !rs->Eof() ? LongOf(*rs, "integer_value") : 0;
    if (instanceId < 1) {
        return {};
    }
    auto page = utility->Features()->FormTemplates()->GetOutputPageForInstanceId(instanceId, fireParameters, true);
    if (!page) {
        return {};
    }
    std::string text = page->GetFormattedFirstQueryFieldAsString(queryFieldId);
    // The text has been copied out by now, so the page can be shut down before returning.
    page->ShutDown();
    return text;
}

std::string wqEventsConfigUtils::GetTextPropertyValue(long eventPartId, long propertyType,
                                                      std::string_view fireParameters,
                                                      const platform::Dictionary* recordValues, bool& isDefault) {
    // Reset on every call, so a flag left from an earlier property does not carry over.
    isDefault = false;
    // The LEFT JOIN keeps a head row that has no value row of its current type. A Default property
    // is stored that way by SetPropertyFromEl, and an inner join would make it look as if it did
    // not exist.
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT ep.propertyid, ep.currentvaluetype, epv.text, epv.integer_value FROM eventpartproperty ep LEFT JOIN "
        "eventpartpropertyvalue epv ON ep.propertyid = epv.propertyid AND ep.currentvaluetype = epv.valuetype WHERE "
        "ep.eventpartid = " +
        N(eventPartId) + " AND ep.propertytype = " + N(propertyType) + ";");
    if (!rs || rs->Eof()) {
        return {};
    }
    const long propertyId = LongOf(*rs, "propertyid");
    const long valueType = LongOf(*rs, "currentvaluetype");
    const std::string text = Common::GetFieldStr(rs->Fields()["text"]);
    const long number = LongOf(*rs, "integer_value");
    rs->Close();
    switch (valueType) {
    case TextPropertyValueType:
        return text;
    case FormFieldIdPropertyValueType:
        // Record values are keyed by field id: number 7 looks up "field_7". An id below 1 means no
        // field was chosen.
        return number >= 1 ? TextOf(recordValues, "field_" + N(number)) : std::string();
    case QueryFieldIdPropertyValueType:
        return QueryFieldText(propertyId, number, fireParameters);
    case DefaultPropertyValueType:
        isDefault = true;
        return {};
    default:
        return {};
    }
}

long wqEventsConfigUtils::GetOAuthTokenIdPropertyValue(long eventPartId, long propertyType,
                                                       std::string_view fireParameters,
                                                       const platform::Dictionary* recordValues, long& valueType) {
    // Stays -1 when the part has no such property, which the caller can tell from 0, the Text
    // type.
    valueType = -1;
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT ep.propertyid, ep.currentvaluetype, epv.integer_value FROM eventpartproperty ep LEFT JOIN "
        "eventpartpropertyvalue epv ON ep.propertyid = epv.propertyid AND ep.currentvaluetype = epv.valuetype WHERE "
        "ep.eventpartid = " +
        N(eventPartId) + " AND ep.propertytype = " + N(propertyType) + ";");
    if (!rs || rs->Eof()) {
        return 0;
    }
    const long propertyId = LongOf(*rs, "propertyid");
    valueType = LongOf(*rs, "currentvaluetype");
    const long number = LongOf(*rs, "integer_value");
    rs->Close();
    switch (valueType) {
    case OAuthTokenIdPropertyValueType:
        return number;
    case FormFieldIdPropertyValueType:
        // The field's text is itself read as a token id: if "field_7" holds "31", the result is
        // 31. Text that is no number falls back to 0.
        return number >= 1 ? Common::ToLong(platform::Variant(TextOf(recordValues, "field_" + N(number))), 0) : 0;
    case QueryFieldIdPropertyValueType:
        return Common::ToLong(platform::Variant(QueryFieldText(propertyId, number, fireParameters)), 0);
    default:
        // Text, Default and unknown types name no token, but valueType still tells the caller
        // which of them was set.
        return 0;
    }
}

// Works in two phases: parse and check everything, then write inside one transaction. The value
// types collected in `keep` decide which rows survive the closing DELETE, so a value left out of
// the element is removed unless a rule below keeps it.
void wqEventsConfigUtils::SetPropertyFromEl(long eventPartId, const platform::XmlNodePtr& propertyEl,
                                            bool protectText) {
    if (!propertyEl) {
        throw Error(91, "wqEventsConfigUtils", "No Property element");
    }
    // Every number first: a refused element stores nothing.
    const long propertyType = NumberOrRaise(propertyEl->getAttribute("propertytype").value_or(""), "propertytype");
    const long currentValueType =
        NumberOrRaise(propertyEl->getAttribute("currentvaluetype").value_or(""), "currentvaluetype");
    struct Value {
        long type;
        long number;
    };
    std::vector<Value> values;
    // Attributes outside the table, such as propertytype itself, are passed over. An attribute
    // that is present but empty is refused as not being a number, whereas an absent one adds no
    // value.
    for (const auto& attribute : propertyEl->attributes()) {
        const std::string name = attribute->nodeName();
        for (std::size_t k = 0; k < std::size(kValueAttributes); ++k) {
            if (name == kValueAttributes[k]) {
                values.push_back({kValueAttributeTypes[k], NumberOrRaise(attribute->text(), name)});
            }
        }
    }
    auto textEl = propertyEl->selectSingleNode("Text");
    // A missing Text element and an empty one both become "", and both count as no text sent.
    std::string text = textEl ? textEl->text() : std::string();
    if (protectText && !text.empty()) {
        // Protection comes before the length test because the protected form is what goes into the
        // column; it can be too long although the text typed was not.
        text = platform::DataProtection().Protect(text);
        if (text.size() > 255) {
            throw Error(5, "wqEventsConfigUtils", "The password is too long to be stored");
        }
    }
    if (text.size() > 255) {
        throw Error(5, "wqEventsConfigUtils", "The text is longer than 255 characters");
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    // Opened after the last length and number check, so refused input does not get as far as a
    // write.
    DbTransaction transaction(db, utility.get());
    const long propertyId = UpdateProperty(eventPartId, propertyType, currentValueType);
    std::string keep;
    // Builds the list for NOT IN. A text together with formfieldid and queryfieldid gives "0,1,3",
    // so rows of types 2, 5 and 6 are deleted at the end.
    const auto kept = [&keep](long type) { keep += (keep.empty() ? "" : ",") + N(type); };
    if (!text.empty()) {
        UpdateTextValue(propertyId, TextPropertyValueType, text);
        kept(TextPropertyValueType);
    } else if (protectText) {
        kept(TextPropertyValueType); // a credential sent back without its text stays as it was
    }
    for (const Value& value : values) {
        if (value.type == OAuthTokenIdPropertyValueType && value.number >= 1) {
            // Only a token's owner may assign it: another editor sending the id back keeps the token chosen before.
            auto token = utility->Features()->OAuth()->GetToken(value.number);
            auto user = utility->CurrentUser();
            // A token that cannot be found, one without an owner, a visit without a user and a
            // different user are all treated alike: the type is marked as kept but nothing is
            // written. If no token was stored before, none is stored now. Ids below 1 skip this
            // test and are written as sent.
            if (!token || token->UserId() < 1 || !user || user->UserId() != token->UserId()) {
                kept(value.type);
                continue;
            }
        }
        UpdateLongValue(propertyId, value.type, value.number);
        kept(value.type);
    }
    // Comes after the upserts because the list is complete only then. With an empty list the type
    // condition is dropped and all value rows of the property go, leaving just its head row.
    db->ExecuteQuery("DELETE FROM eventpartpropertyvalue WHERE propertyid = " + N(propertyId) +
                     (keep.empty() ? std::string() : " AND valuetype NOT IN(" + keep + ")") + " ;");
    transaction.Commit();
}

void wqEventsConfigUtils::AppendPropertyEl(long eventPartId, platform::XmlDocument& dom,
                                           const platform::XmlNodePtr& parentEl, long propertyType, bool withText) {
    auto property = dom.createElement("Property");
    parentEl->appendChild(property);
    property->setAttribute("propertytype", N(propertyType));
    auto db = Utility()->SiteDB();
    // Read with a query of its own: a property without value rows, such as Default, returns
    // nothing from the join below. -1 is what the editor gets when there is no head row.
    long currentValueType = -1;
    auto head = db->RunQuery("SELECT currentvaluetype FROM eventpartproperty WHERE eventpartid = " + N(eventPartId) +
                             " AND propertytype = " + N(propertyType) + ";");
    if (head && !head->Eof()) {
        currentValueType = LongOf(*head, "currentvaluetype");
    }
    // Joins on the property alone, not on the current type, so the editor also receives stored
    // values that are not in use at the moment.
    auto rs = db->RunQuery("SELECT epv.valuetype, epv.text, epv.integer_value FROM eventpartproperty ep INNER JOIN "
                           "eventpartpropertyvalue epv ON ep.propertyid = epv.propertyid WHERE ep.eventpartid = " +
                           N(eventPartId) + " AND ep.propertytype = " + N(propertyType) + " ORDER BY epv.valuetype;");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long valueType = LongOf(*rs, "valuetype");
        const long number = LongOf(*rs, "integer_value");
        switch (valueType) {
        case FormFieldIdPropertyValueType:
        case QueryInstanceIdPropertyValueType:
        case QueryFieldIdPropertyValueType:
            if (number >= 1) {
                // Types 1 to 3 map to entries 0 to 2 of the name table: type 3 writes
                // "queryfieldid".
                property->setAttribute(kValueAttributes[valueType - 1], N(number));
            }
            break;
        case OAuthTokenIdPropertyValueType:
            if (number >= 1) {
                property->setAttribute("oauthtokenid", N(number));
                auto utility = Utility();
                auto token = utility->Features()->OAuth()->GetToken(number);
                // A token that no longer exists still gets its id attribute and an empty name
                // element.
                AppendTextEl(dom, property, "OAuthTokenName", token ? token->Name() : std::string());
                auto user = utility->CurrentUser();
                const long owner = token ? token->UserId() : 0;
                // The owner's name is added when the token belongs to someone other than the
                // current user, or when there is no current user. SetPropertyFromEl applies the
                // same comparison when the id is sent back.
                if (owner >= 1 && (!user || user->UserId() != owner)) {
                    auto ownerUser = utility->Users()->GetUser(utility->ContextSiteId(), owner, "", "");
                    AppendTextEl(dom, property, "OAuthUser", ownerUser ? ownerUser->userName() : std::string());
                }
            }
            break;
        case TextPropertyValueType:
            // Leaving the text out works together with protectText in SetPropertyFromEl, which
            // keeps the stored text when the element returns without one.
            if (withText) {
                AppendTextEl(dom, property, "Text", Common::GetFieldStr(rs->Fields()["text"]));
            }
            break;
        default:
            break;
        }
    }
    property->setAttribute("currentvaluetype", N(currentValueType));
}

// The value goes in as a text node, so characters such as "<" or "&" remain text and do not become
// markup.
platform::XmlNodePtr wqEventsConfigUtils::AppendTextEl(platform::XmlDocument& dom, const platform::XmlNodePtr& parentEl,
                                                       std::string_view name, std::string_view text) {
    auto element = dom.createElement(name);
    parentEl->appendChild(element);
    element->appendChild(dom.createTextNode(text));
    return element;
}

} // namespace wq
