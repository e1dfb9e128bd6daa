#pragma once
// One layout element of a layout feature: a row of the site table `layoutelement` (name, side of
// the page, place in the order, sizes, the joins of its 3x3 zones, who sees it) with its groups in
// `elementpermission`. Made by Layout (GetElement, CreateElement); the row is read on the first use
// of a getter or setter, and an id without a row of the feature reads as element id 0 with empty
// values. Setters change memory only until Update (Position writes at once). Invalid input (empty
// names, sizes that fail the size pattern, other positions, zone numbers outside 1-9) is ignored.
//
// The element's table HTML (one cell per merged area of zones, each holding the marker
// <#Embed.LZ.{zone}.{flag}#> the renderer replaces) is kept in the text cache (kind 0, ref1 the
// element id): GetLayoutHtml reads it, building and storing it on a miss; Update, UpdateJoins,
// SwapZones and the layout manager's zone writes rewrite an existing row; moves and group changes
// leave it alone.

#include "core/common/Manager.h"
#include "core/layouts/ISiteLayoutElement.h"
#include "core/layouts/LayoutElementShowTypeEnum.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class LayoutZone;
class IUtility;

// Checks the site's cached layout HTML against its elements: a row whose element is gone is deleted, a row whose
// text differs from a fresh build of its element's HTML is rewritten; rows that match, and rows of other kinds of
// cached text, are left as they are.
void VerifyLayoutHtmlCache(IUtility* utility, long siteId);

// Whether a stored size has the form sizes take: whole pixels with or without "px", a percentage or "auto".
bool IsLayoutSize(std::string_view value);

class LayoutElement : public Manager, public ISiteLayoutElement {
public:
    // Keeps the ids; nothing is read.
    void Configure(IUtility* utility, long siteId, long featureId, long elementId);

    std::string Name();
    void Name(std::string_view name);
    std::string Height();
    void Height(std::string_view value);
    std::string Width();
    void Width(std::string_view value);
    std::string Row1Height();
    void Row1Height(std::string_view value);
    std::string Row2Height();
    void Row2Height(std::string_view value);
    std::string Row3Height();
    void Row3Height(std::string_view value);
    std::string Column1Width();
    void Column1Width(std::string_view value);
    std::string Column2Width();
    void Column2Width(std::string_view value);
    std::string Column3Width();
    void Column3Width(std::string_view value);
    long Zone1Join();
    long Zone2Join();
    long Zone3Join();
    long Zone4Join();
    long Zone5Join();
    long Zone6Join();
    long Zone7Join();
    long Zone8Join();
    long Zone9Join();
    bool UseCellDimensions();
    void UseCellDimensions(bool value);
    LayoutElementShowTypeEnum ShowType();
    void ShowType(LayoutElementShowTypeEnum value);

    // A zone object of this element for the number (not checked); nothing is read.
    std::shared_ptr<LayoutZone> GetZone(long zone);
    // The element's layoutzone rows ordered by zone.
    std::shared_ptr<platform::Recordset> GetZoneRs();
    // Exchanges the zone rows of two content zones (their type, text, image and settings change
    // places; the joins stay). Nothing happens for numbers outside 1-9, equal numbers, or a zone
    // that shows another zone's content.
    void SwapZones(long zoneNumberA, long zoneNumberB);
    // (groupid, displayname) of the element's groups by display name.
    std::shared_ptr<platform::Recordset> GetPermittedGroupRs();
    // Replaces the element's groups by the positive ids of the comma list, in one transaction.
    void UpdatePermittedGroups(std::string_view groupIds);
    // The zone row's id, creating an empty zone row (with navigation defaults of the element's
    // position) when there is none.
    long GetZoneId(long zoneNumber);
    // Joins the smallest rectangle of zones holding both numbers into one area showing `zone`;
    // with zone == joinToZone the zone is taken out of any area. One transaction.
    void UpdateJoins(long zone, long joinToZone);

    long ElementId();
    std::string Position();
    // Written at once; only "Top", "Bottom", "Left" or "Right" (case counts).
    void Position(std::string_view position);
    long Sequence();
    void MoveUp();
    void MoveDown();
    // Writes name, sizes, cell-dimension flag and show type; show type 0 drops the element's groups.
    void Update();

    // The element's table HTML, from the cache when present.
    std::string GetLayoutHtml();
    // Keys "join" + A + B (A < B, neighbours) for every border that lies inside one merged area.
    std::shared_ptr<platform::Dictionary> GetJoinDisplayRuleDict();

    void CreateInitialTextCache() override;

    // Builds the HTML and stores it in the cache, making the row when missing.
    void StoreLayoutHtml();
    // Builds the HTML and rewrites the cache row only when there is one.
    void RefreshLayoutHtml();
    // The element's table HTML as built from its row and zone ids.
    std::string BuildLayoutHtml();

private:
    struct Cell {
        long covered = 0;
        long colSpan = 0;
        long rowSpan = 0;
    };
    using Spans = std::array<std::array<Cell, 3>, 3>;

    void Load();
    std::string& Size(int index);
    void SetSize(int index, std::string_view value);
    bool IsContentZone(long zone);
    void SplitBrokenRegion(long root);
    long GetZoneJoin(long zone);
    std::string GetRowHeight(long row);
    std::string GetColumnWidth(long column);
    long LookupZoneId(long zone);
    Spans GetZoneSpans();
    Service<class DB> Db();

    long siteId_ = 0;
    long featureId_ = 0;
    long elementId_ = 0;
    bool loaded_ = false;
    std::string name_;
    long showType_ = 0;
    long sequence_ = 0;
    std::string position_;
    bool useCellDims_ = false;
    // width, height, row1-3 heights, column1-3 widths
    std::array<std::string, 8> sizes_;
    std::array<long, 9> joins_{};
};

} // namespace wq
