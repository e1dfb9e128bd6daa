/*
 * Builds the html that surrounds a page's body from the site's layout elements, as an opening and
 * a closing half. Configure must come first, since the other methods reach the visit through the
 * page it stores. GetLayout then reads the visible elements and turns them into legacy table rows,
 * nested blocks or both; on either path the zone markers in an element's html are replaced by
 * rendered navigation, text or images. GetElementContent renders one element by itself and marks
 * its ids with a suffix, which the zone code shares through embedSuffix_. ShutDown ends the use of
 * the page.
 */
#include "page/layout/Layout.h"

#include "core/common/FieldValues.h"
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/layouts/LayoutZone.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/style.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/layout/LayoutBlock.h"
#include "page/layout/LayoutThickness.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr const char* kClass = "Layout";
constexpr std::string_view kLayoutScript = "../v/js/wqLayout.js";
constexpr std::string_view kLayoutStyle = "../v/css/wqLayout.css";
constexpr std::string_view kSpacer =
    "<img src=\"../v/images/spacer.gif\" alt=\"\" style=\"display: block; width: 1px; height: 1px;\" />";
constexpr std::string_view kLegacyTable =
    "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; width: 100%;\">";

bool IsNumericText(std::string_view text) {
    return platform::IsNumeric(platform::Variant(std::string(text)));
}

// A numeric size is taken as pixels.
std::string WithPixels(std::string size) {
    // "180" becomes "180px", while "60%" and "12em" stay as they are. Empty stays empty, which
    // lets the caller leave the declaration out.
    if (!size.empty() && IsNumericText(size)) {
        size += "px";
    }
    return size;
}

// Letters, digits and "_" only: the suffix enters element ids, a pattern and a replacement text.
bool IsEmbedSuffix(std::string_view suffix) {
    // An empty suffix passes this test too.
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Appends "visibility: hidden;" to the style of the last cell opened with that id in the html, as far as the cell's
// opening tag has a style attribute (nothing changes otherwise). Text of earlier zones may hold line breaks, so the
// cell is found by its id rather than by one pattern over the whole html.
void HideZoneCell(std::string& html, std::string_view zoneHtmlId) {
    // The closing quote belongs to the search text: without it "LOZone1" would also find the cell
    // "LOZone12".
    const std::string opening = "<td id=\"" + std::string(zoneHtmlId) + "\"";
    const std::size_t cell = html.rfind(opening);
    if (cell == std::string::npos) {
        return;
    }
    const std::size_t tagEnd = html.find('>', cell);
    // The search may run on into a later tag, so a hit behind the cell's own ">" is rejected
    // below.
    const std::size_t style = html.find(" style=\"", cell + opening.size());
    if (style == std::string::npos || style > tagEnd) {
        return;
    }
    // 8 is the length of the text searched for above, from its space to its opening quote, so the
    // search starts inside the attribute value. The declaration goes in before the closing quote:
    // "width: 50%;" becomes "width: 50%;visibility: hidden;".
    const std::size_t quote = html.find('"', style + 8);
    if (quote == std::string::npos || quote > tagEnd) {
        return;
    }
    html.insert(quote, "visibility: hidden;");
}

// Resets the embed suffix however the element's rendering ends.
class SuffixGuard {
public:
    // Holds a reference, so the string must outlive the guard. The end of the guard empties the
    // string and does not bring back an earlier value; copying is barred because a copy's end
    // would clear the suffix too early.
    SuffixGuard(std::string& suffix, std::string value) : suffix_(suffix) { suffix_ = std::move(value); }
    SuffixGuard(const SuffixGuard&) = delete;
    SuffixGuard& operator=(const SuffixGuard&) = delete;
    ~SuffixGuard() { suffix_.clear(); }

private:
    std::string& suffix_;
};

} // namespace

Layout::Layout() = default;
Layout::~Layout() = default;

