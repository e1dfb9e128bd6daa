/*
 * Stores typed settings as rows owned by a template or an override, and computes from them the
 * effective set of a feature, kept as a cache of row ids. Setting documents pass through
 * ReadSettings, which checks the values, and then WriteSettings, which updates, inserts or deletes
 * rows. CreateCache_WithSiteId takes a template's rows or the parent's set, lays the feature's own
 * rows over them and links the feature to the result. Edits therefore clear caches, and
 * GetSettingCacheId rebuilds a missing set on demand. Longer steps look at IsShutDown between
 * queries and return early, leaving an open transaction uncommitted.
 */
#include "core/styles/Settings.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/SettingValues.h"
#include "core/common/Utilities.h"
#include "core/features/Cache.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/features/PropertyFiles.h"
#include "core/features/SetBuildLock.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/DerivedFromRows.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/styles/Overrides.h"
#include "core/styles/PropertyMerge.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <set>

namespace wq {

namespace {

// The most characters setting.text holds; a longer text-like value goes to memo.
constexpr long kTextColumnSize = 100;
// How many features CreateMissingSettingCaches asks for at a time; a batch that comes back smaller
// ends its loop.
constexpr long kBatchSize = 20;
// The type text of a setting whose value is a list of countries, held as rows of settingcountry
// instead of in the setting row.
constexpr std::string_view kMultiCountry = "MultiCountry";

std::string Number(long value) {
    return std::to_string(value);
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// Decides which column of the setting row carries the value. CheckConverts, WriteSettings and
// TypedValue each switch on it, so a new kind has to be handled in all three.
enum class ValueKind { Memo, Integer, MultiCountry, Boolean, Float, Text };

// Compares the type text exactly, including case. A type not listed here is stored and read as
// text, so an unknown type raises no error.
ValueKind KindOf(std::string_view type) {
    if (type == "memo") {
        return ValueKind::Memo;
    }
    if (type == "integer" || type == "SiteTemplate" || type == "EmailEvent" || type == "ChargingPlan") {
        return ValueKind::Integer;
    }
    if (type == kMultiCountry) {
        return ValueKind::MultiCountry;
    }
    if (type == "boolean") {
        return ValueKind::Boolean;
    }
    if (type == "float") {
        return ValueKind::Float;
    }
    return ValueKind::Text;
}

// Empty and Null become the empty text before CStr is asked, so a missing setting can be tested
// with empty().
std::string TextOf(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

// The value of a setting element: its first child when that is text or CDATA, else its value
// attribute, else empty; never trimmed, so trailing blanks survive.
std::string SettingValue(const platform::XmlNode& element) {
    // Text inside the element wins over the attribute: with value="b" and the content a, the
    // result is a. If the first child is another element, the attribute is used.
    if (auto first = element.firstChild();
        first && (first->nodeType() == platform::NODE_TEXT || first->nodeType() == platform::NODE_CDATA_SECTION)) {
        return first->nodeValue().value_or(std::string());
    }
    return element.getAttribute("value").value_or(std::string());
}

// Raises 13 when the text does not convert to the type of the setting.
void CheckConverts(const std::string& name, const std::string& type, const std::string& value) {
    bool converts = true;
    try {
        // Integer and Boolean are converted just to see whether that raises; the results are
        // dropped and WriteSettings converts again. Memo, text and country lists pass unchecked.
        switch (KindOf(type)) {
        case ValueKind::Integer:
            (void)platform::CLng(platform::Variant(value));
            break;
        case ValueKind::Boolean:
            (void)platform::CBool(platform::Variant(value));
            break;
        case ValueKind::Float:
            // Floats are written in US form whatever the locale of the server, so they are tested
            // by a function that knows this form and returns false instead of raising.
            converts = Utilities().IsUsDblStr(value);
            break;
        default:
            break;
        }
    } catch (const Error&) {
        // The conversion error is caught so that the one raised below can name the setting and its
        // type.
        converts = false;
    }
    if (!converts) {
        throw Error(ErrorNumber::TypeMismatch, "Settings",
                    "The value of the setting " + name + " is no " + type + " value.");
    }
}

// The columns of setting rows a reader needs, looked up by name once for all rows.
struct SettingFields {
    // Needs a query that selects all setting columns. The members are references into the
    // recordset: they show the current row after each MoveNext, and the struct must not outlive
    // the recordset.
    explicit SettingFields(platform::Recordset& rs)
        : name(rs.Fields()["name"]), type(rs.Fields()["type"]), memo(rs.Fields()["memo"]),
          integerValue(rs.Fields()["integer_value"]), boolean(rs.Fields()["boolean"]),
          floatValue(rs.Fields()["float_value"]), text(rs.Fields()["text"]), textLength(rs.Fields()["textlen"]) {}
    const platform::Field& name;
    const platform::Field& type;
    const platform::Field& memo;
    const platform::Field& integerValue;
    const platform::Field& boolean;
    const platform::Field& floatValue;
    const platform::Field& text;
    const platform::Field& textLength;
};

// The value of the current row by its type.
platform::Variant TypedValue(const SettingFields& fields) {
    // Mirrors the columns WriteSettings fills; a change to where a kind is stored has to be made
    // in both places.
    switch (KindOf(FieldText(fields.type))) {
    case ValueKind::Memo: {
        const platform::Variant& memo = fields.memo.Value();
        // A NULL memo gives an Empty variant rather than an empty text; TextOf and
        // GetDictValueText treat the two alike.
        return memo.IsNull() ? platform::Variant() : platform::Variant(platform::CStr(memo));
    }
    case ValueKind::Integer:
    case ValueKind::MultiCountry:
        // For a country list the integer is the row's own setting id, put there by
        // SaveSettingCountries. Readers use it to fetch the countries with GetCountryIds or
        // GetCountryRs.
        return platform::Variant(static_cast<int>(FieldLong(fields.integerValue)));
    case ValueKind::Boolean:
        return platform::Variant(FieldFlag(fields.boolean));
    case ValueKind::Float: {
        const platform::Variant& number = fields.floatValue.Value();
        // A NULL float reads as 0.0, so the caller gets a Double in either case.
        return platform::Variant(number.IsNull() ? 0.0 : platform::CDbl(number));
    }
    case ValueKind::Text:
        break;
    }
    // A long text lives in memo; a short one in text, restored to its stored length.
    if (const platform::Variant& memo = fields.memo.Value(); !memo.IsNull()) {
        return platform::Variant(platform::CStr(memo));
    }
    return platform::Variant(Utilities().GetFixedLenFieldStr(fields.text, fields.textLength));
}

// Pairs each lower-cased name with its row id, the input MergeOwnOverInherited expects. Lower case
// makes "Title" in an override replace "title" in the inherited rows. It reads the recordset to
// its end and leaves closing it to the caller.
std::vector<std::pair<std::string, long>> NamedRows(platform::Recordset& rs) {
    std::vector<std::pair<std::string, long>> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        rows.emplace_back(platform::LCase(FieldText(rs.Fields()["name"])), FieldLong(rs.Fields()["settingid"]));
    }
    return rows;
}

} // namespace

// Gives 0 when there is no current site. The row queries below refuse a site id under 1 and return
// null for it.
long Settings::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

// ---------------------------------------------------------------- country lists

std::string Settings::GetCountryIds(long settingId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    // The setting id is the integer that TypedValue returns for a country list. The tables are
    // those of the connection's current database, so this serves the current site.
    return Utility()->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT countryid FROM settingcountry WHERE settingid = " + Number(settingId) + ";", "countryid", db.get());
}

// The countries themselves come from a database shared by the sites, so the site's id rows are
// joined to it by its full name. They are ordered by country for display, which GetCountryIds
// doesn't do.
std::shared_ptr<platform::Recordset> Settings::GetCountryRs(long settingId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT c.* FROM settingcountry sc INNER JOIN wq_wendquill.country c ON sc.countryid = "
                             "c.countryid WHERE sc.settingid = " +
                             Number(settingId) + " ORDER BY c.country;")
              : nullptr;
}

// Replaces the country rows of one setting. It expects the setting row to exist already, which is
// why WriteSettings calls it after its update or insert; rowCondition must pick out that same row.
void Settings::SaveSettingCountries(long siteId, const std::string& rowCondition, std::string_view value) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string table = "wq_" + Number(siteId) + ".setting";
    const long id = Utility()->DataBases()->GetLongFromQuery(
        "SELECT settingid FROM " + table + " WHERE " + rowCondition + ";", "settingid", db.get(), 0);
    // Three steps tied by short-circuit: the row gets its own id as integer_value, then the old
    // countries are deleted. A failure of either stops the method before new countries are added.
    if (Utility()->IsShutDown() ||
        db->ExecuteQuery("UPDATE " + table + " SET integer_value = settingid WHERE settingid = " + Number(id) + ";") <
            0 ||
        db->ExecuteQuery("DELETE FROM wq_" + Number(siteId) + ".settingcountry WHERE settingid = " + Number(id) + ";") <
            0) {
        return;
    }
    // CleanIdList falls back to "0" here, which stands for an empty list: the old countries are
    // gone by now and none are inserted.
    const std::string countries = Common::CleanIdList(value, "0");
    if (countries == "0") {
        return;
    }
    std::string values;
    for (const std::string& country : platform::Split(countries, ",")) {
        // Opens a pair and closes the one before it; the last bracket is added in the statement
        // below. For setting 12 and the countries 3,7 this builds "(12,3), (12,7".
        values += (values.empty() ? "(" : "), (") + Number(id) + "," + country;
    }
    db->ExecuteQuery("INSERT INTO wq_" + Number(siteId) + ".settingcountry(settingid, countryid) VALUES" + values +
                     ");");
}

