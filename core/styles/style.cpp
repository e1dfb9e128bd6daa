/*
 * Turns style documents into tag and attribute rows owned by a template or by a feature's
 * override, and combines such rows into computed sets that are rendered as CSS files. ReadTags
 * checks a whole document before WriteTags runs its first statement. A set is built when
 * GetStyleCacheId finds none: CreateStyleSheet starts from the feature's template or its parent's
 * set, lays the override over it, and FillStyleCache stores and renders the result. The import and
 * update methods end by clearing the sets their change reaches. The rest reads rows back as CSS
 * text, dictionaries or editor documents. Database work can shut the visit down, so IsShutDown is
 * asked before going on.
 */
#include "core/styles/style.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Cache.h"
#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/features/PropertyFiles.h"
#include "core/features/SetBuildLock.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/CSSs.h"
#include "core/styles/Overrides.h"
#include "core/styles/PropertyMerge.h"
#include "core/styles/Settings.h"
#include "core/styles/StyleSheet.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <tuple>

namespace wq {

namespace {

// The sizes of tag.name, attribute.name and attribute.value.
constexpr long kTagNameSize = 100;
constexpr long kAttributeNameSize = 50;
constexpr long kAttributeValueSize = 255;

// The first group is the first word of the selector, the second the white space after it or
// nothing at the end. ScopeSelector puts its suffix between the two.
constexpr const char* kTagNamePattern = R"(^(\.?[^\s]+)(\s|$))";

std::string Number(long value) {
    return std::to_string(value);
}

// Escapes before quoting, so a quote inside a tag or property name does not end the SQL text
// early.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// Any kind other than kOverrideOwner means a template, which is why the template methods can pass
// 0.
std::string OwnerColumn(long ownerKind) {
    return ownerKind == kOverrideOwner ? "overrideid" : "templateid";
}

// Raised by ReadTags and WriteTags before their first statement, so a refused document leaves the
// rows as they were.
[[noreturn]] void Refuse(const std::string& description) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Style", description);
}

// A whole-number attribute of a style tag; 0 when absent, 13 when it is no whole number.
long WholeNumberAttribute(const platform::XmlNode& tag, std::string_view name, const std::string& tagName) {
    const auto text = tag.getAttribute(name);
    if (!text) {
        return 0;
    }
    // The conversion error is replaced by one that names the tag and the attribute, so the wrong
    // place in the document can be found.
    try {
        return platform::CLng(platform::Variant(*text));
    } catch (const Error&) {
        throw Error(ErrorNumber::TypeMismatch, "Style",
                    "The " + std::string(name) + " of the style tag " + tagName + " is no whole number.");
    }
}

// An empty name is refused, but an empty value passes: WriteTags takes it as an order to remove
// the property.
void CheckAttribute(const std::string& tagName, const std::string& name, std::string_view value) {
    if (name.empty() || !StyleSheet::IsSafePropertyName(name) || platform::Len(name) > kAttributeNameSize) {
        Refuse("The style tag " + tagName + " holds a property name that a style sheet cannot take.");
    }
    if (!StyleSheet::IsSafePropertyValue(value) || platform::Len(value) > kAttributeValueSize) {
        Refuse("The value of " + name + " in the style tag " + tagName + " cannot go into a style sheet.");
    }
}

using AttributeKey = std::tuple<long, std::string, std::string>;

// Reduces the rows to a key and an attribute id for the merge in FillStyleCache. Tag and property
// names go into the key in lower case, so "Color" of an override meets "color" of a template. The
// record set is used up and closed here.
std::vector<std::pair<AttributeKey, long>> KeyedRows(platform::Recordset& rs) {
    std::vector<std::pair<AttributeKey, long>> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        auto& fields = rs.Fields();
        rows.emplace_back(AttributeKey{FieldLong(fields["media"]), platform::LCase(FieldText(fields["tagname"])),
                                       platform::LCase(FieldText(fields["attributename"]))},
                          FieldLong(fields["attributeid"]));
    }
    rs.Close();
    return rows;
}

// The FROM and WHERE start of the attribute rows of one owner's tags.
std::string OwnedTagsFrom(std::string_view ownerColumn, long ownerId) {
    return "FROM tag t INNER JOIN attribute a ON t.tagid = a.tagid WHERE t." + std::string(ownerColumn) + "=" +
           Number(ownerId) + " ";
}

// Looks at direct children only, unlike getElementsByTagName, which also finds elements deeper
// down.
std::vector<platform::XmlNodePtr> ChildElementsNamed(const platform::XmlNode& node, std::string_view name) {
    std::vector<platform::XmlNodePtr> children;
    const platform::XmlNodeList nodes = node.childNodes();
    for (long i = 0; i < nodes.length(); ++i) {
        if (nodes.item(i)->nodeType() == platform::NODE_ELEMENT && nodes.item(i)->nodeName() == name) {
            children.push_back(nodes.item(i));
        }
    }
    return children;
}

} // namespace

// Gives 0 when there is no service locator or no site.
long style::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

void style::Log(std::string_view method, std::string_view message) {
    if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
        visit->ReportError("Style", method, message);
    }
}

// Makes the helper on first use and configures it once. The result is null as long as there is no
// service locator, so callers test it.
Service<CSSs> style::CSSs() {
    if (!css_ && Utility()) {
        // The wq:: is needed because inside this class the plain name means the method.
        css_ = cssFactory_ ? cssFactory_() : std::make_shared<wq::CSSs>();
        css_->Configure(Utility());
    }
    return css_;
}

void style::ShutDown() {
    ShutDownAndRelease(css_);
    // ScopeSelector tests just the heading expression before it uses both, so the two are dropped
    // together.
    headingRegExp_.reset();
    tagNameRegExp_.reset();
    Manager::ShutDown();
}

// Returns a new object on each call, so a caller can change it without touching the one
// ScopeSelector keeps.
std::shared_ptr<platform::RegExp> style::GetTagNameRegExp() {
    auto regExp = std::make_shared<platform::RegExp>();
    regExp->Pattern(kTagNamePattern);
    return regExp;
}

