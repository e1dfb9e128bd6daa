// Embed markers, the embed-row queries and the synchronisation of a text's embed rows.

#include "core/texts/TextEmbeds.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/texts/Text.h"
#include "core/texts/TextSql.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

namespace wq {

using textsql::Number;

namespace {

// Escaped tags whose options start with a marker: groups 1 the part before the id, 2 the id, 3 "]".
constexpr std::string_view kMarkedTagPattern = R"((&lt;#Embed\.\d+\.\d+/\[wqEmbedId)(\d+)(\]))";
// Limits how deep SyncTextEmbeds follows markers inside embed properties. Embeds found in the last
// round are still kept, but their own properties are not searched.
constexpr int kMaxNestingLevels = 11;

// The commas on both sides make whole ids compare: 12 is not found in 112,125. A list that already
// starts or ends with a comma works too.
bool InList(const std::string& list, long id) {
    return ("," + list + ",").find("," + Number(id) + ",") != std::string::npos;
}

// The list without its leading comma.
std::string Tail(const std::string& list) {
    return list.empty() ? list : list.substr(1);
}

} // namespace

// Lives for one SyncTextEmbeds call, so a foreign id is copied at most once per run, however many
// markers name it. An id whose copy was refused is entered in the copied list as well.
struct TextEmbeds::SyncState {
    std::string copied = ","; // foreign ids copied in this run: ",<id>,<id>,"
    std::string kept;         // ids the text's markers name afterwards: ",<id>,<id>"
};

// Group 1 is the id and group 2 the remaining options: [wqEmbedId42]width=5 gives 42 and width=5.
// Without a marker group 1 is empty and group 2 holds everything. GetEmbedIdFromOptions compiles
// the same pattern, so the two have to change together.
std::shared_ptr<platform::RegExp> TextEmbeds::GetEmbedIdAndOptionsExp() {
    auto regExp = std::make_shared<platform::RegExp>();
    regExp->Pattern(R"(^(?:\[wqEmbedId(\d+)\])?(.*)$)");
    return regExp;
}

// Gives 0 for options without a marker. The otherOptions pointer may be null, and its string is
// left as it was when the pattern does not match.
long TextEmbeds::GetEmbedIdFromOptions(std::string_view options, std::string* otherOptions) {
    // Every tag of every page comes here: one pattern per thread, compiled once.
    thread_local const platform::RegExp pattern = patterns::MakeRegExp(R"(^(?:\[wqEmbedId(\d+)\])?(.*)$)");
    const auto matches = pattern.Execute(options);
    if (matches.Count() == 0) {
        return 0;
    }
    const auto& match = matches.Item(0);
    if (otherOptions) {
        *otherOptions = match.SubMatchText(1);
    }
    // The group holds digits only; an id beyond the range of a Long names no row.
    const std::string& id = match.SubMatchText(0);
    long value = 0;
    // An empty group makes from_chars report an error, which is how options without a marker reach
    // 0. A number too large for a long also reports an error instead of giving a cut-off value.
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    return error == std::errc() && end == id.data() + id.size() ? value : 0;
}

// A major or minor of -1 means no filter on that column. For text 7, major 3 and minor -1 the
// query lists that major's embeds by minor. The result is nullptr without a site database.
std::shared_ptr<platform::Recordset> TextEmbeds::GetTextEmbedsRs(std::string_view textIds, long major, long minor) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string sql = "SELECT * FROM textembed WHERE textid IN(" + Common::CleanIdList(textIds, "0") + ") ";
    if (major != -1) {
        sql += "AND major = " + Number(major) + " ";
        // The sort is added only when no minor condition follows, because an AND after ORDER BY
        // would not be valid SQL.
        if (minor == -1) {
            sql += "ORDER BY minor ";
        }
    }
    if (minor != -1) {
        sql += "AND minor = " + Number(minor) + " ";
    }
    return db->RunQuery(sql + ";");
}

// Like the other steps of SyncTextEmbeds, this uses the utility and the site database without
// testing them; that method checks both first, and a new caller has to do the same.
bool TextEmbeds::EmbedBelongsToText(long textId, long embedId) {
    auto rs = Utility()->SiteDB()->RunQuery("SELECT embedid FROM textembed WHERE textid = " + Number(textId) +
                                            " AND embedid = " + Number(embedId) + ";");
    return rs && !rs->Eof();
}

