// The generic items of every page: the settings that all component pages share (style sheet, caching headers,
// status, heading, sibling form data, tracking and free scripts, the body's timed showing and hiding, a delayed
// redirect), and the editors' tool box appended after the layout.

#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/wqclass/FeatureSettings.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

#include <algorithm>
#include <utility>

namespace wq::page {

// Applies the shared settings of the visit's current feature to the page, once. The method and the
// builders it calls append to string members such as headScripts_, genericsHeadHtml_ and
// bodyStartHtml_, so a second run would write every script twice; genericsDone_ prevents that. The
// flag is also set when there is no visit or no current feature, so a later call does nothing even
// if a feature has appeared by then.
void WqClass::DoGenerics() {
    if (genericsDone_) {
        return;
    }
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    if (!feature) {
        genericsDone_ = true;
        return;
    }
    auto& f = *feature;
    AddStyleSheet(std::to_string(f.StyleSheetId()), "");
    // headers and status only where the consumer writes a response of its own
    auto* response = WriteOutputOk() ? Response() : nullptr;
    // The response pointer is null when the consumer writes no response of its own. Both header
    // steps test it, while the settings that only fill page buffers are still applied.
    if (response && settings::True(f, "PreventCache")) {
        response->SetCacheControl("no-store");
        response->AddHeader("cache-control", "no-store");
        response->AddHeader("Pragma", "no-store");
        response->SetExpires(-1);
    }
    const auto site = visit_->Site();
    // The status is set only for a page that has a direct address and is not the site's default
    // feature. A feature with HttpStatus 404 then answers 404, one without the setting answers
    // 200, and the default feature leaves the status untouched.
    if (response && !DirectUrl().empty() && site && f.FeatureId() != site->DefaultFeatureId()) {
        response->SetStatus(std::to_string(settings::Long(f, "HttpStatus", 200)));
    }
    heading_ = f.FeatureName();
    if (settings::True(f, "ShareFormDataWithSiblings")) {
        CollectSiblingFormData();
    }
    AddTrackingScripts();
    headScripts_ += settings::Text(f, "HeadTopScripts");
    genericsHeadHtml_ += settings::Text(f, "HeadScripts");
    bodyEndHtml_ += settings::Text(f, "EndBodyScripts");
    // The four settings are in seconds, and AddZoneTiming converts them. Its result says whether
    // the body has to start hidden because a script will show it, so it must not be replaced by a
    // test of the settings alone: with scripts off they have no effect.
    bodyHidden_ = AddZoneTiming("pseudobody", Common::DoubleOrZero(f.GetSetting("StartShowDelay")),
                                Common::DoubleOrZero(f.GetSetting("StartFadeIn")),
                                Common::DoubleOrZero(f.GetSetting("StartHideDelay")),
                                Common::DoubleOrZero(f.GetSetting("StartFadeOut")), "");
    const std::string redirectDelayUrl = settings::Text(f, "RedirectDelayUrl");
    // A request with redirect=no keeps the visitor on the page although a redirect is set up.
    if (!redirectDelayUrl.empty() && wqRequest("redirect") != "no") {
        const std::string url = ExpandLink(redirectDelayUrl)[0];
        const long delay = settings::Long(f, "RedirectDelay", 0);
        // The redirect is written twice, for browsers with and without scripts. The timer takes
        // milliseconds and the meta element seconds, so a delay of 5 becomes 5000 here and 5
        // below. The address is escaped for a script string here and for an HTML attribute there.
        AddJavaScript("setTimeout(\"location.assign('" + Common::JsQuoteEscape(url) + "');\", " +
                      std::to_string(1000 * delay) + ");");
        genericsHeadHtml_ += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(delay) +
                             "; URL=" + platform::asp::HTMLEncode(url) + "\" />";
    }
    genericsDone_ = true;
}

namespace {

// A script address without its scheme is asked for over the page's own.
std::string WithScheme(const std::string& address, bool secure) {
    return address.find("://") == std::string::npos ? (secure ? "https://" : "http://") + address : address;
}

// Writes the text as a single-quoted script literal. Callers pass the raw text, since escaping it
// beforehand would escape it twice.
std::string Quoted(std::string_view text) {
    return "'" + Common::JsQuoteEscape(text) + "'";
}

} // namespace

// Looks up the paid order named by request parameter 11 and passes it to the three script
// builders. The analytics script is written with or without an order, the two conversion scripts
// only with one. Other consumers than a web page get none of them.
void WqClass::AddTrackingScripts() {
    if (consumerType_ != WqPageConsumerWebPage) {
        return;
    }
    std::shared_ptr<Order> order;
    std::shared_ptr<Feature> orderFeature;
    // A missing or non-numeric parameter becomes 0, which skips the whole order lookup and its
    // database query.
    const long orderId = Common::ToLong(platform::Variant(wqRequest("11")), 0);
    if (orderId > 0 && visit_) {
        // Only a site with a shop has orders: asking another site for one would be a failing statement.
        auto db = visit_->SiteDB();
        auto shops = db ? db->RunQuery("SELECT featureid FROM feature WHERE componentid = " +
                                       std::to_string(OrderProcessorComponent) + " LIMIT 1;")
                        : nullptr;
        // Each step yields null when the one before it did, so a site without a shop, or a visit
        // already shut down, simply ends up with no order.
        auto features = shops && !shops->Eof() && !visit_->IsShutDown() ? visit_->Features() : nullptr;
        auto orders = features ? features->OrderProcessorFeatures() : nullptr;
        order = orders ? orders->GetOrder(orderId) : nullptr;
        // An id naming no order reads as an order not paid.
        if (order && order->FullyPaid() && !visit_->IsShutDown()) {
            orderFeature = features->GetFeature(order->FeatureId());
        }
        // Order and feature are kept together or not at all. An order that is not fully paid never
        // gets a feature above, so it is dropped here and cannot be reported as a sale.
        if (!orderFeature) {
            order.reset();
        }
    }
    // The builder only borrows these pointers; the shared pointers in this method keep both
    // objects alive. Both are null on an ordinary page view.
    AddAnalyticsScript(order.get(), orderFeature.get());
    if (order && orderFeature) {
        AddAdConversionScript(*order, *orderFeature);
        AddMarketingConversionScript(*order, *orderFeature);
        // Comes last because the builders above still read the settings of this feature.
        orderFeature->ShutDown();
    }
}

// Appends the page view script to the start of the body and, for a paid order, the transaction
// with its items. Both pointers may be null.
void WqClass::AddAnalyticsScript(Order* order, Feature* orderFeature) {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto installation = visit_ ? visit_->Installation() : nullptr;
    if (!feature || !installation) {
        return;
    }
    std::string account = orderFeature ? settings::Text(*orderFeature, "GoogleAnalyticsAC") : std::string();
    // Decided before the fallback below fills the account. If the order's feature has no account
    // but the current page has one, the page view is counted under the page's account and the
    // transaction is not sent.
    const bool trackTransaction = order && !account.empty();
    if (account.empty()) {
        account = settings::Text(*feature, "GoogleAnalyticsAC");
    }
    const std::string scriptHost = installation->AnalyticsScriptUrl();
    if (account.empty() || scriptHost.empty()) {
        return;
    }
    std::string script = "<script type=\"text/javascript\">/*<![CDATA[*/var _gaq = _gaq || [];"
                         "_gaq.push(['_setAccount', '" +
                         Common::JsQuoteEscape(account) + "']);_gaq.push(['_trackPageview']);";
    const platform::Variant siteSpeed = feature->GetSetting("GenerateGoogleSiteSpeed");
    // An unset setting counts as on: only a value that is present and false stops the load time
    // from being sent.
    if (Navigation::SettingText(siteSpeed).empty() || Navigation::SettingFlag(siteSpeed)) {
        script += "_gaq.push(['_trackPageLoadTime']);";
    }
    if (trackTransaction) {
        const Utilities utilities;
        const std::string id = std::to_string(order->OrderId());
        const auto site = visit_->Site();
        // The queue is worked off in order, so the transaction must be added before its items, and
        // _trackTrans must follow them to send the whole. Each item repeats the order id, which
        // ties it to this transaction.
        script += "_gaq.push(['_addTrans', " + Quoted(id) + ", " + Quoted(site ? site->SiteName() : std::string()) +
                  ", " + Quoted(utilities.GetUsCurrStr(order->GetTotalAmount())) + ", " +
                  Quoted(utilities.GetUsCurrStr(order->GetTax())) + ", " +
                  Quoted(utilities.GetUsCurrStr(order->GetShipping())) + ", " + Quoted(order->BillingTown()) + ", " +
                  Quoted(order->BillingCounty()) + ", " + Quoted(order->BillingCountry()) + "]);";
        auto items = order->GetOrderItemRs();
        // A missing or empty item list just skips the loop; the transaction is still sent with its
        // totals.
        for (; items && !items->Eof(); items->MoveNext()) {
            auto& fields = items->Fields();
            script += "_gaq.push(['_addItem', " + Quoted(id) + ", " + Quoted(wq::Common::GetFieldStr(fields["itemid"])) +
                      ", " + Quoted(wq::Common::GetFieldStr(fields["title"])) + ", 'Goods', " +
                      Quoted(utilities.GetUsCurrStr(platform::CCur(fields["itemprice"].Value()))) + ", " +
                      Quoted(std::to_string(Common::ToLong(fields["quantity"].Value(), 0))) + "]);";
        }
        script += "_gaq.push(['_trackTrans']);";
    }
    // The script is fetched with the scheme of the page itself, because browsers block plain http
    // scripts on an https page.
    const bool secure = ServerVariable("SERVER_PORT_SECURE") == "1";
    script += "(function() {var ga = document.createElement('script'); ga.type = 'text/javascript'; ga.async = true;"
              "ga.src = '" +
              Common::JsQuoteEscape(WithScheme(scriptHost, secure)) +
              "';var s = document.getElementsByTagName('head')[0] || document.getElementsByTagName('body')[0];"
              "s.appendChild(ga);})();/*]]>*/</script>";
    bodyStartHtml_ += script;
}

void WqClass::AddAdConversionScript(Order& order, Feature& orderFeature) {
    const auto installation = visit_ ? visit_->Installation() : nullptr;
    const std::string service = installation ? installation->AdConversionScriptUrl() : std::string();
    const std::string idText = settings::Text(orderFeature, "GoogleAdConvId");
    // The id is written unquoted into the script, so only digits are accepted. The limit of 18
    // digits keeps std::stoll below in range, since a long long holds every 18-digit number.
    if (service.empty() || idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos ||
        idText.size() > 18) {
        return;
    }
    // The conversion also drops leading zeros, so "00123" is written as 123; a script could read
    // the leading zeros as an octal number.
    const std::string id = std::to_string(std::stoll(idText)); // a number, written as one
    std::string label = settings::Text(orderFeature, "GoogleAdLabel");
    if (label.empty()) {
        label = "Purchase";
    }
    const std::string total = Utilities().GetUsCurrStr(order.GetTotalAmount());
    const std::string base = WithScheme(service, ServerVariable("SERVER_PORT_SECURE") == "1");
    // The total stands unquoted in the script's if, so a total of zero is false there and no
    // conversion value is set. The image in the noscript part carries id, total and label for
    // browsers without scripts. Its label is encoded first for the URL and then for the HTML
    // attribute.
    bodyStartHtml_ += "<script type=\"text/javascript\">/*<![CDATA[*/var google_conversion_id = " + id +
                      ";var google_conversion_language = " + Quoted(settings::Text(orderFeature, "GoogleAdLang")) +
                      ";var google_conversion_format = '1';var google_conversion_color = " +
                      Quoted(settings::Text(orderFeature, "GoogleAdColor")) + ";if (" + total +
                      ") {var google_conversion_value = " + total + ";}var google_conversion_label = " +
                      Quoted(label) + ";/*]]>*/</script><script type=\"text/javascript\" src=\"" +
                      platform::asp::HTMLEncode(base + "/conversion.js") +
                      "\"></script><noscript><div style=\"display:inline;\"><img height=\"1\" width=\"1\" "
                      "style=\"border-style:none;\" alt=\"\" src=\"" +
                      platform::asp::HTMLEncode(base + "/conversion/" + id + "/") + "?value=" + total +
                      "&amp;label=" + platform::asp::HTMLEncode(wq::Common::UrlEncode(label)) +
                      "&amp;script=0\" /></div></noscript>";
}

// Adds the conversion data of the order and the script that reads it, provided that the
// installation names a service and the order's feature an account.
void WqClass::AddMarketingConversionScript(Order& order, Feature& orderFeature) {
    const auto installation = visit_ ? visit_->Installation() : nullptr;
    const std::string service = installation ? installation->MarketingScriptUrl() : std::string();
    const std::string account = settings::Text(orderFeature, "YahooMarketingId");
    if (service.empty() || account.empty()) {
        return;
    }
    // Stays empty when the visit has no currency list; the conversion is then written with an
    // empty currency.
    std::string currency;
    if (auto currencies = visit_->Currencies()) {
        currency = currencies->GetCurrency(order.CurrencyId())->CurrencyCode();
    }
    const std::string library = WithScheme(service, ServerVariable("SERVER_PORT_SECURE") == "1");
    // The service address may already carry a query string, in which case the account is appended
    // with "&" instead of "?".
    const std::string source = library + (library.find('?') == std::string::npos ? "?" : "&") +
                               "aid=" + wq::Common::UrlEncode(account);
    // The script tags are written in pieces, "<scr" and "ipt", because a browser ends the
    // surrounding script element at the first closing script tag it meets, even inside a string.
    // The data object is set before the library is written, so that it is there when the library
    // runs.
    AddJavaScript("window.ysm_customData = new Object();window.ysm_customData.conversion = \"transId=" +
                  std::to_string(order.OrderId()) + ",currency=" + Common::JsQuoteEscape(currency) +
                  ",amount=" + Utilities().GetUsCurrStr(order.GetTotalAmount()) + "\";var ysm_accountid  = \"" +
                  Common::JsQuoteEscape(account) + "\";document.write(\"<scr\" + \"ipt type='text/javascript' src='" +
                  Common::JsQuoteEscape(platform::asp::HTMLEncode(source)) + "'></scr\" + \"ipt>\");");
}

void WqClass::CollectSiblingFormData() {
    // Picks out three kinds of numeric pairs: form_12.replyids=4,5, then form_12.userid=7 or
    // user.userid=7, and f3f4=5. From "x=1&form_12.userid=7&f3f4=5" the last two pairs are kept
    // and x is left out. The submatch used below excludes the leading "&", which is why the loop
    // adds its own separator.
    const auto matches =
        patterns::MakeRegExp(
            "(?:^|&)(((?:form_\\d+\\.replyids=,?(?:\\d+,?)+|(?:form_\\d+|user)\\.userid=\\d+)|(?:f\\d+f\\d+=\\d+)))",
            true)
            .Execute(FullQueryString());
    for (long i = 0; i < matches.Count(); ++i) {
        formDataForSiblings_ +=
            (formDataForSiblings_.empty() ? "" : "&") + platform::CStr(matches.Item(i).SubMatches(0));
    }
    const std::string referer = ServerVariable("HTTP_REFERER");
    const std::string cookie = RequestCookie("FormDataForSiblings");
    const std::string featureId = std::to_string(visit_ ? visit_->FeatureId() : 0);
    // Earlier data is taken over only when the visitor comes from this same feature. For feature
    // 12, a referer ending in "/12/?a=1" matches; one ending in "/13/" does not.
    if (!cookie.empty() && patterns::MakeRegExp("/(" + featureId + ")/[^/]*$").Test(referer)) {
        formDataForSiblings_ = MergeSiblingFormData(formDataForSiblings_, cookie);
    }
    // Written on every run, even when the text is empty, so data from another feature's page is
    // replaced rather than kept.
    SetResponseCookie("FormDataForSiblings", formDataForSiblings_);
}

// Joins the two texts, with the current request winning over the cookie. For example, current
// "form_5.userid=9" and previous "form_5.userid=7&form_6.userid=3" give
// "form_5.userid=9&form_6.userid=3".
std::string WqClass::MergeSiblingFormData(std::string_view current, std::string_view previous) {
    if (current.empty()) {
        return std::string(previous);
    }
    const auto pairs =
        patterns::MakeRegExp("form_(\\d+).(replyids|userid)=(,?\\d+(?:,\\d+)*,?)", true).Execute(current);
    // Without a form_N pair in the current text, the previous text is not added at all.
    if (pairs.Count() == 0) {
        return std::string(current);
    }
    std::string rest(previous);
    for (long i = 0; i < pairs.Count(); ++i) {
        const auto& pair = pairs.Item(i);
        // The pattern also takes the "&" after the removed pair, so that no doubled separator
        // stays behind in the middle of the text.
        rest = patterns::MakeRegExp("form_" + platform::CStr(pair.SubMatches(0)) + "\\." +
                                        platform::CStr(pair.SubMatches(1)) + "=[,\\d]*&?",
                                    true)
                   .Replace(rest, "");
    }
    std::string merged(current);
    if (!rest.empty()) {
        merged += (merged.ends_with('&') ? "" : "&") + rest;
    }
    return merged;
}

// Numbers placed in script calls need a decimal point, because a decimal comma would be read as
// the start of the next argument.
std::string WqClass::FormatInvariantDouble(double value) {
    return Utilities().GetUsDblStr(value);
}

// Registers the onload calls that show and hide an element, with all times given in seconds.
// Returns true only if a script will make the element visible, so the caller has to render it
// hidden; an element that is merely hidden later gives false. The extra script is used only in the
// showing case.
bool WqClass::AddZoneTiming(std::string_view elementId, double showDelay, double fadeIn, double hideDelay,
                            double fadeOut, std::string_view extra) {
    // Without scripts nothing could make a hidden element visible again, so no timing is applied.
    if (noScript_) {
        return false;
    }
    const std::string id(elementId);
    std::string hide;
    if (fadeOut > 0 || hideDelay > 0) {
        hide = "wqBwHlpr.FadeOut(\"" + id + "\", " + FormatInvariantDouble(fadeOut * 1000) + ");";
        if (hideDelay > 0) {
            // The hide delay counts from page load, but this call is handed to the showing step,
            // so the time used by showing is subtracted. With a show delay of 2, a fade-in of 1
            // and a hide delay of 10 seconds, 7000 milliseconds remain; a hide delay of 2 gives 0
            // instead of a negative time.
            hide = "setTimeout('" + hide + "', " +
                   FormatInvariantDouble(std::max(0.0, (hideDelay - (showDelay + fadeIn)) * 1000)) + ");";
        }
    }
    if (fadeIn > 0 || showDelay > 0) {
        // The hide call becomes a double-quoted argument of the show call, so its own quotes need
        // a backslash.
        hide = platform::Replace(hide + std::string(extra), "\"", "\\\"");
        std::string show = "wqBwHlpr.MakeVisibleAndFadeIn(\"" + id + "\", " + FormatInvariantDouble(fadeIn * 1000) +
                           ", \"" + hide + "\");";
        if (showDelay > 0) {
            // With a delay, the show call is wrapped in one more string, and the browser removes
            // one level of escaping when it reads that. The backslash before an inner quote is
            // therefore doubled, and single quotes are escaped because the new string uses them.
            show = platform::Replace(show, "\\\"", "\\\\\"");
            show = "setTimeout('" + platform::Replace(show, "'", "\\'") + "', " +
                   FormatInvariantDouble(showDelay * 1000) + ");";
        }
        AddOnloadCall(show, "", "");
        checkForNoScript_ = true;
        return true;
    }
    if (!hide.empty()) {
        AddOnloadCall(hide, "", "");
    }
    return false;
}

} // namespace wq::page