// Ties a selector to one style set by adding the suffix to its first word: ".LOpage td" with
// suffix "12" becomes ".LOpage12 td". An empty suffix leaves the selector as it is.
std::string style::ScopeSelector(std::string_view selector, std::string_view suffix) {
    const std::string s(selector);
    if (suffix.empty()) {
        return s;
    }
    // A selector with the placeholder says itself where the suffix belongs, so this test comes
    // before the general rules.
    if (s.find("[suffix]") != std::string::npos) {
        return platform::Replace(s, "[suffix]", suffix);
    }
    if (!headingRegExp_) {
        headingRegExp_ = std::make_unique<platform::RegExp>();
        headingRegExp_->Pattern(R"(^h\d+$)");
        tagNameRegExp_ = std::make_unique<platform::RegExp>();
        tagNameRegExp_->Pattern(kTagNamePattern);
    }
    // A suffix on an element name would make an unknown element, so headings keep the plain form
    // and gain a class: "h2" with "12" becomes "h2,h2.ss12".
    if (headingRegExp_->Test(s)) {
        return s + "," + s + ".ss" + std::string(suffix);
    }
    const auto matches = tagNameRegExp_->Execute(s);
    // Happens for an empty selector or one that starts with white space; it stays without the
    // suffix.
    if (matches.Count() == 0) {
        return s;
    }
    // Built by hand rather than through a replacement text, so that a "$" of the suffix stays as it is.
    const auto& match = matches.Item(0);
    // FirstIndex counts from 0 and Mid from 1, hence the added 1. In ".LOpage td" the match covers
    // 8 characters, and Mid takes the rest from position 9, "td".
    return match.SubMatchText(0) + std::string(suffix) + match.SubMatchText(1) +
           platform::Mid(s, match.FirstIndex() + match.Length() + 1);
}

// ---------------------------------------------------------------- readers

std::shared_ptr<platform::Recordset> style::AttributeRows(const std::string& from, std::string_view tagNameLike,
                                                          long mediaType, const std::vector<std::string>& excludedNames,
                                                          bool orderByCssOrder) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The given `from` must end inside a WHERE clause and with a space, because the filters below
    // are added as further AND conditions.
    std::string sql = "SELECT t.media, t.name AS tagname, a.attributeid, a.name AS attributename, a.value, "
                      "a.reference " +
                      from;
    if (!tagNameLike.empty()) {
        sql += "AND t.name LIKE " + Quoted(tagNameLike) + " ";
    }
    // StyleMediaTypeAll stands for no filter and is not compared with the column.
    if (mediaType != StyleMediaTypeAll) {
        sql += "AND t.media = " + Number(mediaType) + " ";
    }
    if (!excludedNames.empty()) {
        std::string list;
        for (const std::string& name : excludedNames) {
            list += (list.empty() ? "" : ", ") + Quoted(name);
        }
        sql += "AND a.name NOT IN(" + list + ") ";
    }
    // Sorted without cssorder, the rows of a tag stay together within a media, which suits readers
    // that start a new element when the name changes. With cssorder the rules come in the order
    // the style sheet needs, since of two CSS rules of equal weight the later one wins.
    sql += std::string("ORDER BY t.media, ") + (orderByCssOrder ? "t.cssorder, " : "") + "t.name, a.name;";
    return db->RunQuery(sql);
}

std::shared_ptr<platform::Recordset> style::GetOverrideAttributeRs(long featureId, long componentId,
                                                                   std::string_view tagName, long mediaType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // Starts from the override table, so the caller needs no override id. A feature without an
    // override gets an empty record set, not null.
    std::string sql = "SELECT t.media, t.name AS tagname, a.attributeid, a.name AS attributename, a.value, "
                      "a.reference, o.overrideid FROM override o INNER JOIN tag t ON o.overrideid = t.overrideid "
                      "INNER JOIN attribute a ON t.tagid = a.tagid WHERE o.featureid=" +
                      Number(featureId) + " AND o.componentid=" + Number(componentId) + " ";
    // The name has to be equal here, while AttributeRows takes a LIKE pattern. An empty name reads
    // the rows of all tags.
    if (!tagName.empty()) {
        sql += "AND t.name = " + Quoted(tagName) + " ";
    }
    if (mediaType != StyleMediaTypeAll) {
        sql += "AND t.media = " + Number(mediaType) + " ";
    }
    return db->RunQuery(sql + "ORDER BY t.media, t.name, a.name");
}

std::shared_ptr<platform::Recordset> style::GetTemplateAttributeRs(long templateId, std::string_view tagNameLike,
                                                                   long mediaType,
                                                                   const std::vector<std::string>& excludedNames,
                                                                   bool orderByCssOrder) {
    return AttributeRows(OwnedTagsFrom("templateid", templateId), tagNameLike, mediaType, excludedNames,
                         orderByCssOrder);
}

std::shared_ptr<platform::Recordset> style::GetOverrideIdAttributeRs(long overrideId, std::string_view tagNameLike,
                                                                     long mediaType,
                                                                     const std::vector<std::string>& excludedNames,
                                                                     bool orderByCssOrder) {
    return AttributeRows(OwnedTagsFrom("overrideid", overrideId), tagNameLike, mediaType, excludedNames,
                         orderByCssOrder);
}

std::shared_ptr<platform::Recordset> style::GetCacheAttributeRs(long cacheId, std::string_view tagNameLike,
                                                                long mediaType,
                                                                const std::vector<std::string>& excludedNames,
                                                                bool orderByCssOrder) {
    // A set holds links to attribute rows and no copies, so the values come from the template or
    // override rows themselves. A deleted attribute row drops out of the set through the join.
    return AttributeRows("FROM cacheattribute ca INNER JOIN attribute a ON ca.attributeid = a.attributeid INNER JOIN "
                         "tag t ON t.tagid = a.tagid WHERE ca.cacheid = " +
                             Number(cacheId) + " ",
                         tagNameLike, mediaType, excludedNames, orderByCssOrder);
}

// ---------------------------------------------------------------- templates and imports

