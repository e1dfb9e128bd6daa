// The layout element record: loading, the setters and their checks, moves, writing back, the
// element's groups and the zone operations (ids, swaps, joins).
#include "core/layouts/LayoutElement.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <set>

namespace wq {

namespace {

// Keeps one layoutelement row in memory and turns changes to it into SQL. Getters and setters go
// through Load, which reads the row once and then sets loaded_. The plain setters hold their value
// until Update writes it, while position, moves, groups, swaps and joins go to the database at
// once. Update, SwapZones and UpdateJoins clear loaded_ and then call RefreshLayoutHtml, so that
// the table is built from the stored row and not from the older copy in memory; that order has to
// stay.
constexpr const char* kSizeColumns[] = {"width",      "height",       "row1height",   "row2height",
                                        "row3height", "column1width", "column2width", "column3width"};
// These values index both kSizeColumns and sizes_, so all three must keep one order. GetRowHeight
// and GetColumnWidth reach the same slots by arithmetic (1 + row, 4 + column): row 1 is slot 2,
// column 1 is slot 5.
enum SizeIndex { kWidth, kHeight, kRow1, kRow2, kRow3, kCol1, kCol2, kCol3 };

std::string Id(long value) {
    return std::to_string(value);
}

// The statements here are built by joining strings, so text placed between quotes passes through
// this first; numbers go through Id.
std::string Escaped(std::string_view text) {
    return Common::SqlEscape(platform::Variant(text));
}

bool IsZoneNumber(long zone) {
    return zone >= 1 && zone <= 9;
}

// Column of a zone, 1-3 (row-major numbering).
long ColumnOf(long zone) {
    const long c = zone % 3;
    // Zones 3, 6 and 9 leave remainder 0 and stand in the third column; 7 leaves 1 and stands in
    // the first.
    return c == 0 ? 3 : c;
}

} // namespace

// The pattern is anchored at both ends: "12", "12px", "50%" and "auto" match, while "1.5px",
// "12em" and an empty text do not. Callers that accept an empty size test for it themselves. The
// expression is built once, on the first call.
bool IsLayoutSize(std::string_view value) {
    static const platform::RegExp pattern = [] {
        platform::RegExp re;
        re.Pattern(R"(^(?:\d+(?:%|px)?|auto)$)");
        return re;
    }();
    return pattern.Test(value);
}

void LayoutElement::Configure(IUtility* utility, long siteId, long featureId, long elementId) {
    Manager::Configure(utility);
    siteId_ = siteId;
    featureId_ = featureId;
    elementId_ = elementId;
    // With the flag cleared, an object configured again reads the row of its new ids on the next
    // use.
    loaded_ = false;
}

// Null without a utility object, so callers test the result before they run a query.
Service<DB> LayoutElement::Db() {
    return Utility() ? Utility()->SiteDB() : nullptr;
}

void LayoutElement::Load() {
    // Setters rely on this early return: a second read would replace values that Update has not
    // written yet.
    if (loaded_) {
        return;
    }
    auto db = Db();
    // The elements of a layout load in turn as a page renders it: one text for all of them, which the visit's DB
    // then answers from what it read (until the visit writes), and the element's row from it.
    auto rs = db ? db->RunQuery("SELECT * FROM wq_" + Id(siteId_) +
                                ".layoutelement WHERE featureid = " + Id(featureId_) + " ORDER BY elementid;")
                 : nullptr;
    // The query covers the whole feature, so the element's own row has to be searched for. The
    // loop ends either on that row or at the end of the set, and the test after it tells the two
    // apart.
    while (rs && !rs->Eof() && FieldLong(rs->Fields()["elementid"]) != elementId_) {
        rs->MoveNext();
    }
    if (rs && !rs->Eof()) {
        auto& fields = rs->Fields();
        name_ = FieldText(fields["name"]);
        position_ = FieldText(fields["position"]);
        sequence_ = FieldLong(fields["sequence"]);
        showType_ = FieldLong(fields["showtype"]);
        useCellDims_ = FieldFlag(fields["usecelldims"]);
        for (int i = 0; i < 8; ++i) {
            sizes_[i] = FieldText(fields[kSizeColumns[i]]);
        }
        for (int z = 1; z <= 9; ++z) {
            // Zones count from 1 and the array from 0: zone5join lands in joins_[4].
            joins_[z - 1] = FieldLong(fields["zone" + Id(z) + "join"]);
        }
        rs->Close();
    } else {
        // Id 0 marks an element without a row, and also one that could not be read because there
        // was no database. Code that uses elementId_ directly must therefore run after Load, or it
        // works with the id that was passed in.
        elementId_ = 0;
    }
    loaded_ = true;
}

// Returns a reference into sizes_, which lets SetSize change the slot in place. The index is not
// checked and must be a SizeIndex value, 0 to 7.
std::string& LayoutElement::Size(int index) {
    Load();
    return sizes_[index];
}

// A size is empty or whole pixels (with or without "px"), a percentage or "auto"; a bare number
// gets "px". Anything else keeps the current value.
void LayoutElement::SetSize(int index, std::string_view value) {
    std::string& size = Size(index);
    if (!value.empty() && !IsLayoutSize(value)) {
        return;
    }
    size = value;
    // "120" is stored as "120px"; "50%", "auto" and "120px" hold a character that is no digit and
    // stay as given. The test for empty comes first because all_of is true for an empty text,
    // which would turn a cleared size into "px".
    if (!size.empty() && std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        size += "px";
    }
}

std::string LayoutElement::Name() {
    Load();
    return name_;
}
void LayoutElement::Name(std::string_view name) {
    Load();
    if (!name.empty()) {
        name_ = name;
    }
}
std::string LayoutElement::Width() {
    return Size(kWidth);
}
void LayoutElement::Width(std::string_view value) {
    SetSize(kWidth, value);
}
std::string LayoutElement::Height() {
    return Size(kHeight);
}
void LayoutElement::Height(std::string_view value) {
    SetSize(kHeight, value);
}
std::string LayoutElement::Row1Height() {
    return Size(kRow1);
}
void LayoutElement::Row1Height(std::string_view value) {
    SetSize(kRow1, value);
}
std::string LayoutElement::Row2Height() {
    return Size(kRow2);
}
void LayoutElement::Row2Height(std::string_view value) {
    SetSize(kRow2, value);
}
std::string LayoutElement::Row3Height() {
    return Size(kRow3);
}
void LayoutElement::Row3Height(std::string_view value) {
    SetSize(kRow3, value);
}
std::string LayoutElement::Column1Width() {
    return Size(kCol1);
}
void LayoutElement::Column1Width(std::string_view value) {
    SetSize(kCol1, value);
}
std::string LayoutElement::Column2Width() {
    return Size(kCol2);
}
void LayoutElement::Column2Width(std::string_view value) {
    SetSize(kCol2, value);
}
std::string LayoutElement::Column3Width() {
    return Size(kCol3);
}
void LayoutElement::Column3Width(std::string_view value) {
    SetSize(kCol3, value);
}
long LayoutElement::Zone1Join() {
    return GetZoneJoin(1);
}
long LayoutElement::Zone2Join() {
    return GetZoneJoin(2);
}
long LayoutElement::Zone3Join() {
    return GetZoneJoin(3);
}
long LayoutElement::Zone4Join() {
    return GetZoneJoin(4);
}
long LayoutElement::Zone5Join() {
    return GetZoneJoin(5);
}
long LayoutElement::Zone6Join() {
    return GetZoneJoin(6);
}
long LayoutElement::Zone7Join() {
    return GetZoneJoin(7);
}
long LayoutElement::Zone8Join() {
    return GetZoneJoin(8);
}
long LayoutElement::Zone9Join() {
    return GetZoneJoin(9);
}
bool LayoutElement::UseCellDimensions() {
    Load();
    return useCellDims_;
}
void LayoutElement::UseCellDimensions(bool value) {
    Load();
    useCellDims_ = value;
}
LayoutElementShowTypeEnum LayoutElement::ShowType() {
    Load();
    return static_cast<LayoutElementShowTypeEnum>(showType_);
}
void LayoutElement::ShowType(LayoutElementShowTypeEnum value) {
    Load();
    showType_ = value;
}
long LayoutElement::ElementId() {
    Load();
    return elementId_;
}
std::string LayoutElement::Position() {
    Load();
    return position_;
}
long LayoutElement::Sequence() {
    Load();
    return sequence_;
}

long LayoutElement::GetZoneJoin(long zone) {
    Load();
    // A number outside 1-9 gives 0, which is no zone number, so the array is never read out of
    // bounds.
    return IsZoneNumber(zone) ? joins_[zone - 1] : 0;
}

// A zone shows its own content when its join names itself. In an area of zones 1 and 2 that shows
// 1, both joins are 1, so zone 1 passes and zone 2 does not.
bool LayoutElement::IsContentZone(long zone) {
    return IsZoneNumber(zone) && GetZoneJoin(zone) == zone;
}

void LayoutElement::Position(std::string_view position) {
    Load();
    const std::string item = "," + std::string(position) + ",";
    // Commas around the value make the search match whole words, so "To" is not found. A value
    // with a comma of its own has to be refused first, since "Top,Bottom" would otherwise match as
    // one piece of the list.
    if (position.find(',') != std::string_view::npos ||
        std::string_view(",Top,Bottom,Left,Right,").find(item) == std::string_view::npos) {
        return;
    }
    if (auto db = Db()) {
        db->ExecuteQuery("UPDATE layoutelement SET position='" + Escaped(position) +
                         "' WHERE elementid=" + Id(elementId_) + ";");
    }
    position_ = position;
}

void LayoutElement::MoveUp() {
    Load();
    auto db = Db();
    if (!db || sequence_ <= 1) {
        return;
    }
    // From sequence 3, n becomes 2: the row at 2 gets 3, then this element gets 2. The neighbour
    // has to move first; if this element were written first, two rows would hold 2 and the update
    // by sequence would hit both.
    const long n = --sequence_;
    db->ExecuteQuery("UPDATE layoutelement SET sequence=" + Id(n + 1) + " WHERE sequence=" + Id(n) +
                     " AND featureid=" + Id(featureId_) + ";");
    db->ExecuteQuery("UPDATE layoutelement SET sequence=" + Id(n) + " WHERE elementid=" + Id(elementId_) + ";");
}

void LayoutElement::MoveDown() {
    Load();
    auto db = Db();
    if (!db) {
        return;
    }
    // Starting from the element's own number means that an empty result counts as being last, and
    // nothing moves.
    long highest = sequence_;
    if (auto rs = db->RunQuery("SELECT sequence FROM layoutelement WHERE featureid=" + Id(featureId_) +
                               " ORDER BY sequence DESC LIMIT 1;");
        rs && !rs->Eof()) {
        highest = FieldLong(rs->Fields()["sequence"]);
    }
    if (highest == sequence_) {
        return;
    }
    // The mirror of MoveUp: from 2, n becomes 3, the row at 3 gets 2 and this element gets 3. The
    // neighbour is again written first, while this element's row does not yet match the number
    // searched for.
    const long n = ++sequence_;
    db->ExecuteQuery("UPDATE layoutelement SET sequence=" + Id(n - 1) + " WHERE sequence=" + Id(n) +
                     " AND featureid=" + Id(featureId_) + ";");
    db->ExecuteQuery("UPDATE layoutelement SET sequence=" + Id(n) + " WHERE elementid=" + Id(elementId_) + ";");
}

void LayoutElement::Update() {
    Load();
    auto db = Db();
    if (!db) {
        return;
    }
    std::string sql = "UPDATE layoutelement SET name='" + Escaped(name_) + "'";
    // Column name and value are picked by the same index, so the order of this list does not
    // matter. Position and sequence are left out because Position, MoveUp and MoveDown write them
    // themselves.
    for (const int index : {kHeight, kWidth, kCol1, kCol2, kCol3, kRow1, kRow2, kRow3}) {
        sql += ", " + std::string(kSizeColumns[index]) + " = '" + Escaped(sizes_[index]) + "'";
    }
    // The flag is stored as -1 for true and 0 for false.
    sql += ", usecelldims = " + std::string(useCellDims_ ? "-1" : "0") + ", showtype = " + Id(showType_) +
           " WHERE elementid = " + Id(elementId_) + ";";
    db->ExecuteQuery(sql);
    if (showType_ == LayoutElementShowTypeAll) {
        db->ExecuteQuery("DELETE FROM elementpermission WHERE elementid = " + Id(elementId_) + ";");
    }
    // The build inside RefreshLayoutHtml calls Load, which now reads the row as it was just
    // written.
    loaded_ = false;
    RefreshLayoutHtml();
}

std::shared_ptr<platform::Recordset> LayoutElement::GetPermittedGroupRs() {
    Load();
    auto db = Db();
    return db ? db->RunQuery("SELECT g.groupid, g.displayname FROM layoutelement le "
                             "INNER JOIN elementpermission ep ON le.elementid = ep.elementid "
                             "INNER JOIN group_table g ON ep.groupid = g.groupid "
                             "WHERE ep.elementid = " +
                             Id(elementId_) + " ORDER BY g.displayname;")
              : nullptr;
}

void LayoutElement::UpdatePermittedGroups(std::string_view groupIds) {
    Load();
    auto db = Db();
    if (!db) {
        return;
    }
    // The delete and the inserts belong together, so the transaction opens before the delete and
    // is committed after the last insert.
    DbTransaction transaction(db, Utility());
    db->ExecuteQuery("DELETE FROM elementpermission WHERE elementid = " + Id(elementId_) + ";");
    const std::string list = Common::CleanIdList(groupIds, "0");
    std::size_t start = 0;
    // For "4,7" the passes take 4 (start 0) and 7 (start 2), then start is 4, past the length 3,
    // and the loop ends. When no comma is left, find gives npos and min turns it into the end of
    // the list.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const long groupId = Common::ToLong(platform::Variant(list.substr(start, comma - start)), 0);
        // Leaves out the fallback 0, so an empty list removes the groups and inserts none.
        if (groupId > 0) {
            db->ExecuteQuery("INSERT INTO elementpermission(elementid, groupid) VALUES(" + Id(elementId_) + "," +
                             Id(groupId) + ");");
        }
        start = comma + 1;
    }
    transaction.Commit();
}