// There are two grounds for a copy: the embed belongs to the text this one was copied from, or the
// user may view the feature that owns it. The LEFT JOIN still returns an embed whose text row is
// gone; its feature id is then NULL, which rules out the second ground.
bool TextEmbeds::MayCopyForeignEmbed(Text& text, long embedId, long userId) {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT te.textid, t.featureid FROM textembed te LEFT JOIN text t ON te.textid = t.textid WHERE te.embedid = " +
        Number(embedId) + ";");
    if (!rs || rs->Eof()) {
        return false;
    }
    const long ownerTextId = platform::CLng(rs->Fields()["textid"].Value());
    const platform::Variant& feature = rs->Fields()["featureid"].Value();
    // A text copied from nothing has CopiedTextId 0; the lower bound keeps an owner id of 0 from
    // matching it.
    if (ownerTextId >= 1 && ownerTextId == text.CopiedTextId()) {
        return true;
    }
    if (userId < 1 || feature.IsNull()) {
        return false;
    }
    auto users = Utility()->Users();
    auto user = users ? users->GetUser(text.SiteId(), userId) : nullptr;
    return user && user->HasPermission(platform::CLng(feature), "View Page");
}

// Copies the embed row, then its properties, then the query instances these point to, and returns
// the new embed id. The source rows stay as they are. Anything other than exactly one copied embed
// row gives 0, which the caller writes into the marker.
long TextEmbeds::CopyEmbedToText(Text& text, long embedId) {
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    Databases::RowCopyOptions rowOptions;
    rowOptions.overrides = {{"textid", Number(text.textId())}};
    if (databases->CopyTableRows("textembed", "textembed", "embedid = " + Number(embedId), db.get(), rowOptions) != 1) {
        return 0;
    }
    // Has to be read before the properties are copied, since their inserts could replace the
    // connection's last insert id.
    const long newId = static_cast<long>(db->GetLastInsertId());
    Databases::RowCopyOptions propertyOptions;
    propertyOptions.overrides = {{"embedid", Number(newId)}};
    databases->CopyTableRows("textembedproperty", "textembedproperty", "embedid = " + Number(embedId), db.get(),
                             propertyOptions);
    if (textsql::SiteHasQueryInstances(*Utility(), text.SiteId())) {
        auto rs = db->RunQuery("SELECT integer_value FROM textembedproperty WHERE embedid = " + Number(newId) +
                               " AND propertytype = " + Number(TextEmbedPropertyTypeTargetQueryInstanceId) + ";");
        // The ids are collected first because the loop below updates the same property rows this
        // query reads.
        std::vector<long> instances;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            instances.push_back(platform::CLng(rs->Fields()["integer_value"].Value()));
        }
        auto manager = Utility()->Features()->FormTemplateInstances();
        for (long instanceId : instances) {
            const long copy =
                manager->CopyInstance(instanceId, text.FeatureId(), QueryInstanceTypeTextEmbed, text.textId());
            // Until this runs, the copied property still names the query instance of the source
            // embed, and both embeds would share it.
            db->ExecuteQuery("UPDATE textembedproperty SET integer_value = " + Number(copy) +
                             " WHERE embedid = " + Number(newId) +
                             " AND propertytype = " + Number(TextEmbedPropertyTypeTargetQueryInstanceId) + ";");
        }
    }
    return newId;
}

// SyncTextEmbeds searches the three versions joined together and does not know which one held the
// marker, so all three are changed in one statement. Only the row changes; strings already loaded
// in a Text object keep the old marker.
void TextEmbeds::ReplaceInTextColumns(long textId, std::string_view oldText, std::string_view newText) {
    std::string sql = "UPDATE text SET ";
    bool first = true;
    for (const std::string& column :
         {std::string("text"), std::string("previoustext"), std::string("unpublishedtext")}) {
        sql += (first ? "" : ", ") + column + " = REPLACE(" + column + ", '" + Common::SqlEscape(oldText) + "', '" +
               Common::SqlEscape(newText) + "') ";
        first = false;
    }
    Utility()->SiteDB()->ExecuteQuery(sql + "WHERE textid = " + Number(textId) + ";");
}

void TextEmbeds::ReplaceInEmbedLongString(long embedId, long propertyType, std::string_view oldText,
                                          std::string_view newText) {
    Utility()->SiteDB()->ExecuteQuery("UPDATE textembedproperty SET longstring_value = REPLACE(longstring_value, '" +
                                      Common::SqlEscape(oldText) + "', '" + Common::SqlEscape(newText) +
                                      "') WHERE embedid = " + Number(embedId) +
                                      " AND propertytype = " + Number(propertyType) + ";");
}