// The page is kept as a plain pointer and is not owned: it must live until ShutDown. Without a
// visit the method throws before any feature is read.
void Layout::Configure(WqClass& page) {
    page_ = &page;
    const auto visit = page.Visit();
    if (!visit) {
        throw Error(91, kClass, "The layout needs the page's visit");
    }
    currentFeature_ = visit->CurrentFeature();
    auto features = visit->Features();
    layoutFeature_ = features->GetFeature(visit->Site()->LayoutFeatureId());
    // Only the setting value 0 turns list navigation on; the fallback 1 leaves it off.
    listNav_ = Common::ToLong(layoutFeature_->GetSetting("NavRendering"), 1) == 0;
    features->Layout()->PerformViewChecks(layoutFeature_->FeatureId());
    page.SetLayoutStyleSheetId(layoutFeature_->StyleSheetId());
}

// The layout feature, fetched in Configure, is shut down here, while the visit's current feature
// is merely let go. The null test allows a second call. Afterwards page_ is null, and the methods
// that use it do so without a check.
void Layout::ShutDown() {
    if (layoutFeature_) {
        layoutFeature_->ShutDown();
    }
    layoutFeature_.reset();
    currentFeature_.reset();
    page_ = nullptr;
}

Service<wq::Layout> Layout::Layouts() {
    return page_->Visit()->Features()->Layout();
}

std::string Layout::Setting(Feature& feature, std::string_view name) {
    return platform::CStr(feature.GetSetting(name));
}

// Returns the legacy halves; the body belongs between them, inside the open cell. The block form
// is left in openHtml_ and closeHtml_ instead. Legacy rows and element heights are appended to
// members, so a second call on the same object would add to those of the first.
std::array<std::string, 2> Layout::GetLayout(LayoutTypeEnum layoutType) {
    const long elementType = Common::ToLong(currentFeature_->GetSetting("LayoutElementType"), 0);
    // Type 1 builds no elements and returns just the empty frame, type 2 takes the elements listed
    // in the feature's setting, and other values take every visible element.
    if (elementType != 1) {
        std::string filter;
        if (elementType == 2) {
            filter = Setting(*currentFeature_, "LayoutElementIds");
            // An empty list must not stay empty here, because VisibleElements reads an empty
            // filter as no restriction.
            if (filter.empty()) {
                filter = "0";
            }
        }
        if (layoutType == LayoutTypeLegacy || layoutType == LayoutTypeBoth) {
            BuildLegacyLayout(filter);
        }
        if (layoutType == LayoutTypeCurrent || layoutType == LayoutTypeBoth) {
            BuildCurrentLayout(filter);
        }
        const std::string legacyFlag = layoutType == LayoutTypeLegacy ? "1" : "0";
        // The collected list starts with a comma, as in ",'LOEl5', 40,'LOEl7', 60"; substr(1)
        // drops it to give a valid script array.
        if (!elementHeights_.empty()) {
            page_->AddBodyOnLoadItem("wqLayout.SetElHeights([" + elementHeights_.substr(1) + "], " + legacyFlag + ");");
        }
        page_->AddFileLink1(kLayoutScript);
        page_->AddBodyOnLoadItem("wqLayout.SetBodyHeight(" + legacyFlag + ");");
    }
    const std::string width = PageWidth();
    return {ContainerOpenHtml() + "<table id=\"LOpage\" class=\"LOpage\" style=\"width: " + width +
                ";\" cellpadding=\"0\" cellspacing=\"0\">" + legacyOpenHtml_ +
                "<tr><td style=\"vertical-align: top; width: 100%; height: 100%;\">",
            "</td></tr>" + legacyCloseHtml_ + "</table>" + ContainerCloseHtml()};
}

