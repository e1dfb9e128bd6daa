// The save core of a record: posted values (the request's form or a dictionary) converted field by field by the
// field's type into column values and written with one UPDATE, together with the link rows and friendly URLs the
// fields write, the refresh of the record's embedded instances and its navigation text, all in one transaction;
// and the change report that fires the record-change events.
#include "core/forms/wqFormRecord.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthToken.h"
#include "core/forms/FormColumnLimits.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormRecordSaveContext.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <array>
#include <cctype>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

long ToLong(std::string_view text) {
    return Common::ToLong(platform::Variant(std::string(text)), 0);
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string FieldText(platform::Recordset& rs, std::string_view column) {
    return Common::GetFieldStr(rs.Fields()[column]);
}

long FieldLong(platform::Recordset& rs, std::string_view column) {
    return platform::CLng(rs.Fields()[column].Value());
}

// The date of a posted value that is no date, from its parts "<Year_ID>-<Month_ID>-<Day_ID> <hour>:<minute>".
std::string DateFromParts(const wqFormRecord::PostedValues& values, const std::string& key) {
    return values(key + "_Year_ID") + "-" + values(key + "_Month_ID") + "-" + values(key + "_Day_ID") + " " +
           std::to_string(ToLong(values(key + "_Hour_ID"))) + ":" + std::to_string(ToLong(values(key + "_Minute_ID")));
}

std::string DateValue(const wqFormRecord::PostedValues& values, const std::string& key, std::string value,
                      long gmtOffset) {
    if (!platform::IsDate(platform::Variant(value))) {
        value = DateFromParts(values, key);
    }
    if (!platform::IsDate(platform::Variant(value))) {
        return "'1000-01-01 00:00:00'";
    }
    platform::Date date = platform::CDate(platform::Variant(value));
    if (gmtOffset != 0) {
        date = platform::DateAdd("h", -static_cast<double>(gmtOffset), date);
    }
    return "'" + Common::SqlDateTime(platform::Variant(date)) + "'";
}

// The period text of a timespan field's six parts, each clamped into its range (0 when out of it).
std::string TimespanValue(const wqFormRecord::PostedValues& values, const std::string& key) {
    struct Part {
        const char* suffix;
        long max;
    };
    constexpr std::array<Part, 6> parts = {
        {{"_y", 10000}, {"_m", 11}, {"_d", 10000}, {"_h", 23}, {"_min", 59}, {"_s", 59}}};
    std::array<long, 6> n{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        n[i] = Common::ToLongInRange(platform::Variant(values(key + parts[i].suffix)), 0, 0, parts[i].max);
    }
    return "'" + std::to_string(n[0]) + "-" + std::to_string(n[1]) + "-" + std::to_string(n[2]) + " " +
           std::to_string(n[3]) + ":" + std::to_string(n[4]) + ":" + std::to_string(n[5]) + "'";
}

// The lower-case extension of a file name: letters and digits after the last point, at most 20; else "".
std::string FileType(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string type(name.substr(dot + 1));
    if (type.empty() || type.size() > 20) {
        return {};
    }
    for (char& c : type) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return {};
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return type;
}

// A posted amount as currency; one beyond the currency's range counts as 0, as other values that cannot be
// converted do.
platform::Currency CurrencyOrZero(const Utilities& utilities, std::string_view invariant) {
    try {
        return utilities.GetCurrFromUsStr(invariant);
    } catch (const Error& e) {
        if (e.Number() != ErrorNumber::Overflow) {
            throw;
        }
        return {};
    }
}

// An opening or closing script tag, in any letter case.
const platform::RegExp& ScriptTags() {
    thread_local const platform::RegExp pattern = [] {
        platform::RegExp regExp;
        regExp.Pattern("<(/?\\s*)script");
        regExp.Global(true);
        regExp.IgnoreCase(true);
        return regExp;
    }();
    return pattern;
}

constexpr std::array<std::pair<const char*, const char*>, 4> kRichTextRights = {{
    {"images", "Add Images To Rich Text Fields"},
    {"links", "Add Links To Rich Text Fields"},
    {"flash", "AddFlashToRichText"},
    {"embeds", "AddEmbedsToRichText"},
}};

} // namespace

// ---------------------------------------------------------------- entry points