std::vector<style::TagEntry> style::ReadTags(platform::XmlDocument* document, std::string_view selectorSuffix) {
    std::vector<TagEntry> tags;
    // A null document counts as one without tags, and WriteTags does nothing for an empty list.
    if (!document) {
        return tags;
    }
    const platform::XmlNodeList elements = document->getElementsByTagName("tag");
    for (long i = 0; i < elements.length(); ++i) {
        const auto& element = *elements.item(i);
        const auto name = element.getAttribute("name");
        if (!name || name->empty()) {
            // The index counts from 0 and the message from 1, so the first tag is named as 1.
            Refuse("Style tag " + Number(i + 1) + " of the document has no name.");
        }
        TagEntry tag;
        // The suffix goes in before the checks, because the length and the characters of the
        // stored text count, not those in the document.
        tag.name = ScopeSelector(*name, selectorSuffix);
        if (!StyleSheet::IsSafeSelector(tag.name) || platform::Len(tag.name) > kTagNameSize) {
            Refuse("The selector " + tag.name + " cannot go into a style sheet.");
        }
        tag.media = WholeNumberAttribute(element, "media", tag.name);
        // StyleMediaTypeAll is a filter for the readers and no value that a row may hold, so it is
        // refused here.
        if (tag.media != StyleMediaTypePageAll && tag.media != StyleMediaTypeEmailAll) {
            Refuse("The media of the style tag " + tag.name + " is neither 0 nor 1.");
        }
        tag.cssOrder = WholeNumberAttribute(element, "cssorder", tag.name);
        for (const auto& attribute : ChildElementsNamed(element, "attribute")) {
            // A missing value becomes empty text, which WriteTags takes as removal. A missing
            // legacyvalue stays unset and is not checked.
            AttributeEntry entry{attribute->getAttribute("name").value_or(std::string()),
                                 attribute->getAttribute("value").value_or(std::string()),
                                 attribute->getAttribute("legacyvalue")};
            CheckAttribute(tag.name, entry.name, entry.value);
            if (entry.legacyValue) {
                CheckAttribute(tag.name, entry.name, *entry.legacyValue);
            }
            tag.attributes.push_back(std::move(entry));
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

// ReadTags runs to its end as an argument, so an error in the last tag still comes before the
// first row is written.
void style::ImportTagDom(long siteId, long ownerId, long ownerKind, platform::XmlDocument* document,
                         std::string_view selectorSuffix, bool refresh, long subOwnerId) {
    WriteTags(siteId, ownerId, ownerKind, ReadTags(document, selectorSuffix), refresh, subOwnerId);
}

// Updates or inserts the tags of one owner with their properties; properties the document does not
// name stay untouched. In a refresh, an existing tag gains missing properties but loses and
// changes none.
void style::WriteTags(long siteId, long ownerId, long ownerKind, const std::vector<TagEntry>& tags, bool refresh,
                      long subOwnerId) {
    if (tags.empty()) {
        return;
    }
    if (ownerId < 1) {
        // An owner id of 0 would match every row of the other kind of owner.
        Refuse("Style tags need an owner: none was given.");
    }
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // The table names carry the database of the site, such as wq_7.tag, so siteId decides which
    // site is written.
    const std::string site = "wq_" + Number(siteId);
    const std::string ownerColumn = OwnerColumn(ownerKind);
    for (const TagEntry& tag : tags) {
        auto found =
            db->RunQuery("SELECT t.* FROM " + site + ".tag t WHERE t." + ownerColumn + " = " + Number(ownerId) +
                         " AND t.name = " + Quoted(tag.name) + " AND t.media = " + Number(tag.media) + " ;");
        if (!found) {
            return;
        }
        // Zero marks a tag the owner does not have yet.
        long tagId = found->Eof() ? 0 : FieldLong(found->Fields()["tagid"]);
        found->Close();
        const bool existed = tagId != 0;
        // A refresh of an existing tag only adds the properties that carry a legacy value.
        std::vector<std::pair<std::string, std::string>> chosen;
        for (const AttributeEntry& attribute : tag.attributes) {
            // With value 12px and legacyvalue 10px, a new tag gets 12px even in a refresh. An
            // existing tag gets 10px in a refresh, and then just when it has no such property.
            // This way an update can add a property without changing how the tag looked before.
            if (!refresh || !existed) {
                chosen.emplace_back(attribute.name, attribute.value);
            } else if (attribute.legacyValue && !attribute.legacyValue->empty()) {
                chosen.emplace_back(attribute.name, *attribute.legacyValue);
            }
        }
        // Without this test a tag that has nothing to store would still get a row of its own.
        if (chosen.empty()) {
            continue;
        }
        // The sub-owner and cssorder are written just for a new tag; an existing one keeps those
        // it has.
        if (!existed) {
            auto builder = utility->DataBases()->GetQueryBuilder();
            builder->AddStringField("name", tag.name);
            builder->AddLongField("media", tag.media);
            builder->AddLongField("subownerid", subOwnerId);
            builder->AddLongField("cssorder", tag.cssOrder);
            builder->AddLongField(ownerColumn, ownerId);
            // The new id is needed at once, as it becomes the tagid of the attribute rows below.
            tagId = static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, site + ".tag"));
            if (tagId < 1) {
                return;
            }
        }
        // Becomes false at the first property with a value; while it is true, the tag may have
        // lost its last property.
        bool allEmpty = true;
        for (const auto& [name, value] : chosen) {
            const std::string row = "tagid=" + Number(tagId) + " AND name=" + Quoted(name);
            // A refresh of an existing tag does not get here, since empty legacy values were left
            // out above. So a refresh deletes no property of such a tag.
            if (value.empty()) {
                db->ExecuteQuery("DELETE FROM " + site + ".attribute WHERE name = " + Quoted(name) +
                                 " AND tagid = " + Number(tagId) + ";");
            } else {
                allEmpty = false;
                bool insert = true;
                // In a refresh a property that is already there keeps its value, so its row is
                // just looked up and not updated.
                if (refresh && existed) {
                    insert = utility->DataBases()->GetLongFromQuery("SELECT attributeid FROM " + site +
                                                                        ".attribute WHERE " + row + ";",
                                                                    "attributeid", db.get(), 0) == 0;
                } else {
                    auto update = utility->DataBases()->GetQueryBuilder();
                    update->AddStringField("value", value);
                    // The connection counts matched rows: an unchanged value counts as found.
                    insert = update->ExecuteUpdate(*db, site + ".attribute", row) == 0;
                }
                // The query before may have shut the visit down, in which case a result of 0 does
                // not prove that the row is missing.
                if (insert && !utility->IsShutDown()) {
                    auto builder = utility->DataBases()->GetQueryBuilder();
                    builder->AddStringField("value", value);
                    builder->AddStringField("name", name);
                    builder->AddLongField("tagid", tagId);
                    builder->ExecuteInsert(*db, site + ".attribute");
                }
            }
            if (utility->IsShutDown()) {
                return;
            }
        }
        // Removes the tag row together with its last property: if a tag has only a color and the
        // document sends color with an empty value, the count is 0 and the tag goes. The fallback
        // of -1 keeps a count that could not be read from passing as 0.
        if (allEmpty && utility->DataBases()->GetLongFromQuery("SELECT COUNT(*) AS total FROM " + site +
                                                                   ".attribute WHERE tagid = " + Number(tagId) + ";",
                                                               "total", db.get(), -1) == 0) {
            db->ExecuteQuery("DELETE FROM " + site + ".tag WHERE tagid = " + Number(tagId) + ";");
        }
        if (utility->IsShutDown()) {
            return;
        }
    }
}

// Gives the id of the new template, or 0 when the document does not parse or no row could be made.
// A document that ReadTags refuses raises an error instead.
long style::CreateTemplate(long siteId, Component& component) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    if (!templates) {
        return 0;
    }
    auto document = component.GetStyleDom();
    if (document->parseError().errorCode != 0) {
        if (Visit* visit = utility->GetVisit()) {
            visit->ReportError("Style", "CreateTemplate",
                               "Dom Parse Error, loading:" + visit->WQPath() + "/components/" + component.folderName() +
                                   "/style.xml for component: " + Number(component.ComponentId()) + " - " +
                                   component.ComponentName(),
                               document->parseError().reason);
        }
        return 0;
    }
    // Read before the template row is inserted, so a refused document does not leave a template
    // without tags.
    const std::vector<TagEntry> tags = ReadTags(document.get(), {});
    const long templateId = templates->InsertTemplateRow(siteId, component.ComponentId(), SettingType::Style);
    if (templateId < 1 || utility->IsShutDown()) {
        return 0;
    }
    // The 0 after the template id makes the template the owner; refresh is off because a new
    // template has no rows to keep.
    WriteTags(siteId, templateId, 0, tags, false, 0);
    return templateId;
}