// Removes the rows matching rowCondition. The type comes from the incoming entry, so the country
// rows are removed when that entry calls itself a country list.
void Settings::DeleteSetting(long siteId, std::string_view type, const std::string& rowCondition) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string table = "wq_" + Number(siteId) + ".setting";
    if (type == kMultiCountry) {
        const long id = Utility()->DataBases()->GetLongFromQuery(
            "SELECT settingid FROM " + table + " WHERE " + rowCondition + ";", "settingid", db.get(), 0);
        // The countries go first because their setting id is found through the setting row. If
        // this DELETE fails, the setting row is kept and the countries don't lose their owner.
        if (id > 0 && db->ExecuteQuery("DELETE FROM wq_" + Number(siteId) +
                                       ".settingcountry WHERE settingid = " + Number(id) + ";") < 0) {
            return;
        }
    }
    if (!Utility()->IsShutDown()) {
        db->ExecuteQuery("DELETE FROM " + table + " WHERE " + rowCondition + ";");
    }
}

// ---------------------------------------------------------------- documents

platform::XmlDocumentPtr Settings::GetComponentSettingsDom(long componentId) {
    // Combines the component's own settings.xml with the shared defaults. Parse errors are not
    // raised but left in the returned document for the caller to check.
    auto components = Utility() ? Utility()->Components() : nullptr;
    if (!components) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Settings", "The visit has shut down.");
    }
    auto component = components->GetComponent(componentId);
    auto document = LoadComponentFile(Utility(), component->folderName(), "settings.xml");
    auto root = document->documentElement();
    // The site component gets its document without the shared defaults. A document that failed to
    // parse is returned here too, with its error intact.
    if (document->parseError().errorCode != 0 || !root || componentId == SiteComponent) {
        return document;
    }
    auto defaults = LoadDefaultPropertyFile(Utility(), "DefaultSettings.xml");
    auto defaultRoot = defaults->documentElement();
    // If the defaults can't be read, the component still gets its own settings.
    if (defaults->parseError().errorCode != 0 || !defaultRoot) {
        return document;
    }
    if (!root->hasChildNodes()) {
        document->replaceChild(defaultRoot->cloneNode(true), root);
        return document;
    }
    // Exclusions are applied to the defaults before they are copied, so they can't remove settings
    // from the component's own file.
    RemoveExcludedNodes(*defaults, componentId);
    // The reference node stays the same during the loop, so the defaults end up in their own order
    // ahead of the component's settings: defaults A, B and own C give A, B, C.
    const auto first = root->firstChild();
    const platform::XmlNodeList nodes = defaultRoot->childNodes();
    for (long i = 0; i < nodes.length(); ++i) {
        // A clone is inserted so that the node remains in the defaults; moving it would change the
        // list the loop is walking.
        root->insertBefore(nodes.item(i)->cloneNode(true), first);
    }
    return document;
}