void wqFormRecord::UpdateWithRequestForm(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                         long submittingFeatureId, std::string_view parameterString,
                                         std::string_view creationSiteReferer, std::string_view creationClientIp,
                                         std::string_view creationPageReferer, std::string_view creationServerIp) {
    auto* context = utility_ ? utility_->ScriptingContext() : nullptr;
    if (!context) {
        forms::RaiseInvalid(kClassName, "A record is saved from the request's form only in a web request.");
    }
    const platform::asp::RequestCollection& form = context->Request().Form();
    const PostedValues values = [&form](std::string_view key) {
        const platform::Variant value = form.Item(key);
        return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
    };
    SaveFields(values, utility_->CurrentUser(), excludeModeratorFields, gmtOffset, numericFormat, submittingFeatureId,
               parameterString, creationSiteReferer, creationClientIp, creationPageReferer, creationServerIp);
}

void wqFormRecord::UpdateWithRequestForm4(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                          long submittingFeatureId, std::string_view parameterString) {
    UpdateWithRequestForm(excludeModeratorFields, gmtOffset, numericFormat, submittingFeatureId, parameterString, "",
                          "", "", "");
}

void wqFormRecord::UpdateWithDictionary(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                        long gmtOffset) {
    UpdateWithDictionary2(dictionary, excludeModeratorFields, gmtOffset, 0);
}

void wqFormRecord::UpdateWithDictionary2(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                         long gmtOffset, long numericFormat) {
    const PostedValues values = [&dictionary](std::string_view key) {
        const platform::Variant* value = dictionary.Lookup(platform::Variant(std::string(key)));
        return !value || value->IsEmpty() || value->IsNull() ? std::string() : platform::CStr(*value);
    };
    SaveFields(values, nullptr, excludeModeratorFields, gmtOffset, numericFormat, 0, "", "", "", "", "");
}

// ---------------------------------------------------------------- the save core