std::shared_ptr<LayoutZone> LayoutElement::GetZone(long zone) {
    auto result = std::make_shared<LayoutZone>();
    // ElementId() loads the row first, so the zone gets 0 and not the configured id when the
    // element has no row.
    result->Configure(Utility(), ElementId(), zone);
    return result;
}

std::shared_ptr<platform::Recordset> LayoutElement::GetZoneRs() {
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto layout = features ? features->Layout() : nullptr;
    return layout ? layout->GetElementZonesRs(ElementId()) : nullptr;
}

long LayoutElement::GetZoneId(long zoneNumber) {
    const long zoneId = GetZone(zoneNumber)->ZoneId();
    if (zoneId != 0) {
        return zoneId;
    }
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto layout = features ? features->Layout() : nullptr;
    if (!layout) {
        return 0;
    }
    const std::string position = Position();
    // Zones of an element at the top or bottom start horizontal with a bar as separator; those at
    // the sides start vertical without one.
    const bool horizontal = position == "Top" || position == "Bottom";
    layout->CreateZone(ElementId(), zoneNumber, "empty", horizontal ? "horizontal" : "vertical",
                       horizontal ? "&nbsp;|&nbsp;" : "");
    // GetZone makes a new object, which looks up the id of the row just created. Without a layout
    // manager the method has already returned 0.
    return GetZone(zoneNumber)->ZoneId();
}

