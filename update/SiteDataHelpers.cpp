// The site-data dispatcher and what its steps share: the template refreshes, the text entries, the
// features of a component, the component template-file copy, and the procedures some steps call
// (the charge conversion, the reset-password event, the tree-link copy, the tag copy, the text-embed
// property, the data-feed field prompt and the split of a multi-line column).

#include "core/common/NotBuilt.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/CompiledPattern.h"
#include "platform/scripting/Paths.h"
#include "update/SiteData.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace wq::update {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kSource = "wqUpdate.Update";
// The error of a path that leaves its folder.
constexpr long kErrorPathOutside = 75;

std::string Str(long n) {
    return std::to_string(n);
}

// Marked noreturn so that callers can use their pointer straight after the null check: when the
// check fails, control does not come back to them.
[[noreturn]] void Missing(std::string_view what) {
    throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No " + std::string(what) + " is available.");
}

// The local pointer ends with the call, so the reference lasts only while something else keeps the
// locator. Use it at once and don't store it.
IUtility& Utility(Schema& schema) {
    auto utility = schema.Utility();
    if (!utility) {
        Missing("service locator");
    }
    return *utility;
}

Features& FeaturesOf(Schema& schema) {
    auto features = Utility(schema).Features();
    if (!features) {
        Missing("features manager");
    }
    return *features;
}

// Never returns null: an id the manager does not know raises, so callers use the result unchecked.
std::shared_ptr<Component> ComponentOf(Schema& schema, long componentId) {
    auto components = Utility(schema).Components();
    if (!components) {
        Missing("components manager");
    }
    auto component = components->GetComponent(componentId);
    if (!component) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                    "Component " + Str(componentId) + " is not known.");
    }
    return component;
}

// Call it directly after the INSERT whose key is wanted, since the next INSERT with a generated
// key replaces the value.
long LastInsertId(Schema& schema) {
    return static_cast<long>(schema.Db().GetLastInsertId());
}

// Writes `source` into `target` under a temporary name in the target's folder and renames it, so
// that a killed copy never leaves half a file under the target's name.
void CopyFileWhole(const fs::path& source, const fs::path& target) {
    // The temporary file sits in the target's own folder because a rename replaces a file in one
    // move only within one file system. The process id keeps two running processes apart: for
    // a.css and process 412 the name is .a.css.wqcopy412.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".wqcopy" + Str(getpid()));
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        // A failed rename leaves the old target in place. The temporary is removed here because
        // nothing after the throw would do it.
        fs::remove(temporary, error);
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                    "The file " + target.string() + " could not be written.");
    }
}

} // namespace

// ---------------------------------------------------------------- the dispatcher

std::string ThresholdText(double threshold) {
    char text[16];
    // Four decimals match the DECIMAL(6,4) key of datamigration, so a threshold has one spelling
    // for both the lookup and the insert: 1.001 becomes 1.0010. The buffer has room for ten digits
    // before the point.
    std::snprintf(text, sizeof text, "%.4f", threshold);
    return text;
}

std::string SiteDb(long siteId) {
    return "wq_" + std::to_string(siteId);
}

// Joins the halves as they stand and sorts nothing. RunSiteDataSteps follows list order, so the
// thresholds run upwards only if both halves do and the first ends below the second.
std::vector<SiteDataStep> SiteDataSteps() {
    std::vector<SiteDataStep> steps = SiteDataStepsFirstHalf();
    const auto& second = SiteDataStepsSecondHalf();
    steps.insert(steps.end(), second.begin(), second.end());
    return steps;
}

// Looks through the whole selection before any step does its work, so one selected step that is
// not built stops the run with the site untouched, rather than halfway.
void RequireBuiltSiteDataSteps(long siteId, const StepSelection& selection, const std::vector<SiteDataStep>& steps) {
    for (const SiteDataStep& step : steps) {
        if (selection.Takes(step.threshold) && !step.built) {
            RaiseNotBuilt("Update",
                          "site data migration below " + ThresholdText(step.threshold) + " (site " + Str(siteId) + ")");
        }
    }
}

