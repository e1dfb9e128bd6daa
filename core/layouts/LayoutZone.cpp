// The layout zone record: loading, the getters, type changes with what a new type needs, writing
// the navigation fields back, where the navigation starts, and the zone's navigation document.
#include "core/layouts/LayoutZone.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/style.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <vector>

namespace wq {

namespace {

std::string Id(long value) {
    return std::to_string(value);
}

// Null at either step of the chain gives a null service, so a caller has one result to test.
Service<Layout> LayoutOf(IUtility* utility) {
    auto features = utility ? utility->Features() : nullptr;
    return features ? features->Layout() : nullptr;
}

// The slot is a local static, so it is constructed on first use, even when a setter runs during
// start-up. One slot serves the whole program: a creator set for one zone applies to each zone
// until it is replaced.
LayoutZone::TextCreator& TextCreatorSlot() {
    static LayoutZone::TextCreator creator;
    return creator;
}

} // namespace

void LayoutZone::SetTextCreator(TextCreator creator) {
    TextCreatorSlot() = std::move(creator);
}

// Clearing loaded_ makes the next getter read the row of the new element and zone. Until then the
// row fields keep what they held, while ElementId and zone answer at once because they need no
// row.
void LayoutZone::Configure(IUtility* utility, long elementId, long zoneNumber) {
    Manager::Configure(utility);
    elementId_ = elementId;
    zone_ = zoneNumber;
    loaded_ = false;
}

void LayoutZone::LoadZone() {
    if (loaded_) {
        return;
    }
    // The flag is set before the query, so a missing database or row is remembered as well and not
    // asked for again. Only Configure and a type change clear it.
    loaded_ = true;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // navroot holds a feature id, and the left join turns it into a navigation id and level. A
    // zone whose root has no navigation row still comes back, with 0 for both, where an inner join
    // would lose the zone itself.
    auto rs = db ? db->RunQuery("SELECT lz.*, le.featureid, COALESCE(n.navigationid, 0) AS navigationid, "
                                "COALESCE(n.level, 0) AS level FROM layoutzone lz INNER JOIN layoutelement le "
                                "ON lz.elementid = le.elementid LEFT JOIN navigation n ON lz.navroot = n.featureid "
                                "WHERE lz.elementid=" +
                                Id(elementId_) + " AND lz.zone=" + Id(zone_) + ";")
                 : nullptr;
    // The object may be loaded more than once, so everything is reset first. Otherwise a reload
    // that finds no row would keep the values of the earlier one.
    featureId_ = zoneId_ = textId_ = imageId_ = navDepth_ = navRoot_ = navOffset_ = 0;
    navigationId_ = level_ = flyoutCssId_ = previousTypes_ = 0;
    zoneType_.clear();
    navDivider_.clear();
    navDirection_.clear();
    flyoutJs_.clear();
    inlineChildNav_ = false;
    startShowDelay_ = startFadeIn_ = startHideDelay_ = startFadeOut_ = 0;
    if (!rs || rs->Eof()) {
        return;
    }
    auto& fields = rs->Fields();
    // The null test comes before CDbl, so an unset timing reads as 0.
    auto dbl = [&](const char* name) {
        const platform::Variant& value = fields[name].Value();
        return value.IsNull() ? 0.0 : platform::CDbl(value);
    };
    featureId_ = FieldLong(fields["featureid"]);
    zoneId_ = FieldLong(fields["zoneid"]);
    zoneType_ = FieldText(fields["zonetype"]);
    textId_ = FieldLong(fields["textid"]);
    imageId_ = FieldLong(fields["imageid"]);
    navDivider_ = FieldText(fields["navdivider"]);
    navDirection_ = FieldText(fields["navdirection"]);
    navDepth_ = FieldLong(fields["navdepth"]);
    navRoot_ = FieldLong(fields["navroot"]);
    navOffset_ = FieldLong(fields["navoffset"]);
    navigationId_ = FieldLong(fields["navigationid"]);
    level_ = FieldLong(fields["level"]);
    inlineChildNav_ = FieldFlag(fields["inlinechildnav"]);
    startShowDelay_ = dbl("startshowdelay");
    startFadeIn_ = dbl("startfadein");
    startHideDelay_ = dbl("starthidedelay");
    startFadeOut_ = dbl("startfadeout");
    flyoutCssId_ = FieldLong(fields["flyoutcssid"]);
    flyoutJs_ = FieldText(fields["flyoutjs"]);
    previousTypes_ = FieldLong(fields["previoustypes"]);
    rs->Close();
}

long LayoutZone::ZoneId() {
    LoadZone();
    return zoneId_;
}
long LayoutZone::textId() {
    LoadZone();
    return textId_;
}
long LayoutZone::ImageId() {
    LoadZone();
    return imageId_;
}
double LayoutZone::StartShowDelay() {
    LoadZone();
    return startShowDelay_;
}
double LayoutZone::StartFadeIn() {
    LoadZone();
    return startFadeIn_;
}
double LayoutZone::StartHideDelay() {
    LoadZone();
    return startHideDelay_;
}
double LayoutZone::StartFadeOut() {
    LoadZone();
    return startFadeOut_;
}
long LayoutZone::NavDepth() {
    LoadZone();
    return navDepth_;
}
bool LayoutZone::InlineChildNav() {
    LoadZone();
    return inlineChildNav_;
}
long LayoutZone::NavRoot() {
    LoadZone();
    return navRoot_;
}
long LayoutZone::NavOffset() {
    LoadZone();
    return navOffset_;
}
long LayoutZone::FlyoutCssId() {
    LoadZone();
    return flyoutCssId_;
}
std::string LayoutZone::zoneType() {
    LoadZone();
    return zoneType_;
}
std::string LayoutZone::NavDirection() {
    LoadZone();
    return navDirection_;
}
std::string LayoutZone::NavDivider() {
    LoadZone();
    return navDivider_;
}
void LayoutZone::NavDivider(std::string_view divider) {
    // Loading first matters: a load after the assignment would overwrite the new divider with the
    // stored one.
    LoadZone();
    navDivider_ = divider;
}
long LayoutZone::FeatureIdOrZero() {
    LoadZone();
    return featureId_;
}

// The bits are separate powers of two, so their sum records a set of types. The comparison is
// case-sensitive, and 0 for an unknown name is what makes the type setter ignore it.
long LayoutZone::ZoneTypeBit(std::string_view type) {
    if (type == "nav") {
        return 1;
    }
    if (type == "text") {
        return 2;
    }
    if (type == "image") {
        return 4;
    }
    return type == "empty" ? 8 : 0;
}

// Tests one bit by arithmetic: the remainder by twice the bit drops the higher bits, and what is
// left reaches the bit just when it is set. With previousTypes_ 5 (nav and image), bit 4 gives 5 %
// 8 = 5, so true, and bit 2 gives 5 % 4 = 1, so false. The caller must have loaded the zone, since
// nothing is loaded here.
bool LayoutZone::HadZoneType(long bit) {
    return bit > 0 && previousTypes_ % (2 * bit) >= bit;
}

void LayoutZone::AddPreviousType(long bit) {
    // Adding stands in for a bitwise or, so a bit must not be added twice: 1 + 1 would be 2 and
    // read as "text" instead of "nav".
    if (HadZoneType(bit)) {
        return;
    }
    previousTypes_ += bit;
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("UPDATE layoutzone SET previoustypes = " + Id(previousTypes_) +
                         " WHERE zoneid = " + Id(zoneId_) + ";");
    }
}

