// The mapping of a lookup's XML answer into the records of its target form: the XPath namespaces, the remote error
// check, one record per record element (found again by the unique mappings' values, else made), the values by the
// form fields' kinds, options and links (nested levels for extended links) and the files downloaded into the
// record's folder. One mapping into a form runs at a time (a named lock per site and form), so that two runs never
// make two records of one key.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/ELookupCacheRecordFinder.h"
#include "core/feeds/ExternalLookup.h"
#include "core/feeds/SequencedString.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/files/FileFolder.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/TemporarySibling.h"
#include "platform/xml/XmlDocument.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace wq {

namespace {

// The numbers wqFormField::GetDataType is compared with; they must stay equal to the ones it
// returns.
constexpr long kNumberLike = 1, kTextLike = 2, kDate = 3, kCurrency = 4, kBoolean = 5, kFloat = 6, kSingleLink = 7,
               kMultiLink = 8;
// Nested levels follow the definition's tree; a definition whose rows loop is cut here.
constexpr int kMaxDepth = 16;

std::string N(long value) {
    return std::to_string(value);
}

platform::XmlNodePtr SelectSingleNode(const platform::XmlNode& node, std::string_view xpath) {
    try {
        return node.selectSingleNode(xpath);
    } catch (const Error&) {
        return nullptr; // an XPath that does not evaluate matches nothing
    }
}

platform::XmlNodeList SelectNodes(const platform::XmlNode& node, std::string_view xpath) {
    try {
        return node.selectNodes(xpath);
    } catch (const Error&) {
        return {};
    }
}

// Empty text gets neither prefix nor suffix, because callers take an empty result to mean that
// there is no value. With the prefix "ID-", "7" becomes "ID-7" but "" stays "".
std::string Decorated(const std::string& text, ExternalLookupFeedField& mapping) {
    return text.empty() ? text : mapping.ResponseValuePrefix() + text + mapping.ResponseValueSuffix();
}

// A missing node and a node without text give the same empty result.
std::string GetNodeValue(const platform::XmlNode& node, std::string_view xpath, ExternalLookupFeedField& mapping) {
    auto found = SelectSingleNode(node, xpath);
    return found ? Decorated(found->text(), mapping) : std::string();
}

// Gives one entry per matched node, so a node without text still adds an empty one.
std::vector<std::string> GetNodeValues(const platform::XmlNode& node, std::string_view xpath,
                                       ExternalLookupFeedField& mapping) {
    std::vector<std::string> values;
    for (const auto& found : SelectNodes(node, xpath)) {
        values.push_back(Decorated(found->text(), mapping));
    }
    return values;
}

// GetDataType reports files as text, so only the type name tells them apart.
bool IsFileField(wqFormField& field) {
    const std::string type = field.FieldType();
    return type == "file" || type == "image";
}

// The name a file URL is stored under: the text after its last "/", each "%" written "PC".
std::string StoredName(std::string_view url) {
    // Without a slash the whole text is used: "docs/a%20b.pdf" gives "aPC20b.pdf". A query string
    // stays in the name, and its "?" then makes IsDownloadName refuse it.
    const auto slash = url.rfind('/');
    std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
    std::string out;
    for (const char c : name) {
        if (c == '%') {
            out += "PC";
        } else {
            out += c;
        }
    }
    return out;
}

bool IsHttpUrl(std::string_view value) {
    const std::string scheme = platform::HttpClient::SchemeOf(value);
    return (scheme == "http" || scheme == "https") && value.size() > scheme.size() + 3 &&
           std::equal(scheme.begin(), scheme.end(), value.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }) &&
           value.substr(scheme.size(), 3) == "://";
}

} // namespace

