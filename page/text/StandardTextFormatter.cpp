// The chain protocol, the scan of a text and the dispatch of one tag by its kind, with the simple kinds.
#include "page/text/StandardTextFormatter.h"

#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "StandardTextFormatter";

// The components whose features a widget tag shows.
enum WidgetComponentEnum : long {
    LoggedInOutComponent = 3000,
    NewsTickerComponent = 1500,
    SatelliteSearchComponent = 3200,
    QueryCookieClearComponent = 5400,
};

// Byte offset of the code point `count` code points after the one at byte `from` (the text is UTF-8: the
// expression layer has checked it).
std::size_t AdvanceCodePoints(std::string_view text, std::size_t from, long count) {
    std::size_t at = from;
    while (count > 0 && at < text.size()) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
        --count;
    }
    return at;
}

// A tag's number (its digits) as a 32-bit whole number; 6 for one past 32 bits.
long TagNumber(std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
    long long value = 0;
    for (const char c : significant) {
        if (c < '0' || c > '9') {
            throw Error(ErrorNumber::TypeMismatch, std::string(kClass), "Type mismatch");
        }
        value = value * 10 + (c - '0');
        if (value > 2147483647LL) {
            throw Error(ErrorNumber::Overflow, std::string(kClass), "Overflow");
        }
    }
    return static_cast<long>(value);
}

} // namespace

void StandardTextFormatter::Configure(WqClass& page) {
    page_ = &page;
}

void StandardTextFormatter::ShutDown() {
    page_ = nullptr;
    child_ = nullptr;
}

WqClass& StandardTextFormatter::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *page_;
}

std::string StandardTextFormatter::ExpandOptionString(std::string_view optionString) {
    return platform::Replace(platform::Replace(optionString, "&#35;", "#"), "&#58;", ":");
}

std::string StandardTextFormatter::GetQueryFieldElHtml(const platform::XmlNode& fieldEl, EmbedParam* paramObj,
                                                       long embedId) {
    return Page().TextFormatterObject().GetQueryFieldElHtml(fieldEl, embedId, false, paramObj, nullptr, "");
}

// ---- the chain

std::string StandardTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ExpandEmbedTags(textId, text, paramObj, this);
}

std::string StandardTextFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                   ITextFormatter* textFormatter) {
    // The child of an enclosing call (a text formatted while one of its tags expands) comes back afterwards.
    ITextFormatter* const enclosing = child_;
    child_ = textFormatter;
    struct Restore {
        ITextFormatter*& slot;
        ITextFormatter* value;
        ~Restore() { slot = value; }
    } restore{child_, enclosing};
    return DoExpandEmbedTags(textId, text, paramObj);
}

std::string StandardTextFormatter::ExpandLocalText(long textId, std::string_view text, EmbedParam& paramObj) {
    return DoExpandEmbedTags(textId, text, paramObj);
}

std::string StandardTextFormatter::DoExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj) {
    const platform::MatchCollection matches = Page().TextFormatterObject().GetEmbedTags(text);
    if (matches.Count() == 0) {
        return std::string(text);
    }
    // One forward pass in bytes. The matches count code points, so each tag is found again from the end of the
    // previous one: its text's first occurrence there is the tag itself (the pattern has no anchors, look-arounds
    // or back references, so text that equals a match matches wherever it stands, and the expression took the
    // leftmost). Should that ever not hold, the code points are counted on from the previous tag.
    std::string html;
    html.reserve(text.size());
    std::size_t byteAt = 0;
    long codePointAt = 0;
    for (const platform::Match& match : matches) {
        std::size_t tagStart = text.find(match.Value(), byteAt);
        if (tagStart == std::string_view::npos) {
            tagStart = AdvanceCodePoints(text, byteAt, match.FirstIndex() - codePointAt);
        }
        html.append(text.substr(byteAt, tagStart - byteAt));
        byteAt = tagStart + match.Value().size();
        codePointAt = match.FirstIndex() + match.Length();
        html += child_ ? child_->ExpandTag(textId, match, paramObj) : ExpandTag(textId, match, paramObj);
    }
    if (byteAt < text.size()) {
        html.append(text.substr(byteAt));
    }
    return html;
}

