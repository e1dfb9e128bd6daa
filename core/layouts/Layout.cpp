// The layout manager: element and zone objects, element creation and removal, the first-time
// configuration of a layout feature, and the element query behind the visibility readers.
#include "core/layouts/Layout.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/style.h"
#include "core/texts/TextCache.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/regexp/RegExp.h"

#include <vector>

namespace wq {

namespace {

std::string Id(long value) {
    return std::to_string(value);
}

// The text is looked up between commas, so only a full name matches: ",Left," is found, ",Lef," is
// not. The comma test keeps out "Top,Bottom", which would otherwise match as one piece. Empty text
// becomes ",," and fails.
bool IsPosition(std::string_view position) {
    return position.find(',') == std::string_view::npos &&
           std::string_view(",Top,Bottom,Left,Right,").find("," + std::string(position) + ",") !=
               std::string_view::npos;
}

// Empty text passes, so callers test for it themselves. ExplicitCondition relies on this for open
// ranges such as "5-", whose right side is empty.
bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The result has at least one part: empty text gives one empty part, and "3,,5" gives "3", "" and
// "5". Callers therefore have to skip empty items.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The explicit-element list as a condition on sequences ("" when no item counts).
std::string ExplicitCondition(std::string_view list) {
    // For "3,5-7,-2", 3 goes to singles and the ranges go to parts, which gives "AND (le.sequence
    // IN(3) OR (le.sequence >= 5 AND le.sequence <= 7) OR (le.sequence <= 2)) ". Only digits from
    // the list reach the SQL text. Blanks are not trimmed, so " 5" is dropped.
    std::string singles;
    std::vector<std::string> parts;
    for (const std::string& item : Split(list, ',')) {
        const std::vector<std::string> sides = Split(item, '-');
        if (sides.size() == 1) {
            if (!item.empty() && AllDigits(item)) {
                singles += (singles.empty() ? "" : ",") + item;
            }
            continue;
        }
        // A lone "-" and an item with two dashes such as "1-2-3" add nothing; one empty side
        // leaves the range open there.
        if (sides.size() != 2 || !AllDigits(sides[0]) || !AllDigits(sides[1]) ||
            (sides[0].empty() && sides[1].empty())) {
            continue;
        }
        std::string range;
        if (!sides[0].empty()) {
            range = "le.sequence >= " + sides[0];
        }
        if (!sides[1].empty()) {
            range += (range.empty() ? "" : " AND ") + std::string("le.sequence <= ") + sides[1];
        }
        parts.push_back("(" + range + ")");
    }
    if (!singles.empty()) {
        parts.insert(parts.begin(), "le.sequence IN(" + singles + ")");
    }
    std::string condition;
    for (const std::string& part : parts) {
        condition += (condition.empty() ? "" : " OR ") + part;
    }
    // The outer parentheses hold the OR terms together against the AND conditions around them.
    // With no usable item the text is empty and puts no limit on sequences, unlike PositiveIds,
    // whose "0" selects no element.
    return condition.empty() ? "" : "AND (" + condition + ") ";
}

// The positive whole numbers of a comma list; "0" when none is left.
std::string PositiveIds(std::string_view list) {
    std::string ids;
    for (const std::string& item : Split(list, ',')) {
        // Numbers with a leading zero are refused along with 0 itself: "12,0,x,07,7" leaves
        // "12,7". The fallback "0" keeps the IN list from being empty.
        if (!item.empty() && item.size() <= 9 && item[0] != '0' && AllDigits(item)) {
            ids += (ids.empty() ? "" : ",") + item;
        }
    }
    return ids.empty() ? "0" : ids;
}

bool HasRow(const std::shared_ptr<platform::Recordset>& rs) {
    return rs && !rs->Eof();
}

// Holds the FROM clause as well and ends in a blank, so a join or the WHERE text can follow
// directly. The UNION branches in ElementQueryText share it, which keeps their columns equal in
// number and order.
constexpr const char* kElementColumns =
    "le.elementid, le.featureid, le.name, le.sequence, le.position, le.width, le.height, le.row1height,"
    "le.row2height, le.row3height, le.column1width, le.column2width, le.column3width, "
    "le.zone1join, le.zone2join, le.zone3join, le.zone4join, le.zone5join, le.zone6join, "
    "le.Zone7Join , le.Zone8Join, le.Zone9Join, le.usecelldims FROM layoutelement le ";

} // namespace

std::string Layout::ElementQueryText(const ElementQuery& query, std::string_view userGroups) {
    const std::string textJoin =
        query.textId != 0 ? " INNER JOIN layoutzone lz ON le.elementid = lz.elementid " : std::string();
    // These conditions go into every variant of the query. An element or text id of 0 means no
    // restriction by it. elementIds is optional instead, because a given but empty list must
    // select nothing.
    std::string where = "WHERE le.featureid=" + Id(query.featureId) + " ";
    if (query.elementId != 0) {
        where += "AND le.elementid = " + Id(query.elementId) + " ";
    }
    if (query.elementIds) {
        where += "AND le.elementid IN(" + PositiveIds(*query.elementIds) + ") ";
    }
    where += ExplicitCondition(query.explicitElements);
    if (query.textId != 0) {
        where += " AND lz.textid = " + Id(query.textId) + " ";
    }
    // Without a user the result has no leading count column, so its columns sit one place further
    // left than in the user form; read them by name.
    if (!query.user) {
        return "SELECT " + std::string(kElementColumns) + textJoin + where + "ORDER BY sequence";
    }
    const std::string groups = Common::CleanIdList(userGroups, "0");
    // One SELECT serves each show type. The type 1 join yields a row per matching group, and UNION
    // merges equal rows, so a user in two of the groups gets the element once. For type 2 the
    // group test stands in the ON part, so an element without a matching group survives the LEFT
    // JOIN and counts 0. If the element lists group 4, a user in 4 and 9 counts 1 and loses it,
    // while a user in 9 alone counts 0 and sees it.
    return "SELECT 0, " + std::string(kElementColumns) + textJoin + where + "AND le.showtype = 0 " +
           "UNION SELECT 0, " + kElementColumns + textJoin +
           "INNER JOIN elementpermission ep ON le.elementid = ep.elementid " + where +
           " AND le.showtype = 1 AND ep.groupid IN(" + groups + ") " +
           "UNION SELECT COUNT(ep.elementid) AS joincount, " + kElementColumns + textJoin +
           "LEFT JOIN elementpermission ep ON le.elementid = ep.elementid AND ep.groupid IN(" + groups + ") " + where +
           " AND le.showtype = 2 GROUP BY le.elementid HAVING joincount < 1 ORDER BY sequence";
}

std::shared_ptr<platform::Recordset> Layout::GetElementQueryRs(const ElementQuery& query, long cursorType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    const std::string groups = query.user ? query.user->AllUserGroups() : std::string();
    return db->RunQuery(ElementQueryText(query, groups), cursorType);
}

long Layout::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

std::shared_ptr<LayoutElement> Layout::GetElement(long featureId, long elementId) {
    auto element = std::make_shared<LayoutElement>();
    element->Configure(Utility(), CurrentSiteId(), featureId, elementId);
    return element;
}

std::shared_ptr<ISiteLayoutElement> Layout::GetSiteLayoutElement(long siteId, long featureId, long elementId) {
    auto element = std::make_shared<LayoutElement>();
    element->Configure(Utility(), siteId, featureId, elementId);
    return element;
}

std::shared_ptr<FileFolder> Layout::GetFileFolder() {
    auto files = Utility() ? Utility()->FileManagement() : nullptr;
    return files ? files->GetOrCreateFolder("layout") : nullptr;
}

// The feature is looked up because an element object is set up with both ids. The result is not
// null even when no row has the id, so CreateZone can use it directly.
std::shared_ptr<LayoutElement> Layout::GetElementById(long elementId) {
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    const long featureId =
        databases
            ? databases->GetLongFromQuery("SELECT featureid FROM layoutelement WHERE elementid = " + Id(elementId),
                                          "featureid", nullptr, 0)
            : 0;
    return GetElement(featureId, elementId);
}

long Layout::GetNextSequence() {
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    // One above the highest sequence of the whole table, not of one feature, to match the
    // renumbering in RemoveElement: with 7 as the highest the result is 8.
    return databases ? databases->GetLongFromQuery("SELECT sequence FROM layoutelement ORDER BY sequence DESC LIMIT 1;",
                                                   "sequence", nullptr, 0) +
                           1
                     : 1;
}

std::shared_ptr<LayoutElement> Layout::CreateElement(long featureId, std::string_view position) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!IsPosition(position) || !db || !databases) {
        return nullptr;
    }
    // A side element is 177px by 100%, a top or bottom one 100% by 25px. The first column and the
    // first row get the same sizes as the element.
    const bool side = position == "Left" || position == "Right";
    const std::string width = side ? "177px" : "100%";
    const std::string height = side ? "100%" : "25px";
    auto builder = databases->GetQueryBuilder();
    builder->AddStringField("name", "New Element");
    builder->AddLongField("featureId", featureId);
    builder->AddStringField("position", position);
    builder->AddStringField("width", width);
    builder->AddStringField("height", height);
    builder->AddStringField("column1width", width);
    builder->AddStringField("row1height", height);
    builder->AddLongField("sequence", GetNextSequence());
    const long elementId = static_cast<long>(builder->ExecuteSiteInsert(*db, "layoutelement"));
    if (elementId < 1) {
        return nullptr;
    }
    auto element = GetElement(featureId, elementId);
    element->StoreLayoutHtml();
    return element;
}