// Takes the selected steps in list order and passes over those recorded in datamigration. A
// failure leaves the earlier steps recorded, so the next run takes up the failed one again.
void RunSiteDataSteps(Schema& schema, long siteId, const StepSelection& selection,
                      const std::vector<SiteDataStep>& steps) {
    RequireBuiltSiteDataSteps(siteId, selection, steps);
    bool any = false;
    for (const SiteDataStep& step : steps) {
        any = any || selection.Takes(step.threshold);
    }
    if (!any) {
        return;
    }
    const std::string db = SiteDb(siteId);
    schema.Execute("CREATE TABLE IF NOT EXISTS " + db +
                   ".datamigration(threshold DECIMAL(6,4) NOT NULL, finished DATETIME NOT NULL, PRIMARY "
                   "KEY(threshold));");
    for (const SiteDataStep& step : steps) {
        if (!selection.Takes(step.threshold)) {
            continue;
        }
        const std::string threshold = ThresholdText(step.threshold);
        if (schema.HasRows("SELECT threshold FROM " + db + ".datamigration WHERE threshold = " + threshold + ";")) {
            continue;
        }
        // Definitions come before the transaction opens, because in MySQL a statement such as
        // CREATE INDEX commits the open transaction and would split the row work. A later failure
        // does not undo them: they run again next time and must stand that.
        if (step.definitions) {
            step.definitions(schema, siteId);
        }
        Transaction transaction(schema);
        // Both parts may be null. Such a step goes straight to the INSERT and is merely recorded.
        if (step.rows) {
            step.rows(schema, siteId);
        }
        // The record shares the transaction with the row work, so the two are committed together.
        // Some steps, such as the one that puts a paragraph before search texts, would change data
        // twice if run twice and rely on this row.
        schema.Execute("INSERT INTO " + db + ".datamigration(threshold, finished) VALUES(" + threshold + ", NOW());");
        transaction.Commit();
    }
}

// ---------------------------------------------------------------- managers of the visit

void RefreshTemplates(Schema& schema, long siteId, TemplateManager manager, long componentId) {
    // Looked up before the switch, so an unknown component raises before a manager is asked for
    // anything.
    auto component = ComponentOf(schema, componentId);
    IUtility& utility = Utility(schema);
    switch (manager) {
    case TemplateManager::Style: {
        auto style = utility.Style();
        if (!style) {
            Missing("style manager");
        }
        style->UpdateTemplates(siteId, *component, true);
        break;
    }
    case TemplateManager::Settings: {
        auto settings = utility.Settings();
        if (!settings) {
            Missing("settings manager");
        }
        settings->UpdateTemplates(siteId, *component, true);
        break;
    }
    case TemplateManager::Permissions: {
        auto permissions = utility.Permissions();
        if (!permissions) {
            Missing("permissions manager");
        }
        permissions->UpdateTemplates(siteId, *component, true);
        break;
    }
    }
    // A failure inside a manager is read from the shut-down state of the visit. Throwing here
    // carries it up to RunSiteDataSteps, which then does not reach the INSERT and Commit of the
    // step.
    if (utility.IsShutDown()) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "A template refresh failed.");
    }
}

void UpdateTextEntries(Schema& schema, long siteId, long componentId) {
    FeaturesOf(schema).UpdateFeatureTextEntries(siteId, componentId);
    // As in RefreshTemplates, the shut-down state has to become an error here, or the step would
    // be recorded as finished.
    if (Utility(schema).IsShutDown()) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "The text entries could not be made.");
    }
}

std::vector<long> FeaturesOfComponent(Schema& schema, long siteId, long componentId) {
    auto rs = FeaturesOf(schema).GetFeatureByComponentIdRs_WithSiteId(siteId, componentId, 0);
    // A null recordset is an error, whereas one without rows gives an empty list and leaves the
    // callers nothing to loop over.
    if (!rs) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                    "The features of component " + Str(componentId) + " could not be read.");
    }
    std::vector<long> ids;
    ForEachRow(rs, [&](platform::Fields& f) { ids.push_back(platform::CLng(f["featureid"].Value())); });
    return ids;
}

