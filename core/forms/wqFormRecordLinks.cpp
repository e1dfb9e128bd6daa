// Record links on save: the posted list of "<form id>_<record id>" items of a link field parsed and checked against
// what the field may offer, the two columns of a single link, the formlink rows of multi-links and product
// families (with prices, defaults and the posted order), and target records found or made from lines of text.
// Targets that come from a query reach the query engine (the target query's output page): until it is built such a
// field raises the not-built error inside the save's transaction, so that nothing of the save stands.
#include "core/forms/wqFormRecord.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/forms/FormsSql.h"
#include "core/forms/RecordLinkValidationFld.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecordSaveContext.h"
#include "core/forms/wqForms.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/regexp/RegExp.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

// A 32-bit whole number, or nothing.
std::optional<long> Whole32(std::string_view text) {
    // Parsed in 64 bits so that a number just outside the 32-bit range is read in full and then
    // refused by the range test.
    std::int64_t value = 0;
    // The longest 32-bit number, -2147483648, has 11 characters. With no more than that, the
    // 64-bit value cannot overflow.
    if (text.empty() || text.size() > 11) {
        return std::nullopt;
    }
    // Parsing must use up the whole text: "12a" stops at the "a" and gives nothing, and a leading
    // space or plus sign is refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

// A posted amount as currency; one beyond the currency's range counts as 0, as other values that cannot be
// converted do.
platform::Currency CurrencyOrZero(const Utilities& utilities, std::string_view invariant) {
    try {
        return utilities.GetCurrFromUsStr(invariant);
    } catch (const Error& e) {
        // Only an overflow is turned into 0; other errors go on to the caller.
        if (e.Number() != ErrorNumber::Overflow) {
            throw;
        }
        return {};
    }
}

// The output page of a link field's target query (of the placed instance when there is one) with the field's
// record-link fields set.
std::shared_ptr<QueryOutputPage> LinkQueryPage(IUtility& utility, wqFormField& field, long instanceId,
                                               std::string_view parameterString) {
    // An instance id of 0 or less means the query's own page, without the instance and its
    // parameter string. Callers shut the page down themselves once they are done with it.
    auto query = utility.Features()->FormTemplates()->GetFormTemplate(field.TargetQueryFeatureId());
    auto page = instanceId > 0 ? query->GetOutputPageWithInstanceId(instanceId, parameterString, true)
                               : query->GetOutputPage2();
    page->SetRecordLinkFieldIds(field.TargetQueryValueFieldId(), field.TargetQueryTextFieldId());
    return page;
}

// The query's SQL without its closing ";", ready for a LIMIT of ours.
std::string OpenSql(std::string sql) {
    // Strips semicolons and white space in any mix, so "SELECT 1 ; " becomes "SELECT 1". Text made
    // of nothing else comes back empty, which callers test before they run it. The cast is needed
    // because isspace is undefined for negative char values.
    while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back())))) {
        sql.pop_back();
    }
    return sql;
}

// A "<form id>_<record id>" value read back from a query: two 32-bit whole numbers, or nothing.
std::optional<std::pair<long, long>> LinkValue(std::string_view text) {
    // Splits at the first underscore: "12_-1" gives 12 and -1, while "12_5_6" fails on "5_6". A
    // negative record id passes, a negative form id does not.
    const auto underscore = text.find('_');
    if (underscore == std::string_view::npos) {
        return std::nullopt;
    }
    const auto formId = Whole32(text.substr(0, underscore));
    const auto recordId = Whole32(text.substr(underscore + 1));
    if (!formId || !recordId || *formId < 0) {
        return std::nullopt;
    }
    return std::make_pair(*formId, *recordId);
}

struct LinkItems {
    std::vector<RecordLinkValidationFld> items; // in posted order, each pair once
};