void wqFormRecord::SaveFields(const PostedValues& values, std::shared_ptr<User> user, bool excludeModeratorFields,
                              long gmtOffset, long numericFormat, long submittingFeatureId,
                              std::string_view parameterString, std::string_view creationSiteReferer,
                              std::string_view creationClientIp, std::string_view creationPageReferer,
                              std::string_view creationServerIp) {
    Load();
    const std::string table = "form_" + forms::IdText(formFeatureId_, kClassName, "Form feature");
    auto db = forms::SiteDbOf(utility_, kClassName);
    if (recordId_ < 1) {
        return; // no row (or one this object deleted): nothing to write
    }
    auto features = utility_->Features();
    auto forms = features->Forms();
    auto texts = features->Texts();

    SaveContext context(values);
    context.user = user;
    context.numericFormat = numericFormat;
    context.parameterString = parameterString;
    context.creation = {std::string(creationSiteReferer), std::string(creationClientIp),
                        std::string(creationPageReferer), std::string(creationServerIp)};

    // Rich-text rights: a job's own dictionary (no request, no user) may store every kind of content; a web
    // visitor without a user or a submitting feature none; a user what his permissions on the feature give.
    std::array<bool, 4> rights{};
    if (!user || submittingFeatureId < 1) {
        rights.fill(!utility_->IsWebRequest() && !user);
    } else {
        for (std::size_t i = 0; i < kRichTextRights.size(); ++i) {
            rights[i] = user->HasPermission(submittingFeatureId, kRichTextRights[i].second);
        }
        auto feature = features->GetFeature(submittingFeatureId);
        if (feature) {
            if (!platform::CBool(feature->GetSetting("ShowDefaultEditRecordForm"))) {
                if (auto text = texts->GetTextByFeatureId(submittingFeatureId, 1); text && text->textId() > 0) {
                    context.customFormText = text->PublishedText();
                    context.customFormTextId = text->textId();
                    context.hasCustomForm = true;
                    text->ShutDown();
                }
            }
            feature->ShutDown();
        }
    }

    auto form = forms->GetForm(formFeatureId_);
    context.secureFiles = form->SecureFiles();

    std::string sql = "SELECT * FROM formfield WHERE featureid = " + std::to_string(formFeatureId_) +
                      " AND formfield.type REGEXP '" + wqForms::GetSystemFieldTypePattern() + "' = 0 ";
    if (excludeModeratorFields) {
        sql += "AND (moderatoronly = 0) ";
    }
    auto fields = db->RunQuery(sql + ";");
    if (!fields) {
        return;
    }

    const Utilities utilities; // keeps no state
    auto directUrls = utility_->DirectURLs();
    auto files = utility_->FileManagement();

    DbTransaction transaction(db, utility_);
    std::string assignments = " userid = " + std::to_string(ownerUserId_) + " ";
    bool anyRichText = false;
    std::string changedRichText;
    for (; !fields->Eof(); fields->MoveNext()) {
        const long fieldId = FieldLong(*fields, "formfieldid");
        const std::string id = std::to_string(fieldId);
        const std::string key = "Field_" + id;
        const std::string type = FieldText(*fields, "type");
        if (context.hasCustomForm && !texts->GetMajorMinorOptionsExp("23", id)->Test(context.customFormText)) {
            continue; // the custom form does not show the field
        }
        std::string value = values(key);
        if (value.empty() && values(key + "_Present") != "1") {
            continue;
        }
        value = Trimmed(value);
        bool include = true;
        bool isText = false; // a text value: sanitised, then quoted
        std::string column;
        if (type == "radiooption" || type == "ddloption" || type == "featureid") {
            column = std::to_string(ToLong(value));
        } else if (type == "integer") {
            column = std::to_string(ToLong(Common::ToInvariantNumberStr(value, numericFormat)));
        } else if (type == "oauthtoken") {
            const long tokenId = ToLong(value);
            column = std::to_string(tokenId);
            if (tokenId > 0 && tokenId != ToLong(FieldText(*fields, "defaultvalue"))) {
                // Only the token's owner may store it, and only in a web request where he is known.
                include = false;
                if (utility_->IsWebRequest()) {
                    auto currentUser = utility_->CurrentUser();
                    auto token = features->OAuth()->GetToken(tokenId);
                    include = token && currentUser && token->UserId() == currentUser->UserId();
                }
            }
        } else if (type == "usergroupid") {
            long groupId = ToLong(value);
            // A web request writes a group only for a user who may edit it.
            if (groupId != 0 && (user ? !user->CanEditUserGroup(groupId) : utility_->IsWebRequest())) {
                groupId = 0;
            }
            column = std::to_string(groupId);
        } else if (type == "boolean") {
            bool flag = value == "on";
            if (utilities.IsBoolStr(value)) {
                flag = platform::CBool(platform::Variant(value));
            }
            column = flag ? "-1" : "0";
        } else if (type == "currency") {
            column = Quoted(
                utilities.GetUsCurrStr(CurrencyOrZero(utilities, Common::ToInvariantNumberStr(value, numericFormat))));
        } else if (type == "float") {
            column =
                utilities.GetUsDblStr(utilities.GetDblFromUsStr(Common::ToInvariantNumberStr(value, numericFormat)));
        } else if (type == "date") {
            column = DateValue(values, key, value, gmtOffset);
        } else if (type == "timespan") {
            column = TimespanValue(values, key);
        } else if (type == "formlink") {
            assignments += GetFormLinkSql(context, fieldId, value);
            include = false;
        } else if (type == "multiformlink" || type == "productfamily") {
            SaveRecordLinks(context, fieldId, value);
            include = false;
        } else if (type == "dhtml") {
            anyRichText = true;
            if (!value.empty()) {
                if (context.secureFiles) {
                    value = wqForms::RewriteSecureFileLinks(value);
                }
                std::string joined;
                for (std::size_t i = 0; i < value.size(); ++i) {
                    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                        ++i;
                        continue;
                    }
                    joined += value[i];
                }
                value = texts->SanitiseText(joined, false, rights[0], rights[1], rights[2], rights[3]);
            }
            // Compared as it is stored: only a changed text can have dropped an embedded instance.
            auto same = db->RunQuery("SELECT replyid FROM " + table + " WHERE replyid = " + std::to_string(recordId_) +
                                     " AND field_" + id + " = " + Quoted(value) + ";");
            if (!same) {
                return;
            }
            if (same->Eof()) {
                changedRichText += (changedRichText.empty() ? "" : ",") + id;
            }
            column = Quoted(value);
        } else if (type == "memo" || type == "text") {
            if (type == "text" && FieldLong(*fields, "directurlfeatureid") > 0) {
                directUrls->SetFormRecordDirectUrl(
                    formFeatureId_, fieldId, recordId_, FieldText(*fields, "directurlprefix"), value,
                    FieldText(*fields, "directurlreplacementchar"),
                    platform::CBool(fields->Fields()["directurlreplacedotandq"].Value()));
                if (utility_->IsShutDown()) {
                    return;
                }
            }
            const long maxLength = FieldLong(*fields, "maxlength");
            if (maxLength > 0) {
                value = platform::Left(value, maxLength);
            }
            isText = true;
        } else if (type == "file" || type == "image") {
            // Only a file of this record's folders (or the form's upload and default folders) is taken.
            static const std::string kFolders = "(?:temp/|new/)?\\d+|Default";
            platform::RegExp path;
            path.Pattern("^\\.\\./" + std::to_string(formFeatureId_) + "/records/(" + kFolders + ")/([^/\\\\]+)$");
            double size = -1;
            std::string fileType;
            if (!value.empty()) {
                auto matches = path.Execute(value);
                const std::string folder = matches.Count() > 0 ? matches.Item(0).SubMatchText(0) : std::string();
                const std::string name = matches.Count() > 0 ? matches.Item(0).SubMatchText(1) : std::string();
                const std::string recordId = std::to_string(recordId_);
                const bool ownFolder = folder == recordId || folder == "temp/" + recordId ||
                                       folder.starts_with("new/") || folder == "Default";
                if (!ownFolder || !FileFolder::IsPlainFileName(name)) {
                    continue; // any other path leaves the column as it was
                }
                if (auto file = files->GetSiteFile(value, context.secureFiles)) {
                    size = file->Size();
                }
                fileType = FileType(name);
            }
            assignments += ", field_" + id + "_filesize = " + utilities.GetUsDblStr(size) + ", field_" + id +
                           "_filetype = " + Quoted(fileType);
            isText = true;
        } else {
            isText = true;
        }
        if (!include) {
            continue;
        }
        if (isText) {
            // A plain value is no markup: parsed as HTML its "<name@host>" and "&" would be rewritten. Only its
            // script tags are made inert, as the sanitiser makes them in rich text; it is escaped afterwards.
            if (!value.empty()) {
                value = ScriptTags().Replace(value, "<$1nothing");
            }
            // Refused whole when longer than its column: the server would cut it with a warning only. A field's
            // own maxlength has cut it above where that is the smaller limit.
            forms::CheckFitsColumn(kClassName, value, forms::FieldColumnLimit(type), FieldText(*fields, "prompt"),
                                   "field_" + id);
            column = Quoted(value);
        }
        assignments += ", field_" + id + " = " + column;
    }
    const long updaterId = user ? user->UserId() : 0;
    if (db->ExecuteQuery("UPDATE " + table + " SET " + assignments + ", updated='" +
                         Common::SqlDateTime(platform::Variant(platform::Now())) + "', updatedby = " +
                         std::to_string(updaterId) + " WHERE replyid = " + std::to_string(recordId_) + ";") < 0) {
        return;
    }
    if (anyRichText) {
        // A placed-instance service this build lacks raises here, and the transaction takes the save back.
        forms->CheckRecordEmbedSeam(formFeatureId_, changedRichText);
        forms->DeleteUnreferencedRecordEmbeds(formFeatureId_, recordId_, changedRichText);
    }
    form->UpdateNavigationFieldData(recordId_);
    transaction.Commit();
}