std::vector<std::shared_ptr<LayoutElement>> Layout::VisibleElements(std::string_view filter) {
    const auto layouts = Layouts();
    const long layoutFeatureId = layoutFeature_->FeatureId();
    const auto user = page_->Visit()->CurrentUser();
    // The manager's id reader selects none for an empty list; an empty filter means every element, which its
    // reader of explicit elements gives for an empty list.
    const auto rs = filter.empty() ? layouts->GetVisibleElementRs(layoutFeatureId, "", user.get())
                                   : layouts->GetVisibleElementRsById(layoutFeatureId, user.get(), filter);
    std::vector<std::shared_ptr<LayoutElement>> elements;
    if (!rs) {
        return elements; // the read failed and ended the visit: the page answers that
    }
    // The order of the records is kept, and it matters: both builders put later elements inside
    // earlier ones.
    while (!rs->Eof()) {
        elements.push_back(layouts->GetElement(layoutFeatureId, FieldLong(rs->Fields()["elementid"])));
        rs->MoveNext();
    }
    return elements;
}

std::string Layout::PageWidth() {
    return WithPixels(Setting(*layoutFeature_, "PageWidth"));
}

std::string Layout::ContainerOpenHtml() {
    const std::string align = Setting(*layoutFeature_, "PageAlign");
    // Internet Explorer's quirks mode does not center a block by automatic margins, so a table
    // cell with text-align does the work there.
    if (page_->IeQuirks()) {
        return "<table style=\"width: 100%; border: none;\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
               "style=\"vertical-align: top; text-align: " +
               align + ";\">";
    }
    std::string html = "<div id=\"container\" style=\"width: " + PageWidth() + "; margin-top: 0px; margin-bottom: 0px;";
    if (align == "center") {
        html += "margin-left: auto; margin-right: auto;";
    } else if (align == "left") {
        html += "margin-left: 0px; margin-right: auto;";
    } else if (align == "right") {
        html += "margin-left: auto; margin-right: 0px;";
    }
    return html + "\">";
}

// Has to take the same branch as ContainerOpenHtml, or the tags would not match.
std::string Layout::ContainerCloseHtml() {
    return page_->IeQuirks() ? "</td></tr></table>" : "</div>";
}

void Layout::AddElementHeight(long elementId, long percent) {
    // Element 12 at 40 percent adds ",'LOEl12', 40". The name has to equal the id of the element's
    // table, hence the suffix.
    elementHeights_ += ",'LOEl" + std::to_string(elementId) + embedSuffix_ + "', " + std::to_string(percent);
}

// Neighbouring elements of the same direction share a block, and a change between stacked (Top,
// Bottom) and side (Left, Right) opens a new block inside the current one. Top, Bottom, Left, Top
// gives three blocks: the first holds Top and Bottom, the second Left, the innermost the last Top.
void Layout::BuildCurrentLayout(std::string_view filter) {
    std::unique_ptr<LayoutBlock> outermost;
    LayoutBlock* current = nullptr;
    for (const auto& element : VisibleElements(filter)) {
        const std::string position = element->Position();
        const bool side = position == "Left" || position == "Right";
        if (!outermost) {
            outermost = std::make_unique<LayoutBlock>();
            outermost->Configure(page_, side);
            current = outermost.get();
        } else if (side != current->IsSide()) {
            auto inner = std::make_unique<LayoutBlock>();
            inner->Configure(page_, side);
            // The pointer is taken before the move, which leaves inner empty. The enclosing block
            // owns the new one, so current stays valid as long as outermost lives.
            LayoutBlock* next = inner.get();
            current->Inner(std::move(inner));
            current = next;
        }
        const long elementId = element->ElementId();
        LayoutContent content;
        content.Configure(element->Width(), "", ExpandZoneEmbeds(elementId, element->GetLayoutHtml()));
        std::string height = element->Height();
        // Percentages go to the page script: "40%" loses its sign and is recorded as 40. Text that
        // is not a number without the sign is passed over.
        if (height.find('%') != std::string::npos) {
            std::erase(height, '%');
            if (IsNumericText(height)) {
                AddElementHeight(elementId, Common::ToLong(platform::Variant(height), 100));
            }
        }
        if (position == "Top" || position == "Left") {
            current->AddBefore(std::move(content));
        } else if (position == "Bottom" || position == "Right") {
            current->AddAfter(std::move(content));
        }
    }
    std::string blocksOpen;
    std::string blocksClose;
    if (outermost) {
        // The body's outer width comes from the current feature's style sheet, not the layout's. A
        // result with a percentage is handed on as empty.
        std::string innerWidth = GetTagOuterWidth(currentFeature_->StyleSheetId(), ".pseudobody");
        if (innerWidth.find('%') != std::string::npos) {
            innerWidth.clear();
        }
        outermost->BuildHtml(innerWidth, "");
        // Both halves are fetched before ShutDown releases the block.
        blocksOpen = outermost->OpenHtml();
        blocksClose = outermost->CloseHtml();
        outermost->ShutDown();
    }
    openHtml_ =
        ContainerOpenHtml() + "<div id=\"LOpage\" class=\"LOpage\" style=\"width: " + PageWidth() + ";\">" + blocksOpen;
    closeHtml_ = blocksClose + "</div>" + ContainerCloseHtml();
}