// Writes one column of the row and leaves the matching field in memory as it was, so the caller
// has to force a reload. The row is found by element and zone, not by zone id. Only a text value
// is escaped; the column name and a non-text value go into the statement as given, so they must be
// names from the code and formatted numbers.
void LayoutZone::UpdateZoneField(std::string_view column, std::string_view value, bool isText) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string literal = isText ? "'" + Common::SqlEscape(platform::Variant(value)) + "'" : std::string(value);
    db->ExecuteQuery("UPDATE layoutzone SET " + std::string(column) + "=" + literal +
                     " WHERE elementid=" + Id(elementId_) + " AND zone=" + Id(zone_) + ";");
}

// The zone's text: a block of the element's feature, sub-feature 0, published with "Edit Layout",
// of the layout-zone text type.
long LayoutZone::CreateZoneText() {
    constexpr long kLayoutZoneTextType = 13;
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto texts = features ? features->Texts() : nullptr;
    auto site = Utility() ? Utility()->Site() : nullptr;
    if (!texts || !site) {
        return 0;
    }
    return texts->InsertText(site->SiteId(), featureId_, 0, "", "Edit Layout", "", "", "", kLayoutZoneTextType);
}

// Stores the new type, then equips the zone if it never had that type. A zone going from "text" to
// "image" and back to "text" gets a text once: on the way back its bit is already in
// previousTypes_, so only zonetype is written and the old textid counts again.
void LayoutZone::zoneType(std::string_view type) {
    LoadZone();
    const long bit = ZoneTypeBit(type);
    if (bit == 0 || type == zoneType_) {
        return;
    }
    auto layout = LayoutOf(Utility());
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto styles = Utility() ? Utility()->Style() : nullptr;
    auto features = Utility() ? Utility()->Features() : nullptr;
    // The services are tested before the first write, so a missing one leaves the row as it was.
    if (!layout || !visit || !styles || !features) {
        return;
    }
    // "empty" takes the update path even for a zone without a row, where the statement matches
    // nothing. Any other type on such a zone needs the row to be created first.
    if (type == "empty" || zoneId_ != 0) {
        UpdateZoneField("zonetype", type, true);
    } else {
        layout->CreateZone(elementId_, zone_, type, "horizontal", "&nbsp;|&nbsp;");
        // The steps below need the id of the new row, and only a fresh read fills zoneId_.
        loaded_ = false;
        LoadZone();
    }
    // An empty type on a zone without a row writes nothing: there is no zone to give a style to.
    if (HadZoneType(bit) || zoneId_ == 0) {
        // Only the row has the new type so far; zoneType_ still has the old one until the next
        // getter reads again.
        loaded_ = false;
        return;
    }
    AddPreviousType(bit);
    std::string styleName = std::string(type);
    if (type == "nav") {
        // The element's position decides the navigation defaults and replaces those handed to
        // CreateZone. A zone of a "Left" element, for example, ends up vertical with an empty
        // divider, although its row was created as horizontal with one.
        const std::string position = layout->GetElement(featureId_, elementId_)->Position();
        const bool horizontal = position == "Top" || position == "Bottom";
        navDirection_ = horizontal ? "horizontal" : "vertical";
        navDivider_ = horizontal ? "&nbsp;|&nbsp;" : "";
        zoneType_ = "nav";
        Utility()->SiteDB()->ExecuteQuery("UPDATE layoutzone SET navdirection = '" + navDirection_ +
                                          "', navdivider = '" + Common::SqlEscape(platform::Variant(navDivider_)) +
                                          "', zonetype = 'nav' WHERE zoneid = " + Id(zoneId_) + ";");
        styleName = horizontal ? "navhor" : "nav";
    } else if (type == "text") {
        // A creator in the slot takes precedence over CreateZoneText. Either way only the id is
        // stored in the zone.
        const long newTextId = TextCreatorSlot() ? TextCreatorSlot()(Utility(), featureId_) : CreateZoneText();
        UpdateZoneField("textid", Id(newTextId), false);
    } else if (type == "image") {
        UpdateZoneField("imageid", Id(features->CreateImage(featureId_, "Edit Layout")), false);
    }
    // The style file follows the type: "text" reads layouttextstyle.xml, while "nav" reads
    // layoutnavhorstyle.xml for a horizontal zone and layoutnavstyle.xml for a vertical one.
    styles->ImportStyleXml(featureId_, Layout::kLayoutComponent,
                           visit->WQPath() + "/components/layout/layout" + styleName + "style.xml", Id(zoneId_),
                           elementId_);
    // The new text or image id was written to the row alone, so the fields are stale until they
    // are read again.
    loaded_ = false;
}

