// Fly-out menus: the script parameters built from the zone's fly-out sheet and stored in the zone
// row, the sheet's file name, and the script that makes the zone's menu object.
#include "core/layouts/FlyoutNavClass.h"
#include "core/layouts/LayoutZone.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/CSS.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"

#include <array>
#include <optional>

namespace wq {

namespace {

// Levels collected per family; levels 10 to 12 are read but never written.
constexpr std::size_t kLevels = 13;
constexpr std::size_t kWrittenLevels = 10;

std::string Id(long value) {
    return std::to_string(value);
}

// The entries of one tag family while its rows are read, with the level as index. An absent entry
// means that no such tag was seen and becomes null in the script, which differs from a tag seen
// without attributes.
struct FamilyLists {
    std::string family;
    std::array<std::optional<std::string>, kLevels> plain;
    std::array<std::optional<std::string>, kLevels> link;
    std::array<std::optional<std::string>, kLevels> linkOver;
};

// One AddHolderClass or AddLinkClass call with the entries of levels 0 to 9, trailing nulls left out.
std::string FamilyCall(const FamilyLists& lists, const std::string& zonePart) {
    const bool holder = lists.family == ".LOFoHolder";
    std::array<std::string, kWrittenLevels> entries;
    for (std::size_t level = 0; level < kWrittenLevels; ++level) {
        const auto& plain = lists.plain[level];
        // The plain tag decides whether a level exists: without it the level is null, even if link
        // entries were collected.
        if (!plain) {
            entries[level] = "null";
        } else if (holder) {
            entries[level] = *plain;
        } else {
            // A plain entry A with no link and a hover entry B becomes [A,null,B], so the position
            // in the triple tells the kind.
            entries[level] = "[" + *plain + "," + lists.link[level].value_or("null") + "," +
                             lists.linkOver[level].value_or("null") + "]";
        }
    }
    // At least one entry is kept, so a family with nothing to write still passes [null]. Entries
    // for levels 1 and 2 alone give [null,x,y]: the leading null stays, since the position is the
    // level.
    std::size_t count = kWrittenLevels;
    while (count > 1 && entries[count - 1] == "null") {
        --count;
    }
    std::string text;
    for (std::size_t level = 0; level < count; ++level) {
        text += (level == 0 ? "" : ",") + entries[level];
    }
    // The leading dot of the family is cut off. Family ".LOFoHolder" in zone 12 gives
    // AddHolderClass("LOFoHolder", "12-", [...]);
    return std::string(holder ? "AddHolderClass" : "AddLinkClass") + "(\"" + JsStringEscape(lists.family.substr(1)) +
           "\", \"" + zonePart + "\", [" + text + "]);";
}

// Takes ASCII letters, digits, underscore and dollar sign, with no digit in front, so "m1" passes
// while "1m" and an empty name do not. The pattern is set up once, on the first call.
bool IsScriptIdentifier(std::string_view name) {
    static const platform::RegExp identifier = [] {
        platform::RegExp re;
        re.Pattern(R"(^[A-Za-z_$][A-Za-z0-9_$]*$)");
        return re;
    }();
    return identifier.Test(name);
}

} // namespace

// Makes one pass over the sheet's rows and closes a group whenever its key changes: a tag when its
// kind or level changes, a family when its name does. The rows of a tag, and the tags of a family,
// therefore have to arrive next to each other.
void LayoutZone::BuildFlyoutJs() {
    LoadZone();
    EnsureLevelTag(2);
    auto sheet = GetFlyoutCss();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!sheet || !db) {
        return;
    }
    std::string script;
    auto rs = sheet->GetTagAttributeRs(true);
    if (rs && !rs->Eof()) {
        const std::map<long, long> directions = GetNavLevelDirections();
        // A level without a stored direction counts as 0, which is vertical.
        auto direction = [&](long level) {
            const auto found = directions.find(level);
            return found == directions.end() ? 0L : found->second;
        };
        const auto pattern = GetLevelTagRegExp(0);
        const std::string zonePart = Id(zoneId_) + "-";
        FlyoutNavClass tag;
        std::optional<FamilyLists> lists;
        // The tag being read: its kind (Text, Link, LinkOver or "" for holders) and level.
        std::string kind;
        long level = -1;
        // Level -1 marks that no tag is open. After a change of family the row loop calls this
        // again with the new lists already in place; without the reset the last tag of the old
        // family would be stored there as well.
        auto storeTag = [&] {
            if (lists && level >= 0) {
                auto& list = kind == "Link" ? lists->link : kind == "LinkOver" ? lists->linkOver : lists->plain;
                list[level] = tag.GetJsArgs();
            }
            level = -1;
        };
        auto endFamily = [&] {
            storeTag();
            if (lists) {
                script += FamilyCall(*lists, zonePart);
                lists.reset();
            }
        };
        for (; !rs->Eof(); rs->MoveNext()) {
            auto& fields = rs->Fields();
            const std::string name = FieldText(fields["tagname"]);
            const auto matches = pattern->Execute(name);
            // Submatches 0, 1 and 3 of the pattern are the family, the kind and the level.
            const long rowLevel = matches.Count() > 0 ? std::stol(matches.Item(0).SubMatchText(3)) : -1;
            // A name the pattern does not take ends the family; levels beyond what the lists hold are skipped.
            if (rowLevel < 0) {
                endFamily();
                continue;
            }
            if (rowLevel >= static_cast<long>(kLevels)) {
                continue;
            }
            const auto& match = matches.Item(0);
            const std::string family = match.SubMatchText(0);
            const std::string rowKind = match.SubMatchText(1);
            if (!lists || lists->family != family) {
                endFamily();
                lists.emplace();
                lists->family = family;
            }
            if (rowKind != kind || rowLevel != level) {
                storeTag();
                if (family == ".LOFoHolder") {
                    tag.Init(1);
                    tag.Vertical(direction(rowLevel) != 1);
                    // A holder's orientation follows its own level, its placement the level above.
                    // If level 1 is vertical and level 2 horizontal, the holder of level 2 gets
                    // Vertical(false) and Placement(3).
                    tag.Placement(direction(rowLevel - 1) != 1 ? 3 : 1);
                } else {
                    tag.Init(0);
                }
                kind = rowKind;
                level = rowLevel;
            }
            const platform::Variant& attribute = fields["attname"].Value();
            // A tag without attributes comes as a row with a null name. It has already been opened
            // above, so it still gets an entry.
            if (!attribute.IsNull()) {
                tag.ParseTagAttributes(platform::CStr(attribute), FieldText(fields["value"]));
            }
        }
        // No row follows the last family, so it has to be closed here.
        endFamily();
        rs->Close();
    }
    db->ExecuteQuery("UPDATE layoutzone SET flyoutjs = '" + Common::SqlEscape(platform::Variant(script)) +
                     "' WHERE zoneid = " + Id(zoneId_) + ";");
    // The copy in memory lets GetFlyoutJs use the new script without reading the row again.
    flyoutJs_ = script;
}