// For a component folder named form, site 42 and feature 517, the files of
// components/form/template go to wwwroot/sites/42/517. Files already there are replaced if
// `overwrite` is set and kept if not. No transaction takes this disk work back, so it belongs
// among a step's definitions.
void CopyComponentTemplateFiles(Schema& schema, long siteId, long componentId, bool overwrite) {
    auto component = ComponentOf(schema, componentId);
    const std::string root = platform::Paths::WQPath();
    const std::string folder = component->folderName();
    const std::string siteFolder = root + "/wwwroot/sites/" + Str(siteId);
    const fs::path source = platform::Paths::Resolve(root + "/components/" + folder + "/template");
    std::error_code error;
    // An empty folder name would point at components//template, so it is tested apart from the
    // directory. A component without a template folder is no error: nothing is copied and no
    // feature folder is made.
    if (folder.empty() || !fs::is_directory(source, error)) {
        return;
    }
    for (const long featureId : FeaturesOfComponent(schema, siteId, componentId)) {
        const std::string target = siteFolder + "/" + Str(featureId);
        // Checked before create_directories, so that nothing is made for a path outside the site's
        // folder.
        if (!platform::Paths::IsInside(siteFolder, target)) {
            throw Error(kErrorPathOutside, std::string(kSource), "The feature folder lies outside the site folder.");
        }
        const fs::path to = platform::Paths::Resolve(target);
        fs::create_directories(to);
        for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
            // Only the top level is copied: the iterator does not descend, and subfolders fail
            // this test.
            if (!entry.is_regular_file()) {
                continue;
            }
            const fs::path name = platform::Paths::Resolve((to / entry.path().filename()).string());
            if (!overwrite && fs::exists(name, error)) {
                continue;
            }
            CopyFileWhole(entry.path(), name);
        }
    }
}

// ---------------------------------------------------------------- procedures of the steps

void ConvertCharges(Schema& schema, long siteId) {
    // Each old charge becomes a group with one option of the same name, and the charge then points
    // to that option. The rows are read in full first, because the loop updates the same table.
    // Nothing looks for groups made earlier; the step's datamigration row is what prevents a
    // second set.
    const std::string db = SiteDb(siteId);
    struct Charge {
        long chargeId, featureId, sequence;
        std::string name, password;
    };
    std::vector<Charge> charges;
    ForEachRow(schema.Query("SELECT c.chargeid, c.featureid, c.name, c.password, c.sequence FROM " + db +
                            ".charge c ORDER BY sequence, chargeid;"),
               [&](platform::Fields& f) {
                   charges.push_back({platform::CLng(f["chargeid"].Value()), platform::CLng(f["featureid"].Value()),
                                      platform::CLng(f["sequence"].Value()), FieldText(f["name"]),
                                      FieldText(f["password"])});
               });
    for (const Charge& c : charges) {
        schema.Execute("INSERT INTO " + db + ".chargegroup(featureid, name, sequence) VALUES(" + Str(c.featureId) +
                       ", '" + EscapeSqlText(c.name) + "' ," + Str(c.sequence) + ");");
        const long groupId = LastInsertId(schema);
        schema.Execute("INSERT INTO " + db + ".chargeoption(groupid, featureid, name, password, sequence) VALUES(" +
                       Str(groupId) + ", " + Str(c.featureId) + ", '" + EscapeSqlText(c.name) + "', '" +
                       EscapeSqlText(c.password) + "', 1);");
        const long optionId = LastInsertId(schema);
        // Has to come before the link insert below, which finds groups through chargeoptionid.
        schema.Execute("UPDATE " + db + ".charge SET chargeoptionid = " + Str(optionId) +
                       " WHERE chargeid = " + Str(c.chargeId) + ";");
        // Charge-to-charge links become group-to-group links. A target's group is found through
        // its chargeoptionid, so the target has to be converted by now, which the ORDER BY of the
        // first query decides. With A first as group 11 and B second as group 12, a link from B to
        // A gives the row (12, 11).
        schema.Execute("INSERT INTO " + db + ".chargegrouptochargegroup(groupid, applytogroupid) SELECT " +
                       Str(groupId) + ", co.groupid FROM " + db + ".chargetocharge ctc INNER JOIN " + db +
                       ".charge c ON ctc.applytochargeid = c.chargeid INNER JOIN " + db +
                       ".chargeoption co ON c.chargeoptionid = co.optionid WHERE ctc.chargeid = " + Str(c.chargeId) +
                       ";");
        schema.Execute("INSERT INTO " + db + ".chargegrouptoitemtype(groupid, applytoitemtypeid) SELECT " +
                       Str(groupId) + ", applytoitemtypeid FROM " + db +
                       ".chargetoitemtype WHERE chargeid = " + Str(c.chargeId) + ";");
    }
}