// Rebuilds the whole component document on each call and returns the first setting of that name,
// or null. Since the shared defaults stand in front, a default is found before a setting of the
// component with the same name.
platform::XmlNodePtr Settings::GetDefaultSettingNode(long componentId, std::string_view settingName) {
    auto document = GetComponentSettingsDom(componentId);
    const platform::XmlNodeList settings = document->getElementsByTagName("setting");
    for (long i = 0; i < settings.length(); ++i) {
        if (settings.item(i)->getAttribute("name") == settingName) {
            return settings.item(i);
        }
    }
    return nullptr;
}

// Turns the setting elements into entries and checks their values. The first bad value raises
// before the caller has written a row. A null document gives no entries.
std::vector<Settings::SettingEntry> Settings::ReadSettings(platform::XmlDocument* document, bool refresh) {
    std::vector<SettingEntry> entries;
    if (!document) {
        return entries;
    }
    const platform::XmlNodeList settings = document->getElementsByTagName("setting");
    for (long i = 0; i < settings.length(); ++i) {
        const auto& element = *settings.item(i);
        SettingEntry entry{element.getAttribute("name").value_or(std::string()),
                           element.getAttribute("type").value_or(std::string()), SettingValue(element)};
        if (refresh) {
            // A refresh brings new settings to templates that exist already, and for those a
            // nonempty legacyvalue takes the place of the value. With value 5 and legacyvalue 3,
            // CreateTemplate stores 5 and UpdateTemplates adds 3.
            if (auto legacy = element.getAttribute("legacyvalue"); legacy && !legacy->empty()) {
                entry.value = *legacy;
            }
        }
        // The empty value is exempt because it doesn't stand for a value: WriteSettings deletes
        // the row for it, or passes over it on a refresh.
        if (!entry.value.empty()) {
            CheckConverts(entry.name, entry.type, entry.value);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reads the whole document before the first write, so that a value of the wrong type leaves the
// stored settings untouched.
void Settings::ImportSettingsDom(long siteId, long ownerId, long ownerKind, platform::XmlDocument* document,
                                 bool refresh, long featureId, long componentId) {
    const std::vector<SettingEntry> entries = ReadSettings(document, refresh);
    WriteSettings(siteId, ownerId, ownerKind, entries, refresh, featureId, componentId);
}

// Writes entries for one owner in two modes. Without refresh, a value updates or inserts its row
// and an empty value deletes it. With refresh, just the missing rows are inserted, so values
// changed by a site survive. For an override it also tidies what depends on certain settings;
// templates don't need the feature and component ids and pass 0.
void Settings::WriteSettings(long siteId, long ownerId, long ownerKind, const std::vector<SettingEntry>& entries,
                             bool refresh, long featureId, long componentId) {
    if (entries.empty()) {
        return;
    }
    if (ownerId < 1) {
        // An owner id of 0 would match every row of the other kind of owner.
        throw Error(ErrorNumber::InvalidProcedureCall, "Settings", "Settings need an owner: none was given.");
    }
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const bool overrideOwner = ownerKind == kOverrideOwner;
    const std::string ownerColumn = overrideOwner ? "overrideid" : "templateid";
    const std::string table = "wq_" + Number(siteId) + ".setting";
    std::vector<std::string> searchNames;
    for (const SettingEntry& entry : entries) {
        // Identifies the row by name and owner, and is used for the lookup, the update, the
        // country list and the delete alike.
        const std::string condition =
            "name = " + Quoted(entry.name) + " AND setting." + ownerColumn + " = " + Number(ownerId);
        if (!entry.value.empty()) {
            bool isNew = false;
            if (refresh) {
                // Looks for the row instead of updating it. If it exists, isNew stays false,
                // neither statement runs, and the collected parameters are dropped.
                isNew =
                    utility->DataBases()->GetLongFromQuery(
                        "SELECT settingid FROM " + table + " WHERE " + condition + ";", "settingid", db.get(), 0) == 0;
            }
            auto builder = utility->DataBases()->GetInsertUpdateQueryBuilder();
            builder->TableName(table);
            builder->AddStringUpdateParam("type", entry.type);
            const ValueKind kind = KindOf(entry.type);
            switch (kind) {
            case ValueKind::Memo:
                builder->AddLongStringUpdateParam("memo", entry.value);
                break;
            case ValueKind::Integer:
                builder->AddLongUpdateParam("integer_value", platform::CLng(platform::Variant(entry.value)));
                break;
            case ValueKind::MultiCountry:
                // The countries are saved further down, when the row has an id; until then the row
                // carries just an empty text.
                builder->AddStringUpdateParam("text", "");
                break;
            case ValueKind::Boolean:
                builder->AddBoolUpdateParam("boolean", platform::CBool(platform::Variant(entry.value)));
                break;
            case ValueKind::Float:
                builder->AddDoubleUpdateParam("float_value", Utilities().GetDblFromUsStr(entry.value));
                break;
            case ValueKind::Text:
                // Length decides the column: 100 characters still go to text, 101 go to memo.
                if (platform::Len(entry.value) > kTextColumnSize) {
                    builder->AddStringUpdateParam("text", "");
                    builder->AddLongUpdateParam("textlen", 0);
                    builder->AddLongStringUpdateParam("memo", entry.value);
                } else {
                    builder->AddStringUpdateParam("text", entry.value);
                    builder->AddLongUpdateParam("textlen", platform::Len(entry.value));
                    // The memo must be cleared when a long text is replaced by a short one,
                    // because TypedValue prefers a memo that isn't NULL and would go on returning
                    // the old text.
                    builder->AddNullUpdateParam("memo");
                }
                break;
            }
            if (!refresh) {
                builder->WhereClause(condition);
                // An update that reports zero rows is taken to mean that the setting has no row
                // yet, and the insert follows.
                isNew = builder->ExecuteUpdateQuery(*db) == 0;
            }
            if (isNew && !utility->IsShutDown()) {
                // The name and the owner are added after the update ran; there they were part of
                // the condition, while a new row needs them as columns.
                builder->AddStringUpdateParam("name", entry.name);
                builder->AddLongUpdateParam(ownerColumn, ownerId);
                builder->ExecuteInsertQuery(*db);
            }
            builder->ShutDown();
            if (utility->IsShutDown()) {
                return;
            }
            // On a refresh the countries of an existing setting are left alone, like its other
            // values.
            if (kind == ValueKind::MultiCountry && (!refresh || isNew)) {
                SaveSettingCountries(siteId, condition, entry.value);
            }
        } else if (!refresh) {
            // On a refresh an empty entry deletes nothing, so a value that a template holds stays
            // even when the document gives none.
            DeleteSetting(siteId, entry.type, condition);
        }
        if (utility->IsShutDown()) {
            return;
        }
        // The rest concerns a particular feature, and a template belongs to none.
        if (!overrideOwner) {
            continue;
        }
        if (entry.name == "NavigationOverride" || entry.name == "HTMLTitleOverride") {
            // The id of the row whose memo may still refer to form template instances. It is 0
            // when the setting was just emptied, since no row remains to refer to them.
            const long rowId = entry.value.empty()
                                   ? 0
                                   : utility->DataBases()->GetLongFromQuery(
                                         "SELECT settingid FROM " + table + " WHERE overrideid = " + Number(ownerId) +
                                             " AND name = " + Quoted(entry.name) + ";",
                                         "settingid", db.get(), 0);
            const long instanceType =
                entry.name == "NavigationOverride" ? QueryInstanceTypeNavOverride : QueryInstanceTypeHTMLTitleOverride;
            utility->Features()->FormTemplateInstances()->DeleteUnreferencedInstances(
                "setting", "memo", "settingid", rowId, featureId, instanceType, componentId, false, false);
        } else if (componentId == SprellicSearchComponent &&
                   (entry.name == "SearchRoot" || entry.name == "SearchGroupIds")) {
            // Collected and handled once after the loop, because both settings feed the same
            // content interest and one query serves them together.
            searchNames.push_back(entry.name);
        }
        if (utility->IsShutDown()) {
            return;
        }
    }
    if (searchNames.empty()) {
        return;
    }
    auto features = utility->Features();
    auto feature = features->GetFeature_WithSiteId(siteId, featureId);
    // The ancestors column is searched by navigation id, not by feature id, so the feature has to
    // be loaded for it.
    const long navigationId = feature->NavigationId();
    feature->ShutDown();
    std::string names;
    // The set removes repeats, so a name listed twice in the document appears once in the IN list.
    for (const std::string& name : std::set<std::string>(searchNames.begin(), searchNames.end())) {
        names += (names.empty() ? "" : ",") + Quoted(name);
    }
    // Finds the edited feature and search features below it that have no row of their own for
    // these names and so inherit the change. The commas around the id make the match exact: 12 is
    // found in ",3,12,40," but not in ",112,".
    auto rs = db->RunQuery_WithSiteId(
        siteId, "SELECT n.featureid, n.ancestors, o.componentid, s.settingid FROM feature f INNER JOIN navigation n ON "
                "f.featureid = n.featureid LEFT JOIN override o ON n.featureid = o.featureid LEFT JOIN setting s ON "
                "o.overrideid = s.overrideid AND s.name IN(" +
                    names + ") WHERE f.componentid = " + Number(SprellicSearchComponent) +
                    " AND (n.featureid = " + Number(featureId) + " OR (n.ancestors LIKE '%," + Number(navigationId) +
                    ",%' AND s.settingid IS NULL));");
    for (; rs && !rs->Eof() && !utility->IsShutDown(); rs->MoveNext()) {
        // Drops the interests built on the old values. ApplySpecialSettings adds the current ones
        // when the feature's set is computed again.
        features->RemoveFeatureInterests(FieldLong(rs->Fields()["featureid"]), FeatureInterestTypeContent);
    }
}

// Creates a template for the component and fills it from its settings document. Returns 0 when no
// row was made or the visit shut down.
long Settings::CreateTemplate(long siteId, long componentId) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    if (!templates) {
        return 0;
    }
    // The document is read and checked before the template row is made.
    auto document = GetComponentSettingsDom(componentId);
    // A document that doesn't parse leads to a template without settings rather than to an error.
    const std::vector<SettingEntry> entries =
        document->parseError().errorCode == 0 ? ReadSettings(document.get(), false) : std::vector<SettingEntry>();
    const long templateId = templates->InsertTemplateRow(siteId, componentId, SettingType::Settings);
    if (templateId < 1 || utility->IsShutDown()) {
        return 0;
    }
    WriteSettings(siteId, templateId, kTemplateOwner, entries, false, 0, 0);
    return templateId;
}

// Brings settings added to the component's document into the site's existing templates. Stored
// values are not overwritten, because WriteSettings runs in its refresh mode.
void Settings::UpdateTemplates(long siteId, Component& component, bool buildCache) {
    const long componentId = component.ComponentId();
    auto utility = Utility();
    if (componentId < 0 || !utility) {
        return;
    }
    auto document = component.GetSettingsDom();
    // Reported to the visit instead of raised, and the templates and caches stay as they were.
    if (document->parseError().errorCode != 0) {
        if (Visit* visit = utility->GetVisit()) {
            visit->ReportError("Settings", "UpdateTemplates", "Dom Parse Error - componentid: " + Number(componentId),
                               document->parseError().url, document->parseError().reason);
        }
        return;
    }
    // Read once and reused for each template of the component; a wrong value raises before the
    // first of them is changed.
    const std::vector<SettingEntry> entries = ReadSettings(document.get(), true);
    auto templates = utility->Templates();
    auto rs = templates ? templates->GetTemplateId_WithSiteId(siteId, componentId, SettingType::Settings) : nullptr;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        WriteSettings(siteId, FieldLong(rs->Fields()["templateid"]), kTemplateOwner, entries, true, 0, 0);
        if (utility->IsShutDown()) {
            return;
        }
    }
    // Comes after the writes, so that a set computed from now on includes the new rows. Without
    // buildCache the sets are rebuilt when they are next requested.
    if (auto cache = utility->Cache()) {
        cache->ClearCaches(siteId, 0, componentId, SettingType::Settings, 0);
    }
    if (buildCache && !utility->IsShutDown()) {
        CreateMissingSettingCaches(siteId, componentId);
    }
}

// Computes the sets of features that have none, in batches. With 45 such features the batches hold
// 20, 20 and 5, and the short one ends the loop; with exactly 40 a third, empty batch does.
void Settings::CreateMissingSettingCaches(long siteId, long componentId) {
    auto utility = Utility();
    long lastFeatureId = 0;
    for (;;) {
        auto features = utility ? utility->Features() : nullptr;
        auto rs = features ? features->GetFeaturesWithoutSettingCacheRs(siteId, componentId, SettingType::Settings,
                                                                        lastFeatureId, kBatchSize)
                           : nullptr;
        if (!rs) {
            return;
        }
        long count = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            // The next batch is asked for from this id on, so the loop moves forward even if a set
            // could not be built for some feature.
            lastFeatureId = FieldLong(rs->Fields()["featureid"]);
            GetSettingCacheId(siteId, lastFeatureId, componentId, componentId);
            ++count;
            if (utility->IsShutDown()) {
                return;
            }
        }
        if (count < kBatchSize) {
            return;
        }
    }
}