std::string StandardTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    const long major = TagNumber(match.SubMatchText(0));
    const std::string& options = match.SubMatchText(2);
    const auto minor = [&match] { return TagNumber(match.SubMatchText(1)); };
    switch (major) {
    case TextEmbedWidget:
        return GetWidgetHtml(minor(), paramObj);
    case TextEmbedQueryInstance:
    case TextEmbedQueryRecordCount:
        return ExpandQueryInstanceTag(minor(), paramObj, major, options);
    case TextEmbedInternalSearch:
        return GetInternalSearchHtml(match);
    case TextEmbedCurrentFeature:
        return GetCurrentFeatureHtml(minor(), options, paramObj);
    case TextEmbedLoggedInUser:
        return minor() <= 2 ? match.Value() : std::string();
    case TextSiteLink:
        return GetSiteLink(minor(), match);
    case TextEmbedStandaloneSearchView:
        return GetStandaloneSearchViewHtml(minor(), options);
    case TextEmbedWqParam:
        return minor() == 0 ? match.Value() : std::string();
    case TextEmbedVisitor:
    case TextEmbedQueryCookieValue:
        return match.Value();
    case TextEmbedLayoutElement:
        return Page().GetLayoutElementContent(minor());
    case TextEmbedLoginLinkMode:
        return GetLoginLink(match);
    case TextEmbedPanelTitle:
        return GetPanelTitleHtml(textId, match, paramObj);
    case TextEmbedPanelContent:
        return GetPanelContentHtml(textId, match, paramObj);
    default:
        return {}; // the kinds of the specialised formatters, and kinds nobody knows
    }
}

// ---- widgets

std::string StandardTextFormatter::GetWidgetHtml(long featureId, EmbedParam& paramObj) {
    WqClass& page = Page();
    const std::shared_ptr<Feature> feature = page.Visit()->Features()->GetFeature(featureId);
    const ShutDownGuard<Feature> featureGuard(*feature);
    FormatterFactory& factory = page.TextFormatterObject().Formatters();
    std::shared_ptr<IPageWidget> widget;
    switch (feature->ComponentId()) {
    case NewsTickerComponent:
        widget = factory.NewNewsTickerWidget();
        break;
    case SiteTreeComponent:
        widget = factory.NewSiteTreeWidget();
        break;
    case SatelliteSearchComponent:
        widget = factory.NewSatelliteSearchWidget();
        break;
    default:
        return GetComponentWidgetHtml(feature, paramObj);
    }
    widget->Configure(page, feature);
    const ShutDownGuard<IPageWidget> widgetGuard(*widget);
    return widget->GetHtml();
}

std::string StandardTextFormatter::GetComponentWidgetHtml(std::shared_ptr<Feature> feature, EmbedParam& paramObj) {
    WqClass& page = Page();
    FormatterFactory& factory = page.TextFormatterObject().Formatters();
    std::shared_ptr<IWidget> widget;
    switch (feature->ComponentId()) {
    case LoggedInOutComponent:
        widget = factory.NewLoggedInOutWidget();
        break;
    case QueryCookieClearComponent:
        widget = factory.NewCookieClearWidget();
        break;
    default:
        return {};
    }
    widget->Configure(page, feature);
    const ShutDownGuard<IWidget> widgetGuard(*widget);
    return widget->GetHtml(paramObj);
}

// ---- site and log-in links

std::string StandardTextFormatter::GetSiteLink(long minor, const platform::Match& match) {
    WqClass& page = Page();
    const auto visit = page.Visit();
    switch (minor) {
    case 0:
    case 1: {
        const auto feature = visit->CurrentFeature();
        const auto user = visit->CurrentUser();
        const long id = minor == 0 ? visit->Navigation()->GetPreviousFeatureId(*feature, user.get())
                                   : visit->Navigation()->GetNextFeatureId(*feature, user.get());
        return id > 0 ? "../" + std::to_string(id) + "/" : std::string();
    }
    case 2:
        return match.Value();
    case 3:
    case 5: {
        std::string link;
        const std::string directUrl = page.DirectUrl();
        if (!directUrl.empty()) {
            link = "/" + directUrl;
            const std::string query = page.DirectUrlQueryString();
            if (!query.empty()) {
                link += "?" + query;
            }
        } else {
            link = "/" + std::to_string(visit->CurrentFeature()->FeatureId()) + "/";
            const std::string query = page.FullQueryString();
            if (!query.empty()) {
                link += "?" + query;
            }
        }
        // The address and its query come from the request: encoded, they cannot end the attribute that holds them.
        return page.ScriptingContext()->HTMLEncode(minor == 3 ? ".." + link : link);
    }
    case 4:
        return "../v/wq/ClearQueryCookies.wq?0=" + std::to_string(visit->Site()->SiteId());
    default:
        return {};
    }
}