// Writes all the listed columns, changed or not, so the row must be loaded first or unset fields
// would overwrite stored ones. Values set in memory survive that call, because a loaded zone is
// not read again. The type, the text and image ids and the previous types are not part of this
// update.
void LayoutZone::Update() {
    LoadZone();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    // This has to come before the parameters are collected, because flyoutcssid is one of the
    // columns written below.
    if (navDepth_ > 1 && flyoutCssId_ == 0) {
        CreateFlyoutCss();
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("navdivider", navDivider_);
    builder->AddStringUpdateParam("navdirection", navDirection_);
    builder->AddLongUpdateParam("navdepth", navDepth_);
    builder->AddLongUpdateParam("navroot", navRoot_);
    builder->AddLongUpdateParam("navoffset", navOffset_);
    builder->AddBoolUpdateParam("inlinechildnav", inlineChildNav_);
    builder->AddDoubleUpdateParam("startshowdelay", startShowDelay_);
    builder->AddDoubleUpdateParam("startfadein", startFadeIn_);
    builder->AddDoubleUpdateParam("starthidedelay", startHideDelay_);
    builder->AddDoubleUpdateParam("startfadeout", startFadeOut_);
    builder->AddLongUpdateParam("flyoutcssid", flyoutCssId_);
    // An empty script is written too. That is how UpdateSettings discards the stored one, which
    // GetFlyoutJs then builds anew.
    builder->AddLongStringUpdateParam("flyoutjs", flyoutJs_);
    builder->TableName("layoutzone");
    builder->WhereClause("zoneid = " + Id(zoneId_));
    builder->ExecuteUpdateQuery(*db);
}

// A positive offset counts from the level of the root, zero or a negative one from the level of
// the current page. With the root at level 1, offset 2 gives 3 on every page; offset -1 gives 2 on
// a page at level 3, but 0 on a page at level 1, which is above the root and so becomes -1.
long LayoutZone::GetNavStartLevel() {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!visit || !visit->IsWebRequest()) {
        return -1;
    }
    LoadZone();
    long start = 0;
    if (navOffset_ > 0) {
        start = level_ + navOffset_;
    } else {
        auto current = visit->CurrentFeature();
        start = (current ? current->level() : 0) + navOffset_;
    }
    return start < level_ ? -1 : start;
}