// ---------------------------------------------------------------- computed sets

long Settings::GetSettingCacheId(long siteId, long featureId, long featureComponentId, long componentId) {
    auto cache = Utility() ? Utility()->Cache() : nullptr;
    if (!cache) {
        return 0;
    }
    // The cheap path, without the lock: a set that exists is used as it is. A missing one is
    // built, and the build looks again once it holds the lock.
    const long cacheId = cache->GetCacheId_WithSiteId(siteId, featureId, componentId, SettingType::Settings);
    if (cacheId != 0 || Utility()->IsShutDown()) {
        return cacheId;
    }
    return CreateCache_WithSiteId(siteId, featureId, featureComponentId, componentId);
}

// Same build for the site of the current visit.
long Settings::CreateCache(long featureId, long featureComponentId, long componentId) {
    return CreateCache_WithSiteId(CurrentSiteId(), featureId, featureComponentId, componentId);
}

// Builds the set of a feature for a component and returns its cache id, or 0 on failure. The
// starting point is the feature's template or, without one, the parent's set, which may first have
// to be built by the same method. The feature's own rows then replace inherited rows of the same
// name.
long Settings::CreateCache_WithSiteId(long siteId, long featureId, long featureComponentId, long componentId) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    auto cache = utility ? utility->Cache() : nullptr;
    auto navigation = utility ? utility->Navigation() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!templates || !cache || !navigation || !db) {
        return 0;
    }
    // One build at a time for a site. A missing parent set is built while this lock is held and
    // asks for the same name, so the same connection must be able to take the lock again.
    const DbNamedLock lock(db, SetBuildLockName(siteId), kSetBuildLockWait);
    if (!lock.Held()) {
        utility->ReportErrorAndShutDown("Settings", "CreateCache_WithSiteId",
                                        SetBuildLockMessage("settings", featureId), "", "");
        return 0;
    }
    // Another visit may have built the set while this one waited for the lock; without this second
    // look the set would be built twice.
    if (const long built = cache->GetCacheId_WithSiteId(siteId, featureId, componentId, SettingType::Settings);
        built != 0 || utility->IsShutDown()) {
        return built;
    }
    // A feature with its own template ends the climb; the parent is not consulted then.
    const long templateId =
        templates->GetFeatureTemplateId_WithSiteId(siteId, featureId, componentId, SettingType::Settings);
    long baseCacheId = 0;
    if (templateId < 1) {
        if (featureId < 1) {
            utility->ReportErrorAndShutDown("Settings", "CreateCache_WithSiteId",
                                            "attempting to create cache for non-positive featureid", "", "");
            return 0;
        }
        const ParentFeature parent = navigation->GetParentFeature_WithSiteId(siteId, featureId);
        if (utility->IsShutDown()) {
            return 0;
        }
        // Stops an endless climb: a feature that is its own parent would otherwise ask for its own
        // set again and again.
        if (parent.featureId == featureId || parent.featureId < 1) {
            utility->ReportErrorAndShutDown(
                "Settings", "CreateCache_WithSiteId",
                "looking for parent featureid of zero or self as parent (no template found) FeatureId: " +
                    Number(featureId) + "; lParentfeatureid: " + Number(parent.featureId) + ";",
                "", "");
            return 0;
        }
        // Goes up level by level until a feature has a set or a template. For a page in a section
        // of a site this may build the site's set, then the section's, then return here.
        baseCacheId = GetSettingCacheId(siteId, parent.featureId, parent.componentId, componentId);
        if (utility->IsShutDown() || baseCacheId == 0) {
            return 0;
        }
    }
    // Null means the rows couldn't be fetched and ends the build; a recordset without rows is
    // normal and means that the feature overrides nothing.
    auto overrideRows = GetFeatureOverrideSettingRs(siteId, featureId, componentId);
    if (!overrideRows) {
        return 0;
    }
    // Every row of the set goes in together: a neighbour that raises leaves no half-built set.
    DbTransaction transaction(utility->SiteDB(), utility);
    // A feature with neither a template nor own rows adds no set but shares its parent's. If the
    // parent has set 70, the feature is linked to 70 as well.
    long cacheId = baseCacheId;
    if (templateId >= 1 || !overrideRows->Eof()) {
        cacheId = cache->AddCache_WithSiteId(siteId, SettingType::Settings, componentId);
        // The base is the template's rows or the rows behind the parent's set; both are read
        // without the value columns, since the merge needs just names and ids.
        auto baseRows = templateId >= 1 ? GetTemplateSettingRs(siteId, templateId, false)
                                        : GetCacheBaseSettingRs(siteId, baseCacheId);
        if (cacheId < 1 || !baseRows) {
            return 0;
        }
        FillSettingCache(siteId, cacheId, *overrideRows, *baseRows);
    }
    overrideRows->Close();
    if (utility->IsShutDown()) {
        return 0;
    }
    // Links the feature to the set, be it new or shared, so that the next GetSettingCacheId finds
    // it.
    cache->AddFeatureCache_WithSiteId(siteId, featureId, cacheId);
    // A feature can have sets for several components. Its navigation entry and tasks depend on the
    // set for its own component, so the others skip this step.
    if (featureComponentId == componentId && !utility->IsShutDown()) {
        ApplySpecialSettings(siteId, featureId, cacheId);
    }
    if (utility->IsShutDown() || !transaction.Commit()) {
        return 0;
    }
    return cacheId;
}

