#include "core/styles/CSS.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/CSSTag.h"
#include "core/styles/CSSs.h"
#include "core/styles/StyleSheet.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <string>
#include <vector>

namespace wq {

namespace {

// The widths of attribute.name and attribute.value: a longer text would be cut on the way in, and
// the cut row would no longer be found by its name.
constexpr long kNameWidth = 50;
constexpr long kValueWidth = 255;
constexpr long kTagNameWidth = 100;

std::string Number(long value) {
    return std::to_string(value);
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

[[noreturn]] void Refuse(const std::string& description) {
    throw Error(ErrorNumber::InvalidProcedureCall, "CSS", description);
}

std::vector<long> Ids(const std::shared_ptr<platform::Recordset>& rs, std::string_view field) {
    std::vector<long> ids;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(FieldLong(rs->Fields()[field]));
    }
    if (rs) {
        rs->Close();
    }
    return ids;
}

struct AttributeEdit {
    std::string name;
    std::string value;
    bool reference = false;
};

} // namespace

void CSS::Configure(IUtility* utility, long cssId) {
    utility_ = utility;
    cssId_ = cssId;
    loaded_ = false;
    cacheBuilt_ = false;
}

void CSS::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT * FROM css WHERE cssid=" + Number(cssId_)) : nullptr;
    if (rs && !rs->Eof()) {
        cacheBuilt_ = FieldFlag(rs->Fields()["cachebuilt"]);
    }
    if (rs) {
        rs->Close();
    }
}

bool CSS::CacheBuilt() {
    Load();
    return cacheBuilt_;
}

