// The field object: the lazy read of its formfield row, the properties with their normalisations, the option bits,
// writing the row back with what a changed default or friendly-URL setting brings, the index of its column, its
// options and filter levels, and the properties of its text embeds.
#include "core/forms/wqFormField.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

namespace wq {

namespace {

// Holds one formfield row in row_, read on first use, changed in memory by the setters and written
// back by Update. Configure has to run first, since it supplies utility_ and either the id to read
// or a row already fetched. Two members carry what happened since the last load or save:
// loadedDefault_ keeps the default the database holds, and directUrlChanged_ records a changed
// friendly-URL setting. Update compares against both to decide how much work follows. SetIndexed
// and the option and filter methods don't wait for Update but run their statements at once.
constexpr std::string_view kClassName = "wqFormField";
// The placement kind of a query instance in a field's default value.
constexpr long kFormFieldDefaultInstanceType = 13;
// A stored form-link default: target form id, "_", record id (which may be -1).
constexpr std::string_view kLinkDefaultPattern = "^(\\d+)_(\\-?\\d+)$";
// Stands for "no date" in a record's date column; PlanDefaultSpread writes it when the new default
// yields no date.
constexpr std::string_view kUnsetDate = "1000-01-01 00:00:00";

bool OneOf(std::string_view type, std::initializer_list<std::string_view> types) {
    for (const std::string_view t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// Update clears recreateForSaveAs for every type outside these four.
bool IsCreationType(std::string_view type) {
    return OneOf(type, {"creationreferer", "creationip", "creationpagereferer", "creationserverip"});
}

// Escapes the text and adds the surrounding quotes, so callers join the result into SQL without
// quotes of their own.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

long ToLong(std::string_view text) {
    return Common::ToLong(platform::Variant(std::string(text)), 0);
}

// The two numbers of a stored form-link default ({target form, record}), or nothing when it has not that form.
std::optional<std::pair<long, long>> LinkDefault(std::string_view value) {
    // The pattern is anchored at both ends, so the whole text must match: "12_345" gives {12, 345}
    // and "12_-1" gives {12, -1}, while "", "12" and "12_3x" give nothing. Callers choose their
    // own fallback for that case.
    platform::RegExp link;
    link.Pattern(kLinkDefaultPattern);
    auto matches = link.Execute(value);
    if (matches.Count() == 0) {
        return std::nullopt;
    }
    return std::pair{ToLong(matches.Item(0).SubMatchText(0)), ToLong(matches.Item(0).SubMatchText(1))};
}

bool IsDateText(std::string_view value) {
    return platform::IsDate(platform::Variant(std::string(value)));
}

} // namespace

// ---------------------------------------------------------------- configuration and loading

void wqFormField::Configure(IUtility* utility, long formFieldId) {
    // Only the id is stored here; the query waits until a property is first asked for. Resetting
    // loaded_ is what makes a reused object read its new row.
    utility_ = utility;
    row_ = Row{};
    row_.formFieldId = formFieldId;
    loaded_ = false;
    directUrlChanged_ = false;
}

// Takes the recordset's current row without moving the cursor, so a caller can loop over many
// fields with one query. LoadFrom marks the object loaded, and Load then runs no query for it.
void wqFormField::Configure(IUtility* utility, platform::Recordset& row) {
    utility_ = utility;
    directUrlChanged_ = false;
    LoadFrom(row);
}

void wqFormField::Load() {
    if (loaded_) {
        return;
    }
    // With no id or no utility there is nothing to read: the default row stands and the object
    // counts as loaded.
    if (row_.formFieldId > 0 && utility_) {
        auto rs =
            forms::SiteDbOf(utility_, kClassName)
                ->RunQuery("SELECT * FROM formfield WHERE formfieldid = " + std::to_string(row_.formFieldId) + ";");
        // loaded_ stays false on this path, so the next access tries the query again.
        if (!rs) {
            return; // reported, and the visit is over
        }
        if (rs->Eof()) {
            // A missing row also clears the id, and Update then stops at its check for an id below
            // 1. loaded_ is still set below, so the query isn't repeated on each access.
            row_ = Row{};
        } else {
            LoadFrom(*rs);
        }
    }
    loaded_ = true;
}

// Reads each column by name, so a recordset passed to Configure must carry the full column set, as
// the SELECT * in Load does.
void wqFormField::LoadFrom(platform::Recordset& rs) {
    const auto number = [&rs](std::string_view column) { return platform::CLng(rs.Fields()[column].Value()); };
    const auto flag = [&rs](std::string_view column) { return platform::CBool(rs.Fields()[column].Value()); };
    const auto text = [&rs](std::string_view column) { return Common::GetFieldStr(rs.Fields()[column]); };
    row_.featureId = number("featureid");
    row_.formFieldId = number("formfieldid");
    row_.options = number("options");
    row_.type = text("type");
    row_.targetFormFeatureId = number("targetformfeatureid");
    row_.targetFormQuantityFieldId = number("targetformquantityfieldid");
    row_.targetFormItemTypeFieldId = number("targetformitemtypefieldid");
    row_.targetFormTextFieldId = number("targetformtextfieldid");
    row_.targetFormOrderByFieldId = number("targetformorderbyfieldid");
    row_.targetFormOrderByType = text("targetformorderbytype");
    row_.targetQueryFeatureId = number("targetqueryfeatureid");
    row_.targetQueryValueFieldId = number("targetqueryvaluefieldid");
    row_.targetQueryTextFieldId = number("targetquerytextfieldid");
    row_.linkOutRefType = number("linkoutreftype");
    row_.linkInRefType = number("linkinreftype");
    row_.moderatorOnly = flag("moderatoronly");
    row_.defaultValue = text("defaultvalue");
    row_.maxLength = number("maxlength");
    row_.blankOptionText = text("blankoptiontext");
    row_.restrictToOwnedRecords = flag("restricttoownedrecords");
    row_.prompt = text("prompt");
    row_.maxOptions = number("maxoptions");
    row_.recreateForSaveAs = flag("recreateforsaveas");
    row_.multipleSaleViewOption = flag("multiplesaleviewoption");
    row_.directUrlFeatureId = number("directurlfeatureid");
    row_.directUrlPrefix = text("directurlprefix");
    row_.directUrlReplacementChar = text("directurlreplacementchar");
    row_.directUrlReplaceDotAndQ = flag("directurlreplacedotandq");
    row_.pageParamCompletion = number("pageparamcompletion");
    row_.pageParamType = number("pageparamtype");
    row_.indexed = flag("indexed");
    row_.integerValue = number("integer_value");
    // Remembers the stored default apart from row_.defaultValue, which setters may change. Update
    // needs the old value to detect a change and to find the records that still hold it.
    loadedDefault_ = row_.defaultValue;
    loaded_ = true;
}

void wqFormField::SetTargetFormFeatureId(long formFeatureId) {
    Loaded().targetFormFeatureId = formFeatureId;
}

// Table and column names go into SQL unquoted, so they are built from ids alone: feature 12 has
// the table form_12 and field 7 the column field_7.
std::string wqFormField::Table() {
    return "form_" + forms::IdText(Loaded().featureId, kClassName, "Form feature");
}

std::string wqFormField::Column() {
    return "field_" + forms::IdText(Loaded().formFieldId, kClassName, "Field");
}

// ---------------------------------------------------------------- properties

long wqFormField::FeatureId() {
    return Loaded().featureId;
}
long wqFormField::FormFieldId() {
    return Loaded().formFieldId;
}
std::string wqFormField::FieldType() {
    return Loaded().type;
}
long wqFormField::targetFormFeatureId() {
    return Loaded().targetFormFeatureId;
}
long wqFormField::TargetFormQuantityFieldId() {
    return Loaded().targetFormQuantityFieldId;
}
void wqFormField::TargetFormQuantityFieldId(long value) {
    Loaded().targetFormQuantityFieldId = value;
}
long wqFormField::TargetFormItemTypeFieldId() {
    return Loaded().targetFormItemTypeFieldId;
}
void wqFormField::TargetFormItemTypeFieldId(long value) {
    Loaded().targetFormItemTypeFieldId = value;
}
long wqFormField::TargetFormTextFieldId() {
    return Loaded().targetFormTextFieldId;
}
void wqFormField::TargetFormTextFieldId(long value) {
    Loaded().targetFormTextFieldId = value;
}
long wqFormField::TargetFormOrderByFieldId() {
    return Loaded().targetFormOrderByFieldId;
}
void wqFormField::TargetFormOrderByFieldId(long value) {
    Loaded().targetFormOrderByFieldId = value;
}
std::string wqFormField::TargetFormOrderByType() {
    return Loaded().targetFormOrderByType;
}

void wqFormField::TargetFormOrderByType(std::string_view value) {
    // The row has to be in memory before a setter assigns to it, because a first load afterwards
    // would overwrite the assignment.
    Load();
    // The comparison is exact, so "asc" or an unknown word is ignored and the previous order
    // stays. The empty string is accepted and clears the order.
    if (OneOf(value, {"", "ASC", "DESC", "RAND"})) {
        row_.targetFormOrderByType = value;
    }
}

long wqFormField::TargetQueryFeatureId() {
    return Loaded().targetQueryFeatureId;
}
void wqFormField::TargetQueryFeatureId(long value) {
    Loaded().targetQueryFeatureId = value;
}
long wqFormField::TargetQueryValueFieldId() {
    return Loaded().targetQueryValueFieldId;
}
void wqFormField::TargetQueryValueFieldId(long value) {
    Loaded().targetQueryValueFieldId = value;
}
long wqFormField::TargetQueryTextFieldId() {
    return Loaded().targetQueryTextFieldId;
}
void wqFormField::TargetQueryTextFieldId(long value) {
    Loaded().targetQueryTextFieldId = value;
}
long wqFormField::LinkOutRefType() {
    return Loaded().linkOutRefType;
}
void wqFormField::LinkOutRefType(long value) {
    Loaded().linkOutRefType = value;
}
long wqFormField::LinkInRefType() {
    return Loaded().linkInRefType;
}
void wqFormField::LinkInRefType(long value) {
    Loaded().linkInRefType = value;
}
bool wqFormField::ModeratorOnly() {
    return Loaded().moderatorOnly;
}
void wqFormField::ModeratorOnly(bool value) {
    Loaded().moderatorOnly = value;
}
std::string wqFormField::DefaultValue() {
    return Loaded().defaultValue;
}

void wqFormField::DefaultValue(std::string_view value) {
    Load();
    if (row_.type == "boolean") {
        // Booleans are stored as "-1" or "0": "1" and "5" both become "-1". One spelling for true
        // keeps the text comparison with loadedDefault_ in Update from seeing a change where there
        // is none.
        row_.defaultValue = Utilities().IntegerValue(value, 0) != 0 ? "-1" : "0";
    } else if (row_.type == "dhtml") {
        std::string text(value);
        if (utility_ && utility_->Features()) {
            text = utility_->Features()->Texts()->SanitiseText(text, false, true, true, true, true);
        }
        // Removes CR LF pairs after the text has been sanitised; a lone line feed stays in the
        // text.
        row_.defaultValue = platform::Replace(text, "\r\n", "");
    } else {
        row_.defaultValue = value;
    }
}

long wqFormField::MaxLength() {
    return Loaded().maxLength;
}
void wqFormField::MaxLength(long value) {
    Loaded().maxLength = value;
}
std::string wqFormField::BlankOptionText() {
    return Loaded().blankOptionText;
}
void wqFormField::BlankOptionText(std::string_view value) {
    Loaded().blankOptionText = value;
}
bool wqFormField::RestrictToOwnedRecords() {
    return Loaded().restrictToOwnedRecords;
}
void wqFormField::RestrictToOwnedRecords(bool value) {
    Loaded().restrictToOwnedRecords = value;
}
std::string wqFormField::Prompt() {
    return Loaded().prompt;
}

void wqFormField::Prompt(std::string_view value) {
    Load();
    // An empty prompt is ignored, not stored, so a prompt once set can be replaced but not cleared
    // through this setter.
    if (!value.empty()) {
        row_.prompt = value;
    }
}

long wqFormField::MaxOptions() {
    return Loaded().maxOptions;
}
void wqFormField::MaxOptions(long value) {
    Loaded().maxOptions = value;
}
bool wqFormField::RecreateForSaveAs() {
    return Loaded().recreateForSaveAs;
}
void wqFormField::RecreateForSaveAs(bool value) {
    Loaded().recreateForSaveAs = value;
}
bool wqFormField::MultipleSaleViewOption() {
    return Loaded().multipleSaleViewOption;
}
void wqFormField::MultipleSaleViewOption(bool value) {
    Loaded().multipleSaleViewOption = value;
}
long wqFormField::DirectURLFeatureId() {
    return Loaded().directUrlFeatureId;
}

void wqFormField::DirectURLFeatureId(long value) {
    // Only a real change raises the flag. Assigning the value already held leaves
    // directUrlChanged_ alone and spares Update from deleting and rebuilding the field's friendly
    // URLs. The three setters below follow the same rule.
    if (Loaded().directUrlFeatureId != value) {
        row_.directUrlFeatureId = value;
        directUrlChanged_ = true;
    }
}

std::string wqFormField::DirectURLPrefix() {
    return Loaded().directUrlPrefix;
}

void wqFormField::DirectURLPrefix(std::string_view value) {
    if (Loaded().directUrlPrefix != value) {
        row_.directUrlPrefix = value;
        directUrlChanged_ = true;
    }
}

std::string wqFormField::DirectURLReplacementChar() {
    return Loaded().directUrlReplacementChar;
}

void wqFormField::DirectURLReplacementChar(std::string_view value) {
    if (Loaded().directUrlReplacementChar != value) {
        row_.directUrlReplacementChar = value;
        directUrlChanged_ = true;
    }
}

bool wqFormField::DirectURLReplaceDotAndQ() {
    return Loaded().directUrlReplaceDotAndQ;
}

void wqFormField::DirectURLReplaceDotAndQ(bool value) {
    if (Loaded().directUrlReplaceDotAndQ != value) {
        row_.directUrlReplaceDotAndQ = value;
        directUrlChanged_ = true;
    }
}

long wqFormField::PageParamCompletion() {
    return Loaded().pageParamCompletion;
}
void wqFormField::PageParamCompletion(long value) {
    Loaded().pageParamCompletion = value;
}
long wqFormField::PageParamType() {
    return Loaded().pageParamType;
}
void wqFormField::PageParamType(long value) {
    Loaded().pageParamType = value;
}
bool wqFormField::Indexed() {
    return Loaded().indexed;
}
long wqFormField::IntegerValue() {
    return Loaded().integerValue;
}
void wqFormField::IntegerValue(long value) {
    Loaded().integerValue = value;
}

// ---------------------------------------------------------------- options, kind, read-only state

bool wqFormField::GetOption(long option) {
    // A bit value below 1 names no bit (and would divide by zero); one beyond the column's bits none either.
    return option >= 1 && option <= (1L << 30) && (Loaded().options % (2 * option)) >= option;
}

void wqFormField::SetOption(long option, bool enabled) {
    // The GetOption test is what lets the line below use plain arithmetic: adding a bit that is
    // already set would carry into the next one. Values outside 1 to 64 are ignored.
    if (option < 1 || option > 64 || GetOption(option) == enabled) {
        return;
    }
    // With options 5 (4 + 1), enabling 2 gives 7 and disabling 4 gives 1.
    row_.options += enabled ? option : -option;
}

long wqFormField::PrimitiveType() {
    return wqForms::GetFieldDataType(FieldType());
}

bool wqFormField::ReadOnly() {
    return wqForms::IsSystemFieldType(FieldType());
}

// Passes the type along, so the name can depend on it, whereas Column() builds the name from the
// id alone.
std::string wqFormField::GetColumnName() {
    return wqForms::GetFieldColumnName(FormFieldId(), FieldType(), 0);
}

// For feature 12 this is 12\records\Default. Update empties the cache folder "c" inside it,
// spelling the same path with forward slashes.
std::string wqFormField::GetDefaultRecordFolder() {
    return std::to_string(FeatureId()) + "\\records\\Default";
}

// ---------------------------------------------------------------- writing

std::string wqFormField::NormalisedDefault() {
    const std::string& value = row_.defaultValue;
    // Option types store a number as text, so spaces or leading zeros don't survive; text without
    // a usable number falls back to "0".
    if (row_.type == "radiooption" || row_.type == "ddloption") {
        return std::to_string(Utilities().IntegerValue(value, 0));
    }
    // An empty default, a real date and a relative expression are kept as typed. Other text is
    // dropped to an empty default, so the date branch of PlanDefaultSpread doesn't meet it.
    if (row_.type == "date" && !value.empty() && !IsDateText(value) && !wqForms::GetRelativeDateRegExp()->Test(value)) {
        return {};
    }
    // Gives PlanDefaultSpread a default it can always split; "0_0" means no link.
    if (row_.type == "formlink" && !LinkDefault(value)) {
        return "0_0";
    }
    return value;
}

// Reads row_ directly, so the row must be loaded already. Update asks only when the default has
// changed.
bool wqFormField::DefaultNeedsInstanceSeam() {
    return utility_->Features()->FormTemplateInstances()->FeatureHasInstances(row_.featureId);
}

// Only builds the SET and WHERE text and writes nothing, which lets Update call it before its
// transaction. An empty result means that records stay as they are; a result with an empty
// condition means that every record of the form is changed.
std::optional<wqFormField::DefaultSpread> wqFormField::PlanDefaultSpread(DefaultValueUpdateTypeEnum updateType,
                                                                         const std::string& newDefault) {
    const std::string& type = row_.type;
    if (updateType == DefaultValueUpdateTypeNone ||
        !OneOf(type, {"text", "ddloption", "radiooption", "image", "formlink", "date", "boolean", "oauthtoken", "dhtml",
                      "memo"})) {
        return std::nullopt;
    }
    const std::string column = Column();
    Table(); // the record table must have a name before anything is written
    DefaultSpread spread;
    if (OneOf(type, {"text", "image", "dhtml", "memo"})) {
        spread.assignments = column + " = " + Quoted(newDefault);
    } else if (OneOf(type, {"ddloption", "radiooption", "boolean"})) {
        // These columns take an unquoted number, so the boolean default "-1" is written as -1.
        spread.assignments = column + " = " + std::to_string(ToLong(newDefault));
    } else if (type == "oauthtoken") {
        const long tokenId = ToLong(newDefault);
        // Token id 0 or below names no token, so clearing the default needs no owner check.
        if (tokenId > 0) {
            // A token is spread only by its owner.
            auto token = utility_->Features()->OAuth()->GetToken(tokenId);
            auto user = utility_->CurrentUser();
            if (!token || !user || token->UserId() != user->UserId()) {
                // Giving up here affects the records only; Update still writes the field's own
                // row.
                return std::nullopt;
            }
        }
        spread.assignments = column + " = " + std::to_string(tokenId);
    } else if (type == "formlink") {
        // The text holds the form first and the record second, but the plain column takes the
        // record: for field 7, "12_345" becomes field_7 = 345, field_7_targetformid = 12.
        const auto link = LinkDefault(newDefault).value_or(std::pair{0L, 0L});
        spread.assignments = column + " = " + std::to_string(link.second) + ", " + column +
                             "_targetformid = " + std::to_string(link.first);
    } else { // date
        // Tried in order: a literal date, then a relative expression, else the unset date. A
        // relative expression is worked out once here, so all the records updated get the same
        // moment.
        std::string date(kUnsetDate);
        if (IsDateText(newDefault)) {
            date = Common::SqlDateTime(platform::Variant(platform::CDate(platform::Variant(newDefault))));
        } else if (const std::string expanded = wqForms::ExpandRelativeDate(newDefault); !expanded.empty()) {
            date = expanded;
        }
        spread.assignments = column + " = '" + date + "'";
    }
    // Limits the change to records still holding the old default, so values that users entered
    // stay. The old value must come from loadedDefault_, because row_.defaultValue holds the new
    // one by now. Without this limit every record is overwritten.
    if (updateType == DefaultValueUpdateTypeExistingDefaults) {
        if (type == "formlink") {
            // Records made while the field had no default hold no link: 0 and 0.
            const auto old = loadedDefault_.empty() ? std::optional(std::pair{0L, 0L}) : LinkDefault(loadedDefault_);
            // The lines below dereference old, so RaiseInvalid must not return. It is raised while
            // planning, before Update has written anything.
            if (!old) {
                forms::RaiseInvalid(kClassName, "The old default \"" + loadedDefault_ + "\" of field " +
                                                    std::to_string(row_.formFieldId) + " is not a record link.");
            }
            spread.condition = "WHERE " + column + " = " + std::to_string(old->second) + " AND  " + column +
                               "_targetformid = " + std::to_string(old->first) + " ";
        } else {
            spread.condition = "WHERE " + column + " = " + Quoted(loadedDefault_) + " ";
        }
    }
    return spread;
}

// Plans first, then writes the URLs, the field row, the instances and the records in one
// transaction, and touches memory state and cache folders only after the commit. A return before
// the commit leaves loadedDefault_ and directUrlChanged_ as they were, so a repeated call sees the
// same changes as still to be done.
void wqFormField::Update(DefaultValueUpdateTypeEnum defaultUpdateType) {
    Load();
    // A field without a row has nothing to write.
    if (row_.formFieldId < 1 || !utility_ || utility_->IsShutDown()) {
        return;
    }
    auto db = forms::SiteDbOf(utility_, kClassName);
    const std::string id = std::to_string(row_.formFieldId);

    // Everything that could refuse is worked out before the first write.
    const bool textUrls = row_.type == "text";
    // Only text fields have friendly URLs. Zeroing the feature id here makes the stored row agree
    // with the deletion of the URLs below.
    if (!textUrls) {
        row_.directUrlFeatureId = 0;
    }
    // Changed settings with feature id 0 mean that URLs are switched off: the old ones are deleted
    // and none are created.
    const bool rebuildUrls = textUrls && directUrlChanged_ && row_.directUrlFeatureId > 0;
    if (rebuildUrls) {
        // Called for its check of the feature id, not for the name it returns.
        Table();
    }
    if (!IsCreationType(row_.type)) {
        row_.recreateForSaveAs = false;
    }
    row_.defaultValue = NormalisedDefault();
    // Compares the normalised text, so a form-link field loaded with an empty default counts as
    // changed: "" has become "0_0". The spread limited to existing defaults allows for this by
    // reading an empty old default as 0 and 0.
    const bool defaultChanged = row_.defaultValue != loadedDefault_;
    bool instanceSeam = false;
    std::optional<DefaultSpread> spread;
    if (defaultChanged) {
        instanceSeam = DefaultNeedsInstanceSeam();
        if (instanceSeam) {
            RequireBuilt(*utility_->Features()->FormTemplateInstances(), "FormTemplateInstances",
                         "DeleteUnreferencedInstances");
        }
        spread = PlanDefaultSpread(defaultUpdateType, row_.defaultValue);
    }

    // Needs to start before the URL calls, so that they stand or fall together with the field row
    // and the records.
    DbTransaction transaction(db, utility_);
    auto urls = utility_->DirectURLs();
    if (!textUrls) {
        urls->DeleteFormFieldDirectUrls(row_.formFieldId);
    } else if (directUrlChanged_) {
        // Old URLs go first even when new ones follow, since prefix, replacement character or
        // target may have changed. A text field with unchanged settings reaches neither branch and
        // keeps its URLs.
        urls->DeleteFormFieldDirectUrls(row_.formFieldId);
        if (rebuildUrls) {
            urls->CreateFormFieldDirectUrls(row_.featureId, row_.formFieldId, row_.directUrlPrefix,
                                            row_.directUrlReplacementChar, row_.directUrlReplaceDotAndQ);
        }
    }
    if (utility_->IsShutDown()) {
        return;
    }

    // The type and the feature id are left out because no setter changes them, and the indexed
    // flag because SetIndexed writes it together with the table's index.
    auto builder = utility_->DataBases()->GetQueryBuilder();
    builder->AddLongField("options", row_.options);
    builder->AddLongField("maxoptions", row_.maxOptions);
    builder->AddBoolField("moderatoronly", row_.moderatorOnly);
    builder->AddLongField("targetformfeatureid", row_.targetFormFeatureId);
    builder->AddLongField("targetformtextfieldid", row_.targetFormTextFieldId);
    builder->AddLongField("targetformorderbyfieldid", row_.targetFormOrderByFieldId);
    builder->AddStringField("targetformorderbytype", row_.targetFormOrderByType);
    builder->AddLongField("targetformquantityfieldid", row_.targetFormQuantityFieldId);
    builder->AddLongField("targetformitemtypefieldid", row_.targetFormItemTypeFieldId);
    builder->AddStringField("prompt", row_.prompt);
    builder->AddBoolField("restricttoownedrecords", row_.restrictToOwnedRecords);
    builder->AddBoolField("multiplesaleviewoption", row_.multipleSaleViewOption);
    builder->AddStringField("blankoptiontext", row_.blankOptionText);
    builder->AddLongField("targetqueryfeatureid", row_.targetQueryFeatureId);
    builder->AddLongField("targetqueryvaluefieldid", row_.targetQueryValueFieldId);
    builder->AddLongField("targetquerytextfieldid", row_.targetQueryTextFieldId);
    builder->AddLongField("pageparamcompletion", row_.pageParamCompletion);
    builder->AddLongField("pageparamtype", row_.pageParamType);
    builder->AddLongField("integer_value", row_.integerValue);
    builder->AddLongField("directurlfeatureid", row_.directUrlFeatureId);
    builder->AddStringField("directurlprefix", row_.directUrlPrefix);
    builder->AddStringField("directurlreplacementchar", row_.directUrlReplacementChar);
    builder->AddBoolField("directurlreplacedotandq", row_.directUrlReplaceDotAndQ);
    builder->AddLongField("linkoutreftype", row_.linkOutRefType);
    builder->AddLongField("linkinreftype", row_.linkInRefType);
    builder->AddStringField("defaultvalue", row_.defaultValue);
    builder->AddLongField("maxlength", row_.maxLength);
    builder->AddBoolField("recreateforsaveas", row_.recreateForSaveAs);
    // Only a negative result counts as failure; 0 affected rows lets the update go on.
    if (builder->ExecuteUpdate(*db, "formfield", "formfieldid = " + id) < 0) {
        return;
    }

    if (defaultChanged) {
        if (instanceSeam) {
            // Runs after the field row is written, because the arguments name
            // formfield.defaultvalue as the referring column and it must already hold the new
            // default.
            utility_->Features()->FormTemplateInstances()->DeleteUnreferencedInstances(
                "formfield", "defaultvalue", "formfieldid", row_.formFieldId, row_.featureId,
                kFormFieldDefaultInstanceType, row_.formFieldId, false, true);
        }
        if (spread && !utility_->IsShutDown()) {
            if (db->ExecuteQuery("UPDATE " + Table() + " SET " + spread->assignments + " " + spread->condition + ";") <
                0) {
                return;
            }
            // Follows the record update, since the navigation data for this field has to reflect
            // the new column values.
            utility_->Features()->Forms()->GetForm(row_.featureId)->UpdateNavigationFieldDataForField(row_.formFieldId);
        }
    }
    if (!transaction.Commit()) {
        return;
    }
    // Moves the baseline only once the commit has succeeded, so the next Update compares with what
    // the database really holds.
    loadedDefault_ = row_.defaultValue;

    // The folder "c" below the default files holds what was made from the field's old definition.
    auto files = utility_->FileManagement();
    const std::string cache = std::to_string(row_.featureId) + "/records/Default/c";
    // The cache can exist in both the open and the secure file area, so both are cleared.
    for (const bool secure : {false, true}) {
        files->DeleteFolderByPath(files->ResolvePath(cache, secure));
    }
    directUrlChanged_ = false;
}

// Brings the table and the flag into line. If the table already has the wanted state, neither
// ALTER TABLE runs and only the flag is corrected.
void wqFormField::SetIndexed(bool indexed) {
    Load();
    if (!wqForms::HasRecordColumn(row_.type) || indexed == row_.indexed) {
        return;
    }
    const std::string table = Table();
    const std::string column = Column();
    const std::string index = column + "_idx";
    auto db = forms::SiteDbOf(utility_, kClassName);
    // Asks the table itself, not the indexed flag, because dropping a missing index or adding an
    // existing one is an error in MySQL.
    auto existing = db->RunQuery("SHOW INDEX FROM " + table + " WHERE Key_name = '" + index + "';");
    if (!existing) {
        return;
    }
    // The definition row follows the table: it is written only once the table has (or lacks) the index.
    if (!indexed && !existing->Eof()) {
        if (db->ExecuteQuery("ALTER TABLE " + table + " DROP INDEX " + index + ";") < 0) {
            return;
        }
    } else if (indexed && existing->Eof()) {
        // Some column types can be indexed only by a leading part. For field 7 the statement then
        // adds field_7_idx(field_7(15)), which covers the first 15 characters.
        const bool prefix = IndexTakesPrefix(row_.type);
        if (db->ExecuteQuery("ALTER TABLE " + table + " ADD INDEX " + index + "(" + column + (prefix ? "(15)" : "") +
                             ");") < 0) {
            return;
        }
    }
    row_.indexed = indexed;
    db->ExecuteQuery("UPDATE formfield SET indexed = " + std::string(indexed ? "-1" : "0") +
                     " WHERE formfieldid = " + std::to_string(row_.formFieldId) + ";");
}

// ---------------------------------------------------------------- options and filter levels

std::shared_ptr<platform::Recordset> wqFormField::GetOptionRs(std::string_view value) {
    std::string sql = "SELECT * FROM formfieldoption WHERE formfieldid = " + std::to_string(FormFieldId()) + " ";
    // An empty value means no filter and returns all options in sequence order, so an option whose
    // value is empty can't be asked for by itself.
    if (!value.empty()) {
        sql += "AND value = " + Quoted(value) + " ";
    }
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql + "ORDER BY sequence;");
}

// Returns the new option's id, or 0 when no row was inserted. Neither the sequence nor the text is
// checked for duplicates here.
long wqFormField::CreateOption(std::string_view optionText, long sequence) {
    auto db = forms::SiteDbOf(utility_, kClassName);
    if (db->ExecuteQuery("INSERT INTO formfieldoption(formfieldid, value, sequence) VALUES(" +
                         std::to_string(FormFieldId()) + ", " + Quoted(optionText) + ", " + std::to_string(sequence) +
                         ");") < 1) {
        return 0;
    }
    // Must be read from the same db object as the INSERT, because MySQL keeps the last insert id
    // per connection.
    return static_cast<long>(db->GetLastInsertId());
}

// The field id in the condition confines the deletion to this field: an option id belonging to
// another field matches nothing. UpdateOption works the same way.
void wqFormField::DeleteOption(long optionId) {
    forms::SiteDbOf(utility_, kClassName)
        ->ExecuteQuery("DELETE FROM formfieldoption WHERE formfieldid = " + std::to_string(FormFieldId()) +
                       " AND formfieldoptionid = " + std::to_string(optionId) + ";");
}

void wqFormField::UpdateOption(long optionId, std::string_view optionText, long sequence) {
    forms::SiteDbOf(utility_, kClassName)
        ->ExecuteQuery("UPDATE formfieldoption SET value = " + Quoted(optionText) + ", sequence = " +
                       std::to_string(sequence) + " WHERE formfieldid = " + std::to_string(FormFieldId()) +
                       " AND formfieldoptionid = " + std::to_string(optionId) + ";");
}

// Removes the given level and all deeper ones, as a filter chain can't keep a level whose
// predecessor is gone: with levels 1 to 4, a call with 2 leaves only level 1.
void wqFormField::DeleteFormLinkFilter(long level) {
    forms::SiteDbOf(utility_, kClassName)
        ->ExecuteQuery("DELETE FROM formlinkfilter WHERE formfieldid = " + std::to_string(FormFieldId()) +
                       " AND level >= " + std::to_string(level) + ";");
}

platform::Dictionary wqFormField::GetEmbedPropertyDict(std::string_view embedOptions) {
    auto embeds = utility_->Features()->Texts()->TextEmbeds();
    std::string otherOptions(embedOptions);
    // An embed id in the options takes precedence and its stored properties are returned. Without
    // one, the dictionary is built from otherOptions, which starts as the full text and may be
    // rewritten by this call.
    const long embedId = embeds->GetEmbedIdFromOptions(embedOptions, &otherOptions);
    return embedId < 1 ? embeds->GetFormFieldEmbedOptionsDict(otherOptions) : embeds->GetEmbedPropertyDict(embedId);
}

} // namespace wq
