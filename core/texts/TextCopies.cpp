// Copying a feature's texts, renumbering embed minors after a form copy, and deleting texts.

#include "core/texts/Texts.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace wq {

using textsql::Number;

namespace {

// The instance calls a feature copy depends on. CopyFeatureTexts makes the first two itself; the
// last two are made by TextEmbeds while it syncs the copied rows (CopyEmbedToText and
// DeleteStaleEmbeds). A further instance call on this path has to be listed here, or IsBuilt
// answers true without asking for it.
constexpr std::array<std::string_view, 4> kCopyInstanceCalls = {"CopyInstancesOfCopiedBases", "RemapCopiedInstanceRefs",
                                                                "CopyInstance", "DeleteInstanceList"};

} // namespace

// Only CopyFeatureTexts is conditional. It counts as built when the context site has no query
// instances, because the instance calls are then skipped, or when the instance manager has each
// call of the list. Any other name, or a missing utility, answers true.
bool Texts::IsBuilt(std::string_view member) const {
    if (member != "CopyFeatureTexts" || !Utility()) {
        return true;
    }
    const long siteId = Utility()->ContextSiteId();
    if (!textsql::SiteHasQueryInstances(*Utility(), siteId)) {
        return true;
    }
    auto instances = Utility()->Features()->FormTemplateInstances();
    for (std::string_view call : kCopyInstanceCalls) {
        if (!instances->IsBuilt(call)) {
            return false;
        }
    }
    return true;
}

// The rows, their folder paths, the embeds and the query instances are handled inside one
// transaction. Folders are moved only after the commit, because a rename on disk is not undone
// with the database; each earlier return leaves the folders where they were.
void Texts::CopyFeatureTexts(long sourceFeatureId, long newFeatureId) {
    const long siteId = CurrentSiteId();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!db || !visit || siteId < 1) {
        return;
    }
    // Stands before the transaction and the first INSERT, so when this check raises an error no
    // row has been written yet.
    textsql::RequireQueryInstanceCalls(*Utility(), siteId, kCopyInstanceCalls);
    const std::string source = Number(sourceFeatureId);
    const std::string target = Number(newFeatureId);
    DbTransaction transaction(db, Utility());
    // Each copy records its source in copiedtextid. The path rewrite, the right to copy the
    // source's embeds and the folder moves all depend on that value. The lock owner and the
    // approval flag are not among the copied columns, so a copy does not inherit them.
    db->ExecuteQuery("INSERT INTO text(featureid, editpermission, text, subfeatureid, previoustext, copiedtextid, "
                     "publishpermission, unpublishedtext, approvalrequestemailsetting, texttype) SELECT " +
                     target +
                     ", editpermission, text, subfeatureid, previoustext, textid AS copiedtextid, publishpermission, "
                     "unpublishedtext, approvalrequestemailsetting, texttype FROM text WHERE featureid = " +
                     source + ";");
    // The common tail of three REPLACE calls, including their closing parenthesis. When text 7 of
    // feature 12 was copied as text 95 of feature 40, it turns ../12/text/7/ into ../40/text/95/.
    // The closing slash keeps id 7 from matching the start of 71.
    const std::string r = ", CONCAT('../" + source + "/text/', CAST(copiedtextid AS CHAR(11)), '/'), CONCAT('../" +
                          target + "/text/', CAST(textid AS CHAR(11)), '/'))";
    db->ExecuteQuery("UPDATE text SET text = REPLACE(text" + r + ", previoustext = REPLACE(previoustext" + r +
                     ", unpublishedtext = REPLACE(unpublishedtext" + r + " WHERE featureid = " + target + ";");
    auto rs = db->RunQuery("SELECT textid, copiedtextid FROM text WHERE featureid = " + target + ";");
    if (!rs || Utility()->IsShutDown()) {
        return;
    }
    // The pairs are held in memory because the sync runs further statements on the site database,
    // and because the folder moves need them again after the commit.
    std::vector<std::pair<long, long>> copies;
    for (; !rs->Eof(); rs->MoveNext()) {
        copies.emplace_back(platform::CLng(rs->Fields()["textid"].Value()),
                            platform::CLng(rs->Fields()["copiedtextid"].Value()));
    }
    for (const auto& [textId, copiedTextId] : copies) {
        // With user 0 the permission route of MayCopyForeignEmbed is closed, so only embeds of the
        // text named in copiedtextid are copied. A marker naming an embed of some other text ends
        // up with id 0.
        TextEmbeds()->SyncTextEmbeds(*GetTextByTextId(textId), 0);
        if (Utility()->IsShutDown()) {
            return;
        }
    }
    if (textsql::SiteHasQueryInstances(*Utility(), siteId)) {
        auto instances = Utility()->Features()->FormTemplateInstances();
        instances->CopyInstancesOfCopiedBases(sourceFeatureId, newFeatureId, 2, 0);
        instances->RemapCopiedInstanceRefs(newFeatureId, "text", "textid", "text,previoustext,unpublishedtext",
                                           "featureid");
    }
    if (!transaction.Commit()) {
        return;
    }
    // The copied feature folder still carries the source text ids; a folder of the new id wins.
    const platform::FileSystem& fso = Utility()->FileManagement()->GetFso();
    const std::string textFolder = visit->SitePath() + "/" + target + "/text/";
    for (const auto& [textId, copiedTextId] : copies) {
        const std::string from = textFolder + Number(copiedTextId);
        const std::string to = textFolder + Number(textId);
        // In the example of 7 copied as 95, the folder 40/text/7 becomes 40/text/95. A text
        // without a folder is passed over.
        if (copiedTextId >= 1 && fso.FolderExists(from) && !fso.FolderExists(to)) {
            fso.MoveFolder(from, to);
        }
    }
}