std::string StandardTextFormatter::GetLoginLink(const platform::Match& match) {
    static constexpr std::string_view kActions[] = {"showlogin", "showregister", "resetform", "showupdate", "logout"};
    WqClass& page = Page();
    const long minor = TagNumber(match.SubMatchText(1));
    const std::string_view action = minor >= 0 && minor <= 4 ? kActions[minor] : std::string_view();
    const auto feature = page.Visit()->CurrentFeature();
    long rfid = 0;
    std::string rqs;
    long n = 0;
    if (feature->ComponentId() != LoginComponent) {
        rfid = feature->FeatureId();
        rqs = page.FullQueryString();
    } else {
        // On the log-on page the values come back from the request: whole numbers, and the query URL-encoded.
        rfid = Common::ToLong(page.wqRequest("rfid"), 0);
        rqs = page.wqRequest("rqs");
        n = Common::ToLong(page.wqRequest("502"), 0);
    }
    std::string link = "?action=";
    link.append(action).append("&amp;rfid=").append(std::to_string(rfid));
    link.append("&amp;rqs=").append(page.ScriptingContext()->UrlEncode(rqs));
    link.append("&amp;502=").append(std::to_string(n));
    const std::string& options = match.SubMatchText(2);
    if (options.size() > 1) {
        if (link.find('?') != std::string::npos && options.front() == '?') {
            link.append("&amp;").append(options.substr(1));
        } else {
            link.append(options);
        }
    }
    return link;
}

// ---- collapsible panels

namespace {

struct PanelSettings {
    platform::Dictionary properties;
    std::string key;
    long initialState = 0;
};

std::string PropertyText(platform::Dictionary& properties, long type) {
    return properties.Exists(platform::Variant(type)) ? platform::CStr(properties.Item(platform::Variant(type)))
                                                      : std::string();
}

// The panel's stored properties, and the key its title and content tags share: the pairing id with the
// rendering's parameters, so that the same pairing on another page with the same parameters is the same panel.
PanelSettings ReadPanelSettings(WqClass& page, long textId, std::string_view options, const EmbedParam& paramObj) {
    const auto visit = page.Visit();
    const auto embeds = visit->Features()->Texts()->TextEmbeds();
    PanelSettings settings;
    settings.properties = embeds->GetEmbedPropertyDict(embeds->GetEmbedIdFromOptions(options), textId);
    settings.key = visit->Utilities()->GetMd5Hash(PropertyText(settings.properties, TextEmbedPropertyTypePairingId) +
                                                  paramObj.ParentParamStr());
    const std::string state = PropertyText(settings.properties, TextEmbedPropertyInitialState);
    settings.initialState = Common::ToLong(platform::Variant(state), 0);
    return settings;
}

} // namespace

std::string StandardTextFormatter::GetPanelTitleHtml(long textId, const platform::Match& match, EmbedParam& paramObj) {
    return GetPanelHtml(textId, match, paramObj, true);
}

std::string StandardTextFormatter::GetPanelContentHtml(long textId, const platform::Match& match,
                                                       EmbedParam& paramObj) {
    return GetPanelHtml(textId, match, paramObj, false);
}

std::string StandardTextFormatter::GetPanelHtml(long textId, const platform::Match& match, EmbedParam& paramObj,
                                                bool title) {
    WqClass& page = Page();
    PanelSettings settings = ReadPanelSettings(page, textId, match.SubMatchText(2), paramObj);
    auto panel = page.TextFormatterObject().Formatters().NewFormatterPanel();
    panel->Configure(page, TagNumber(match.SubMatchText(1)), settings.key, settings.initialState);
    const ShutDownGuard<Formatter_Panel> guard(*panel);
    // The local contents are texts of their own: their tags go through the same chain.
    const std::string first =
        ExpandLocalText(textId, PropertyText(settings.properties, TextEmbedPropertyTypeLocalContent), paramObj);
    if (!title) {
        return panel->GetContentHtml(first, paramObj);
    }
    const std::string second =
        ExpandLocalText(textId, PropertyText(settings.properties, TextEmbedPropertyTypeLocalContent2), paramObj);
    return panel->GetTitleHtml(first, second, paramObj);
}

// ---- standalone search views

std::string StandardTextFormatter::GetStandaloneSearchViewHtml(long minor, std::string_view options) {
    static const platform::RegExp kIds = patterns::MakeRegExp(R"(^(\d+)\.(\d+(?:,\d+)*)$)");
    std::string ids;
    const platform::MatchCollection matches = kIds.Execute(options);
    if (matches.Count() > 0) {
        ids = matches.Item(0).SubMatchText(1);
    }
    return Page().TextFormatterObject().GetSearchViewHtml(minor, ids);
}

} // namespace wq::page