// Resolves the markers in the text first, then those nested in the properties of the embeds found,
// and finally deletes the text's embeds that no marker reached. Replacements are made in the
// table, so the text has to be saved before this is called. The user id decides which foreign
// embeds may be copied.
void TextEmbeds::SyncTextEmbeds(Text& text, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    const long textId = text.textId();
    if (!db || textId < 1) {
        return;
    }
    thread_local const platform::RegExp tags = patterns::MakeRegExp(kMarkedTagPattern, true);
    SyncState state;
    // The id a marker ends with: its own row, a copy of a foreign row (0 when it may not be copied
    // or is gone), or nothing (-1) when the marker was rewritten earlier in this run.
    auto resolve = [&](long embedId, auto&& replace) -> long {
        if (EmbedBelongsToText(textId, embedId)) {
            return embedId;
        }
        // The text's matches were taken before any replacement, so a repeated marker still shows
        // the old id. If embed 12 was copied as 60, its second marker reads 12 although the row
        // already says 60; without this test it would be copied again.
        if (InList(state.copied, embedId)) {
            return -1;
        }
        const long copy = MayCopyForeignEmbed(text, embedId, userId) ? CopyEmbedToText(text, embedId) : 0;
        state.copied += Number(embedId) + ",";
        replace(copy);
        return copy;
    };

    // Previous and unpublished text are searched along with the current one. Otherwise an embed
    // used only there would look stale and be deleted at the end.
    for (const auto& match : tags.Execute(text.GetAllText())) {
        const long id = resolve(Common::ToLong(platform::Variant(match.SubMatchText(1)), 0), [&](long copy) {
            ReplaceInTextColumns(textId, match.Value(), match.SubMatchText(0) + Number(copy) + match.SubMatchText(2));
        });
        // A result of -1 adds nothing, because the copy was listed when the marker was first
        // resolved.
        if (id >= 0 && !InList(state.kept, id)) {
            state.kept += "," + Number(id);
        }
        // Leaving here also skips DeleteStaleEmbeds. With a half-built list it would delete embeds
        // whose markers had not been read yet.
        if (Utility()->IsShutDown()) {
            return;
        }
    }

    // Each round searches the properties of the embeds first found in the round before, starting
    // with those named in the text. Ids already kept are not queued again, so two embeds that name
    // each other end the loop before the limit.
    std::string level = state.kept;
    for (int round = 0; round < kMaxNestingLevels && !level.empty(); ++round) {
        auto rs = db->RunQuery("SELECT tep.embedid, tep.propertytype, tep.longstring_value FROM textembed te INNER "
                               "JOIN textembedproperty tep ON te.embedid = tep.embedid WHERE te.textid = " +
                               Number(textId) + " AND te.embedid IN(" + Common::CleanIdList(Tail(level), "0") +
                               ") AND tep.propertytype IN(" + GetLongStringPropertyTypes() + ");");
        // A failed query ends the run without the deletion too, since nested embeds would be
        // absent from the kept list.
        if (!rs) {
            return;
        }
        level.clear();
        for (; !rs->Eof(); rs->MoveNext()) {
            const long owner = platform::CLng(rs->Fields()["embedid"].Value());
            const long propertyType = platform::CLng(rs->Fields()["propertytype"].Value());
            for (const auto& match : tags.Execute(Common::GetFieldStr(rs->Fields()["longstring_value"]))) {
                const long id = resolve(Common::ToLong(platform::Variant(match.SubMatchText(1)), 0), [&](long copy) {
                    // The query returns only embeds of this text, and a foreign embed was copied
                    // before its level is searched. The rewrite therefore changes this text's own
                    // property, not the one of the source.
                    ReplaceInEmbedLongString(owner, propertyType, match.Value(),
                                             match.SubMatchText(0) + Number(copy) + match.SubMatchText(2));
                });
                if (id > 0 && !InList(state.kept, id) && !InList(level, id)) {
                    level += "," + Number(id);
                }
            }
        }
        state.kept += level;
    }
    DeleteStaleEmbeds(textId, state.kept);
}

// An empty list means that no marker is left, so all embeds of the text are removed. Otherwise a
// list such as ,60,61 spares those two.
void TextEmbeds::DeleteStaleEmbeds(long textId, const std::string& keptList) {
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    std::string sql = "SELECT embedid FROM textembed WHERE textid = " + Number(textId) + " ";
    if (!keptList.empty()) {
        sql += "AND embedid NOT IN(" + Common::CleanIdList(Tail(keptList), "0") + ") ";
    }
    const std::string stale =
        Common::CleanIdList(databases->GetCommaSeparatedListFromQuery(sql + ";", "embedid", db.get()), "");
    if (stale.empty()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM textembed WHERE embedid IN(" + stale + ");");
    // The instance ids are stored in the property rows, so they are read, and the instances
    // deleted, before the last statement removes those rows.
    auto rs = db->RunQuery("SELECT propertytype, integer_value FROM textembedproperty WHERE embedid IN(" + stale +
                           ") AND propertytype IN(5);");
    const std::string instances =
        rs ? Common::CleanIdList(Databases::GetCommaSeparatedListFromRs(*rs, "integer_value"), "") : std::string();
    if (!instances.empty() && textsql::SiteHasQueryInstances(*Utility(), Utility()->ContextSiteId())) {
        Utility()->Features()->FormTemplateInstances()->DeleteInstanceList(instances);
    }
    db->ExecuteQuery("DELETE FROM textembedproperty WHERE embedid IN(" + stale + ");");
}

} // namespace wq