void Layout::BuildLegacyLayout(std::string_view filter) {
    for (const auto& element : VisibleElements(filter)) {
        AddLegacyElement(*element);
    }
}

void Layout::AddLegacyElement(LayoutElement& element) {
    const long elementId = element.ElementId();
    const std::string html = ExpandZoneEmbeds(elementId, element.GetLayoutHtml());
    std::string heightPart;
    std::string height = element.Height();
    if (!height.empty()) {
        // "120" becomes "120px" for the css. "40%" stays in the css as it is and is also recorded
        // for the script as 40.
        if (IsNumericText(height)) {
            height += "px";
        } else if (height.back() == '%') {
            AddElementHeight(elementId, Common::ToLong(platform::Variant(height.substr(0, height.size() - 1)), 100));
        }
        heightPart = " height: " + height + ";";
    }
    const std::string width = WithPixels(element.Width());
    const std::string widthPart = width.empty() ? std::string() : " width: " + width + ";";

    const std::string position = element.Position();
    const std::string table(kLegacyTable);
    std::string open;
    std::string close;
    if (position == "Top" || position == "Bottom") {
        std::string row =
            "<tr><td style=\"vertical-align: top; width: 100%;" + heightPart + "\">" + html + "</td></tr>";
        (position == "Top" ? open : close) = std::move(row);
    } else if (position == "Left") {
        // The side cell is complete in the opening half, and a second cell with its own table is
        // left open. Rows of later elements and the body land in that inner table until the
        // closing half ends it.
        open = "<tr><td style=\"vertical-align: top;\">" + table +
               "<tr><td style=\"vertical-align: top; height: 100%;" + widthPart + "\">" + html +
               "</td><td style=\"vertical-align: top; width: auto;\">" + table;
        close = "</table></td></tr></table></td></tr>";
    } else if (position == "Right") {
        // Mirror image of Left: the inner table opens first, so the element's own html has to wait
        // for the closing half.
        open = "<tr><td style=\"vertical-align: top;\">" + table +
               "<tr><td style=\"vertical-align: top; width: auto;\">" + table;
        close = "</table></td><td style=\"vertical-align: top; height: 100%;" + widthPart + "\">" + html +
                "</td></tr></table></td></tr>";
    }
    // Opening parts are appended and closing parts put in front, which keeps the tags nested with
    // the first element outermost. For Top, Left, Bottom the closing half is the Bottom row
    // followed by Left's closing tags, so Bottom lies beside the Left element, under the body.
    legacyOpenHtml_ += open;
    legacyCloseHtml_ = close + legacyCloseHtml_;
}