void LayoutElement::SwapZones(long a, long b) {
    if (!IsZoneNumber(a) || !IsZoneNumber(b) || a == b || !IsContentZone(a) || !IsContentZone(b)) {
        return;
    }
    // GetZoneId creates a missing zone row, so a zone that was never filled can be swapped too.
    const long idA = GetZoneId(a);
    const long idB = GetZoneId(b);
    auto db = Db();
    if (!db || idA < 1 || idB < 1) {
        return;
    }
    // Both updates pick their row by zone id. Picked by zone number, the second would also match
    // the row that the first has just moved.
    db->ExecuteQuery("UPDATE layoutzone SET zone = " + Id(b) + " WHERE elementid = " + Id(elementId_) +
                     " AND zoneid = " + Id(idA) + ";");
    db->ExecuteQuery("UPDATE layoutzone SET zone = " + Id(a) + " WHERE elementid = " + Id(elementId_) +
                     " AND zoneid = " + Id(idB) + ";");
    loaded_ = false;
    RefreshLayoutHtml();
}

namespace {

// The zones of the smallest rectangle of the grid that holds both zone numbers.
std::set<long> JoinRectangle(long a, long b) {
    // Zones are numbered row by row, so the rectangle is a range of numbers from which unwanted
    // columns are dropped. The difference modulo 3 tells how many columns hi stands to the right
    // of lo, wrapping round after the third.
    long lo = std::min(a, b);
    long hi = std::max(a, b);
    const long colLo = lo % 3; // 0 for the third column
    std::set<long> zones;
    // Reads lo and hi by reference, so a range widened in a case below is the one that is walked.
    auto take = [&](auto keep) {
        for (long x = lo; x <= hi; ++x) {
            if (keep(x)) {
                zones.insert(x);
            }
        }
    };
    switch ((hi - lo) % 3) {
    case 0:
        // Both in one column: 2 and 8 give 2, 5, 8. Equal numbers give just that zone.
        take([&](long x) { return x % 3 == colLo; });
        break;
    case 1:
        if (colLo == 0) {
            // lo is in the third column and hi in the first, so whole rows are needed: 3 and 4
            // widen to 1 to 6.
            lo = lo > 2 ? lo - 2 : lo;
            hi = hi < 8 ? hi + 2 : hi;
            take([](long) { return true; });
        } else {
            // hi is one column to the right, so the remaining column is dropped: 2 and 6 give 2,
            // 3, 5, 6, without 4.
            take([&](long x) { return (x % 3) + 1 != colLo; });
        }
        break;
    default:
        if (colLo == 1) {
            // lo is in the first column and hi in the third, so the range already consists of
            // whole rows: 1 and 6 give 1 to 6.
            take([](long) { return true; });
        } else {
            // hi is one column to the left of lo, so the corners lie one outside the range: 2 and
            // 4 widen to 1 to 5, and dropping 3 leaves 1, 2, 4, 5.
            lo = lo > 1 ? lo - 1 : lo;
            hi = hi < 9 ? hi + 1 : hi;
            take([&](long x) { return (x + 2) % 3 != colLo; });
        }
        break;
    }
    return zones;
}

} // namespace