// Gives each caller a dictionary of its own that it may change. Without a site or connection the
// result is an empty dictionary, not null.
std::shared_ptr<platform::Dictionary> Settings::GetCacheSettingDict(long siteId, long cacheId) {
    auto rs = GetCacheSettingRs(siteId, cacheId);
    return rs ? GetSettingDictFromRs(*rs) : std::make_shared<platform::Dictionary>();
}

std::shared_ptr<const platform::Dictionary> Settings::GetSharedCacheSettingDict(long siteId, long cacheId) {
    // Lives as long as the process and is shared by later calls. The site id is part of the key
    // because cache ids are counted per site. The dictionaries are handed out as const, as several
    // callers may hold the same one.
    static DerivedFromRows<std::pair<long, long>, platform::Dictionary> dictionaries;
    // The rows are requested on each call; what is shared is the dictionary derived from them.
    auto rs = GetCacheSettingRs(siteId, cacheId);
    if (!rs) {
        return std::make_shared<const platform::Dictionary>();
    }
    return dictionaries.Get({siteId, cacheId}, *rs,
                            [](platform::Recordset& rows) { return GetSettingDictFromRs(rows); });
}

std::shared_ptr<platform::Dictionary> Settings::GetCacheSettingDictForCurrentSite(long cacheId) {
    return GetCacheSettingDict(CurrentSiteId(), cacheId);
}