void Layout::CreateZone(long elementId, long zoneNumber, std::string_view zoneType, std::string_view navDirection,
                        std::string_view navDivider) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    // The fields added here serve the update and, if that touches no row, the insert too. The two
    // key columns are added only for the insert, because the update finds its row through them.
    auto builder = databases->GetQueryBuilder();
    builder->AddStringField("zonetype", zoneType);
    builder->AddLongField("navoffset", 1);
    builder->AddLongField("navdepth", 1);
    builder->AddLongField("navroot", 0);
    builder->AddStringField("navdirection", navDirection);
    builder->AddStringField("navdivider", navDivider);
    if (builder->ExecuteUpdate(*db, "layoutzone", "elementid = " + Id(elementId) + " AND zone = " + Id(zoneNumber)) <
        1) {
        builder->AddLongField("elementid", elementId);
        builder->AddLongField("zone", zoneNumber);
        builder->ExecuteSiteInsert(*db, "layoutzone");
    }
    // Comes after the row is written, so that the HTML is rebuilt from the new zone settings.
    GetElementById(elementId)->RefreshLayoutHtml();
}

void Layout::PerformViewChecks(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!db || !visit) {
        return;
    }
    // A first look outside the transaction lets an already configured feature leave without
    // opening one. Its answer may be stale by the UPDATE, which therefore tests configured again.
    auto rs = db->RunQuery("SELECT componentid FROM feature WHERE configured = 0 AND featureid=" + Id(featureId) + ";");
    if (!rs || rs->Eof()) {
        return;
    }
    rs->Close();
    DbTransaction transaction(db, Utility());
    // The flag is taken inside the transaction: of the first visits that saw it unset at once, one configures the
    // layout; the others wait for its row, then match nothing and leave it as it made it.
    if (db->ExecuteQuery("UPDATE feature SET configured = -1 WHERE featureid = " + Id(featureId) +
                         " AND configured = 0;") < 1) {
        return;
    }
    auto element = CreateElement(featureId, "Left");
    // Leaving here skips Commit, so the configured flag is not committed without an element to go
    // with it.
    if (!element) {
        return;
    }
    CreateZone(element->ElementId(), 1, "nav", "vertical", "");
    // CreateZone returns no id, so the new zone is asked for it. The style import needs that id,
    // which is why the zone comes first.
    const long zoneId = GetZoneByZoneNumber(element->ElementId(), 1)->ZoneId();
    if (auto styles = Utility()->Style()) {
        styles->ImportStyleXml(featureId, kLayoutComponent, visit->WQPath() + "/components/layout/layoutnavstyle.xml",
                               Id(zoneId), element->ElementId());
    }
    transaction.Commit();
}

