/*
 * Keeps the values given for one form field and turns them into two outputs: "&name=value" text
 * for the request URL, and criteria for a search of the records already held. Each AddValues call
 * becomes a holder with its own operator, and both outputs walk the holders in the order they were
 * added. The operator counts only for the criteria; the request text carries just the values.
 */
#include "core/feeds/ExternalLookupFFParam.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/feeds/ELookupCacheRecordFinder.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

constexpr long kNumberLike = 1, kSingleLink = 7, kMultiLink = 8;

} // namespace

// ---------------------------------------------------------------- one call's values

void ExternalLookupFFParamVal::Configure(IUtility* utility, std::string_view op, std::vector<std::string> values) {
    utility_ = utility;
    operator_ = op;
    values_ = std::move(values);
}

std::string ExternalLookupFFParamVal::GetRequestText(wqFormField& field, std::string_view parameterName) {
    auto utilities = utility_->GetVisit()->Utilities();
    const std::string name = utilities->PercentEncode(parameterName);
    const long kind = field.GetDataType();
    std::string text;
    if (kind == kNumberLike) {
        const std::string ids = Common::CleanIdList(values_.empty() ? std::string() : values_.front(), "");
        if (!ids.empty()) {
            // The raw name is passed on because GetOptionRequestText encodes it itself; an encoded
            // one would be encoded twice.
            return GetOptionRequestText(ids, field.FieldType(), parameterName);
        }
        const std::string type = field.FieldType();
        // User fields may be given names instead of ids, which are then sent as they came; other
        // number-like fields without a usable id send nothing.
        if (type == "username" || type == "updatedby") {
            for (const auto& value : values_) {
                text += "&" + name + "=" + utilities->PercentEncode(value);
            }
        }
        return text;
    }
    if (kind == kSingleLink || kind == kMultiLink) {
        return utility_->GetVisit()->Features()->Forms()->GetLinkRecordText(field, parameterName, values_);
    }
    for (const auto& value : values_) {
        text += "&" + name + "=" + utilities->PercentEncode(value);
    }
    return text;
}

std::string ExternalLookupFFParamVal::GetOptionRequestText(std::string_view idList, std::string_view fieldType,
                                                           std::string_view parameterName) {
    auto utilities = utility_->GetVisit()->Utilities();
    const std::string name = utilities->PercentEncode(parameterName);
    // Cleaned here as well, so that the text joined into IN(...) does not depend on what the
    // caller did.
    const std::string ids = Common::CleanIdList(idList, "0");
    std::string text;
    // For these two types the ids name option rows, and the remote side gets each option's value,
    // in the options' own sequence rather than the list's order.
    if (fieldType == "ddloption" || fieldType == "radiooption") {
        auto rs = utility_->SiteDB()->RunQuery("SELECT value FROM formfieldoption WHERE formfieldoptionid IN(" + ids +
                                               ") ORDER BY sequence;");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            text += "&" + name + "=" + utilities->PercentEncode(FieldText(rs->Fields()["value"]));
        }
        return text;
    }
    // With parameter p, "4,17" gives "&p=4", then "17" is left, has no comma and gives "&p=17".
    std::string_view rest = ids;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        text += "&" + name + "=" + std::string(rest.substr(0, comma));
        // The exit has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would
        // be cut and the loop would not end.
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return text;
}

void ExternalLookupFFParamVal::AddCacheCriteria(ELookupCacheRecordFinder& finder, wqFormField& field) {
    finder.AddCriteria(field, operator_, values_);
}

// ---------------------------------------------------------------- the values of one field

void ExternalLookupFFParam::Configure(IUtility* utility, long formFieldId) {
    utility_ = utility;
    formFieldId_ = formFieldId;
}

// The holder copies the utility pointer now, so Configure has to run before values are added.
void ExternalLookupFFParam::AddValues(std::string_view op, std::vector<std::string> values) {
    ExternalLookupFFParamVal holder;
    holder.Configure(utility_.get(), op, std::move(values));
    holders_.push_back(std::move(holder));
}

std::shared_ptr<wqFormField> ExternalLookupFFParam::GetField() {
    // The definition is kept after the first fetch, so building the request text and the criteria
    // share one lookup.
    if (!field_) {
        field_ = utility_->GetVisit()->Features()->Forms()->GetField2(formFieldId_);
    }
    return field_;
}

std::string ExternalLookupFFParam::GetRequestText(std::string_view parameterName) {
    auto field = GetField();
    std::string text;
    for (auto& holder : holders_) {
        text += holder.GetRequestText(*field, parameterName);
    }
    return text;
}

// Holders add separate criteria that the finder joins with AND, so two calls, such as a lower and
// an upper bound, narrow the search together.
void ExternalLookupFFParam::AddCacheCriteria(ELookupCacheRecordFinder& finder) {
    auto field = GetField();
    for (auto& holder : holders_) {
        holder.AddCacheCriteria(finder, *field);
    }
}

} // namespace wq