void CSS::ResetCache(bool resetTags) {
    if (!CacheBuilt()) {
        return;
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto sheets = VisitCSSs(utility_);
    if (!db || !sheets) {
        return;
    }
    // The flag goes first, so the resets of the tags below find this sheet clear and stop there.
    if (db->ExecuteQuery("UPDATE css SET cachebuilt=0 WHERE cssid=" + Number(cssId_) + ";") < 0) {
        return;
    }
    cacheBuilt_ = false;
    if (resetTags) {
        // Each built tag as a tag reset does it: no inherited value stays behind.
        for (const long tagId :
             Ids(db->RunQuery("SELECT tagid FROM tag WHERE cssid=" + Number(cssId_) + " AND cachebuilt<>0;"),
                 "tagid")) {
            if (utility_->IsShutDown()) {
                return;
            }
            GetTagById(tagId)->ResetCache();
        }
    }
    for (const long dependant :
         Ids(db->RunQuery("SELECT DISTINCT dependantcssid FROM cssdependancy WHERE cssid=" + Number(cssId_)),
             "dependantcssid")) {
        if (utility_->IsShutDown()) {
            return;
        }
        sheets->GetCss(dependant)->ResetCache(true);
    }
}

void CSS::BuildCache(std::string_view) {
    if (CacheBuilt()) {
        return;
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto styleModel = utility_ ? utility_->Style() : nullptr;
    if (!db || !styleModel) {
        return;
    }
    for (const long tagId :
         Ids(db->RunQuery("SELECT DISTINCT tagid FROM tag WHERE cssid=" + Number(cssId_) + " ORDER BY tagid"),
             "tagid")) {
        auto tag = GetTagById(tagId);
        if (!tag->CacheBuilt()) {
            tag->BuildCache();
        }
        if (utility_->IsShutDown()) {
            return;
        }
    }
    auto rows = db->RunQuery("SELECT tag.media, tag.name as tagname, attribute.name as attributename, "
                             "attribute.value, attribute.reference "
                             "FROM tag INNER JOIN attribute ON tag.tagid=attribute.tagid "
                             "WHERE tag.cssid=" +
                             Number(cssId_) + " ORDER BY tag.media, tag.cssorder, tag.name, attribute.attributeid;");
    if (!rows) {
        return;
    }
    styleModel->RenderStyleSheet(*rows, "css" + Number(cssId_), false);
    if (utility_->IsShutDown()) {
        return;
    }
    if (db->ExecuteQuery("UPDATE css SET cachebuilt = -1 WHERE cssid=" + Number(cssId_) + ";") >= 0) {
        cacheBuilt_ = true;
    }
}

std::shared_ptr<CSSTag> CSS::CreateTag(std::string_view tagName) {
    if (!StyleSheet::IsSafeSelector(tagName) || platform::Len(tagName) > kTagNameWidth) {
        Refuse("The tag name is no selector a style sheet can hold.");
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return GetTagById(0);
    }
    if (db->ExecuteQuery("INSERT INTO tag(name, cssid) VALUES(" + Quoted(tagName) + ", " + Number(cssId_) + ");") < 1) {
        return GetTagById(0);
    }
    auto tag = GetTagById(static_cast<long>(db->LastGeneratedId()));
    ResetCache(false);
    return tag;
}

long CSS::ResetTagNamed(std::string_view tagName) {
    auto tag = GetTag(tagName, false);
    const long tagId = tag->TagId();
    if (tagId < 1 || !utility_ || utility_->IsShutDown()) {
        return 0;
    }
    tag->ResetCache();
    return utility_->IsShutDown() ? 0 : tagId;
}

void CSS::DeleteTag(std::string_view tagName) {
    // The reset takes the tag's values out of the tags that inherit them.
    const long tagId = ResetTagNamed(tagName);
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (tagId < 1 || !db) {
        return;
    }
    DbTransaction transaction(db, utility_);
    const std::string t = Number(tagId);
    for (const std::string& sql :
         {"DELETE FROM tag WHERE tagid=" + t + ";", "DELETE FROM attribute WHERE tagid=" + t + ";",
          "DELETE FROM tagdependancy WHERE tagid=" + t + " OR dependanttagid=" + t + ";"}) {
        if (db->ExecuteQuery(sql) < 0) {
            return;
        }
    }
    transaction.Commit();
}

std::shared_ptr<CSSTag> CSS::GetTag(std::string_view tagName, bool createIfMissing) {
    auto tag = std::make_shared<CSSTag>();
    tag->ConfigureByName(utility_, cssId_, tagName);
    if (createIfMissing && tag->TagId() == 0 && utility_ && !utility_->IsShutDown()) {
        return CreateTag(tagName);
    }
    return tag;
}

std::shared_ptr<CSSTag> CSS::GetTagById(long tagId) {
    auto tag = std::make_shared<CSSTag>();
    tag->ConfigureById(utility_, cssId_, tagId);
    return tag;
}

void CSS::ClearTagAttributes(std::string_view tagName) {
    const long tagId = ResetTagNamed(tagName);
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (tagId >= 1 && db) {
        db->ExecuteQuery("DELETE FROM attribute WHERE tagid=" + Number(tagId) + ";");
    }
}

bool CSS::UpdateTagXml(std::string_view tagName, std::string_view xml) {
    auto document = platform::XmlDocument::Create();
    if (!document->loadXML(xml)) {
        return false;
    }
    const platform::XmlNodeList nodes = document->selectNodes("style/tag/attribute");
    if (nodes.length() == 0) {
        return false;
    }
    // Everything is checked before the first write: these texts go verbatim into CSS files.
    std::vector<AttributeEdit> edits;
    for (long i = 0; i < nodes.length(); ++i) {
        auto node = nodes.item(i);
        AttributeEdit edit{node->getAttribute("name").value_or(""), node->getAttribute("value").value_or(""), false};
        if (!StyleSheet::IsSafePropertyName(edit.name) || platform::Len(edit.name) > kNameWidth) {
            Refuse("The property name \"" + edit.name + "\" cannot stand in a style sheet.");
        }
        if (!StyleSheet::IsSafePropertyValue(edit.value) || platform::Len(edit.value) > kValueWidth) {
            Refuse("The value of the property \"" + edit.name + "\" cannot stand in a style sheet.");
        }
        if (const auto reference = node->getAttribute("reference")) {
            edit.reference = platform::CBool(platform::Variant(*reference));
        }
        edits.push_back(std::move(edit));
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return false;
    }
    // A tag that must be made is refused by CreateTag inside the transaction: nothing stays.
    DbTransaction transaction(db, utility_);
    auto tag = GetTag(tagName, false);
    long tagId = tag->TagId();
    bool created = false;
    if (tagId != 0) {
        tag->ResetCache();
    } else {
        tagId = CreateTag(tagName)->TagId();
        created = true;
    }
    if (utility_->IsShutDown() || tagId < 1) {
        return false;
    }
    const std::string t = Number(tagId);
    for (const AttributeEdit& edit : edits) {
        const std::string name = Quoted(edit.name);
        long affected = 0;
        if (edit.value.empty()) {
            affected = db->ExecuteQuery("DELETE FROM attribute WHERE tagid = " + t + " AND name = " + name + ";");
        } else {
            affected = db->ExecuteQuery("UPDATE attribute SET value = " + Quoted(edit.value) + " WHERE tagid = " + t +
                                        " AND name = " + name + ";");
            if (affected == 0) {
                affected =
                    db->ExecuteQuery("INSERT INTO attribute(tagid, name, value, reference) VALUES (" + t + ", " + name +
                                     ", " + Quoted(edit.value) + ", " + (edit.reference ? "-1" : "0") + ");");
            }
        }
        if (affected < 0) {
            return false;
        }
    }
    transaction.Commit();
    return created;
}

std::shared_ptr<platform::Recordset> CSS::GetTagAttributeRs(bool includeTagsWithoutAttributes) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery(std::string("SELECT t.tagid, t.name AS tagname, a.name AS attname, a.value FROM tag t ") +
                        (includeTagsWithoutAttributes ? "LEFT" : "INNER") +
                        " JOIN attribute a ON t.tagid = a.tagid WHERE t.cssid = " + Number(cssId_) +
                        " ORDER BY t.name, a.name;");
}

std::shared_ptr<platform::Recordset> CSS::GetStyledTagRs(std::string_view namePattern) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string sql = "SELECT DISTINCT t.tagid, t.name FROM tag t INNER JOIN attribute a ON t.tagid = a.tagid "
                      "WHERE t.cssid = " +
                      Number(cssId_) + " AND a.inherited = 0 ";
    if (!namePattern.empty()) {
        sql += "AND t.name REGEXP " + Quoted(namePattern) + " ";
    }
    return db->RunQuery(sql + ";");
}

} // namespace wq