std::shared_ptr<platform::Recordset> Layout::GetElementZonesRs(long elementId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT * FROM layoutzone WHERE elementid = " + Id(elementId) + " ORDER BY zone;")
              : nullptr;
}

void Layout::RemoveElement(long featureId, long elementId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string element = Id(elementId);
    DbTransaction transaction(db, Utility());
    // Read before the DELETE takes the row away; the renumbering below needs the value.
    long sequence = 0;
    if (auto rs = db->RunQuery("SELECT sequence FROM layoutelement WHERE elementid = " + element); rs && !rs->Eof()) {
        sequence = FieldLong(rs->Fields()["sequence"]);
    }
    // Another feature's element (or none): nothing is changed.
    if (db->ExecuteQuery("DELETE FROM layoutelement WHERE elementid=" + element + " AND featureid=" + Id(featureId) +
                         ";") < 1) {
        return;
    }
    // Closes the gap over all features: with sequences 1 to 5 and 3 removed, 4 becomes 3 and 5
    // becomes 4. It must stay behind the DELETE check, or a foreign element id would shift the
    // order.
    db->ExecuteQuery("UPDATE layoutelement SET sequence = sequence - 1 WHERE sequence > " + Id(sequence) + ";");
    std::string textIds;
    std::string imageIds;
    std::string zoneIds;
    // The zone rows are where the text, image and zone ids come from, so these are collected
    // before the rows are deleted.
    if (auto zones = GetElementZonesRs(elementId)) {
        for (; !zones->Eof(); zones->MoveNext()) {
            auto& fields = zones->Fields();
            auto append = [](std::string& list, long id) {
                // An id of 0 stands for no text or image and is left out. A list can thus stay
                // empty, and the checks below then skip its deletion instead of sending an empty
                // IN list.
                if (id != 0) {
                    list += (list.empty() ? "" : ",") + Id(id);
                }
            };
            append(textIds, FieldLong(fields["textid"]));
            append(imageIds, FieldLong(fields["imageid"]));
            append(zoneIds, FieldLong(fields["zoneid"]));
        }
    }
    db->ExecuteQuery("DELETE FROM layoutzone WHERE elementid = " + element);
    if (!zoneIds.empty()) {
        db->ExecuteQuery("DELETE FROM layoutzonenavlevel WHERE zoneid IN(" + zoneIds + ");");
    }
    db->ExecuteQuery("DELETE FROM elementpermission WHERE elementid = " + element);
    if (!textIds.empty()) {
        auto features = Utility()->Features();
        auto texts = features ? features->Texts() : nullptr;
        if (texts) {
            texts->DeleteTextList(textIds);
        }
    }
    if (!imageIds.empty()) {
        db->ExecuteQuery("DELETE FROM image WHERE imageid IN (" + imageIds + ");");
    }
    const long siteId = CurrentSiteId();
    if (Visit* visit = Utility()->GetVisit()) {
        if (auto cache = visit->TextCache()) {
            cache->DeleteCachedText(siteId, 0, elementId);
        }
    }
    // Takes the same feature, component and element ids that PerformViewChecks passes to the style
    // import.
    if (auto styles = Utility()->Style()) {
        styles->DeleteSubOwnerTags(featureId, kLayoutComponent, elementId);
    }
    transaction.Commit();
}