// Reads the rows to the end and closes the recordset, so the caller can't use it afterwards. If a
// name occurs twice, the later row sets the value.
std::shared_ptr<platform::Dictionary> Settings::GetSettingDictFromRs(platform::Recordset& rs) {
    auto dictionary = std::make_shared<platform::Dictionary>();
    if (!rs.Eof()) {
        // Looks the columns up once, and not before a row is known to exist.
        const SettingFields fields(rs);
        for (; !rs.Eof(); rs.MoveNext()) {
            dictionary->Set(platform::Variant(FieldText(fields.name)), TypedValue(fields));
        }
    }
    rs.Close();
    return dictionary;
}

// Reads the current row and doesn't move the recordset. For many rows GetSettingDictFromRs is
// cheaper, as it looks the columns up once.
platform::Variant Settings::GetTypedValue(platform::Recordset& rs) {
    return TypedValue(SettingFields(rs));
}

std::shared_ptr<platform::Recordset> Settings::GetCacheSettingRs(long siteId, long cacheId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    // Read for every page: the tables are named in full rather than switching the connection's
    // database, which costs two more round trips to the server.
    const std::string s = "wq_" + Number(siteId);
    return db ? db->RunQuery("SELECT setting.* FROM " + s + ".cachesetting INNER JOIN " + s +
                             ".setting ON cachesetting.settingid = setting.settingid WHERE cachesetting.cacheid=" +
                             Number(cacheId) + " ;")
              : nullptr;
}

// Returns the rows the feature itself sets for the component, with all columns, so they serve both
// the merge and GetSettingDictFromRs.
std::shared_ptr<platform::Recordset> Settings::GetFeatureOverrideSettingRs(long siteId, long featureId,
                                                                           long componentId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery_WithSiteId(siteId, "SELECT setting.* FROM override INNER JOIN setting ON "
                                                "override.overrideid=setting.overrideid WHERE override.featureid=" +
                                                    Number(featureId) + " AND override.componentid=" +
                                                    Number(componentId) + " ORDER BY setting.name;")
              : nullptr;
}

// Without allColumns the rows carry just id and name, enough for a merge. To read values, pass
// true: SettingFields needs the type and value columns.
std::shared_ptr<platform::Recordset> Settings::GetTemplateSettingRs(long siteId, long templateId, bool allColumns) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery_WithSiteId(
                    siteId, std::string(allColumns ? "SELECT setting.* " : "SELECT setting.settingid, setting.name ") +
                                "FROM setting WHERE setting.templateid=" + Number(templateId) +
                                " ORDER BY setting.name;")
              : nullptr;
}

std::shared_ptr<platform::Recordset> Settings::GetOverrideSettingRs(long siteId, long overrideId, bool allColumns) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery_WithSiteId(
                    siteId, std::string(allColumns ? "SELECT setting.* "
                                                   : "SELECT setting.settingid, setting.name, setting.overrideid ") +
                                "FROM setting WHERE setting.overrideid=" + Number(overrideId) +
                                " ORDER BY setting.name;")
              : nullptr;
}

// Returns the ids and names of the rows a set consists of. A cache row may point to a template or
// an override, and then the rows of that owner are the set; otherwise they are listed in
// cachesetting.
std::shared_ptr<platform::Recordset> Settings::GetCacheBaseSettingRs(long siteId, long cacheId) {
    auto cache = Utility() ? Utility()->Cache() : nullptr;
    auto row = cache ? cache->GetCacheRs_WithSiteId(siteId, cacheId) : nullptr;
    if (!row) {
        return nullptr;
    }
    // A cache row that isn't found counts as one without owner, and the listed rows are read.
    const long templateId = row->Eof() ? 0 : FieldLong(row->Fields()["templateid"]);
    const long overrideId = row->Eof() ? 0 : FieldLong(row->Fields()["overrideid"]);
    row->Close();
    if (templateId != 0) {
        return GetTemplateSettingRs(siteId, templateId, false);
    }
    if (overrideId != 0) {
        return GetOverrideSettingRs(siteId, overrideId, false);
    }
    auto db = Utility()->SiteDB();
    return db ? db->RunQuery_WithSiteId(siteId, "SELECT setting.settingid, setting.name FROM cachesetting INNER JOIN "
                                                "setting ON cachesetting.settingid=setting.settingid WHERE "
                                                "cachesetting.cacheid=" +
                                                    Number(cacheId) + " ORDER BY setting.name;")
              : nullptr;
}

// Stores the merged row ids under the cache id. If the base has color as 10 and title as 11, and
// the feature overrides title with row 51, the set gets 10 and 51. When both sides are empty
// nothing is inserted and the set stays empty.
void Settings::FillSettingCache(long siteId, long cacheId, platform::Recordset& overrideRows,
                                platform::Recordset& baseRows) {
    const std::vector<long> ids = MergeOwnOverInherited(NamedRows(overrideRows), NamedRows(baseRows));
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (ids.empty() || !db) {
        return;
    }
    std::string pairs;
    for (const long id : ids) {
        pairs += ", (" + Number(cacheId) + ", " + Number(id) + ")";
    }
    // One statement for the whole set; substr(2) cuts the comma and blank that precede the first
    // pair.
    db->ExecuteQuery_WithSiteId(siteId, "INSERT INTO cachesetting(cacheid, settingid) VALUES " + pairs.substr(2) + ";");
}