void CreateResetPasswordEvents(Schema& schema, long siteId) {
    // Each feature of component 100 without an event of type 2 gets the event, an email made from
    // its settings and an event part that joins them. The part comes last because it needs both
    // ids. Features that have the event are skipped, so a repeat adds nothing for them.
    const std::string db = SiteDb(siteId);
    std::vector<long> featureIds;
    ForEachRow(schema.Query("SELECT featureid FROM " + db + ".feature WHERE componentid = 100 ORDER BY featureid;"),
               [&](platform::Fields& f) { featureIds.push_back(platform::CLng(f["featureid"].Value())); });
    for (const long featureId : featureIds) {
        if (schema.HasRows("SELECT eventid FROM " + db + ".event WHERE featureid = " + Str(featureId) +
                           " AND eventtype = 2;")) {
            continue;
        }
        schema.Execute("INSERT INTO " + db + ".event(featureid, eventtype, name) VALUES(" + Str(featureId) +
                       ", 2, 'Reset Password');");
        const long eventId = LastInsertId(schema);
        auto feature = FeaturesOf(schema).GetFeature_WithSiteId(siteId, featureId);
        if (!feature) {
            throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                        "Feature " + Str(featureId) + " could not be read.");
        }
        auto setting = [&](std::string_view name) {
            const platform::Variant value = feature->GetSetting(name);
            return value.IsNull() || value.IsEmpty() ? std::string() : platform::CStr(value);
        };
        const std::string from = setting("EmailFromName") + " <" + setting("EmailFromEmail") + ">";
        // The tag brackets are stored as entities. Two later steps reach these rows as well:
        // 1.0043 passes the email texts through HtmlAngleDecode, and 1.005 renames #Embed. to
        // #E-Embed.
        const std::string to = "&lt;#Embed.16.1:User - User Name#&gt;";
        const std::string subject = setting("ResetEmailSubject");
        const std::string message = setting("ResetEmailPreDetailsText") +
                                    "\r\n\r\n&lt;#Embed.16.0:Password#&gt;\r\n\r\n" +
                                    setting("ResetEmailPostDetailsText");
        feature->ShutDown();
        schema.Execute("INSERT INTO " + db + ".email(fromlist, tolist, subject, message) VALUES('" +
                       EscapeSqlText(from) + "', '" + EscapeSqlText(to) + "', '" + EscapeSqlText(subject) + "', '" +
                       EscapeSqlText(message) + "');");
        const long emailId = LastInsertId(schema);
        schema.Execute("INSERT INTO " + db +
                       ".eventpart(eventid, eventparttype, subtype, sequence, name, integervalue) VALUES(" +
                       Str(eventId) + ", 2, 1,1, 'Reset Password Email', " + Str(emailId) + ");");
        const long partId = LastInsertId(schema);
        // The ancestor list ends in the part's own id, which exists only after the INSERT: part 31
        // gets '0,31'.
        schema.Execute("UPDATE " + db + ".eventpart SET ancestors = '0," + Str(partId) +
                       "' WHERE eventpartid = " + Str(partId) + ";");
    }
}

void CopyTreeLinkTags(Schema& schema, long siteId) {
    // The old tags stay and get a renamed copy: span.TreeLink:Hover is copied as div.wqTreeNode
    // span.SiteTreeLink:Hover. New names start with div, so the LIKE does not pick up a copy.
    const std::string db = SiteDb(siteId);
    struct Tag {
        long tagId, templateId, overrideId;
        std::string name;
    };
    std::vector<Tag> tags;
    ForEachRow(schema.Query("SELECT t.tagid, t.name, t.templateid, t.overrideid FROM " + db +
                            ".tag t WHERE t.name LIKE 'span.TreeLink%' ORDER BY t.tagid;"),
               [&](platform::Fields& f) {
                   tags.push_back({platform::CLng(f["tagid"].Value()), platform::CLng(f["templateid"].Value()),
                                   platform::CLng(f["overrideid"].Value()), FieldText(f["name"])});
               });
    for (const Tag& t : tags) {
        const std::string newName = platform::Replace(t.name, "span.TreeLink", "div.wqTreeNode span.SiteTreeLink");
        // The same name can stand under another template or override, so all three are compared. A
        // match means the copy exists, and a repeat adds no second one.
        if (schema.HasRows("SELECT tagid FROM " + db + ".tag WHERE name = '" + EscapeSqlText(newName) +
                           "' AND templateid = " + Str(t.templateId) + " AND overrideid = " + Str(t.overrideId) +
                           ";")) {
            continue;
        }
        schema.Execute("INSERT INTO " + db + ".tag(templateid, overrideid, name) VALUES(" + Str(t.templateId) + "," +
                       Str(t.overrideId) + ", '" + EscapeSqlText(newName) + "');");
        const long newId = LastInsertId(schema);
        schema.Execute("INSERT INTO " + db + ".attribute(tagid, name, value) SELECT " + Str(newId) +
                       ", a.name, a.value FROM " + db + ".attribute a WHERE a.tagid = " + Str(t.tagId) +
                       " AND a.name <> 'height' AND a.name NOT LIKE 'padding%';");
    }
}