void LayoutElement::UpdateJoins(long zone, long joinToZone) {
    if (!IsZoneNumber(zone) || !IsZoneNumber(joinToZone)) {
        return;
    }
    Load();
    auto db = Db();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    const std::set<long> area = JoinRectangle(zone, joinToZone);
    const bool middleColumn = area == std::set<long>{2, 5, 8};
    const bool middleRow = area == std::set<long>{4, 5, 6};
    // Remembered before the update, because SplitBrokenRegion reloads joins_ and the area that
    // joinToZone used to belong to could not be found any more.
    const long formerRoot = joins_[joinToZone - 1];

    auto builder = databases->GetQueryBuilder();
    for (long x = 1; x <= 9; ++x) {
        const long c = joins_[x - 1];
        long value = c;
        if (area.count(x)) {
            value = zone;
        } else if (c == zone || area.count(c)) {
            // The zone lies outside the new area but showed a zone now inside it. With 1 and 2
            // showing 1, joining 1 to 4 takes 1 away, so 2 shows itself again.
            value = x;
        } else if (middleColumn) {
            // A middle column cuts areas that reached across it. With 1, 2, 3 showing 3 and the
            // column 2, 5, 8 joined, zone 1 goes back to itself and 3 keeps its own content.
            if ((ColumnOf(x) == 1 && ColumnOf(c) == 3) || (ColumnOf(x) == 3 && ColumnOf(c) == 1)) {
                value = x;
            }
        } else if (middleRow) {
            // The same for the middle row: with 1, 4, 7 showing 7 and the row 4, 5, 6 joined, zone
            // 1 goes back to itself.
            if ((x < 4 && c > 6) || (x >= 7 && c < 4)) {
                value = x;
            }
        }
        if (value != c) {
            builder->AddLongField("zone" + Id(x) + "join", value);
        }
    }
    DbTransaction transaction(db, Utility());
    // Only changed joins were added, so joining an area that is already joined this way sends no
    // update.
    if (builder->PairCount() > 0) {
        builder->ExecuteUpdate(*db, "layoutelement",
                               "elementid=" + Id(elementId_) + " AND featureid = " + Id(featureId_));
    }
    // Runs after the update, since it judges the area by the stored joins, and before the commit,
    // so that both writes belong to one transaction.
    SplitBrokenRegion(formerRoot);
    transaction.Commit();
    loaded_ = false;
    RefreshLayoutHtml();
}