// Carries settings over to the places that act on them: the feature row, its navigation row,
// scheduled tasks, the site map and content interests. It runs within the transaction of
// CreateCache_WithSiteId, before its commit.
void Settings::ApplySpecialSettings(long siteId, long featureId, long cacheId) {
    auto utility = Utility();
    auto features = utility ? utility->Features() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!features || !db) {
        return;
    }
    auto feature = features->GetFeature_WithSiteId(siteId, featureId);
    const auto setting = [&feature](std::string_view name) { return feature->GetSetting(name); };
    db->ExecuteQuery_WithSiteId(siteId, "UPDATE feature SET settingcacheid = " + Number(cacheId) +
                                            " WHERE featureid = " + Number(featureId) + ";");
    std::string navigationOverride;
    long decider = 0;
    // When the switch is off, an empty override and a decider of 0 are written, which clears what
    // an earlier set had stored.
    if (SettingIsTrue(setting("UseNavOverrides"))) {
        navigationOverride = TextOf(setting("NavigationOverride"));
        const platform::Variant value = setting("NavOverrideDecider");
        // A decider that isn't numeric counts as 0.
        decider = platform::IsNumeric(value) ? Common::ToLong(value, 0) : 0;
    }
    const platform::Variant priorityValue = setting("XmlMapPriority");
    // A priority is taken over only when it was stored as a float; a missing setting, or one of
    // another type, gives 0.5.
    const double priority = priorityValue.Type() == platform::VarType::Double ? priorityValue.AsDouble() : 0.5;
    const long lastModification = Common::ToLong(setting("XmlMapLastMod"), 0);
    std::string changeFrequency = TextOf(setting("XmlMapChangeFreq"));
    if (changeFrequency.empty()) {
        changeFrequency = "weekly";
    }
    const long ignore = SettingIsTrue(setting("XmlMapIgnore")) ? -1 : 0;
    const std::string modificationSpec = TextOf(setting("XmlMapLastModSpec"));
    // Settings read during a shutdown may be missing, and the defaults chosen for them must not
    // reach the navigation row.
    if (utility->IsShutDown()) {
        return;
    }
    auto command = utility->DataBases()->GetCommand();
    command->SetQuery(
        "UPDATE wq_" + Number(siteId) + ".navigation SET override = " + Quoted(navigationOverride) +
        ", overridedecider = " + Number(decider) + ", xmlmappriority = ?, xmlmaplastmod = " + Number(lastModification) +
        ", xmlmaplastmodspec = " + Quoted(modificationSpec) + ", xmlmapchangefreq = " + Quoted(changeFrequency) +
        ", xmlmapignore = " + Number(ignore) + " WHERE featureid = " + Number(featureId) + ";");
    // Fills the single placeholder in the query. As a parameter the number needs no decimal text,
    // whose form could depend on the locale.
    command->AddDoubleInputParam(priority);
    command->ExecuteQuery(*db);
    command->ShutDown();
    if (utility->IsShutDown()) {
        return;
    }
    // A schedule text drives the feature's task of a type: set from the schedule, or deleted.
    const auto driveTask = [&](FeatureTaskTypeEnum taskType, std::string_view scheduleName) {
        const std::string schedule = TextOf(setting(scheduleName));
        if (schedule.empty()) {
            // Clearing the schedule is how a task is switched off, so the empty text has to delete
            // the task and not just leave it as it is.
            features->DeleteScheduledTask(siteId, featureId, taskType, "");
        } else {
            features->SetScheduledTask(siteId, featureId, taskType, schedule, "", Utilities::NotSetDate());
        }
    };
    switch (feature->ComponentId()) {
    case SiteTreeComponent:
        // A site map needs both the switch and a domain. If either is missing, the map already
        // made is deleted together with its task.
        if (!SettingIsTrue(setting("XmlMapCreate")) || TextOf(setting("XmlMapDomain")).empty()) {
            features->DeleteSiteMap(siteId, featureId);
            features->DeleteScheduledTask(siteId, featureId, FeatureTaskTypeBuildSiteMap, "");
        } else {
            driveTask(FeatureTaskTypeBuildSiteMap, "XmlMapSchedule");
        }
        break;
    case SprellicSearchComponent:
        // Without groups no interest is added; WriteSettings removed the old one when the setting
        // was changed.
        if (const std::string groups = TextOf(setting("SearchGroupIds")); !groups.empty()) {
            features->AddFeatureInterest(siteId, featureId, Common::ToLong(setting("SearchRoot"), 0), groups,
                                         FeatureInterestTypeContent);
        }
        break;
    case EmailFormLoaderComponent:
        driveTask(FeatureTaskTypeLoadEmailForms, "LoadingSchedule");
        break;
    case DorrimetSearchComponent:
        driveTask(FeatureTaskTypeLoadDorrimetBase, "LoadingSchedule");
        break;
    case ExternalLookupFeedComponent:
        driveTask(FeatureTaskTypeExternalLookup, "LookupSchedule");
        break;
    default:
        break;
    }
    feature->ShutDown();
}

// ---------------------------------------------------------------- editing and write-back

std::string Settings::GetDictValueText(const platform::Dictionary& dictionary, std::string_view name) {
    // Returns the form in which values travel in setting documents: Booleans as True or False and
    // floats in US form, which CheckConverts accepts when the text is sent back. A missing name,
    // Empty and Null give the empty text.
    const platform::Variant* value = dictionary.Lookup(platform::Variant(name));
    if (!value || value->IsEmpty() || value->IsNull()) {
        return {};
    }
    if (value->Type() == platform::VarType::Boolean) {
        return value->AsBoolean() ? "True" : "False";
    }
    if (value->Type() == platform::VarType::Double) {
        return Utilities().GetUsDblStr(value->AsDouble());
    }
    return platform::CStr(*value);
}