// The last parameter has no effect here: the sets are built again on demand by GetStyleCacheId.
// Component 0 is accepted, and just negative ids are turned away.
void style::UpdateTemplates(long siteId, Component& component, bool) {
    const long componentId = component.ComponentId();
    auto utility = Utility();
    if (componentId < 0 || !utility) {
        return;
    }
    auto document = component.GetStyleDom();
    if (document->parseError().errorCode != 0) {
        Log("UpdateTemplates", "Dom Parse Error");
        return;
    }
    // Read once, before the loop, so the templates get the same checked entries or, if the
    // document is refused, none of them changes.
    const std::vector<TagEntry> tags = ReadTags(document.get(), {});
    auto db = utility->SiteDB();
    auto rs = db ? db->RunQuery("SELECT templateid FROM wq_" + Number(siteId) +
                                ".template WHERE componentid = " + Number(componentId) + " AND type = 0;")
                 : nullptr;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        // Refresh is on, so values already stored in a template survive.
        WriteTags(siteId, FieldLong(rs->Fields()["templateid"]), 0, tags, true, 0);
        if (utility->IsShutDown()) {
            return;
        }
    }
    // Runs even when the component has no template in the site, but not when the query gave no
    // record set. The feature id is 0 since the change belongs to the component and not to one
    // feature.
    if (rs) {
        utility->Cache()->ClearCaches(siteId, 0, componentId, SettingType::Style, 0);
    }
}

// A component id of -1 stands for the components in use in the site, which are then cleared one
// after the other; any other id clears just that component.
void style::DestroyCache(long siteId, long componentId) {
    auto utility = Utility();
    auto cache = utility ? utility->Cache() : nullptr;
    if (!cache) {
        return;
    }
    if (componentId != -1) {
        cache->ClearCaches(siteId, 0, componentId, SettingType::Style, 0);
        return;
    }
    auto rs = utility->Features()->GetUsedComponentRs(siteId);
    for (; rs && !rs->Eof() && !utility->IsShutDown(); rs->MoveNext()) {
        cache->ClearCaches(siteId, 0, FieldLong(rs->Fields()["componentid"]), SettingType::Style, 0);
    }
}

// Imports a style file into the feature's override, adding to the tags it already has. A source
// outside the components folder raises an error, while a file that does not parse ends the call
// with nothing changed.
void style::ImportStyleXml(long featureId, long componentId, std::string_view source, std::string_view selectorSuffix,
                           long subOwnerId) {
    auto utility = Utility();
    const std::string folder = ComponentsFolder(utility);
    const std::string path(source);
    // Text with "://" is an address and no path, so it is turned away before the folder test.
    if (path.find("://") != std::string::npos || !platform::Paths::IsInside(folder, path)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, "Style", path, "outside the components folder");
    }
    // A leading slash marks a full path; anything else is taken from the components folder.
    auto document = LoadPropertyFile(platform::Paths::Resolve(path.front() == '/' ? path : folder + "/" + path));
    if (document->parseError().errorCode != 0 || !utility) {
        return;
    }
    // Checked before an override is looked up or created, so a refused file does not leave the
    // feature with an empty override.
    const std::vector<TagEntry> tags = ReadTags(document.get(), selectorSuffix);
    const long siteId = CurrentSiteId();
    const long overrideId =
        utility->Overrides()->GetOrCreateOverrideId(siteId, featureId, componentId, SettingType::Style);
    if (overrideId < 1 || utility->IsShutDown()) {
        return;
    }
    WriteTags(siteId, overrideId, kOverrideOwner, tags, false, subOwnerId);
    if (!utility->IsShutDown()) {
        utility->Cache()->ClearCaches(siteId, featureId, componentId, SettingType::Style, 0);
    }
}