std::string LayoutZone::FlyoutCssName() {
    LoadZone();
    if (flyoutCssId_ <= 0) {
        return {};
    }
    auto sheet = GetFlyoutCss();
    // Cache and script are renewed together, so asking for the sheet's name is enough to bring the
    // stored script up to date as well.
    if (sheet && !sheet->CacheBuilt()) {
        sheet->BuildCache("");
        BuildFlyoutJs();
    }
    return "css" + Id(flyoutCssId_) + "ie.css";
}

std::string LayoutZone::GetFlyoutJs(std::string_view menuName) {
    if (!IsScriptIdentifier(menuName)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "LayoutZone",
                    "The menu name " + std::string(menuName) + " is not a script identifier.");
    }
    LoadZone();
    if (flyoutCssId_ > 0) {
        auto sheet = GetFlyoutCss();
        const bool built = sheet && sheet->CacheBuilt();
        // There are two reasons to rebuild: the sheet's cache is not built, or the script is
        // empty, as after a settings change. In the second case the cache is left alone.
        if (sheet && (!built || flyoutJs_.empty())) {
            if (!built) {
                sheet->BuildCache("");
            }
            BuildFlyoutJs();
        }
    }
    const std::string name(menuName);
    // The name also stands unquoted in the with clause, where escaping could not help, hence the
    // identifier check above. Menu "m" of zone 12 gives window["m"] = new wqMainMenu("m", ...,
    // "LOnavdivider12");with(m){...}, and inside the braces the Add calls resolve against the menu
    // object.
    return "window[\"" + name + "\"] = new wqMainMenu(\"" + name + "\", \"" + JsStringEscape(navDivider_) +
           "\", \"LOnavdivider" + Id(zoneId_) + "\");with(" + name + "){" + flyoutJs_ + "}";
}

} // namespace wq