// The values the feature sets itself, without inherited ones, for the current site.
std::shared_ptr<platform::Dictionary> Settings::GetOverrideSettingDict(long featureId, long componentId) {
    auto rs = GetFeatureOverrideSettingRs(CurrentSiteId(), featureId, componentId);
    return rs ? GetSettingDictFromRs(*rs) : std::make_shared<platform::Dictionary>();
}

// Returns the component's settings document with up to two children added to each setting:
// `override` with the feature's own value and `inherited` with the value that applies without it.
// Problems are reported through a shutdown and give null.
platform::XmlDocumentPtr Settings::GetXmlForEditing(long featureId, long componentId) {
    auto utility = Utility();
    auto document = GetComponentSettingsDom(componentId);
    const auto own = GetOverrideSettingDict(featureId, componentId);
    if (featureId < 1) {
        utility->ReportErrorAndShutDown("Settings", "GetXmlForEditing",
                                        "attempting to get lInheritedDict for parent of 0 featureId", "", "");
        return nullptr;
    }
    const long siteId = CurrentSiteId();
    const ParentFeature parent = utility->Navigation()->GetParentFeature_WithSiteId(siteId, featureId);
    if (utility->IsShutDown()) {
        return nullptr;
    }
    std::shared_ptr<platform::Dictionary> inherited;
    // The inherited values are the parent's computed set. A feature that is its own parent is the
    // top of the site and inherits from its template instead.
    if (parent.featureId != featureId) {
        const long cacheId = GetSettingCacheId(siteId, parent.featureId, parent.componentId, componentId);
        if (utility->IsShutDown()) {
            return nullptr;
        }
        inherited = GetCacheSettingDictForCurrentSite(cacheId);
    } else {
        const long templateId =
            utility->Templates()->GetFeatureTemplateId(featureId, componentId, SettingType::Settings);
        if (templateId < 1) {
            utility->ReportErrorAndShutDown("Settings", "GetXmlForEditing",
                                            "attempting to get lInheritedDict for site feature without template", "",
                                            "");
            return nullptr;
        }
        // All columns are requested because the values are read here, not just the names.
        auto rs = GetTemplateSettingRs(siteId, templateId, true);
        inherited = rs ? GetSettingDictFromRs(*rs) : std::make_shared<platform::Dictionary>();
    }
    const platform::XmlNodeList settings = document->getElementsByTagName("setting");
    for (long i = 0; i < settings.length(); ++i) {
        const auto element = settings.item(i);
        const std::string name = element->getAttribute("name").value_or(std::string());
        const auto append = [&](std::string_view childName, const std::string& text) {
            auto child = document->createElement(childName);
            // Keeps blanks at the ends of a value, and values made of blanks alone, from being
            // dropped when the document is read again.
            child->setAttribute("xml:space", "preserve");
            child->text(text);
            element->appendChild(child);
        };
        // An override with an empty value leaves no child, so an editor sees the setting as
        // inherited.
        if (const std::string value = GetDictValueText(*own, name); !value.empty()) {
            append("override", value);
        }
        std::string value = GetDictValueText(*inherited, name);
        if (value.empty()) {
            // Fallback when nothing is inherited: the defaultvalue attribute, even an empty one,
            // then False for a Boolean. Other types get no `inherited` child.
            if (auto defaultValue = element->getAttribute("defaultvalue")) {
                value = *defaultValue;
            } else if (element->getAttribute("type") == "boolean") {
                value = "False";
            }
        }
        if (!value.empty()) {
            append("inherited", value);
        }
    }
    return document;
}

void Settings::UpdateSettingsByXmlString(long featureId, long componentId, std::string_view xml) {
    UpdateSettingsDom(CurrentSiteId(), featureId, componentId, xml);
}

// Saves edited settings into the feature's override. Values are checked first, then the override
// row is found or made, and the writing and the clearing of caches share one transaction.
void Settings::UpdateSettingsDom(long siteId, long featureId, long componentId, std::string_view xml) {
    auto utility = Utility();
    auto document = platform::XmlDocument::Create();
    if (!utility || !document->loadXML(xml)) {
        return; // a text that does not parse changes nothing
    }
    // Raises on a value of the wrong type before the override row is created, so a refused edit
    // leaves nothing behind.
    const std::vector<SettingEntry> entries = ReadSettings(document.get(), false);
    auto overrides = utility->Overrides();
    const long overrideId =
        overrides ? overrides->GetOrCreateOverrideId(siteId, featureId, componentId, SettingType::Settings) : 0;
    if (overrideId < 1 || utility->IsShutDown()) {
        return;
    }
    DbTransaction transaction(utility->SiteDB(), utility);
    WriteSettings(siteId, overrideId, kOverrideOwner, entries, false, featureId, componentId);
    if (utility->IsShutDown()) {
        return;
    }
    // Sets computed earlier still list the old rows. Clearing them makes the next
    // GetSettingCacheId build them from the new ones.
    utility->Cache()->ClearCaches(siteId, featureId, componentId, SettingType::Settings, 0);
    transaction.Commit();
}

void Settings::CopyOverride(long sourceOverrideId, long targetOverrideId, long targetFeatureId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string columns = "name, type, text, memo, integer_value, float_value, boolean";
    DbTransaction transaction(db, utility);
    const long copied =
        db->ExecuteQuery("INSERT INTO setting(overrideid, " + columns + ") SELECT " + Number(targetOverrideId) + ", " +
                         columns + " FROM setting WHERE overrideid = " + Number(sourceOverrideId) + ";");
    // A count of 0 means that the source had no settings and a negative one that the copy failed;
    // neither needs the follow-up.
    if (copied > 0) {
        auto rs = db->RunQuery("SELECT settingid FROM setting WHERE overrideid = " + Number(targetOverrideId) +
                               " AND name = 'NavigationOverride';");
        for (; rs && !rs->Eof() && !utility->IsShutDown(); rs->MoveNext()) {
            utility->Features()->FormTemplateInstances()->DeleteUnreferencedInstances(
                "setting", "memo", "settingid", FieldLong(rs->Fields()["settingid"]), targetFeatureId,
                QueryInstanceTypeNavOverride, targetOverrideId, false, false);
        }
    }
    // After a shutdown the copied rows are left uncommitted.
    if (!utility->IsShutDown()) {
        transaction.Commit();
    }
}

} // namespace wq