// Copies tag rows and their attribute rows, giving the copies new tag ids. It does not look for
// tags the target already has, so the target override should not hold them.
void style::CopyOverride(long sourceOverrideId, long targetOverrideId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    const long siteId = CurrentSiteId();
    auto tags = db ? db->RunQuery("SELECT t.* FROM wq_" + Number(siteId) +
                                  ".tag t WHERE t.overrideid = " + Number(sourceOverrideId) + " ;")
                   : nullptr;
    for (; tags && !tags->Eof(); tags->MoveNext()) {
        auto builder = utility->DataBases()->GetQueryBuilder();
        builder->AddLongField("overrideid", targetOverrideId);
        builder->AddStringField("name", FieldText(tags->Fields()["name"]));
        builder->AddLongField("media", FieldLong(tags->Fields()["media"]));
        const auto tagId = static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "tag"));
        // The new tag id is selected as a constant column, so the rows can be inserted as they are
        // read: for new tag 57 the query starts with SELECT 57 AS tagid.
        auto attributes = tagId > 0 ? db->RunQuery("SELECT " + Number(tagId) +
                                                   " AS tagid, name, value FROM attribute WHERE tagid = " +
                                                   Number(FieldLong(tags->Fields()["tagid"])) + ";")
                                    : nullptr;
        if (!attributes) {
            return;
        }
        // The builder names the three columns and their types. The 0 and the empty texts are no
        // data; the values come from the record set.
        auto columns = utility->DataBases()->GetQueryBuilder();
        columns->AddLongField("tagid", 0);
        columns->AddStringField("name", "");
        columns->AddStringField("value", "");
        columns->InsertFromRs(*db, "attribute", *attributes);
        if (utility->IsShutDown()) {
            return;
        }
    }
}

// Writes a tag edited for one feature into its override. Text that does not parse changes nothing,
// and a refused document raises an error before the first change.
void style::UpdateTagXml(long featureId, long componentId, std::string_view xml, bool clearCurrentValues,
                         long subOwnerId) {
    auto utility = Utility();
    auto document = platform::XmlDocument::Create();
    if (!utility || !document->loadXML(xml)) {
        return;
    }
    // The first tag of the document names the tag whose dependants are reset and whose values may
    // be cleared. WriteTags below still writes every tag the document holds.
    auto tag = document->selectSingleNode("style/tag");
    const std::string tagName = tag ? tag->getAttribute("name").value_or(std::string()) : std::string();
    const long media = tag ? WholeNumberAttribute(*tag, "media", tagName) : 0;
    // Must come before ResetFeatureTagDependants and the clearing, as both act before the new
    // values are written.
    const std::vector<TagEntry> tags = ReadTags(document.get(), {});
    auto css = CSSs();
    if (!css) {
        return;
    }
    css->ResetFeatureTagDependants(featureId, componentId, tagName);
    const long siteId = CurrentSiteId();
    const long overrideId =
        utility->Overrides()->GetOrCreateOverrideId(siteId, featureId, componentId, SettingType::Style);
    if (overrideId < 1 || utility->IsShutDown()) {
        return;
    }
    // Clearing first makes the document the full state of the tag. If the override holds color and
    // width and the document just color, width is gone afterwards; without clearing it stays.
    if (clearCurrentValues) {
        ClearOverrideTagValues(overrideId, tagName, media);
    }
    WriteTags(siteId, overrideId, kOverrideOwner, tags, false, subOwnerId);
    if (!utility->IsShutDown()) {
        utility->Cache()->ClearCaches(siteId, featureId, componentId, SettingType::Style, 0);
    }
}

// The same update for tags without a sub-owner, which are stored with 0.
void style::UpdateTagXml2(long featureId, long componentId, std::string_view xml, bool clearCurrentValues) {
    UpdateTagXml(featureId, componentId, xml, clearCurrentValues, 0);
}

// Deletes the properties but keeps the tag row, so WriteTags finds the tag again and its cssorder
// and sub-owner remain. Until then the readers do not see the tag, as they join it with its
// attributes.
void style::ClearOverrideTagValues(long overrideId, std::string_view tagName, long mediaType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const long tagId = Utility()->DataBases()->GetLongFromQuery(
        "SELECT tagid FROM tag WHERE overrideid = " + Number(overrideId) + " AND name=" + Quoted(tagName) +
            " AND media = " + Number(mediaType) + ";",
        "tagid", db.get(), 0);
    if (tagId > 0) {
        db->ExecuteQuery("DELETE FROM attribute WHERE tagid=" + Number(tagId) + ";");
    }
}

void style::DeleteSubOwnerTags(long featureId, long componentId, long subOwnerId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const long siteId = CurrentSiteId();
    // Looks the override up without creating one: a feature without an override has no tags to
    // delete.
    const long overrideId = utility->Overrides()->GetOverrideId(siteId, featureId, componentId, SettingType::Style);
    if (overrideId < 1) {
        return;
    }
    // The sub-owner stands in the tag rows alone, so the ids are read before those rows go; the
    // second DELETE needs them to find the attributes.
    const std::string list = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT tagid FROM tag WHERE overrideid = " + Number(overrideId) + " AND subownerid = " + Number(subOwnerId) +
            ";",
        "tagid", db.get());
    if (list.empty() || utility->IsShutDown()) {
        return;
    }
    const std::string ids = Common::CleanIdList(list, "0");
    // A negative result means that the statement failed. The attributes are then not touched if
    // the tags could not be deleted, and the sets are not cleared.
    if (db->ExecuteQuery("DELETE FROM tag WHERE tagid IN(" + ids + ");") < 0 ||
        db->ExecuteQuery("DELETE FROM attribute WHERE tagid IN(" + ids + ");") < 0) {
        return;
    }
    utility->Cache()->ClearCaches(siteId, featureId, componentId, SettingType::Style, 0);
}

// ---------------------------------------------------------------- style sets and CSS files

long style::GetStyleSheetId(long featureId, long componentId) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        return 0;
    }
    auto feature = features->GetFeature(featureId);
    // Read before the feature object is shut down, because the id is still needed for the call
    // below.
    const long ownComponentId = feature->ComponentId();
    feature->ShutDown();
    return GetStyleCacheId(featureId, ownComponentId, componentId);
}

// Gives the id of the feature's set and builds the set when there is none. With CreateStyleSheet
// it forms a recursion that climbs the feature tree until a set or a template is found.
long style::GetStyleCacheId(long featureId, long featureComponentId, long componentId) {
    auto cache = Utility() ? Utility()->Cache() : nullptr;
    if (!cache) {
        return 0;
    }
    const long cacheId = cache->GetCacheId(featureId, componentId, SettingType::Style);
    if (cacheId != 0 || Utility()->IsShutDown()) {
        return cacheId;
    }
    return CreateStyleSheet(featureId, featureComponentId, componentId);
}