// Copies the html piece by piece and puts zone content in place of each marker. "<#Embed.LZ.3.0#>"
// means zone number 3 of the element; the last digit 0 asks for a spacer image if the content is
// empty, 1 leaves it empty. Only the html passed in is searched, so markers inside zone content
// are not expanded.
std::string Layout::ExpandZoneEmbeds(long elementId, std::string_view html) {
    const platform::RegExp kMarker = patterns::MakeRegExp("<#Embed.LZ.(\\d+).(0|1)#>", true);
    const auto layouts = Layouts();
    std::string result;
    std::size_t position = 0;
    for (const auto& marker : kMarker.Execute(html)) {
        // The first occurrence of the marker's text from here on is the match itself.
        const std::size_t at = html.find(marker.Value(), position);
        result.append(html.substr(position, at - position));
        position = at + marker.Value().size();
        const auto zone = layouts->GetZoneByZoneNumber(elementId, Common::ToLong(marker.SubMatches(0), 0));
        // Zone id 0 counts as no zone. The result so far is passed along because a marker stands
        // inside its cell, whose opening tag has already been copied and may need hiding.
        std::string content = zone->ZoneId() == 0 ? std::string() : GetZoneContent(*zone, result);
        if (content.empty() && platform::CStr(marker.SubMatches(1)) == "0") {
            content = kSpacer;
        }
        result += content;
    }
    // Text after the last marker; without markers this is the whole html.
    result.append(html.substr(position));
    return result;
}

// The content of an existing zone; its timing may hide the zone's cell, already in `result`.
std::string Layout::GetZoneContent(LayoutZone& zone, std::string& result) {
    const std::string zoneHtmlId = ZoneHtmlId(zone);
    const std::string zoneType = zone.zoneType();
    std::string menuStartScript;
    std::string content;
    // A zone of another type keeps empty content but still goes through the timing below.
    if (zoneType == "nav") {
        content = GetNavZoneHtml(zone, menuStartScript);
    } else if (zoneType == "text") {
        content = RenderZoneText(zone.textId());
    } else if (zoneType == "image") {
        content = page_->RenderImage(zone.ImageId(), "LOimage" + std::to_string(zone.ZoneId()));
    }
    // The menu's start script is handed over with the timing. It becomes an onload call of its own
    // only if the zone's cell is not to be hidden, so it is not registered here in both cases.
    if (page_->AddZoneTiming(zoneHtmlId, zone.StartShowDelay(), zone.StartFadeIn(), zone.StartHideDelay(),
                             zone.StartFadeOut(), menuStartScript)) {
        HideZoneCell(result, zoneHtmlId);
    } else if (!menuStartScript.empty()) {
        page_->AddOnloadCall(menuStartScript, "", "");
    }
    return content;
}

std::string Layout::RenderZoneText(long textId) {
    const auto text = page_->Visit()->Features()->Texts()->GetTextByTextId(textId);
    return page_->RenderText(text->PublishedText());
}

std::string Layout::ZoneHtmlId(LayoutZone& zone) const {
    // Zone 7 gives "LOZone7", or "LOZone7_a" while an element is embedded with suffix "a".
    // HideZoneCell finds the cell by this text, so it must agree with the ids in the element's
    // html.
    return "LOZone" + std::to_string(zone.ZoneId()) + embedSuffix_;
}