// Decides whether a name may become a file in a record's folder. "photo.JPG" passes; "report"
// fails for want of an extension, and "notes.xyz" because its extension is not in the list.
bool ExternalLookup::IsDownloadName(std::string_view name) {
    static constexpr std::array<std::string_view, 21> kExtensions = {
        "gif", "jpg",  "jpeg", "png",  "webp", "pdf", "txt", "csv", "rtf", "doc", "docx",
        "xls", "xlsx", "ppt",  "pptx", "odt",  "ods", "odp", "zip", "mp3", "mp4"};
    // A letter or digit must come first, which rules out hidden names and "..".
    if (name.empty() || !std::isalnum(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    // No slash, space, "?" or "%" gets through, so the name cannot lead to another folder.
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Everything that can stop the run is checked before the first write: remote error, target form,
// events, then the lock. Failures are reported through errorCode_ and errorMessage_; when there is
// simply nothing to map, it returns without setting them.
void ExternalLookup::MapResponse(platform::XmlDocument& answer, std::string_view recordXPath, std::string_view userName,
                                 std::string_view password, std::string_view answeringUrl) {
    auto features = utility_->Features();
    auto feature = features->GetFeature(featureId_);
    // Shuts the feature down on every way out, early returns and exceptions included. It holds a
    // reference, so the pointer must be declared before the guard.
    struct ShutDownGuard {
        std::shared_ptr<Feature>& feature;
        ~ShutDownGuard() {
            if (feature) {
                feature->ShutDown();
            }
        }
    } guard{feature};
    // The prefixes have to be bound before CheckRemoteError, whose XPaths may use them too.
    SetSelectionNamespaces(*feature, answer);
    if (!CheckRemoteError(*feature, answer)) {
        return;
    }
    const long targetForm = feature->GetStandardLongSetting(FeatureSetttingTypeTargetTable);
    if (recordXPath.empty() || targetForm < 1 || SelectNodes(answer, recordXPath).length() == 0) {
        return;
    }

    // Every record made or changed is reported to its form's record-change event: each such event must be able to
    // fire before the first record is written.
    std::vector<long> written;
    CollectWrittenForms(targetForm, 0, written, 0);
    if (auto events = utility_->Events()) {
        try {
            for (const long form : written) {
                if (auto event = events->GetEventByType(form, FormRecordChangeEventType)) {
                    RequireBuilt(*event, "wqEvent", "SetFormRecordChangeFireVars");
                    RequireBuilt(*event, "wqEvent", "Fire");
                }
            }
        } catch (const Error& error) {
            errorCode_ = ExternalLookupSendError;
            errorMessage_ = error.Description();
            return;
        }
    }

    auto site = utility_->Site();
    // For site 3 and form 42 the name is "wq_lookup_3_42". The lock object lives to the end of the
    // method, so it covers the search, the creation and the saving of all the records, nested
    // levels included.
    DbNamedLock lock(utility_->SiteDB().shared(), "wq_lookup_" + N(site ? site->SiteId() : 0) + "_" + N(targetForm),
                     MappingLockWaitSeconds());
    if (!lock.Held()) {
        errorCode_ = ExternalLookupSendError;
        errorMessage_ = "another lookup is mapping into form " + N(targetForm);
        return;
    }
    // The origin is taken from the URL that answered, so DownloadFile can compare each file's
    // scheme, host and port with it.
    Credentials credentials{std::string(userName), std::string(password), platform::HttpClient::SchemeOf(answeringUrl),
                            platform::HttpClient::HostOf(answeringUrl), platform::HttpClient::PortOf(answeringUrl)};
    // The top level uses the mappings under parent 0, takes all the record elements, may create
    // records, has no parent record and wants no list of ids back.
    ProcessRecords(0, targetForm, answer, recordXPath, false, credentials, false, false, nullptr, 0, "", 0);
}

// Joins the root element's declarations and the definition's own into one text such as
// "xmlns:a='urn:a' xmlns:b='urn:b'", the form the SelectionNamespaces property takes.
void ExternalLookup::SetSelectionNamespaces(Feature& feature, platform::XmlDocument& answer) {
    std::vector<std::pair<std::string, std::string>> declarations;
    // A name put again replaces the earlier URI, so each prefix is declared once and the last
    // source wins.
    auto put = [&](const std::string& name, const std::string& uri) {
        for (auto& [n, u] : declarations) {
            if (n == name) {
                u = uri;
                return;
            }
        }
        declarations.emplace_back(name, uri);
    };
    const std::string defaultPrefix = feature.GetStandardStringSetting(FeatureSettingTypeXPathDefaultNameSpace);
    if (auto root = answer.documentElement()) {
        for (const auto& [name, uri] : root->NamespaceDeclarations()) {
            // In XPath an unprefixed name matches only elements in no namespace, so the answer's
            // default namespace needs a prefix. With the setting "d", xmlns='urn:a' becomes
            // xmlns:d='urn:a' and the XPaths say d:item. Without the setting the default namespace
            // is left out.
            if (name == "xmlns") {
                if (!defaultPrefix.empty()) {
                    put("xmlns:" + defaultPrefix, uri);
                }
            } else {
                put(name, uri);
            }
        }
    }
    // The definition's rows come last and so override the answer's prefixes. Only the root's
    // declarations were read above, so a prefix declared deeper in the answer has to be given
    // here.
    for (auto rs = feature.GetNameValueRs(FeatureExtraNsNameValueType); rs && !rs->Eof(); rs->MoveNext()) {
        put("xmlns:" + FieldText(rs->Fields()["name"]), FieldText(rs->Fields()["value"]));
    }
    std::string text;
    for (const auto& [name, uri] : declarations) {
        text += (text.empty() ? "" : " ") + name + "='" + uri + "'";
    }
    if (text.empty()) {
        return;
    }
    try {
        answer.setProperty("SelectionNamespaces", text);
    } catch (const Error&) {
        // A declaration the XPath layer cannot bind leaves the prefixes unbound: their XPaths match nothing.
    }
}

// Returns true when the mapping may go on. The error XPath only has to match a node; the node's
// text does not matter.
bool ExternalLookup::CheckRemoteError(Feature& feature, platform::XmlDocument& answer) {
    const std::string errorXPath = feature.GetStandardStringSetting(FeatureSettingTypeResponseErrorXPath);
    if (errorXPath.empty() || !SelectSingleNode(answer, errorXPath)) {
        return true;
    }
    errorCode_ = ExternalLookupRemoteServiceError;
    errorMessage_.clear();
    // Each row pairs a label with an XPath, and a row that matches adds a line such as "Code: 17".
    // When none matches, the error code is set with an empty message.
    for (auto rs = feature.GetNameValueRs(FeatureResponseErrorNameValueType); rs && !rs->Eof(); rs->MoveNext()) {
        if (auto node = SelectSingleNode(answer, FieldText(rs->Fields()["value"]))) {
            errorMessage_ += FieldText(rs->Fields()["name"]) + ": " + node->text() + "\r\n";
        }
    }
    return false;
}

// Walks the same tree of mappings as ProcessRecords, but without the answer, so it lists forms a
// run could write to even if this answer has no elements for them.
void ExternalLookup::CollectWrittenForms(long formId, long parentLookupFieldId, std::vector<long>& forms, int depth) {
    if (formId < 1 || depth > kMaxDepth) {
        return;
    }
    // A form already listed is not added again, but the walk continues, since this branch has
    // mappings of its own that can lead to other forms.
    if (std::find(forms.begin(), forms.end(), formId) == forms.end()) {
        forms.push_back(formId);
    }
    auto formsService = utility_->Features()->Forms();
    const auto fields = formsService->GetFieldColl(formId);
    std::vector<std::shared_ptr<ExternalLookupFeedField>> mappings;
    if (parentLookupFieldId == 0) {
        for (const auto& [key, mapping] : TopFields()) {
            mappings.push_back(mapping);
        }
    } else {
        mappings = feed_->GetChildFieldColl(parentLookupFieldId);
    }
    for (const auto& mapping : mappings) {
        // ProcessRecords ignores these mappings as well: the field is not in this form, or there
        // is no XPath.
        auto field = wqForms::GetFieldFromColl(fields, mapping->FormFieldId());
        if (!field || mapping->ResponseXPath().empty()) {
            continue;
        }
        const long kind = field->GetDataType();
        if ((kind != kSingleLink && kind != kMultiLink) || field->targetFormFeatureId() < 1) {
            continue;
        }
        // Only extended links lead into ProcessRecords for the target form with mappings of their
        // own.
        if (mapping->LinkOnExtended()) {
            CollectWrittenForms(field->targetFormFeatureId(), mapping->LookupFieldId(), forms, depth + 1);
        }
    }
}

// Goes through the mappings twice per element. The first pass collects plain values and the unique
// criteria, by which the record is found or made; the second handles files and links, which need
// that record. Then one update saves everything. Extended links come back here through
// ExtractValue, one level deeper. With collect set, the result is a list such as "42_7,42_9", each
// item a form id and a record's reply id.
std::string ExternalLookup::ProcessRecords(long parentLookupFieldId, long formId, platform::XmlNode& context,
                                           std::string_view recordXPath, bool collect, const Credentials& credentials,
                                           bool firstOnly, bool noCreate, wqFormField* parentLinkField,
                                           long parentRecordId, std::string_view sequenceXPath, int depth) {
    if (recordXPath.empty() || formId < 1 || depth > kMaxDepth) {
        return {};
    }
    const auto elements = SelectNodes(context, recordXPath);
    if (elements.length() == 0) {
        return {};
    }
    auto forms = utility_->Features()->Forms();
    auto form = forms->GetForm(formId);
    auto finder = NewCacheRecordFinder(formId);
    const auto fields = forms->GetFieldColl(formId);
    std::vector<std::shared_ptr<ExternalLookupFeedField>> mappings;
    if (parentLookupFieldId == 0) {
        for (const auto& [key, mapping] : TopFields()) {
            mappings.push_back(mapping);
        }
    } else {
        mappings = feed_->GetChildFieldColl(parentLookupFieldId);
    }
    std::vector<SequencedString> collected;
    // Both passes use this, so they skip the same mappings: those without an XPath and those whose
    // field is not in this form.
    const auto mapped = [&](ExternalLookupFeedField& mapping) -> std::shared_ptr<wqFormField> {
        return mapping.ResponseXPath().empty() ? nullptr : wqForms::GetFieldFromColl(fields, mapping.FormFieldId());
    };

    for (const auto& element : elements) {
        // An XPath can also match attributes or text, which have no child elements to map.
        if (element->nodeType() != platform::NODE_ELEMENT) {
            continue;
        }
        // The finder serves all the elements, so the criteria of the previous one must be dropped
        // or they would narrow this search.
        finder->Clear();
        platform::Dictionary values;
        const auto store = [&](const std::string& key, const std::string& value) {
            // Present: an empty value is written too (the form's save skips a key it was not told of).
            values.Set(platform::Variant(key), platform::Variant(value));
            values.Set(platform::Variant(key + "_Present"), platform::Variant("1"));
        };
        bool criteriaAdded = false;
        bool recordIsNew = false;

        for (const auto& mapping : mappings) {
            auto field = mapped(*mapping);
            if (!field) {
                continue;
            }
            const long kind = field->GetDataType();
            // Links wait for the second pass, because a nested level may need this record's id.
            if (kind == kSingleLink || kind == kMultiLink) {
                continue;
            }
            const std::string value = ExtractValue(*field, *element, *mapping, credentials, 0, depth);
            // An empty value of another kind leaves the record's field as it is and adds no
            // criterion, while empty text is stored and clears the field.
            if (kind != kTextLike && value.empty()) {
                continue;
            }
            store("Field_" + N(field->FormFieldId()), value);
            if (mapping->UniqueFormField()) {
                if (IsFileField(*field)) {
                    // A file is known again by the name it is stored under.
                    finder->AddCriterion(*field, "LIKE", "/" + StoredName(value));
                } else {
                    finder->AddCriterion(*field, "=", value);
                }
                criteriaAdded = true;
            }
        }

        std::shared_ptr<wqFormRecord> record;
        // Without a unique value there is nothing to search by, so the element gets a new record
        // each time the lookup runs, or is skipped when noCreate is set.
        if (criteriaAdded) {
            record = finder->FindRecord(parentLinkField, parentRecordId);
        }
        if (!record) {
            // Set for a link whose mapping does not create linked records: an element without a
            // matching record is then left out of the link's list.
            if (noCreate) {
                continue;
            }
            record = form->CreateRecord3(0, "", "", "", 0, "");
            if (!record) {
                continue;
            }
            ++recordsAdded_;
            // A new record has no file yet, so its files are fetched even when the mapping does
            // not ask for AlwaysUpdate.
            recordIsNew = true;
        } else {
            ++recordsUpdated_;
        }

        for (const auto& mapping : mappings) {
            auto field = mapped(*mapping);
            if (!field) {
                continue;
            }
            const long kind = field->GetDataType();
            const std::string key = "Field_" + N(field->FormFieldId());
            // The first pass stored the URL as the value. It is replaced here by the path of the
            // downloaded file, or by the URL itself if the download fails.
            if (kind == kTextLike && IsFileField(*field)) {
                if (!values.Exists(platform::Variant(key))) {
                    continue;
                }
                if (mapping->AlwaysUpdate() || recordIsNew) {
                    store(key, DownloadFile(*form, *record, platform::CStr(values.Item(platform::Variant(key))),
                                            credentials));
                } else {
                    // The record keeps the file it has.
                    values.Remove(platform::Variant(key));
                    values.Remove(platform::Variant(key + "_Present"));
                }
            } else if (kind == kSingleLink || kind == kMultiLink) {
                // The record's id goes down only when both flags are set, and the nested level
                // hands it to FindRecord with the link field. Otherwise the nested search gets 0.
                const long nestedParent =
                    mapping->LinkOnExtended() && mapping->ExtendedCacheControl() ? record->replyId() : 0;
                // Unlike the empty values skipped in the first pass, an empty link list is stored
                // and marked present.
                store(key, ExtractValue(*field, *element, *mapping, credentials, nestedParent, depth));
                if (field->UseSequence() && !mapping->ResponseSequenceXPath().empty()) {
                    values.Set(platform::Variant(key + "_UseSequence"), platform::Variant("1"));
                }
            }
        }

        record->UpdateWithDictionary2(values, false, 0, 0);
        // Once the utility has shut down, the rest of this record's steps, the remaining elements
        // and the list collected so far are given up.
        if (utility_->IsShutDown()) {
            return {};
        }
        // The files were downloaded into the record's temporary folder, so their changes are
        // applied only after the save has written the paths.
        record->ApplyTempFileFolderChanges();
        record->ReportUpdateChanges(formId);

        if (collect) {
            SequencedString item;
            // A missing node or a text that is no number counts as 0 and so comes before the
            // positive numbers.
            if (!sequenceXPath.empty()) {
                auto node = SelectSingleNode(*element, sequenceXPath);
                item.Sequence(node ? Common::ToLong(platform::Variant(node->text()), 0) : 0);
            }
            item.Value(N(formId) + "_" + N(record->replyId()));
            collected.push_back(std::move(item));
        }
        // Reached only after a record was saved. Elements skipped above do not count, so a single
        // link takes the first element that yields a record, which need not be the first element.
        if (firstOnly) {
            break;
        }
    }

    if (!collect) {
        return {};
    }
    // Items 42_7, 42_8 and 42_9 with the sequences 2, 1 and 1 come out as "42_8,42_9,42_7".
    if (!sequenceXPath.empty()) {
        // Ascending by sequence, equal numbers in document order.
        std::stable_sort(collected.begin(), collected.end(), [](const SequencedString& a, const SequencedString& b) {
            return a.Sequence() < b.Sequence();
        });
    }
    std::string list;
    for (const auto& item : collected) {
        list += (list.empty() ? "" : ",") + item.Value();
    }
    return list;
}

// Turns what the XPath finds into the text that is stored for the field's kind. Both passes of
// ProcessRecords call it; parentRecordId and depth matter only for extended links, which call
// ProcessRecords in turn.
std::string ExternalLookup::ExtractValue(wqFormField& field, platform::XmlNode& element,
                                         ExternalLookupFeedField& mapping, const Credentials& credentials,
                                         long parentRecordId, int depth) {
    auto forms = utility_->Features()->Forms();
    const long kind = field.GetDataType();
    const std::string xpath = mapping.ResponseXPath();
    // Without a target form a link cannot be extended and is resolved by its text instead.
    const bool extended = mapping.LinkOnExtended() && field.targetFormFeatureId() > 0;
    if (kind == kMultiLink) {
        if (!extended) {
            // Each matched node is one value to link by; when nothing matches, no linked record is
            // searched for or created.
            const auto texts = GetNodeValues(element, xpath, mapping);
            return texts.empty() ? std::string()
                                 : forms->GetLinkRecordIdsForValues(field, texts, mapping.CreateLinkedRecords());
        }
        // The mapping's XPath now selects the record elements of the target form, and its own id
        // selects the nested mappings. Increasing the depth is what stops a definition that loops.
        return ProcessRecords(mapping.LookupFieldId(), field.targetFormFeatureId(), element, xpath, true, credentials,
                              false, !mapping.CreateLinkedRecords(), &field, parentRecordId,
                              field.UseSequence() ? mapping.ResponseSequenceXPath() : std::string(), depth + 1);
    }
    const std::string text = GetNodeValue(element, xpath, mapping);
    const Utilities utilities;
    switch (kind) {
    case kNumberLike: {
        const std::string type = field.FieldType();
        // These fields store an option's id, not its text. An unknown text becomes a new option if
        // the mapping may create one; otherwise the result is "0", which is not empty and is
        // therefore stored.
        if (type == "ddloption" || type == "radiooption") {
            long optionId = 0;
            if (auto rs = forms->GetFieldOptionByValueRs(field.FormFieldId(), text); rs && !rs->Eof()) {
                optionId = FieldLong(rs->Fields()["formfieldoptionid"]);
            } else if (mapping.CreateLinkedRecords() && !text.empty()) {
                optionId = forms->CreateFieldOption(field.FormFieldId(), text);
            }
            return N(optionId);
        }
        // numericFormat_ says how the answer writes its numbers, so the text is brought to the
        // invariant form before it is converted. The conversion falls back to 0.
        return N(Common::ToLong(platform::Variant(Common::ToInvariantNumberStr(text, numericFormat_)), 0));
    }
    case kDate:
        return Common::SqlDateTime(platform::Variant(utilities.ParseDateTime(text)));
    case kCurrency:
        // The amount is read into a number and written out again, so the stored text has one
        // notation whatever the answer used. Floats are treated the same way.
        return utilities.GetUsCurrStr(utilities.GetCurrFromUsStr(Common::ToInvariantNumberStr(text, numericFormat_)));
    case kBoolean:
        // Text that is no boolean gives an empty value, which the first pass skips, so the field
        // keeps what it has and is not set to false.
        if (!utilities.IsBoolStr(text)) {
            return {};
        }
        return platform::CBool(platform::Variant(text)) ? "-1" : "0";
    case kFloat:
        return utilities.GetUsDblStr(utilities.GetDblFromUsStr(Common::ToInvariantNumberStr(text, numericFormat_)));
    case kSingleLink:
        if (!extended) {
            return forms->GetLinkRecordIdsForValue(field, text, mapping.CreateLinkedRecords());
        }
        // The first record is enough for a single link, so the list has at most one item and needs
        // no sequence.
        return ProcessRecords(mapping.LookupFieldId(), field.targetFormFeatureId(), element, xpath, true, credentials,
                              true, !mapping.CreateLinkedRecords(), &field, parentRecordId, "", depth + 1);
    // Text passes as it is. For a file field this is the URL, which the second pass gives to
    // DownloadFile.
    default:
        return text;
    }
}

// Fetches a file into the record's temporary folder and returns its relative path. Whatever goes
// wrong, the URL is returned, so the field still points to the file at its source and the record
// is saved all the same.
std::string ExternalLookup::DownloadFile(wqForm& form, wqFormRecord& record, const std::string& url,
                                         const Credentials& credentials) {
    if (!IsHttpUrl(url)) {
        return url;
    }
    const std::string name = StoredName(url);
    if (!IsDownloadName(name)) {
        return url;
    }
    Visit* visit = utility_->GetVisit();
    try {
        const bool secure = form.SecureFiles();
        auto folder = record.GetTempFileFolder(secure);
        // The folder may not exist yet, as for a record just made, so it is created and asked for
        // once more.
        if (!folder) {
            record.CreateTempDirs();
            folder = record.GetTempFileFolder(secure);
        }
        if (!folder) {
            return url;
        }
        const std::string target = folder->FolderPath() + "/" + name;
        // Checks the joined path as a whole before a file is opened, in addition to the character
        // rules of IsDownloadName.
        if (!platform::Paths::IsInside(folder->FolderPath(), target)) {
            return url;
        }
        platform::HttpRequest request = visit->Installation()->NewHttpRequest();
        request.Url(url);
        request.Method("GET");
        // The lookup's credentials go only back to the origin that answered it.
        if (!credentials.userName.empty() && platform::HttpClient::SchemeOf(url) == credentials.scheme &&
            platform::HttpClient::HostOf(url) == credentials.host &&
            platform::HttpClient::PortOf(url) == credentials.port) {
            // The same host on another port, or over http when the answer came over https, is sent
            // no credentials.
            request.Credentials(credentials.userName, credentials.password);
        }
        // The body goes to a temporary file beside the target and takes the final name only after
        // a complete answer, so a broken transfer neither leaves part of a file under that name
        // nor damages one already there.
        platform::TemporarySibling temporary(target, platform::TemporarySibling::Kind::File, "ExternalLookup");
        // Readable as the folder's other files are (a temporary is made for its writer only).
        ::fchmod(temporary.Fd(), 0644);
        request.BodyFile(temporary.Path());
        ReadsWatch::NoteWrite(false);
        platform::HttpResponse response;
        try {
            response = platform::HttpClient::Send(request);
        } catch (const platform::HttpError&) {
            return url;
        }
        // Only status 200 counts; another success status such as 204 keeps the URL too.
        if (response.Status != 200 || !temporary.RenameTo(target)) {
            return url;
        }
        return folder->RelativePath() + "/" + name;
    } catch (const Error&) {
        return url; // any failure keeps the URL as the value
    }
}

} // namespace wq