// Builds the set of a feature for a component and returns its id, or 0 when it cannot be built. A
// template of the feature is the base if there is one, otherwise the parent's set is; the
// feature's own override rows go on top.
long style::CreateStyleSheet(long featureId, long featureComponentId, long componentId) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    auto cache = utility ? utility->Cache() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!templates || !cache || !db) {
        return 0;
    }
    // The lock name holds the site, so the builds of one site wait for each other. A parent's set
    // is built while this lock is held and asks for it again, so its holder must be able to take
    // it twice.
    const DbNamedLock lock(db, SetBuildLockName(CurrentSiteId()), kSetBuildLockWait);
    if (!lock.Held()) {
        Log("CreateStyleSheet", SetBuildLockMessage("style", featureId));
        return 0;
    }
    // Asked again under the lock, because another visit may have built the set while this one
    // waited. Without it the same set would be built twice.
    if (const long built = cache->GetCacheId(featureId, componentId, SettingType::Style);
        built != 0 || utility->IsShutDown()) {
        return built;
    }
    // A template of the feature cuts off inheritance: the parent is not looked at when there is
    // one.
    const long templateId = templates->GetFeatureTemplateId(featureId, componentId, SettingType::Style);
    long parentCacheId = 0;
    if (templateId < 1) {
        if (featureId < 1) {
            Log("CreateStyleSheet", "creating style cache for non-positive featureid");
            return 0;
        }
        const ParentFeature parent = utility->Navigation()->GetParentFeature_WithSiteId(CurrentSiteId(), featureId);
        if (utility->IsShutDown()) {
            return 0;
        }
        // A feature that is its own parent is the top of the tree and needs a template. Going on
        // here would call this method for the same feature without end.
        if (parent.featureId == featureId || parent.featureId < 1) {
            Log("CreateStyleSheet",
                "looking for parent featureid of zero or self as parent (no template found)p_lFeatureId: " +
                    Number(featureId) + "; liParentfeatureid: " + Number(parent.featureId) + ";");
            return 0;
        }
        // The parent's set must exist first, since its rows are the base of this one or it is
        // shared as it is.
        parentCacheId = GetStyleCacheId(parent.featureId, parent.componentId, componentId);
        if (parentCacheId == 0 || utility->IsShutDown()) {
            return 0;
        }
    }
    const bool embeddable = utility->Components()->GetComponent(componentId)->IsEmbeddable();
    auto overrideRows = GetOverrideAttributeRs(featureId, componentId, {}, StyleMediaTypeAll);
    if (!overrideRows) {
        return 0;
    }
    long cacheId = parentCacheId;
    // A feature with neither a template nor rows of its own shares the parent's set: if that is
    // set 31, the feature is linked to 31 and no new set or file is made. With a template it gets
    // its own set even when the override is empty.
    if (templateId >= 1 || !overrideRows->Eof()) {
        auto baseRows = templateId >= 1 ? GetTemplateAttributeRs(templateId, {}, StyleMediaTypeAll, {}, false)
                                        : GetCacheAttributeRs(parentCacheId, {}, StyleMediaTypeAll, {}, false);
        cacheId = baseRows ? cache->AddCache(SettingType::Style, componentId) : 0;
        if (cacheId < 1) {
            return 0;
        }
        FillStyleCache(cacheId, *overrideRows, *baseRows, embeddable);
    }
    if (utility->IsShutDown()) {
        return 0;
    }
    // The link is made for a shared set too, so the next GetStyleCacheId finds it without climbing
    // to the parent.
    cache->AddFeatureCache(featureId, cacheId);
    // The feature row has room for one set id, so it is written just for the feature's own
    // component and not for others used on it.
    if (componentId == featureComponentId && !utility->IsShutDown()) {
        utility->SiteDB()->ExecuteQuery("UPDATE feature SET stylecacheid = " + Number(cacheId) +
                                        " WHERE featureid = " + Number(featureId) + ";");
    }
    return utility->IsShutDown() ? 0 : cacheId;
}

void style::FillStyleCache(long cacheId, platform::Recordset& overrideRows, platform::Recordset& baseRows,
                           bool embeddable) {
    // The merge works by key, so the color of h1 from an override and from a template meet at (0,
    // "h1", "color") when both are for media 0.
    const std::vector<long> ids = MergeOwnOverInherited(KeyedRows(overrideRows), KeyedRows(baseRows));
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // An INSERT with no rows after VALUES is not valid SQL, so an empty set skips it and is still
    // rendered below.
    if (!ids.empty()) {
        std::string pairs;
        for (const long id : ids) {
            pairs += ", (" + Number(cacheId) + ", " + Number(id) + ")";
        }
        // For set 31 with attributes 5 and 9 the loop gives ", (31, 5), (31, 9)"; substr(2) cuts
        // off the first comma and space.
        if (db->ExecuteQuery("INSERT INTO cacheattribute(cacheid, attributeid) VALUES" + pairs.substr(2) + ";") < 0) {
            return;
        }
    }
    // The rows are read back because the merge leaves just ids, while rendering needs names and
    // values in cssorder.
    auto rows = GetCacheAttributeRs(cacheId, {}, StyleMediaTypeAll, {}, true);
    if (rows) {
        RenderStyleSheet(*rows, Number(cacheId), embeddable);
    }
}

// Writes the CSS of a set, named after the set id. For an embeddable component the selectors are
// tied to the set, and a second file for the editor is written beside the first.
void style::RenderStyleSheet(platform::Recordset& rows, std::string_view folderName, bool embeddable) {
    StyleSheet main;
    main.Configure(Utility());
    StyleSheet editor;
    editor.Configure(Utility());
    std::string previousTag;
    // No row has media -1, so the first row opens a rule whatever its media is.
    long previousMedia = -1;
    for (; !rows.Eof(); rows.MoveNext()) {
        auto& fields = rows.Fields();
        const std::string tagName = FieldText(fields["tagname"]);
        const long media = FieldLong(fields["media"]);
        // Media is compared as well, because the same selector may end the page rows and start the
        // e-mail rows and then needs a rule in the other text.
        if (tagName != previousTag || media != previousMedia) {
            // The set id in the selector keeps embedded components on one page apart: for set 31,
            // ".LOpage td" is written as ".LOpage31 td".
            main.StartTag(media, embeddable ? ScopeSelector(tagName, folderName) : tagName);
            if (embeddable) {
                // The editor file has the fixed text wqStyleCacheId where the main file has the
                // number, giving ".LOpagewqStyleCacheId td".
                editor.StartTag(media, ScopeSelector(tagName, "wqStyleCacheId"));
            }
            previousTag = tagName;
            previousMedia = media;
        }
        // Tested after the rule is opened, so a tag with nothing but such rows still leaves an
        // empty rule in the file.
        if (FieldLong(fields["reference"]) != 0) {
            continue;
        }
        const std::string name = FieldText(fields["attributename"]);
        const std::string value = FieldText(fields["value"]);
        main.AddAttribute(name, value);
        if (embeddable) {
            editor.AddAttribute(name, value);
        }
    }
    rows.Close();
    main.WriteFiles(folderName);
    if (embeddable) {
        // The writer adds its own ending, so set 31 gives 31ie.css and 31-editorie.css.
        editor.WriteFiles(std::string(folderName) + "-editor");
    }
}

