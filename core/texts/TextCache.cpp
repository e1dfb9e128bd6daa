/*
 * Reads, writes and deletes the rows of a site's textcache table with SQL run on the site
 * database. The three methods share one WHERE clause on ref1 and type, and without a utility or
 * site database they do nothing, the read giving an empty string.
 */
#include "core/texts/TextCache.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string Table(long siteId) {
    return "wq_" + std::to_string(siteId) + ".textcache";
}

// The clause brings its own leading space and closing semicolon, so it must end the statement:
// Key(0, 12) gives WHERE ref1 = 12 AND type = 0 and the semicolon.
std::string Key(long type, long ref1) {
    return " WHERE ref1 = " + std::to_string(ref1) + " AND type = " + std::to_string(type) + ";";
}

} // namespace

std::string TextCache::GetCachedText(long siteId, long type, long ref1) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT text FROM " + Table(siteId) + Key(type, ref1)) : nullptr;
    if (!rs || rs->Eof()) {
        return {};
    }
    std::string text = Common::GetFieldStr(rs->Fields()["text"]);
    rs->Close();
    return text;
}

void TextCache::SetCachedText(long siteId, long type, long ref1, std::string_view text, bool createIfMissing) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string escaped = Common::SqlEscape(platform::Variant(text));
    // Rows matched, not rows changed (the connection counts found rows), so rewriting the same text counts.
    if (db->ExecuteQuery("UPDATE " + Table(siteId) + " SET text = '" + escaped + "'" + Key(type, ref1)) > 0 ||
        !createIfMissing) {
        return;
    }
    // Reached only when the UPDATE reported no matched row, so rewriting an existing row does not
    // add a second one.
    DeleteCachedText(siteId, type, ref1);
    db->ExecuteQuery("INSERT INTO " + Table(siteId) + "(type, ref1, text) VALUES(" + std::to_string(type) + ", " +
                     std::to_string(ref1) + ", '" + escaped + "');");
}

void TextCache::DeleteCachedText(long siteId, long type, long ref1) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM " + Table(siteId) + Key(type, ref1));
    }
}

} // namespace wq