// ---------------------------------------------------------------- the change report

void wqFormRecord::ReportUpdateChanges(long eventFeatureId) {
    auto features = forms::SiteDbOf(utility_, kClassName) ? utility_->Features() : nullptr;
    std::vector<std::shared_ptr<wqEvent>> events;
    if (eventFeatureId > 0) {
        std::vector<long> eventFeatures = {eventFeatureId};
        if (eventFeatureId != formFeatureId_) {
            eventFeatures.push_back(formFeatureId_);
        }
        auto eventService = utility_->Events();
        for (const long feature : eventFeatures) {
            auto event = eventService->GetEventByType(feature, FormRecordChangeEventType);
            if (utility_->IsShutDown()) {
                return;
            }
            if (event) {
                events.push_back(std::move(event));
            }
        }
        // Every event that is to fire must be able to before the first one does.
        for (const auto& event : events) {
            RequireBuilt(*event, "wqEvent", "SetFormRecordChangeFireVars");
            RequireBuilt(*event, "wqEvent", "Fire");
        }
    }
    for (const auto& event : events) {
        event->SetFormRecordChangeFireVars(formFeatureId_, recordId_, newRecord_);
        event->Fire();
    }
    newRecord_ = false;
    features->ReportFormRecordUpdate(formFeatureId_, recordId_);
}

} // namespace wq