std::string style::GetStyleSheetCss(long featureId, long componentId, std::string_view tagNameLike, bool fileMode) {
    StyleSheet writer;
    writer.Configure(Utility());
    // Has to come before the first StartTag, since the mode decides how text is escaped while it
    // is appended.
    writer.SetFileMode(fileMode);
    auto rows = GetCacheAttributeRs(GetStyleSheetId(featureId, componentId), tagNameLike, StyleMediaTypeAll, {}, true);
    std::string previousTag;
    for (; rows && !rows->Eof(); rows->MoveNext()) {
        auto& fields = rows->Fields();
        const std::string tagName = FieldText(fields["tagname"]);
        if (tagName != previousTag) {
            // Rows of either media go into the page text, as GetStyleBlock hands out no other. The
            // selectors stay without a set id, unlike those in the files of embeddable components.
            writer.StartTag(StyleMediaTypePageAll, tagName);
            previousTag = tagName;
        }
        if (FieldLong(fields["reference"]) == 0) {
            writer.AddAttribute(FieldText(fields["attributename"]), FieldText(fields["value"]));
        }
    }
    return writer.GetStyleBlock();
}

// Gives the address of a style sheet for text previews, made from the links, body and page box of
// the site's layout. For set 31 with useDtd it is ../g/31/preview-tbl-dtd-ie.css. The second
// parameter has no effect.
std::string style::GetTextPreviewStyleSheetPath(bool useDtd, bool) {
    auto utility = Utility();
    auto site = utility ? utility->Site() : nullptr;
    if (!site) {
        return {};
    }
    const long cacheId = GetStyleCacheId(site->LayoutFeatureId(), LayoutComponent, LayoutComponent);
    const std::string folder = Number(cacheId);
    const std::string prefix = useDtd ? "preview-tbl-dtd-" : "preview-tbl-";
    StyleSheet writer;
    writer.Configure(utility);
    // The file is written once per set and variant. A changed layout gets a new set id and with it
    // a new folder, so an old file is not taken for the new style.
    if (!utility->IsShutDown() && !writer.FilesExist(folder, prefix)) {
        auto rows = utility->SiteDB()->RunQuery(
            "SELECT t.name AS tagname, a.name AS attributename, a.value FROM cacheattribute ca INNER JOIN attribute a "
            "ON ca.attributeid = a.attributeid INNER JOIN tag t ON a.tagid = t.tagid WHERE ca.cacheid = " +
            folder + " AND t.name IN('A', 'BODY', '.LOpage') AND reference = 0 ORDER BY t.cssorder, t.name;");
        if (!rows) {
            return {};
        }
        // Comes before the rules from the layout. Both patterns used for .wqTextPreview leave out
        // margins, so this 0px is not overruled by a later rule here.
        writer.StartTag(StyleMediaTypePageAll, ".wqTextPreview");
        writer.AddAttribute("margin", "0px");
        const char* const boxes = "^(?:border.*|padding.*|margin.*|width|height)$";
        platform::RegExp excluded;
        std::string previousTag;
        for (; !rows->Eof(); rows->MoveNext()) {
            const std::string tagName = FieldText(rows->Fields()["tagname"]);
            if (tagName != previousTag) {
                // The names compare as the query matched them: without regard to case.
                const std::string upper = platform::UCase(tagName);
                if (upper == "BODY") {
                    writer.StartTag(StyleMediaTypePageAll, ".wqTextPreview");
                    // The size and spacing of the page body are left out; its fonts and colors
                    // reach the preview.
                    excluded.Pattern(boxes);
                } else if (upper == "A") {
                    writer.StartTag(StyleMediaTypePageAll, "A");
                    // No real property has this name, so links keep all their properties.
                    excluded.Pattern("^NoSuchAttName$");
                } else {
                    writer.StartTag(StyleMediaTypePageAll, ".wqTextPreview");
                    // For .LOpage, useDtd decides whether text properties come along: its
                    // font-size is kept with useDtd and dropped without it.
                    excluded.Pattern(useDtd ? boxes
                                            : "^(?:border.*|padding.*|margin.*|font.*|color|width|height|text.*)$");
                }
                previousTag = tagName;
            }
            const std::string name = FieldText(rows->Fields()["attributename"]);
            if (!excluded.Test(name)) {
                writer.AddAttribute(name, FieldText(rows->Fields()["value"]));
            }
        }
        rows->Close();
        writer.WriteFilesTo(folder, prefix);
    }
    return writer.GetFileUrl(folder, prefix, StyleMediaTypePageAll);
}

// ---------------------------------------------------------------- editor and export documents

platform::XmlDocumentPtr style::GetExportTagDomFromRs(platform::Recordset* rows) {
    // The rows go into a single tag element without a name, so the caller should pass those of one
    // tag. Null gives the same frame without attributes, and the record set is left open for the
    // caller to close.
    auto document = platform::XmlDocument::Create();
    auto root = document->appendChild(document->createElement("style"));
    auto tag = root->appendChild(document->createElement("tag"));
    for (; rows && !rows->Eof(); rows->MoveNext()) {
        auto attribute = tag->appendChild(document->createElement("attribute"));
        attribute->setAttribute("name", FieldText(rows->Fields()["attributename"]));
        attribute->setAttribute("value", FieldText(rows->Fields()["value"]));
    }
    return document;
}