// The posted items of a link field, validated: selected are those the field may store.
LinkItems ParseLinkValues(IUtility& utility, const wqFormRecord::PostedValues& values, long numericFormat,
                          wqFormField& field, const std::string& key, const std::string& value, long instanceId,
                          std::string_view parameterString) {
    const long targetForm = field.targetFormFeatureId();
    const long targetQuery = field.TargetQueryFeatureId();
    const bool productFamily = field.FieldType() == "productfamily";
    const bool multipleDefaults = field.MultipleSaleViewOption();
    // Checks are skipped outside a web request, and for a target form that is not restricted to
    // owned records. In a web request a field with a target query is always checked.
    const bool skipValidation = !utility.IsWebRequest() || (targetForm > 0 && !field.RestrictToOwnedRecords());

    platform::RegExp pattern;
    pattern.Global(true);
    // With target form 12 only items of the form 12_n match, so in "12_5,30_7" the second is
    // passed over; without one, any form id does. Submatch 1 is the form id and submatch 2 the
    // record id, which may be negative.
    pattern.Pattern("(?:^|,) ?((" + (targetForm > 0 ? std::to_string(targetForm) : std::string("\\d+")) +
                    ")_(\\-?\\d+))");
    LinkItems result;
    std::set<std::string> keys;
    std::string postedIds;
    const Utilities utilities;
    const auto matches = pattern.Execute(value);
    for (long i = 0; i < matches.Count(); ++i) {
        const auto& match = matches.Item(i);
        const auto formId = Whole32(match.SubMatchText(1));
        const auto recordId = Whole32(match.SubMatchText(2));
        if (!formId || !recordId) {
            continue; // not a pair of whole numbers this system can hold
        }
        // The key is rebuilt from the parsed numbers, so 12_05 and 12_5 count as one item and the
        // first keeps its place. The same key names the posted price and default values below.
        const std::string itemKey = std::to_string(*formId) + "_" + std::to_string(*recordId);
        if (!keys.insert(itemKey).second) {
            continue;
        }
        RecordLinkValidationFld item;
        // The last argument is the item's starting selection. Record id -1 stands for the record
        // being saved, as GetFormLinkSql resolves it, so it is accepted here without a look-up.
        item.Configure(*formId, *recordId, skipValidation || *recordId == -1);
        postedIds += (postedIds.empty() ? "" : ",") + std::to_string(*recordId);
        if (productFamily) {
            // Each item has its own posted price, such as Field_7_Price_12_5, converted from the
            // posted number format before it is read as currency.
            item.Price(CurrencyOrZero(utilities,
                                      Common::ToInvariantNumberStr(values(key + "_Price_" + itemKey), numericFormat)));
            // With several defaults allowed each item posts its own "on"; otherwise one value for
            // the whole field holds the key of the single default item.
            item.IsDefault(multipleDefaults ? values(key + "_Default_" + itemKey) == "on"
                                            : values(key + "_Default") == itemKey);
        }
        result.items.push_back(item);
    }
    // From here on items start unselected, except for -1, and become selected only when the
    // allowed targets or the target query return them. Items that nothing confirms stay in the
    // list, and callers must test Selected.
    if (!skipValidation && !result.items.empty()) {
        if (targetForm > 0) {
            auto allowed = utility.Features()->Forms()->GetAllowedLinkTargetsRs(field, Common::CleanIdList(postedIds));
            for (; allowed && !allowed->Eof(); allowed->MoveNext()) {
                const long id = platform::CLng(allowed->Fields()["replyid"].Value());
                for (auto& item : result.items) {
                    if (item.FormId() == targetForm && item.RecordId() == id) {
                        item.Selected(true);
                    }
                }
            }
        } else if (targetQuery > 0) {
            // The items the target query shows, 25 rows at a time.
            std::string criteria;
            std::set<long> forms;
            for (const auto& item : result.items) {
                forms.insert(item.FormId());
            }
            // Groups the record ids by form: 12_5, 30_7 and 12_9 become "12:5,9;30:7;". The set
            // yields each form once, in ascending order.
            for (const long form : forms) {
                std::string ids;
                for (const auto& item : result.items) {
                    if (item.FormId() == form) {
                        ids += (ids.empty() ? "" : ",") + std::to_string(item.RecordId());
                    }
                }
                criteria += std::to_string(form) + ":" + ids + ";";
            }
            auto page = LinkQueryPage(utility, field, instanceId, parameterString);
            // Narrows the query to the posted pairs, so the loop below reads only rows that can
            // confirm an item and not the query's whole result.
            page->AddFormRecordIdCriteria(field.TargetQueryValueFieldId(), criteria);
            const std::string sql = OpenSql(page->BuildQuerySql());
            auto db = utility.SiteDB();
            // a query that selects nothing (no table group with columns) links nothing
            for (long n = 0; !sql.empty(); ++n) {
                // Pass 0 reads LIMIT 0, 25 and pass 1 LIMIT 25, 25; the first empty page ends the
                // loop.
                auto rs = db->RunQuery(sql + " LIMIT " + std::to_string(n * 25) + ", 25;");
                if (!rs || rs->Eof()) {
                    break;
                }
                for (; !rs->Eof(); rs->MoveNext()) {
                    // A row whose value is not a pair of numbers gives no link and confirms
                    // nothing.
                    const auto link = LinkValue(Common::GetFieldStr(rs->Fields()["recordlinkvalue"]));
                    for (auto& item : result.items) {
                        if (link && item.FormId() == link->first && item.RecordId() == link->second) {
                            item.Selected(true);
                        }
                    }
                }
            }
            page->ShutDown();
        }
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- the placed instance of a custom form's field

long wqFormRecord::EmbedInstanceId(SaveContext& context, long fieldId) {
    // The stored embed property wins when it is above 0; only then is the embed tag in the custom
    // form's text left unread. A result of 0 means no instance, and LinkQueryPage then uses the
    // query's own page.
    auto texts = utility_->Features()->Texts();
    auto properties = texts->TextEmbeds()->GetEmbedPropertyDictByType(context.customFormTextId, 23, fieldId);
    if (const platform::Variant* found = properties.Lookup(platform::Variant(5L))) {
        if (const long id = Common::ToLong(*found, 0); id > 0) {
            return id;
        }
    }
    // Else the third number of the embed tag's options.
    const auto matches = texts->GetMajorMinorOptionsExp("23", std::to_string(fieldId))->Execute(context.customFormText);
    if (matches.Count() == 0) {
        return 0;
    }
    platform::RegExp third;
    // Options of "1.2.41" give 41, while "1.2" has no third number and gives 0.
    third.Pattern("^\\d+\\.\\d+\\.(\\d+)[^\\d]*$");
    const auto options = third.Execute(matches.Item(0).SubMatchText(2));
    // A number too large for 32 bits also counts as no instance.
    return options.Count() > 0 ? Whole32(options.Item(0).SubMatchText(0)).value_or(0) : 0;
}

// ---------------------------------------------------------------- single links

std::string wqFormRecord::GetFormLinkSql(SaveContext& context, long fieldId, const std::string& value) {
    // Returns two assignments with a leading comma, such as ", field_7 = 5, field_7_targetformid =
    // 12", to be appended to a list that already has an entry. A value that is empty, unknown or
    // not allowed gives 0 in both columns, which clears the link.
    auto field = utility_->Features()->Forms()->GetField2(fieldId);
    const long targetForm = field->targetFormFeatureId();
    long recordId = 0;
    long formId = 0;
    // In this format the value is a view hash and not a pair of ids, so it is resolved by a
    // look-up in the target form and does not pass through ParseLinkValues.
    if (targetForm > 0 && field->GetOption(FormFieldOptionHashInputFormat)) {
        if (!value.empty()) {
            recordId = utility_->Features()->Forms()->GetRecordIdByViewHash(targetForm, value);
            if (recordId > 0) {
                formId = targetForm;
            }
        }
    } else {
        // The instance matters only to a target query placed in a custom form; in other cases the
        // look-up is spared.
        const long instanceId =
            field->TargetQueryFeatureId() > 0 && context.hasCustomForm ? EmbedInstanceId(context, fieldId) : 0;
        const auto links =
            ParseLinkValues(*utility_, context.values, context.numericFormat, *field,
                            "Field_" + std::to_string(fieldId), value, instanceId, context.parameterString);
        // Only the first item counts. If it is not selected the link is cleared, even when a later
        // item would have been accepted.
        if (!links.items.empty() && links.items.front().Selected()) {
            recordId = links.items.front().RecordId();
            formId = links.items.front().FormId();
        }
    }
    // A link to the record itself is posted as -1 and replaced by its real id, provided the item
    // names the record's own form. For another form the id becomes 0 and the link is cleared.
    if (recordId == -1) {
        recordId = formId == formFeatureId_ ? recordId_ : 0;
    }
    // The columns are read as a pair, so a form id must not stay behind without a record.
    if (recordId == 0) {
        formId = 0;
    }
    return ", field_" + std::to_string(fieldId) + " = " + std::to_string(recordId) + ", field_" +
           std::to_string(fieldId) + "_targetformid = " + std::to_string(formId);
}

// ---------------------------------------------------------------- multi-links and product families

void wqFormRecord::SaveRecordLinks(SaveContext& context, long fieldId, std::string value) {
    // Works in a fixed order: lines of text are turned into link items, the stored rows are
    // deleted, then the accepted items are inserted. An early return gives the caller no result to
    // test.
    auto forms = utility_->Features()->Forms();
    auto field = forms->GetField2(fieldId);
    const std::string id = std::to_string(fieldId);
    const std::string key = "Field_" + id;
    const long targetForm = field->targetFormFeatureId();
    bool useSequence = false;
    // Without a custom form the posted values say whether the order is kept; with one, the field's
    // own option decides.
    if (!context.hasCustomForm) {
        useSequence = context.values(key + "_UseSequence") == "1";
    } else {
        useSequence = field->GetOption(FormFieldOptionUseSequence);
        auto properties = utility_->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDictByType(
            context.customFormTextId, 23, fieldId);
        // A property that is not set reads as 0, so the "> 0" tests below fall back to the field's
        // own text field.
        const auto property = [&properties](long type) {
            const platform::Variant* found = properties.Lookup(platform::Variant(type));
            return found ? Common::ToLong(*found, 0) : 0L;
        };
        if (property(13) == 6) {
            // One linked record a line, found or made in the target form.
            std::string joined;
            std::size_t start = 0;
            // The comparison includes the end of the text: after a closing line break, start
            // equals the size and one last empty line is read, which adds no item. An empty value
            // takes the same path.
            while (start <= value.size()) {
                const auto end = value.find("\r\n", start);
                const std::string line =
                    value.substr(start, end == std::string::npos ? std::string::npos : end - start);
                std::string item;
                const auto first = line.find_first_not_of(' ');
                // Only spaces are trimmed. The last position surely exists here, because a first
                // non-space character was found.
                const std::string trimmed = first == std::string::npos
                                                ? std::string()
                                                : line.substr(first, line.find_last_not_of(' ') - first + 1);
                if (!trimmed.empty()) {
                    if (targetForm < 1) {
                        if (field->TargetQueryFeatureId() > 0) {
                            // The first row of the target query whose text field holds the line.
                            auto page = LinkQueryPage(*utility_, *field, 0, "");
                            const long textFieldId = property(6) > 0 ? property(6) : field->TargetQueryTextFieldId();
                            page->AddFieldInListCriteria(textFieldId, {trimmed});
                            // Only the first hit is used, so one row is enough.
                            page->PageSize(1);
                            if (page->TotalRecords() > 0) {
                                auto dom = page->GetExpandedDom3(0, "");
                                auto node =
                                    dom ? dom->selectSingleNode("FormTemplate/Records/Record/Field[@FieldId='-1']")
                                        : nullptr;
                                // A missing node or a text that is not a pair leaves the item
                                // empty, and the line is then left out.
                                if (const auto link = node ? LinkValue(node->text()) : std::nullopt) {
                                    item = std::to_string(link->first) + "_" + std::to_string(link->second);
                                }
                            }
                            page->ShutDown();
                        }
                    } else {
                        const long textFieldId = property(7) > 0 ? property(7) : field->TargetFormTextFieldId();
                        auto found = forms->FindLinkTargetsByTextRs(*field, textFieldId, trimmed);
                        // A failed look-up returns before anything is deleted, so the stored links
                        // of the field stay as they were.
                        if (!found) {
                            return;
                        }
                        if (!found->Eof()) {
                            item = std::to_string(targetForm) + "_" +
                                   std::to_string(platform::CLng(found->Fields()["replyid"].Value()));
                        } else if (textFieldId > 0 && context.user) {
                            // A line without a match makes a new record only if the text field
                            // belongs to the target form, is writable and has primitive type 2,
                            // and the user may submit records there. Otherwise the line is dropped
                            // without an error.
                            auto textField = forms->GetField2(textFieldId);
                            if (textField->FeatureId() == targetForm && !textField->ReadOnly() &&
                                textField->PrimitiveType() == 2 &&
                                context.user->HasPermission(targetForm, "Submit Records")) {
                                auto record = forms->GetForm(targetForm)
                                                  ->CreateRecord3(context.user->UserId(), context.creation[0],
                                                                  context.creation[1], context.creation[2], 0,
                                                                  context.creation[3]);
                                if (!record) {
                                    return;
                                }
                                platform::Dictionary fields;
                                // The new record gets the line in its text field and no other
                                // field value from here.
                                fields.Set(platform::Variant("Field_" + std::to_string(textFieldId)),
                                           platform::Variant(trimmed));
                                record->UpdateWithDictionary2(fields, false, 0, 0);
                                record->ReportUpdateChanges(targetForm);
                                item = std::to_string(targetForm) + "_" + std::to_string(record->replyId());
                            }
                        }
                    }
                }
                if (!item.empty()) {
                    // Items are joined in line order, which becomes the stored order when a
                    // sequence is kept. Two lines that lead to the same record are reduced to one
                    // by ParseLinkValues.
                    joined += (joined.empty() ? "" : ",") + item;
                }
                if (end == std::string::npos) {
                    break;
                }
                // Steps over both characters of the line break.
                start = end + 2;
            }
            // From here the found and made records are treated like a posted list and go through
            // the same parsing and checks.
            value = joined;
        }
    }
    // This test must stay ahead of the deletes: "ignore" keeps the stored links, while an empty
    // value goes on and removes them.
    if (value == "ignore") {
        return;
    }
    const long instanceId =
        field->TargetQueryFeatureId() > 0 && context.hasCustomForm ? EmbedInstanceId(context, fieldId) : 0;
    auto db = forms::SiteDbOf(utility_, kClassName);
    // Left without a closing semicolon so that the query branch can add its own condition.
    const std::string ownRows =
        "DELETE FROM formlink WHERE formfieldid = " + id + " AND srcrecordid = " + std::to_string(recordId_);
    // With a target form all rows of this field and record go, and the accepted items are written
    // anew below. A failed delete returns before the inserts, which would otherwise double the
    // links.
    if (targetForm > 0) {
        if (db->ExecuteQuery(ownRows + ";") < 0) {
            return;
        }
    } else if (field->TargetQueryFeatureId() > 0) {
        // Only the links the query can show go: 25 of them at a time, until the query shows none.
        auto page = LinkQueryPage(*utility_, *field, instanceId, context.parameterString);
        // Limits the page to links this record already holds in the field. The SQL text is taken
        // before the page is shut down, as the loop below still runs it.
        page->LinkQueryToMultiRecordLinkField(fieldId, recordId_);
        const std::string query = OpenSql(page->BuildQuerySql());
        const std::string sql = query + " LIMIT 25;";
        page->ShutDown();
        // a query that selects nothing (no table group with columns) shows no link
        while (!query.empty()) {
            // The same first 25 rows are asked for each time without an offset, because deleted
            // links drop out of the result. With 60 links the passes take 25, 25 and 10, and the
            // fourth finds none; a moving offset would skip rows.
            auto rs = db->RunQuery(sql);
            if (!rs || rs->Eof()) {
                break;
            }
            std::string condition;
            for (; !rs->Eof(); rs->MoveNext()) {
                if (const auto link = LinkValue(Common::GetFieldStr(rs->Fields()["recordlinkvalue"]))) {
                    // Builds "(objrecordid = 5 AND objformid = 12) OR (objrecordid = 9 AND
                    // objformid = 12) ". The delete puts parentheses around the whole, since
                    // otherwise the second pair would match rows of other fields and records.
                    condition += std::string(condition.empty() ? "" : "OR ") +
                                 "(objrecordid = " + std::to_string(link->second) +
                                 " AND objformid = " + std::to_string(link->first) + ") ";
                }
            }
            // Rows the query shows but the field does not hold would be read again forever: stop there.
            if (condition.empty() || db->ExecuteQuery(ownRows + " AND (" + condition + ");") < 1) {
                break;
            }
        }
    }
    const auto links = ParseLinkValues(*utility_, context.values, context.numericFormat, *field, key, value, instanceId,
                                       context.parameterString);
    // Counts stored items only: if the second of three is not selected, the others get 0 and 1.
    // Without a kept order every row gets 0.
    long sequence = 0;
    for (const auto& item : links.items) {
        if (!item.Selected()) {
            continue;
        }
        auto builder = utility_->DataBases()->GetInsertUpdateQueryBuilder();
        builder->TableName("formlink");
        builder->AddLongUpdateParam("formfieldid", fieldId);
        builder->AddLongUpdateParam("srcrecordid", recordId_);
        builder->AddLongUpdateParam("objformid", item.FormId());
        builder->AddLongUpdateParam("objrecordid", item.RecordId());
        // Price and default are read from the posted values for product families only; for other
        // multi-links the item's initial values are written.
        builder->AddCurrencyUpdateParam("productlinkprice", item.Price());
        builder->AddBoolUpdateParam("productlinkdefault", item.IsDefault());
        builder->AddLongUpdateParam("sequence", sequence);
        const long inserted = builder->ExecuteInsertQuery(*db);
        // The builder is shut down before the result is tested, so the early return does not leave
        // it open.
        builder->ShutDown();
        // A failed insert or a shutdown ends the loop, and the remaining items are not written.
        if (inserted < 0 || utility_->IsShutDown()) {
            return;
        }
        if (useSequence) {
            ++sequence;
        }
    }
}

} // namespace wq