namespace wq::page {

// Builds the editors' menu and returns its container element, or an empty text if the user gets no
// link. Call it after the page has added its own edit controls, since it takes them from
// editControlScript_ and puts them behind its own links.
std::string WqClass::BuildToolBox() {
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto user = visit_ ? visit_->CurrentUser() : nullptr;
    const auto site = visit_ ? visit_->Site() : nullptr;
    if (!feature || !user || !site) {
        return {};
    }
    const long featureId = feature->FeatureId();
    // the components of the feature and of the layout are known here, so a question does not read their rows again
    const long componentId = feature->ComponentId();
    const auto may = [&user](long id, long component, std::string_view permission) {
        return id > 0 && user->HasComponentPermission(id, permission, component);
    };
    // the tool box's own links come first, the page's edit controls after a divider
    const std::string pageControls = std::exchange(editControlScript_, std::string());
    const auto installation = visit_->Installation();
    if (installation && installation->ShowComponentBEProps() &&
        user->HasPermission(site->SiteFeatureId(), "NoSuchPermission")) {
        // The id returned for this entry is the parent of the three entries added in the loop,
        // which makes them its submenu.
        const std::string details = AddEditControlLink("", "BE Details", "null", 0, false);
        const std::string data = "../v/wq/ComponentData.wq?500=" + std::to_string(feature->ComponentId()) + "&501=";
        long kind = 0;
        for (const char* name : {"Style", "Settings", "Permissions"}) {
            // The counter goes up with each name, so Style opens the data page with 501=0,
            // Settings with 501=1 and Permissions with 501=2.
            AddEditControlLink(details, name,
                               "function(){window.open('" + data + std::to_string(kind++) + "', 'data');}", 0, false);
        }
    }
    if (may(featureId, componentId, "EditDirectURLs")) {
        AddEditControlLink("", "DirectURLs", "function(){g_oWqToolBox.OpenDirectURLs();}", 0, false);
        AddFileLink1("../v/js/wqDrag.js");
    }
    if (may(featureId, componentId, "Edit Settings") || may(featureId, componentId, "Edit Style") ||
        !user->GroupsUserControls().empty()) {
        AddEditControlLink("", "Behavior Editor", "function(){g_oWqToolBox.OpenBehavior();}", 0, false);
    }
    if (!pageControls.empty()) {
        // A divider is needed only between two groups. If the tool box has no links so far, the
        // page's controls come first in the menu.
        if (!editControlScript_.empty()) {
            OpenEditControlSection("");
        }
        editControlScript_ += pageControls;
    }
    // The layout's links are for its editors: every visitor may view the layout feature, and a visitor without an
    // editing right gets no tool box at all (no menu, no tool-box files, no edit-control script).
    const long layoutId = site->LayoutFeatureId();
    // Answers false on the layout's own page, so none of the layout links appear there.
    const auto mayOnLayout = [&](std::string_view permission) {
        return featureId != layoutId && may(layoutId, LayoutComponent, permission);
    };
    const bool editsComponents = mayOnLayout("Edit Components");
    if (mayOnLayout("View Page") && (editsComponents || mayOnLayout("Edit Settings") || mayOnLayout("Edit Style"))) {
        if (editsComponents) {
            AddEditControlLink("", "Design Notes", "function(){g_oWqToolBox.EditDesignNotes();}", 0, false);
            editText_ = true;
        }
        if (!editControlScript_.empty()) {
            OpenEditControlSection("");
        }
        // Opens the layout feature and passes the current page in parameter 1: layout 40 and page
        // 12 give '../40/?1=12'.
        AddEditControlLink("", "Layout Manager",
                           "function(){window.open('../" + std::to_string(layoutId) +
                               "/?1=" + std::to_string(featureId) + "');}",
                           0, false);
    }
    // The check for an empty menu stands before the files and the script are added, so a visitor
    // without links loads none of them.
    const std::string menu = editControlScript_;
    if (menu.empty()) {
        return {};
    }
    // Encoded for HTML first and for the script string second, the reverse of the order in which
    // the browser decodes them.
    const std::string name = Common::JsQuoteEscape(platform::asp::HTMLEncode(feature->FeatureName()));
    AddContextMenuFiles();
    AddFileLink1("../v/js/wqToolbar.js");
    AddBodyOnLoadItem("InitWqToolBox();");
    AddFileLink1("../v/css/wqEdit.css");
    // The with block makes the collected AddMenu calls run on the tool box's menu. The entry wqEl0
    // has to be added before them because they name it, or one of its descendants, as parent.
    // Build comes last, when menu and design notes are set.
    AddJavaScript("function InitWqToolBox(){window.g_oWqToolBox = new wqToolBox('g_oWqToolBox');"
                  "with(g_oWqToolBox.Menu){"
                  "AddMenu('', 'wqEl0', '<img src=\"../v/images/gear-35.png\" style=\"width: 35px; height: 35px;\" "
                  "alt=\"\" />', null, 'wqIconLink');"
                  "AddMenu('wqEl0', 'wqEl0_Title', '" +
                  name + "',null, 'wqContextTitle');" +
                  "AddAdjacentChildPanel('wqEl0', wqRight, wqBottom, 4, '#000', new Function('return "
                  "g_oWqToolBox.GetDesignNotesHtml()'));" +
                  menu + "}g_oWqToolBox.DesignNotes = '" + Common::JsQuoteEscape(feature->GetDesignNotes()) +
                  "';g_oWqToolBox.Build();}");
    return "<div id=\"wqToolMenu\" style=\"position: absolute; z-index: 1000;\"></div>";
}

} // namespace wq::page