long LayoutZone::GetCurrentNavRoot() {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!visit || !visit->IsWebRequest()) {
        return -1;
    }
    LoadZone();
    // With offset 1 the navigation starts right below the root, so the root is the answer wherever
    // the visitor is. For other offsets the current feature must lie below the root.
    if (navOffset_ == 1) {
        return navigationId_;
    }
    auto current = visit->CurrentFeature();
    if (!current || !current->IsDescendantOf(navigationId_)) {
        return -1;
    }
    const long start = GetNavStartLevel();
    const std::string ancestors = Common::CleanIdList(current->Ancestors(), "0");
    std::vector<std::string> ids;
    std::size_t begin = 0;
    // The condition includes the end position so that the last piece is collected too. "4,9" gives
    // "4" and "9", and an empty list gives one empty entry, which the range test below rejects.
    while (begin <= ancestors.size()) {
        const std::size_t comma = std::min(ancestors.find(',', begin), ancestors.size());
        ids.push_back(ancestors.substr(begin, comma - begin));
        begin = comma + 1;
    }
    const long highest = static_cast<long>(ids.size()) - 1;
    // Levels count from 1 and the vector from 0. With ancestors "4,9,15", highest is 2: start 2
    // returns 9, while start 3 and the -1 of GetNavStartLevel both return -1.
    if (start > 0 && start <= highest) {
        return Common::ToLong(platform::Variant(ids[start - 1]), 0);
    }
    return -1;
}

std::shared_ptr<platform::XmlDocument> LayoutZone::GetNavDom(long parentId, User* user, std::string_view permissionName,
                                                             Feature* currentFeature, std::string_view pageParamStr,
                                                             std::string_view siblingFormData, bool hideNavIfOverrides,
                                                             bool isULNav) {
    // The zone's own flag has effect only when the caller passes isULNav as well.
    const bool inlineChildren = InlineChildNav() && isULNav;
    auto navigation = Utility() ? Utility()->Navigation() : nullptr;
    if (!navigation) {
        return nullptr;
    }
    return navigation->GetLayoutSiteDom(parentId, NavDepth(), user, permissionName, currentFeature, pageParamStr,
                                        siblingFormData, hideNavIfOverrides ? 1 : 0, inlineChildren);
}

} // namespace wq