// Unlike CopyTreeLinkTags it keeps all attributes and does not look for an existing copy, so that
// is up to the caller. `tagId` must exist: otherwise the first INSERT adds no row and yields no
// new id for the second.
void CopyTagWithAttributes(Schema& schema, long siteId, long tagId, std::string_view newName) {
    const std::string db = SiteDb(siteId);
    schema.Execute("INSERT INTO " + db +
                   ".tag(name, templateid, overrideid, cssid, cachebuilt, media, subownerid) SELECT '" +
                   EscapeSqlText(newName) + "', templateid, overrideid, cssid, cachebuilt, media, subownerid FROM " +
                   db + ".tag WHERE tagid = " + Str(tagId) + ";");
    const long newId = LastInsertId(schema);
    schema.Execute("INSERT INTO " + db + ".attribute(tagid, name, value, inherited, reference) SELECT " + Str(newId) +
                   ", name, value, inherited, reference FROM " + db + ".attribute WHERE tagid = " + Str(tagId) + ";");
}

// Both value columns are written on each call; `valueType` is stored next to them and not checked
// against them.
void AddTextEmbedProperty(Schema& schema, long siteId, long embedId, long propertyType, long valueType,
                          long integerValue, std::string_view stringValue) {
    schema.Execute("INSERT INTO " + SiteDb(siteId) +
                   ".textembedproperty(embedid, propertytype, valuetype, integer_value, string_value) VALUES(" +
                   Str(embedId) + ", " + Str(propertyType) + ", " + Str(valueType) + ", " + Str(integerValue) + ", '" +
                   EscapeSqlText(stringValue) + "');");
}

// `fieldType` only selects and is not changed: a call with 3400, 9 and 0 finds the fields of type
// 9 under features of component 3400 and sets their datatype to 0. The ids are read first because
// the component is known only through the join.
void SetDataFeedFieldTypeAndPrompt(Schema& schema, long siteId, long componentId, long fieldType, long dataType,
                                   std::string_view prompt) {
    const std::string db = SiteDb(siteId);
    std::vector<long> fieldIds;
    ForEachRow(schema.Query("SELECT dff.fieldid FROM " + db + ".feature f INNER JOIN " + db +
                            ".datafeedfield dff ON f.featureid = dff.featureid WHERE f.componentid = " +
                            Str(componentId) + " AND dff.fieldtype = " + Str(fieldType) + ";"),
               [&](platform::Fields& f) { fieldIds.push_back(platform::CLng(f["fieldid"].Value())); });
    for (const long fieldId : fieldIds) {
        schema.Execute("UPDATE " + db + ".datafeedfield SET datatype = " + Str(dataType) + ", prompt = '" +
                       EscapeSqlText(prompt) + "' WHERE fieldid = " + Str(fieldId) + ";");
    }
}

