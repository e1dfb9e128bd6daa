/*
 * Builds SQL over the tag, attribute and tagdependancy tables to read one tag, copy the values it
 * inherits into its own attribute rows, and drop those copies again. The Configure methods store
 * only a query; Load runs it once, and the accessors go through Load. BuildCache gathers values
 * through CollectInherited, which builds unbuilt source tags first, so building climbs towards the
 * sources while ResetCache spreads down to the dependants. Both keep the cachebuilt column and the
 * in-memory flag in step, and the set of ids passed along a build ends recursion on a stored
 * cycle.
 */
#include "core/styles/CSSTag.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/CSS.h"
#include "core/styles/CSSs.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Strings.h"

#include <string>
#include <vector>

namespace wq {

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

// Statements here are put together by concatenation, so text has to be escaped and quoted by this
// helper before it goes in; ids go in through Number.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// Sheet 4 gives "AND cssid=4 " and 0 gives an empty string, which leaves the query open to tags of
// any sheet. The trailing space lets ORDER BY follow directly.
std::string CssCondition(long cssId) {
    return cssId > 0 ? "AND cssid=" + Number(cssId) + " " : "";
}

} // namespace

// Runs no query yet. When several rows share the name, ORDER BY tagid makes Load take the one with
// the lowest id. Clearing loaded_ lets an object that was already used read the new row.
void CSSTag::ConfigureByName(IUtility* utility, long cssId, std::string_view tagName) {
    utility_ = utility;
    cssId_ = cssId;
    loaded_ = false;
    query_ = "SELECT * FROM tag WHERE name=" + Quoted(tagName) + " " + CssCondition(cssId) + "ORDER BY tagid;";
}

void CSSTag::ConfigureById(IUtility* utility, long cssId, long tagId) {
    utility_ = utility;
    cssId_ = cssId;
    loaded_ = false;
    query_ = "SELECT * FROM tag WHERE tagid=" + Number(tagId) + " " + CssCondition(cssId) + ";";
}

void CSSTag::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query runs, so a missing row or an absent database is not asked for again by
    // later accessors.
    loaded_ = true;
    tagId_ = 0;
    name_.clear();
    cacheBuilt_ = false;
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery(query_) : nullptr;
    if (rs && !rs->Eof()) {
        auto& fields = rs->Fields();
        tagId_ = FieldLong(fields["tagid"]);
        name_ = FieldText(fields["name"]);
        // The row's sheet replaces the configured one. A tag configured with sheet 0 learns its
        // real sheet here, and ResetCache needs that id to reset the right sheet.
        cssId_ = FieldLong(fields["cssid"]);
        media_ = FieldLong(fields["media"]);
        cacheBuilt_ = FieldFlag(fields["cachebuilt"]);
    }
    if (rs) {
        rs->Close();
    }
}

long CSSTag::CssId() {
    Load();
    return cssId_;
}
long CSSTag::TagId() {
    Load();
    return tagId_;
}
std::string CSSTag::Name() {
    Load();
    return name_;
}
long CSSTag::Media() {
    Load();
    return media_;
}
// Reflects the row as first read, then changes made through this object's ResetCache and
// BuildCache. A change made through another object for the same tag does not show here.
bool CSSTag::CacheBuilt() {
    Load();
    return cacheBuilt_;
}

