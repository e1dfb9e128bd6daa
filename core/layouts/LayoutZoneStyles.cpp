// Zone styles: the editor's style document of a zone, its per-tag requests, tag writes with the
// level inheritance of the fly-out sheet, the creation of that sheet, and the directions of the
// navigation levels.
#include "core/layouts/LayoutZone.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/styles/CSS.h"
#include "core/styles/CSSTag.h"
#include "core/styles/CSSs.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <vector>

namespace wq {

namespace {

// Serves the styles of one layout zone from two places: names beginning with .LOFo belong to the
// zone's fly-out sheet, and other names go to the site styles under the zone's feature id. Fly-out
// names end in the zone id, a hyphen and a two-digit level. Reads fall back along that number to
// the nearest existing lower level, while writes create a missing level and splice it into the
// inheritance chain. flyoutCss_ caches the sheet between calls, and a fly-out write does nothing
// until a sheet with an id exists. Level directions are kept apart from the styles, in the table
// layoutzonenavlevel.
constexpr const char* kFlyoutParts[] = {"Normal", "Heading1", "Heading2"};
// The order matters: CreateFlyoutCss lets a kind inherit from the one before it, so Link follows
// Text and LinkOver follows Link.
constexpr const char* kFlyoutKinds[] = {"Text", "Link", "LinkOver"};
// The navigation tag of the zone's own style each level-0 link tag inherits from, by part.
constexpr const char* kNavParts[] = {"navlink", "heading1", "heading2"};
// Pairs with kFlyoutKinds by index: Text draws on the navigation tag itself, Link on its A and
// LinkOver on its A:hover.
constexpr const char* kNavKinds[] = {"", " A", " A:hover"};
// Fly-out levels the script parameters can hold (0-12); deeper names are left alone.
constexpr long kHighestLevel = 12;

std::string Id(long value) {
    return std::to_string(value);
}

std::string TwoDigits(long level) {
    // Keeps the last two characters of the padded number: 3 becomes 03, and 12 goes through 012 to
    // 12. Levels must lie within 0 to 99 to survive this.
    const std::string text = "0" + Id(level);
    return text.substr(text.size() - 2);
}

std::string ComponentsLayoutFolder(IUtility* utility) {
    // Without a utility or a visit the folder starts at the root, as /components/layout/.
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    return (visit ? visit->WQPath() : std::string()) + "/components/layout/";
}

// The selector with the text inserted after its first token (".LOnavlink A" -> ".LOnavlink12 A").
std::string InsertAfterFirstToken(const std::string& selector, const std::string& text) {
    platform::RegExp pattern;
    pattern.Pattern(R"(^(\.?[^\s]+)(\s|$))");
    const auto matches = pattern.Execute(selector);
    // An empty selector, or one that starts with white space, does not match and comes back
    // unchanged.
    if (matches.Count() == 0) {
        return selector;
    }
    // The match is anchored at the start, so the length of the first group is also the position
    // where the rest of the selector begins.
    const auto& match = matches.Item(0);
    return match.SubMatchText(0) + text + selector.substr(match.SubMatchText(0).size());
}

// Renames in place: with the text 12-01, a tag .LOFoHolder becomes .LOFoHolder12-01. A second run
// over the same tags would insert the text again, so the lists passed in must hold tags not
// renamed yet.
void RenameTags(const platform::XmlNodeList& tags, const std::string& text) {
    for (long i = 0; i < tags.length(); ++i) {
        const auto& tag = tags.item(i);
        tag->setAttribute("name", InsertAfterFirstToken(tag->getAttribute("name").value_or(""), text));
    }
}

std::string TemplateOf(const std::string& zoneType) {
    // The type becomes part of the file name, so nav gives layoutnavstyle.xml; other types, the
    // empty one included, share the empty template.
    if (zoneType == "nav" || zoneType == "image" || zoneType == "text") {
        return "layout" + zoneType + "style.xml";
    }
    return "layoutemptystyle.xml";
}

} // namespace

std::shared_ptr<CSS> LayoutZone::GetFlyoutCss() {
    // A sheet that was found is kept for later calls. A null result is not, so the lookup is
    // repeated the next time.
    if (!flyoutCss_) {
        auto styles = Utility() ? Utility()->Style() : nullptr;
        auto sheets = styles ? styles->CSSs() : nullptr;
        flyoutCss_ = sheets ? sheets->GetCss(FlyoutCssId()) : nullptr;
    }
    return flyoutCss_;
}

std::string LayoutZone::GetHolderTagName(long level) {
    // Zone 12 at level 3 gives .LOFoHolder12-03.
    return ".LOFoHolder" + Id(ZoneId()) + "-" + TwoDigits(level);
}

std::shared_ptr<platform::RegExp> LayoutZone::GetLevelTagRegExp(long level) {
    auto pattern = std::make_shared<platform::RegExp>();
    // The level is the lower end of a digit range, so it must be a single digit: 1 accepts 01 to
    // 99, 3 accepts 03 to 99. For zone 12, .LOFoNormal-Link12-02 splits into .LOFoNormal-, Link,
    // 12- and 02; for a holder tag the second group is empty. UpdateTag relies on this order of
    // the groups.
    pattern->Pattern(R"(^(\.LOFo[^-]*-?)(Text|Link|LinkOver)?()" + Id(ZoneId()) + R"(-)(0[)" + Id(level) +
                     R"(-9]|[1-9]\d)$)");
    return pattern;
}

std::string LayoutZone::ReplaceLevelSuffix(std::string_view name, long level) {
    // Cuts two characters whatever they are, so the name must already end in a level:
    // .LOFoHolder12-04 with level 2 gives .LOFoHolder12-02.
    const std::string text(name);
    return text.substr(0, text.size() >= 2 ? text.size() - 2 : 0) + TwoDigits(level);
}

std::shared_ptr<CSSTag> LayoutZone::GetFlyoutTag(std::string_view name) {
    auto sheet = GetFlyoutCss();
    if (!sheet) {
        return nullptr;
    }
    // An exact hit wins. A tag whose id is 0 counts as not existing, here and in UpdateTag.
    if (auto tag = sheet->GetTag(name, false); tag && tag->TagId() > 0) {
        return tag;
    }
    platform::RegExp levelled;
    levelled.Pattern(R"(^(.*-)(\d{2})$)");
    const std::string text(name);
    if (!levelled.Test(text)) {
        return nullptr;
    }
    for (long level = std::stol(text.substr(text.size() - 2)) - 1; level >= 1; --level) {
        if (auto tag = sheet->GetTag(ReplaceLevelSuffix(text, level), false); tag && tag->TagId() > 0) {
            return tag;
        }
    }
    return nullptr;
}

std::shared_ptr<platform::XmlDocument> LayoutZone::GetStyleDom() {
    LoadZone();
    // A zone without an id is looked up through its layout element, and the zone is then loaded
    // once more, since the names built below need the id.
    if (zoneId_ == 0) {
        if (auto layout = Utility() && Utility()->Features() ? Utility()->Features()->Layout() : nullptr) {
            layout->GetElementById(elementId_)->GetZoneId(zone_);
        }
        loaded_ = false;
        LoadZone();
    }
    const std::string folder = ComponentsLayoutFolder(Utility());
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto document = platform::XmlDocument::Create();
    // On a failed load the caller still gets a document object, just without the template's
    // content; the error goes to the visit.
    if (!document->load(folder + TemplateOf(zoneType_))) {
        if (visit) {
            visit->ReportError("LayoutZone", "GetStyleDom", "", "XML", document->parseError().reason);
        }
        return document;
    }
    // Must run before the fly-out sections are added, because //tag would otherwise reach their
    // tags too and give them a second suffix.
    RenameTags(document->selectNodes("//tag"), Id(zoneId_));
    if (zoneType_ != "nav") {
        return document;
    }
    // The tags of types 2 and 4 keep their Type only in a vertical navigation of at least two
    // levels.
    if (navDirection_ != "vertical" || navDepth_ < 2) {
        const auto typed = document->selectNodes("//tag[@Type='2' or @Type='4']");
        for (long i = 0; i < typed.length(); ++i) {
            typed.item(i)->removeAttribute("Type");
        }
    }
    if (navDepth_ < 2) {
        return document;
    }
    auto levels = platform::XmlDocument::Create();
    if (!levels->load(folder + "layoutsubnavstyle.xml")) {
        if (visit) {
            visit->ReportError("LayoutZone", "GetStyleDom", "", "XML", levels->parseError().reason);
        }
        return document;
    }
    auto flyout = document->createElement("section");
    flyout->setAttribute("name", "Fly-out Navigation");
    document->documentElement()->appendChild(flyout);
    // Depth 0 is the navigation itself, so a navDepth_ of 4 gives the sections 1, 2 and 3. The cap
    // of 9 fits the suffix built below, where a literal 0 precedes the depth and 10 would make
    // three digits.
    for (long depth = 1; depth <= std::min<long>(9, navDepth_ - 1); ++depth) {
        auto section = document->createElement("section");
        section->setAttribute("name", "Depth " + Id(depth));
        flyout->appendChild(section);
        const auto children = levels->documentElement()->childNodes();
        for (long i = 0; i < children.length(); ++i) {
            // Every depth needs its own deep copy, as the same template nodes are used again for
            // the next section and renamed differently there.
            section->appendChild(children.item(i)->cloneNode(true));
        }
        // The leading dot keeps the search inside this section; the sections of lower depths
        // already have their names.
        RenameTags(section->selectNodes(".//tag"), Id(zoneId_) + "-0" + Id(depth));
    }
    return document;
}

std::shared_ptr<platform::XmlDocument> LayoutZone::GetExportTagDom2(std::string_view tagName, long mediaType,
                                                                    bool includeInherited) {
    LoadZone();
    auto styles = Utility() ? Utility()->Style() : nullptr;
    if (!styles) {
        return nullptr;
    }
    if (tagName.substr(0, 5) != ".LOFo") {
        return styles->GetExportTagDom2(featureId_, Layout::kLayoutComponent, tagName, mediaType, includeInherited);
    }
    auto tag = GetFlyoutTag(tagName);
    if (!tag) {
        return styles->GetExportTagDomFromRs(nullptr);
    }
    // GetFlyoutTag may have returned a lower level's tag. Its values are inherited ones for the
    // requested name, so they are exported only if the caller wants those; otherwise the result is
    // built from no record set.
    if (tag->Name() == tagName || includeInherited) {
        return tag->GetExportTagDom(includeInherited);
    }
    return styles->GetExportTagDomFromRs(nullptr);
}

std::shared_ptr<platform::XmlDocument> LayoutZone::GetEditTagDom2(std::string_view tagName, long mediaType) {
    LoadZone();
    auto styles = Utility() ? Utility()->Style() : nullptr;
    if (!styles) {
        return nullptr;
    }
    if (tagName.substr(0, 5) == ".LOFo") {
        auto tag = GetFlyoutTag(tagName);
        // The flag is true when a lower level's tag stands in for the requested one.
        return tag ? tag->GetEditTagDom(tag->Name() != tagName) : nullptr;
    }
    auto document = styles->GetEditTagDom2(featureId_, Layout::kLayoutComponent, tagName, mediaType);
    platform::RegExp hover;
    // Matches the hover tags of the level-0 links, such as .LOnavlink12 A:hover or
    // .LOheading1selected12 A:hover.
    hover.Pattern(R"(^(\.LO(?:heading[12]|navlink)(?:selected)?\d+ A):hover$)");
    hover.IgnoreCase(true);
    const std::string name(tagName);
    if (!document || zoneType_ != "nav" || navDepth_ < 2 || !hover.Test(name)) {
        return document;
    }
    // The pattern guarantees the ending, so cutting its length leaves the plain link tag, here
    // .LOnavlink12 A.
    const std::string plain = name.substr(0, name.size() - std::string_view(":hover").size());
    // An arrow image set on the plain link is shown as the inherited value of the hover tag. With
    // no dictionary, no entry or an empty value the document stays as it was.
    auto own = styles->GetOverrideAttributeDict(featureId_, Layout::kLayoutComponent, plain, mediaType);
    const platform::Variant* arrow = own ? own->Lookup(platform::Variant("arr-src")) : nullptr;
    const std::string source = arrow ? platform::CStr(*arrow) : std::string();
    if (!source.empty()) {
        // The setting shows no inherited value of its own yet: the node is made for it.
        auto inherited = document->selectSingleNode("//setting[@settingname='arr-src']/inherited");
        auto setting = document->selectSingleNode("//setting[@settingname='arr-src']");
        if (!inherited && setting) {
            inherited = setting->appendChild(document->createElement("inherited"));
        }
        if (inherited) {
            inherited->text(source);
        }
    }
    return document;
}

void LayoutZone::UpdateTag(std::string_view tagName, std::string_view xml, bool clearCurrentValues) {
    LoadZone();
    auto styles = Utility() ? Utility()->Style() : nullptr;
    if (!styles) {
        return;
    }
    if (tagName.substr(0, 5) != ".LOFo") {
        styles->UpdateTagXml(featureId_, Layout::kLayoutComponent, xml, clearCurrentValues, elementId_);
        return;
    }
    const std::string name(tagName);
    // Level 1 as the lower bound shuts out names ending in 00, so the level-0 tags made by
    // CreateFlyoutCss are not written here.
    const auto matches = GetLevelTagRegExp(1)->Execute(name);
    auto sheet = GetFlyoutCss();
    if (matches.Count() == 0 || !sheet || sheet->CssId() < 1) {
        return;
    }
    const auto& match = matches.Item(0);
    const long level = std::stol(match.SubMatchText(3));
    if (level > kHighestLevel) {
        return;
    }
    // Levels from 2 up are created on their first write; level 1 comes from CreateFlyoutCss.
    if (level >= 2 && sheet->GetTag(name, false)->TagId() == 0) {
        const std::string family = match.SubMatchText(0);
        const std::string zonePart = match.SubMatchText(2);
        std::vector<std::string> names;
        if (match.SubMatchText(1).empty()) {
            names.push_back(name);
        } else {
            // Text, Link and LinkOver of a part are created together, whichever was asked for, so
            // that a level has all three or none. A holder tag has no kind and stands alone.
            for (const char* kind : kFlyoutKinds) {
                names.push_back(family + kind + zonePart + match.SubMatchText(3));
            }
        }
        std::vector<std::shared_ptr<CSSTag>> created;
        for (const std::string& newName : names) {
            // created runs parallel to names; the linking below pairs both by index.
            created.push_back(sheet->CreateTag(newName));
        }
        // The nearest lower level that exists (down to 1) is the new tags' source.
        for (long lower = level - 1; lower >= 1; --lower) {
            // The first name represents the whole group when looking for a level. With 01 and 04
            // present and 03 being written, 02 is skipped and 01 becomes the source.
            if (sheet->GetTag(ReplaceLevelSuffix(names[0], lower), false)->TagId() == 0) {
                continue;
            }
            for (std::size_t i = 0; i < names.size(); ++i) {
                const long twin = sheet->GetTag(ReplaceLevelSuffix(names[i], lower), false)->TagId();
                if (twin > 0) {
                    created[i]->AddTagDependency(twin, 1, 0);
                }
            }
            break;
        }
        // The nearest deeper level that exists now inherits from the new tags.
        for (long deeper = level + 1; deeper <= navDepth_ - 1; ++deeper) {
            // In the same example 04 is now redirected from 01 to 03, so the chain reads 01, 03,
            // 04. Without this step changes at 03 would not reach 04.
            if (sheet->GetTag(ReplaceLevelSuffix(names[0], deeper), false)->TagId() == 0) {
                continue;
            }
            for (std::size_t i = 0; i < names.size(); ++i) {
                auto twin = sheet->GetTag(ReplaceLevelSuffix(names[i], deeper), false);
                if (twin->TagId() > 0) {
                    twin->UpdateTagDependency(created[i]->TagId(), 1);
                }
            }
            break;
        }
    }
    // Clearing comes before the write, or the new values would be lost. It touches the named tag
    // alone, not the kinds created beside it.
    if (clearCurrentValues) {
        sheet->ClearTagAttributes(name);
    }
    sheet->UpdateTagXml(name, xml);
}

void LayoutZone::EnsureLevelTag(long level) {
    // The empty style is written for the side effect in UpdateTag, which creates a missing holder
    // tag and links it to its neighbours. Levels of 11 and more are ignored.
    if (level < 11) {
        UpdateTag(GetHolderTagName(level), "<style/>");
    }
}

void LayoutZone::CreateFlyoutCss() {
    LoadZone();
    auto styles = Utility() ? Utility()->Style() : nullptr;
    auto sheets = styles ? styles->CSSs() : nullptr;
    if (!sheets) {
        return;
    }
    // Every call makes a new sheet and replaces the cached one. Both members are set first because
    // UpdateTag finds the sheet through GetFlyoutCss.
    flyoutCss_ = sheets->CreateCss();
    flyoutCssId_ = flyoutCss_->CssId();
    flyoutCss_->CreateTag(GetHolderTagName(0));
    flyoutCss_->CreateTag(GetHolderTagName(1));
    // Comes after the holder of level 1, which UpdateTag picks as the source of level 2.
    EnsureLevelTag(2);
    const std::string zone = Id(zoneId_);
    for (long level = 0; level <= 1; ++level) {
        for (int part = 0; part < 3; ++part) {
            for (const bool selected : {false, true}) {
                // The chain starts afresh for each part and selected state, so a Heading1 tag does
                // not inherit from a Normal one.
                std::shared_ptr<CSSTag> previous;
                for (int kind = 0; kind < 3; ++kind) {
                    auto tag = flyoutCss_->CreateTag(".LOFo" + std::string(kFlyoutParts[part]) +
                                                     (selected ? "Selected-" : "-") + kFlyoutKinds[kind] + zone + "-" +
                                                     TwoDigits(level));
                    // Only level 0 is tied to the zone's own navigation: for zone 12,
                    // .LOFoHeading1Selected-Link12-00 takes its style from .LOheading1selected12
                    // A.
                    if (level == 0) {
                        tag->AddFeatureTagDependency(featureId_,
                                                     ".LO" + std::string(kNavParts[part]) +
                                                         (selected ? "selected" : "") + zone + kNavKinds[kind],
                                                     2);
                    }
                    if (previous) {
                        tag->AddTagDependency(previous->TagId(), 1, 0);
                    }
                    previous = tag;
                }
            }
        }
    }
    auto levelOne = platform::XmlDocument::Create();
    // If the template does not load, the sheet stays in place with its tags and links but without
    // the level-1 defaults.
    if (!levelOne->load(ComponentsLayoutFolder(Utility()) +
                        (navDirection_ == "horizontal" ? "layoutsubnavhorstyle.xml" : "layoutsubnavstyle.xml"))) {
        return;
    }
    const auto tags = levelOne->selectNodes("//tag");
    for (long i = 0; i < tags.length(); ++i) {
        const auto& tag = tags.item(i);
        const std::string name = InsertAfterFirstToken(tag->getAttribute("name").value_or(""), zone + "-01");
        flyoutCss_->UpdateTagXml(name, "<style>" + tag->xml() + "</style>");
    }
}

void LayoutZone::SetNavLevelDirection(long level, long direction) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    // Level 0 has no row of its own here; its direction is the zone's, as GetNavLevelDirections
    // shows.
    if (level <= 0 || !db || !databases) {
        return;
    }
    const long zoneId = ZoneId();
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("layoutzonenavlevel");
    builder->AddLongUpdateParam("direction", direction);
    builder->WhereClause("zoneid = " + Id(zoneId) + " AND level = " + Id(level));
    // An update that reaches a row is enough; with none affected the row is inserted instead.
    if (builder->ExecuteUpdateQuery(*db) > 0) {
        return;
    }
    auto insert = databases->GetInsertUpdateQueryBuilder();
    insert->TableName("layoutzonenavlevel");
    insert->AddLongUpdateParam("direction", direction);
    insert->AddLongUpdateParam("zoneid", zoneId);
    insert->AddLongUpdateParam("level", level);
    insert->ExecuteInsertQuery(*db);
}

std::map<long, long> LayoutZone::GetNavLevelDirections() {
    std::map<long, long> directions;
    // The zone's own direction is coded as 1 for horizontal and 0 for anything else. Deeper levels
    // without a stored row are absent from the map, so callers must handle a missing key.
    directions[0] = NavDirection() == "horizontal" ? 1 : 0;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT * FROM layoutzonenavlevel WHERE zoneid = " + Id(zoneId_) + ";") : nullptr;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        directions[FieldLong(rs->Fields()["level"])] = FieldLong(rs->Fields()["direction"]);
    }
    return directions;
}

} // namespace wq