// Joins the lines of a text column into one list and divides it over two columns. Names go into
// the SQL as they stand, so pass fixed identifiers. The id column must hold unique numbers above
// 0.
void SplitListColumn(Schema& schema, long siteId, std::string_view table, std::string_view idColumn,
                     std::string_view sourceColumn, std::string_view firstColumn, std::string_view restColumn) {
    const std::string db = SiteDb(siteId);
    const std::string id(idColumn);
    const std::string source(sourceColumn);
    long lastId = 0;
    for (;;) {
        struct Row {
            long id;
            bool null;
            std::string value;
        };
        std::vector<Row> rows;
        // Pages of 50 by rising id. The update leaves the source column filled, so the filter
        // alone would return the same rows for ever; `lastId` moves the loop on until a page is
        // empty.
        ForEachRow(schema.Query("SELECT " + id + ", " + source + " FROM " + db + "." + std::string(table) + " WHERE " +
                                id + " > " + Str(lastId) + " AND " + source + " <> '' ORDER BY " + id + " LIMIT 50;"),
                   [&](platform::Fields& f) {
                       const platform::Variant value = f[source].Value();
                       rows.push_back({platform::CLng(f[id].Value()), value.IsNull(), FieldText(f[source])});
                   });
        if (rows.empty()) {
            return;
        }
        for (const Row& row : rows) {
            lastId = row.id;
            if (row.null) {
                continue;
            }
            // Commas of the text go first, so that each comma left marks an old line break: 'a, b'
            // over 'c' becomes 'a b, c'.
            std::string text = platform::Replace(platform::Replace(row.value, ",", ""), "\r\n", ", ");
            std::string rest;
            // Moves whole lines from the end into `rest` until at most 100 bytes are left. Lines
            // of 60, 50 and 20 bytes join to 134; cutting the last leaves 112, cutting the next
            // leaves 60, and `rest` holds 74. Text without a comma stays whole, however long.
            while (text.size() > 100 && text.find(',') != std::string::npos) {
                const std::size_t p = text.rfind(',');
                rest = text.substr(p) + rest;
                text = text.substr(0, p);
            }
            if (!rest.empty()) {
                // Drops the leading comma and blank, 74 to 72 in that example; the next line cuts
                // what passes 100.
                rest = rest.substr(std::min<std::size_t>(2, rest.size()));
                rest = rest.substr(0, 100);
            }
            schema.Execute("UPDATE " + db + "." + std::string(table) + " SET " + std::string(firstColumn) + " = '" +
                           EscapeSqlText(text) + "', " + std::string(restColumn) + " = '" + EscapeSqlText(rest) +
                           "' WHERE " + id + " = " + Str(row.id) + ";");
        }
    }
}

std::optional<TextMatch> FirstMatch(const platform::CompiledPattern& pattern, std::string_view text,
                                    std::size_t start) {
    // A start equal to the length is still searched, since a pattern can match empty text there.
    // The offsets returned count from the beginning of `text`, so a caller can go on from `end`.
    if (start > text.size()) {
        return std::nullopt;
    }
    const platform::MatchOffsets offsets = pattern.Search(text, start, false);
    if (!offsets) {
        return std::nullopt;
    }
    TextMatch match;
    match.start = offsets.Start();
    match.end = offsets.End();
    // The bound is inclusive because group 0 is the whole match. A group that took no part is kept
    // as nullopt, so later groups keep their numbers and it differs from one that matched empty
    // text.
    for (std::uint32_t group = 0; group <= offsets.GroupCount(); ++group) {
        if (offsets.Matched(group)) {
            match.groups.emplace_back(
                std::string(text.substr(offsets.Start(group), offsets.End(group) - offsets.Start(group))));
        } else {
            match.groups.emplace_back(std::nullopt);
        }
    }
    return match;
}

// ---------------------------------------------------------------- what the steps read

std::shared_ptr<ISiteFeature> SiteFeature(Schema& schema, long siteId, long featureId) {
    // Raises instead of returning null. The feature is handed out open: the steps call ShutDown on
    // it when they are done with its settings.
    auto features = schema.Utility() ? schema.Utility()->Features() : nullptr;
    if (!features) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No features manager is available.");
    }
    auto feature = features->GetFeature_WithSiteId(siteId, featureId);
    if (!feature) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                    "Feature " + Str(featureId) + " could not be read.");
    }
    return feature;
}

std::string SettingText(ISiteFeature& feature, std::string_view name) {
    const platform::Variant value = feature.GetSetting(name);
    if (value.IsNull() || value.IsEmpty() || value.IsObject() || value.IsArray()) {
        return {};
    }
    return platform::CStr(value);
}

// Order and duplicates are those of the query. The query may select more than `column`, as the
// email lookup in OrderPaymentEvents does.
std::vector<long> Ids(Schema& schema, const std::string& sql, std::string_view column) {
    std::vector<long> ids;
    ForEachRow(schema.Query(sql), [&](platform::Fields& f) { ids.push_back(platform::CLng(f[column].Value())); });
    return ids;
}

} // namespace wq::update