// A null user applies no show type, so the answer is then whether the feature has the element at
// all.
bool Layout::ElementIsVisible(long featureId, long elementId, User* user) {
    ElementQuery query;
    query.featureId = featureId;
    query.elementId = elementId;
    query.user = user;
    return HasRow(GetElementQueryRs(query));
}

bool Layout::TextIsInVisibleElement(long featureId, long textId, User* user) {
    ElementQuery query;
    query.featureId = featureId;
    query.textId = textId;
    query.user = user;
    return HasRow(GetElementQueryRs(query));
}

std::shared_ptr<platform::Recordset> Layout::GetVisibleElementRs(long featureId, std::string_view explicitElements,
                                                                 User* user) {
    ElementQuery query;
    query.featureId = featureId;
    // Sequence numbers, not element ids; an empty list keeps every element the user may see.
    query.explicitElements = explicitElements;
    query.user = user;
    return GetElementQueryRs(query);
}

std::shared_ptr<platform::Recordset> Layout::GetVisibleElementRsById(long featureId, User* user,
                                                                     std::string_view elementIds) {
    ElementQuery query;
    query.featureId = featureId;
    query.user = user;
    // Always set here, so an empty list selects no element rather than all of them.
    query.elementIds = std::string(elementIds);
    return GetElementQueryRs(query);
}

std::shared_ptr<platform::Recordset> Layout::GetElementRs(long featureId, long elementId, long cursorType,
                                                          std::string_view explicitElements) {
    // No user is set, so elements come back whatever their show type.
    ElementQuery query;
    query.featureId = featureId;
    query.elementId = elementId;
    query.explicitElements = explicitElements;
    return GetElementQueryRs(query, cursorType);
}

std::shared_ptr<LayoutZone> Layout::GetZoneByZoneNumber(long elementId, long zoneNumber) {
    auto zone = std::make_shared<LayoutZone>();
    zone->Configure(Utility(), elementId, zoneNumber);
    return zone;
}

std::shared_ptr<LayoutZone> Layout::GetZoneByTextId(long textId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The zeros remain when no zone holds the text or there is no database, and the caller still
    // gets a zone object.
    long elementId = 0;
    long zoneNumber = 0;
    if (auto rs = db ? db->RunQuery("SELECT e.elementid, z.zone FROM layoutelement e "
                                    "INNER JOIN layoutzone z ON e.elementid = z.elementid WHERE z.textid = " +
                                    Id(textId))
                     : nullptr;
        rs && !rs->Eof()) {
        elementId = FieldLong(rs->Fields()["elementid"]);
        zoneNumber = FieldLong(rs->Fields()["zone"]);
    }
    return GetZoneByZoneNumber(elementId, zoneNumber);
}

} // namespace wq