// The early return on an unbuilt tag is what ends the recursion through dependants. CacheBuilt
// also loads the row, so tagId_ and cssId_ can be used directly below.
void CSSTag::ResetCache() {
    if (!CacheBuilt()) {
        return;
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto sheets = VisitCSSs(utility_);
    if (!db || !sheets) {
        return;
    }
    const std::string t = Number(tagId_);
    // Passing false leaves the sheet's other tags alone, since only this tag and its inheritors
    // are affected.
    sheets->GetCss(cssId_)->ResetCache(false);
    if (utility_->IsShutDown() || db->ExecuteQuery("UPDATE tag SET cachebuilt=0 WHERE tagid=" + t + ";") < 0) {
        return;
    }
    // The flag is cleared, in the row and here, before the dependants are visited. If tags 3 and 7
    // inherit from each other, resetting 3 reaches 7, which reaches 3 again, finds it clear and
    // stops. Should the delete below fail, the leftover rows stay until the next BuildCache
    // removes them.
    cacheBuilt_ = false;
    if (db->ExecuteQuery("DELETE FROM attribute WHERE inherited<>0 AND tagid=" + t + ";") < 0) {
        return;
    }
    if (auto rs = db->RunQuery("SELECT tag.cssid, tag.tagid FROM tagdependancy INNER JOIN tag ON "
                               "tagdependancy.dependanttagid = tag.tagid WHERE tagdependancy.tagid=" +
                               t + " ORDER BY tag.cssid, tag.tagid;")) {
        sheets->ResetTagsOfRows(*rs);
    }
}

void CSSTag::BuildCache() {
    std::set<long> building;
    BuildCache(building);
}

// The set holds the ids of the tags being built in the current call chain. The cachebuilt flag is
// written last, so a failure at an earlier step leaves it unset by this call.
void CSSTag::BuildCache(std::set<long>& building) {
    const long tagId = TagId();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (tagId < 1 || !db) {
        return;
    }
    const std::string t = Number(tagId);
    // Old inherited rows go first, so a value the sources no longer offer does not stay.
    if (db->ExecuteQuery("DELETE FROM attribute WHERE inherited<>0 AND tagid=" + t + ";") < 0) {
        return;
    }
    std::vector<std::string> taken;
    // With the inherited rows gone, what remains are the tag's own values. Their names go in as
    // already taken, which is how an own value wins over every source.
    auto own = db->RunQuery("SELECT attribute.name FROM attribute WHERE tagid=" + t + ";");
    for (; own && !own->Eof(); own->MoveNext()) {
        taken.push_back(FieldText(own->Fields()["name"]));
    }
    if (!own) {
        return;
    }
    // The id stays in the set only while the sources are collected. Erasing it afterwards keeps
    // the set equal to the current chain, so a tag reached again on another branch is not mistaken
    // for a cycle.
    building.insert(tagId);
    const std::vector<Candidate> candidates = CollectInherited(std::move(taken), building);
    building.erase(tagId);
    // CollectInherited returns an empty list when the visit ends midway. Without this check that
    // list would be stored as if the tag inherited nothing, and the tag would be marked built.
    if (utility_->IsShutDown()) {
        return;
    }
    if (!candidates.empty()) {
        std::string sql = "INSERT INTO attribute(tagid, name, value, inherited, reference) VALUES";
        // Tag 7 with two candidates gives VALUES(7, 'font', 'Arial', -1, 0),(7, 'margin', '0', -1,
        // 0): a comma goes before each group but the first, and -1 marks the row as inherited.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            sql += std::string(i ? "," : "") + "(" + t + ", " + Quoted(candidates[i].name) + ", " +
                   Quoted(candidates[i].value) + ", -1, " + Number(candidates[i].reference) + ")";
        }
        if (db->ExecuteQuery(sql + ";") < 0) {
            return;
        }
    }
    if (db->ExecuteQuery("UPDATE tag SET cachebuilt=-1 WHERE tagid=" + t + ";") >= 0) {
        cacheBuilt_ = true;
    }
}