// Works on the first row found for the feature and sub-feature. The three versions are changed in
// memory, one map row at a time, and written back together. The query mapSql has to return the
// columns named by oldMinorField and newMinorField; a value that is not a number counts as 0.
void Texts::RemapEmbedMinorsInFeatureTexts(long siteId, long major, std::string_view mapSql,
                                           std::string_view oldMinorField, std::string_view newMinorField,
                                           long featureId, long subFeatureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || siteId < 1) {
        return;
    }
    const std::string table = textsql::SiteDbName(siteId) + ".text";
    auto rs = db->RunQuery("SELECT textid,text,previoustext,unpublishedtext FROM " + table + " WHERE featureid = " +
                           Number(featureId) + " AND subfeatureid = " + Number(subFeatureId) + ";");
    if (!rs || rs->Eof()) {
        return;
    }
    const long textId = platform::CLng(rs->Fields()["textid"].Value());
    std::array<std::string, 3> columns{Common::GetFieldStr(rs->Fields()["text"]),
                                       Common::GetFieldStr(rs->Fields()["previoustext"]),
                                       Common::GetFieldStr(rs->Fields()["unpublishedtext"])};
    auto pattern = GetEmbedTagRegExp(Number(major), false);
    auto map = db->RunQuery(mapSql);
    if (!map) {
        return;
    }
    bool changed = false;
    for (; !map->Eof(); map->MoveNext()) {
        const long oldMinor = Common::ToLong(map->Fields()[oldMinorField].Value(), 0);
        const std::string newMinor = Number(Common::ToLong(map->Fields()[newMinorField].Value(), 0));
        for (std::string& column : columns) {
            for (const auto& match : pattern->Execute(column)) {
                // The minor is compared as a whole number, so a map row from 4 to 9 changes a tag
                // with minor 4 and leaves 40 alone. A group that does not convert reads as -1 and
                // so is not mistaken for minor 0. The other groups are joined back unchanged
                // around the new minor.
                if (Common::ToLong(platform::Variant(match.SubMatchText(3)), -1) != oldMinor) {
                    continue;
                }
                column =
                    platform::Replace(column, match.Value(),
                                      match.SubMatchText(0) + match.SubMatchText(1) + match.SubMatchText(2) + newMinor +
                                          match.SubMatchText(4) + match.SubMatchText(5) + match.SubMatchText(6));
                changed = true;
            }
        }
    }
    // Without a matching tag the row is not written at all. Otherwise all three columns are
    // stored, even if only one of them changed.
    if (changed) {
        db->ExecuteQuery("UPDATE " + table + " SET text = '" + Common::SqlEscape(columns[0]) + "', previoustext = '" +
                         Common::SqlEscape(columns[1]) + "', unpublishedtext = '" + Common::SqlEscape(columns[2]) +
                         "' WHERE textid = " + Number(textId) + ";");
    }
}

// Deletes the rows in a transaction and the folders after it, so a failed commit leaves the files
// in place. A list with no usable id ends the call early, since an empty IN() is not valid SQL.
void Texts::DeleteTextList(std::string_view textIds) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    const std::string ids = Common::CleanIdList(textIds, "");
    if (!db || !visit || ids.empty()) {
        return;
    }
    auto rs = db->RunQuery("SELECT textid, featureid FROM text WHERE textid IN(" + ids + ");");
    if (!rs) {
        return;
    }
    // The feature id is known only from the text row, so the paths are built before the DELETE.
    // Text 95 of feature 40 gives 40/text/95.
    std::vector<std::string> folders;
    for (; !rs->Eof(); rs->MoveNext()) {
        folders.push_back(Number(platform::CLng(rs->Fields()["featureid"].Value())) + "/text/" +
                          Number(platform::CLng(rs->Fields()["textid"].Value())));
    }
    auto databases = Utility()->DataBases();
    {
        DbTransaction transaction(db, Utility());
        db->ExecuteQuery("DELETE FROM text WHERE textid IN(" + ids + ");");
        // Read before textembed is cleared: the property rows are found by embed id, and the link
        // from text to embed exists only in textembed.
        const std::string embeds =
            Common::CleanIdList(databases->GetCommaSeparatedListFromQuery(
                                    "SELECT embedid FROM textembed WHERE textid IN(" + ids + ");", "embedid", db.get()),
                                "");
        if (!embeds.empty()) {
            db->ExecuteQuery("DELETE FROM textembed WHERE embedid IN(" + embeds + ");");
            db->ExecuteQuery("DELETE FROM textembedproperty WHERE embedid IN(" + embeds + ");");
        }
        if (!transaction.Commit()) {
            return;
        }
    }
    auto files = Utility()->FileManagement();
    for (const std::string& folder : folders) {
        files->DeleteRelativeFolder(folder, false);
    }
}

} // namespace wq