// An area whose rows hold different numbers of its zones is no rectangle any more: its zones
// stand alone again.
void LayoutElement::SplitBrokenRegion(long root) {
    // The joins in memory date from before the update in UpdateJoins and would hide the change.
    loaded_ = false;
    Load();
    std::array<long, 3> counts{};
    for (long x = 1; x <= 9; ++x) {
        if (joins_[x - 1] == root) {
            ++counts[(x - 1) / 3];
        }
    }
    bool broken = false;
    for (int r = 0; r < 3; ++r) {
        for (int s = r + 1; s < 3; ++s) {
            // Rows without a zone of the area do not count. Taking 5 out of 1, 2, 4, 5 leaves 2
            // zones in the first row and 1 in the second, which is broken; counts of 2, 2, 0 are
            // not.
            broken = broken || (counts[r] >= 1 && counts[s] >= 1 && counts[r] != counts[s]);
        }
    }
    auto db = Db();
    if (!broken || !db) {
        return;
    }
    std::string items;
    for (long x = 1; x <= 9; ++x) {
        if (joins_[x - 1] == root) {
            items += (items.empty() ? "" : ", ") + std::string("zone") + Id(x) + "join = " + Id(x) + " ";
        }
    }
    // joins_ still holds the old values after this write; UpdateJoins clears loaded_ afterwards
    // for that reason.
    db->ExecuteQuery("UPDATE layoutelement SET " + items + "WHERE elementid = " + Id(elementId_) + ";");
}

} // namespace wq