// Goes through the dependencies in precedence order and lets the first offer of a name win. With
// color taken, a source of sequence 2 offering COLOR and font, and one of sequence 1 offering font
// and margin, the result is font from the first and margin from the second.
std::vector<CSSTag::Candidate> CSSTag::CollectInherited(std::vector<std::string> taken, std::set<long>& building) {
    std::vector<Candidate> candidates;
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto styleModel = utility_ ? utility_->Style() : nullptr;
    auto sheets = VisitCSSs(utility_);
    auto features = utility_ ? utility_->Features() : nullptr;
    auto dependencies = GetDependencyRs();
    if (!db || !sheets || !features || !dependencies) {
        return candidates;
    }
    struct Dependency {
        long sourceTagId;
        long featureId;
        std::string tagName;
        bool excludeInherited;
    };
    // The rows are copied out and the recordset closed before the loop, because handling one
    // dependency can run further queries and build other tags recursively.
    std::vector<Dependency> rows;
    for (; !dependencies->Eof(); dependencies->MoveNext()) {
        auto& fields = dependencies->Fields();
        rows.push_back({FieldLong(fields["tagid"]), FieldLong(fields["featureid"]), FieldText(fields["tagname"]),
                        FieldFlag(fields["excludeinherited"])});
    }
    dependencies->Close();
    // Names compare as the server compares them: without case.
    std::set<std::string> takenKeys;
    for (const std::string& name : taken) {
        takenKeys.insert(platform::LCase(name));
    }
    for (const Dependency& dependency : rows) {
        std::shared_ptr<platform::Recordset> offered;
        // A source id of 1 or more means another sheet tag; otherwise the row names a tag in a
        // feature's style cache.
        if (dependency.sourceTagId >= 1) {
            auto source = sheets->GetTag(dependency.sourceTagId);
            // A source being built further up this chain (a stored cycle) is read as it stands.
            if (!source->CacheBuilt() && building.count(dependency.sourceTagId) == 0) {
                source->BuildCache(building);
            }
            if (utility_->IsShutDown()) {
                return {};
            }
            std::string sql = "SELECT a.name as attributename, a.value, a.reference FROM tag t INNER JOIN attribute a "
                              "ON t.tagid = a.tagid WHERE t.tagid = " +
                              Number(dependency.sourceTagId) + " ";
            // The filter is left out when no name is taken, since NOT IN() with an empty list is
            // not valid SQL. It only narrows the result; takenKeys below decides.
            if (!taken.empty()) {
                std::string names;
                for (const std::string& name : taken) {
                    names += (names.empty() ? "" : ",") + Quoted(name);
                }
                sql += "AND a.name NOT IN(" + names + ") ";
            }
            // Limits the offer to the source's own rows, although the source has been built by
            // now.
            if (dependency.excludeInherited) {
                sql += "AND a.inherited=0 ";
            }
            offered = db->RunQuery(sql + "ORDER BY a.attributeid;");
        } else {
            const long componentId = features->GetFeatureComponentId(dependency.featureId);
            const long cacheId =
                utility_->IsShutDown() ? 0 : styleModel->GetStyleSheetId(dependency.featureId, componentId);
            if (utility_->IsShutDown()) {
                return {};
            }
            offered = styleModel->GetCacheAttributeRs(cacheId, dependency.tagName, 0, taken, false);
        }
        // Gives up everything collected so far rather than returning a partial list.
        if (!offered) {
            return {};
        }
        for (; !offered->Eof(); offered->MoveNext()) {
            auto& fields = offered->Fields();
            Candidate candidate{FieldText(fields["attributename"]), FieldText(fields["value"]),
                                FieldLong(fields["reference"])};
            if (!takenKeys.insert(platform::LCase(candidate.name)).second) {
                continue; // within one source, its first row of a name
            }
            // Added to the list as well as the key set, so that the queries for later dependencies
            // leave the name out.
            taken.push_back(candidate.name);
            candidates.push_back(std::move(candidate));
        }
        offered->Close();
    }
    return candidates;
}

// The descending order is the precedence rule itself: CollectInherited keeps the first offer of a
// name, so changing the ORDER BY changes which value wins.
std::shared_ptr<platform::Recordset> CSSTag::GetDependencyRs() {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT td.* FROM tagdependancy td WHERE td.dependanttagid=" + Number(TagId()) +
                        " ORDER BY td.inheritsequence DESC, td.tagdependancyid;");
}

platform::XmlDocumentPtr CSSTag::GetExportTagDom(bool includeInherited) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto styleModel = utility_ ? utility_->Style() : nullptr;
    if (!db || !styleModel) {
        return nullptr;
    }
    // Asking for inherited values can therefore write to the database, as the tag is built when
    // its flag is not set.
    if (includeInherited && !CacheBuilt()) {
        BuildCache();
    }
    auto rs =
        db->RunQuery("SELECT a.name AS attributename, a.value FROM tag t INNER JOIN attribute a ON t.tagid = "
                     "a.tagid WHERE t.tagid = " +
                     Number(TagId()) + (includeInherited ? "" : " AND a.inherited = 0") + " ORDER BY a.attributeid;");
    return styleModel->GetExportTagDomFromRs(rs.get());
}

platform::XmlDocumentPtr CSSTag::GetEditTagDom(bool effectiveValuesOnly) {
    auto styleModel = utility_ ? utility_->Style() : nullptr;
    if (!styleModel) {
        return nullptr;
    }
    if (effectiveValuesOnly) {
        return styleModel->BuildEditTagDom(*GetAttributeDict(true), platform::Dictionary());
    }
    return styleModel->BuildEditTagDom(*GetInheritedAttributeDict(), *GetAttributeDict(false));
}