std::string Layout::GetElementContent(long elementId, std::string_view embedSuffix) {
    const auto visit = page_->Visit();
    if (!IsEmbedSuffix(embedSuffix)) {
        visit->ReportError(kClass, "GetElementContent",
                           "The embed suffix \"" + std::string(embedSuffix) +
                               "\" holds other characters than letters, digits and \"_\"; the element is left out");
        return {};
    }
    const auto layouts = Layouts();
    const long layoutFeatureId = layoutFeature_->FeatureId();
    // An element the current user may not see gives empty html, and no script or style link is
    // added for it.
    if (!layouts->ElementIsVisible(layoutFeatureId, elementId, visit->CurrentUser().get())) {
        return {};
    }
    page_->AddFileLink1(kLayoutScript);
    page_->AddFileLink1(kLayoutStyle);
    std::string html = layouts->GetElement(layoutFeatureId, elementId)->GetLayoutHtml();
    // Set before the zones are expanded, since ZoneHtmlId reads it. The leading "_" also keeps a
    // digit apart from the group number in the replacement below: suffix "1" gives "$3_1", not
    // "$31".
    SuffixGuard guard(embedSuffix_, "_" + std::string(embedSuffix));
    const platform::RegExp kIds =
        patterns::MakeRegExp("(?:(<table id=\"LOEl\\d+)(\")|(<td id=\"LOZone\\d+)(\"))", true);
    // One alternative matches at a time and the groups of the other are empty, so one replacement
    // text serves both: LOEl5 becomes LOEl5_a. Ids are renamed before zone content comes in, so
    // that content keeps its own ids.
    html = kIds.Replace(html, "$1$3" + embedSuffix_ + "$2$4");
    return ExpandZoneEmbeds(elementId, html);
}

// Adds up the tag's width and what lies at its sides. In quirks mode the css width already
// includes padding and border, so only margins are added: width 600px, padding 10px and border 1px
// on both sides make 622px in standard mode, 600px in quirks mode.
std::string Layout::GetTagOuterWidth(long styleSheetId, std::string_view tagName) {
    static const std::array<std::string_view, 3> kQuirks = {"width", "margin-left", "margin-right"};
    static const std::array<std::string_view, 7> kStandard = {
        "width", "margin-left", "border-left", "padding-left", "padding-right", "border-right", "margin-right"};
    const bool quirks = page_->IeQuirks();
    const auto tag = page_->Visit()->Style()->GetTagDict(styleSheetId, tagName, 0);
    LayoutThickness thickness;
    bool widthAdded = false;
    const auto add = [&](std::string_view property) {
        // A missing tag or property counts as empty text.
        const platform::Variant* value = tag ? tag->Lookup(platform::Variant(std::string(property))) : nullptr;
        std::string text = value ? platform::CStr(*value) : std::string();
        if (property.find("border") != std::string_view::npos) {
            text = GetBorderWidth(text);
        }
        const bool added = thickness.Add(text);
        if (property == "width") {
            widthAdded = added;
        }
    };
    if (quirks) {
        std::for_each(kQuirks.begin(), kQuirks.end(), add);
    } else {
        std::for_each(kStandard.begin(), kStandard.end(), add);
    }
    // Margins, padding and borders alone make no outer width: unless the width itself was added,
    // the result is empty.
    return widthAdded ? thickness.Sum() : std::string();
}

std::string Layout::GetBorderWidth(std::string_view borderValue) {
    // Finds the width in a border shorthand, as a whole word between spaces or the ends of the
    // text: "solid 2px red" gives "2px". "none" or a number without a unit does not match and
    // gives empty text.
    const platform::RegExp kBorder = patterns::MakeRegExp("(?:^| )((\\d+)([a-z]{2})|(?:thin|medium|thick))(?: |$)");
    const auto matches = kBorder.Execute(borderValue);
    if (matches.Count() == 0) {
        return {};
    }
    const auto& match = matches.Item(0);
    // Group 0 is the whole word, group 1 the digits and group 2 the unit; digits are empty when a
    // keyword matched. "thin solid" thus falls through to the pixel values below.
    const std::string digits = platform::CStr(match.SubMatches(1));
    if (!digits.empty()) {
        return digits + platform::CStr(match.SubMatches(2));
    }
    const std::string keyword = platform::CStr(match.SubMatches(0));
    return keyword == "thin" ? "1px" : keyword == "medium" ? "3px" : "5px";
}

} // namespace wq::page