platform::XmlDocumentPtr style::GetExportTagDom2(long featureId, long componentId, std::string_view tagName,
                                                 long mediaType, bool includeInherited) {
    // With inherited values the rows come from the computed set and tagName works as a LIKE
    // pattern; otherwise they are the feature's own, and the name must be equal.
    auto rows = includeInherited
                    ? GetCacheAttributeRs(GetStyleSheetId(featureId, componentId), tagName, mediaType, {}, false)
                    : GetOverrideAttributeRs(featureId, componentId, tagName, mediaType);
    auto document = GetExportTagDomFromRs(rows.get());
    if (rows) {
        rows->Close();
    }
    return document;
}

platform::XmlDocumentPtr style::GetTagCacheDom(long featureId, long componentId, std::string_view tagNameLike,
                                               long mediaType) {
    auto document = platform::XmlDocument::Create();
    auto root = document->appendChild(document->createElement("style"));
    auto rows = GetCacheAttributeRs(GetStyleSheetId(featureId, componentId), tagNameLike, mediaType, {}, false);
    platform::XmlNodePtr tag;
    std::string previousTag;
    for (; rows && !rows->Eof(); rows->MoveNext()) {
        const std::string tagName = FieldText(rows->Fields()["tagname"]);
        // Testing for a null element as well makes the first row open one even if its name is
        // empty like previousTag.
        if (!tag || tagName != previousTag) {
            tag = root->appendChild(document->createElement("tag"));
            tag->setAttribute("name", tagName);
            previousTag = tagName;
        }
        auto attribute = tag->appendChild(document->createElement("attribute"));
        attribute->setAttribute("name", FieldText(rows->Fields()["attributename"]));
        attribute->setAttribute("value", FieldText(rows->Fields()["value"]));
    }
    return document;
}

// Keeps one value per property name, so the rows should belong to one tag and media. A null record
// set gives an empty dictionary, never a null pointer, and the rows are closed here.
std::shared_ptr<platform::Dictionary> style::GetAttributeDictFromRs(platform::Recordset* rows) {
    auto dictionary = std::make_shared<platform::Dictionary>();
    for (; rows && !rows->Eof(); rows->MoveNext()) {
        dictionary->Set(platform::Variant(FieldText(rows->Fields()["attributename"])),
                        platform::Variant(FieldText(rows->Fields()["value"])));
    }
    if (rows) {
        rows->Close();
    }
    return dictionary;
}

std::shared_ptr<platform::Dictionary> style::GetTagDict(long styleSheetId, std::string_view tagName, long mediaType) {
    // The record set lives until the end of this statement, so passing its raw pointer is enough.
    return GetAttributeDictFromRs(GetCacheAttributeRs(styleSheetId, tagName, mediaType, {}, false).get());
}

std::shared_ptr<platform::Dictionary> style::GetOverrideAttributeDict(long featureId, long componentId,
                                                                      std::string_view tagName, long mediaType) {
    return GetAttributeDictFromRs(GetOverrideAttributeRs(featureId, componentId, tagName, mediaType).get());
}

std::shared_ptr<platform::Dictionary> style::GetInheritedAttributeDict(long featureId, long componentId,
                                                                       std::string_view tagName, long mediaType) {
    auto utility = Utility();
    const long parentId = utility->Navigation()->GetParentFeatureId(featureId);
    // A feature that is its own parent has nothing above it, so it inherits from its template. Any
    // other feature inherits what its parent's set holds, which is built now if it is missing.
    if (parentId == featureId) {
        const long templateId = utility->Templates()->GetFeatureTemplateId(featureId, componentId, SettingType::Style);
        return GetAttributeDictFromRs(GetTemplateAttributeRs(templateId, tagName, mediaType, {}, false).get());
    }
    return GetAttributeDictFromRs(
        GetCacheAttributeRs(GetStyleSheetId(parentId, componentId), tagName, mediaType, {}, false).get());
}

// Loads a new copy on each call, since BuildEditTagDom writes the values of one tag into it.
// Without a visit the document is empty as well.
platform::XmlDocumentPtr style::LoadTagStyleTemplate() {
    const Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto document = platform::XmlDocument::Create();
    if (visit && !document->load(platform::Paths::Resolve(visit->WQPath() + "/wwwroot/TagStyle.xml"))) {
        return platform::XmlDocument::Create(); // missing: an empty template
    }
    return document;
}

// Fills the editor document with the feature's own values and those it would inherit. The template
// decides what can be edited: a property without a setting element there does not show up.
platform::XmlDocumentPtr style::BuildEditTagDom(const platform::Dictionary& inherited,
                                                const platform::Dictionary& own) {
    auto document = LoadTagStyleTemplate();
    const auto text = [](const platform::Dictionary& dictionary, const std::string& name) {
        // A missing entry and an empty or null value all read as empty text, so the code below has
        // one case to test.
        const platform::Variant* value = dictionary.Lookup(platform::Variant(name));
        return value && !value->IsEmpty() && !value->IsNull() ? platform::CStr(*value) : std::string();
    };
    const platform::XmlNodeList settings = document->getElementsByTagName("setting");
    for (long i = 0; i < settings.length(); ++i) {
        const auto setting = settings.item(i);
        // Numbered in document order from SET_0, so the ids are unique within the document.
        setting->setAttribute("settingid", "SET_" + Number(i));
        const std::string name = setting->getAttribute("settingname").value_or(std::string());
        // No override element is added for a property the feature does not set, which lets a
        // reader tell its own value from an inherited one.
        if (const std::string value = text(own, name); !value.empty()) {
            setting->appendChild(document->createElement("override"))->text(value);
        }
        if (const std::string value = text(inherited, name); !value.empty()) {
            // An inherited element of the template is reused. If it says Arial and the inherited
            // value is Verdana, it becomes Verdana; with no inherited value Arial stays as the
            // default.
            const auto existing = ChildElementsNamed(*setting, "inherited");
            auto target =
                existing.empty() ? setting->appendChild(document->createElement("inherited")) : existing.front();
            target->text(value);
        }
    }
    return document;
}

platform::XmlDocumentPtr style::GetEditTagDom2(long featureId, long componentId, std::string_view tagName,
                                               long mediaType) {
    // A caller has to expect null for an id of 0 or less; for other ids a document comes back.
    if (featureId <= 0) {
        return nullptr;
    }
    const auto own = GetOverrideAttributeDict(featureId, componentId, tagName, mediaType);
    const auto inherited = GetInheritedAttributeDict(featureId, componentId, tagName, mediaType);
    return BuildEditTagDom(*inherited, *own);
}

} // namespace wq