// Reads the rows as they are stored and builds nothing, so inherited values are found only if a
// build has put them there.
std::shared_ptr<platform::Dictionary> CSSTag::GetAttributeDict(bool includeInherited) {
    auto dictionary = std::make_shared<platform::Dictionary>();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT a.name, a.value FROM tag t INNER JOIN attribute a ON t.tagid = a.tagid "
                                "WHERE t.tagid = " +
                                Number(TagId()) + (includeInherited ? "" : " AND a.inherited = 0") +
                                " ORDER BY a.attributeid;")
                 : nullptr;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        dictionary->Set(platform::Variant(FieldText(rs->Fields()["name"])),
                        platform::Variant(FieldText(rs->Fields()["value"])));
    }
    return dictionary;
}

// Starts with no names taken, so values hidden by the tag's own ones are included. The tag's id is
// in the set from the start, so a cycle leading back to it does not build it. This tag's rows stay
// untouched, but sources not yet built are built and stored on the way.
std::shared_ptr<platform::Dictionary> CSSTag::GetInheritedAttributeDict() {
    auto dictionary = std::make_shared<platform::Dictionary>();
    std::set<long> building{TagId()};
    for (const Candidate& candidate : CollectInherited({}, building)) {
        dictionary->Set(platform::Variant(candidate.name), platform::Variant(candidate.value));
    }
    return dictionary;
}

// Searches level by level, one query per level. If 5 takes from 3 and 3 from 1, asking tag 5 about
// 1 goes from {5} to {3} and then finds 1.
bool CSSTag::InheritsFrom(long tagId) {
    // Walks up from this tag through its tag sources; true when the tag is among them.
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return false;
    }
    std::set<long> seen{TagId()};
    std::vector<long> frontier{TagId()};
    while (!frontier.empty()) {
        std::string list;
        for (const long id : frontier) {
            list += (list.empty() ? "" : ",") + Number(id);
        }
        frontier.clear();
        // The tagid > 0 condition leaves out dependencies on a feature's tag, which have no sheet
        // tag to climb to.
        auto rs = db->RunQuery("SELECT DISTINCT tagid FROM tagdependancy WHERE tagid > 0 AND dependanttagid IN (" +
                               list + ");");
        if (!rs) {
            return true; // the visit has ended: refuse rather than risk a cycle
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            const long source = FieldLong(rs->Fields()["tagid"]);
            if (source == tagId) {
                return true;
            }
            // Only ids not met before are followed, so the walk ends even if the stored rows
            // contain a cycle.
            if (seen.insert(source).second) {
                frontier.push_back(source);
            }
        }
    }
    return false;
}

// If 7 already inherits from 3, adding 7 as a source of 3 is refused, because the walk up from 7
// meets 3. Only the dependency row is written: a tag already built keeps its stored values until
// it is reset and built again.
void CSSTag::AddTagDependency(long sourceTagId, long inheritSequence, long excludeInherited) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || sourceTagId < 1 || sourceTagId == TagId() || InheritsFromThis(sourceTagId)) {
        return;
    }
    db->ExecuteQuery("INSERT INTO tagdependancy(tagid, dependanttagid, inheritsequence, excludeinherited) VALUES(" +
                     Number(sourceTagId) + ", " + Number(TagId()) + ", " + Number(inheritSequence) + "," +
                     (excludeInherited != 0 ? "-1" : "0") + ");");
}

// Finds the rows by sequence, so all of this tag's dependencies sharing that number are
// re-pointed. Their excludeinherited setting is kept.
void CSSTag::UpdateTagDependency(long newSourceTagId, long inheritSequence) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || newSourceTagId < 1 || newSourceTagId == TagId() || InheritsFromThis(newSourceTagId)) {
        return;
    }
    db->ExecuteQuery("UPDATE tagdependancy SET tagid=" + Number(newSourceTagId) + " WHERE dependanttagid=" +
                     Number(TagId()) + " AND inheritsequence=" + Number(inheritSequence) + ";");
}

// Needs no cycle check, because InheritsFrom follows links between sheet tags only. The tagid
// column is not set here; CollectInherited takes the feature path when it reads below 1.
void CSSTag::AddFeatureTagDependency(long featureId, std::string_view tagName, long inheritSequence) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("INSERT INTO tagdependancy(featureid, tagname, dependanttagid, inheritsequence) VALUES(" +
                     Number(featureId) + ", " + Quoted(tagName) + ", " + Number(TagId()) + ", " +
                     Number(inheritSequence) + ");");
}

// Turns the question round by walking up from the source. Sheet 0 lets the source belong to any
// sheet.
bool CSSTag::InheritsFromThis(long sourceTagId) {
    CSSTag source;
    source.ConfigureById(utility_, 0, sourceTagId);
    return source.InheritsFrom(TagId());
}

} // namespace wq
