/*
 * Builds the editor page for the consumers of an OAuth feature. Main registers styles and scripts
 * and has AddConfigXmlScript put the data into the page as XML, then returns the html frame. That
 * html holds no consumer data: the list box is an empty element, left to the browser scripts to
 * fill from the XML. Both methods work on the page and feature held in the members during the
 * call.
 */
#include "page/components/OAuthConsumerComponentPage.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/request/visit/Visit.h"
#include "core/users/UserTypes.h"
#include "page/PageCommon.h"
#include "page/components/WqEditUtilities.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"

namespace wq::page {

std::string OAuthConsumerComponentPage::Main(WqClass& page) {
    // Sets page_ and feature_ for this call. AddConfigXmlScript dereferences both without a test,
    // so it has to run while held lives and after the feature check below.
    const HeldPage held(page, page_, feature_);
    if (!feature_) {
        return {};
    }
    const long featureId = feature_->FeatureId();
    page.DoGenerics();
    page.AddFileLink1("../v/css/wqEditPage.css");
    page.AddFileLink1("../v/css/wqEdit.css");
    page.AddFileLink1("../v/js/OAuthConsumer/default.js");
    page.AddFileLink1("../v/js/wqListBox.js");
    page.AddFileLink1("../v/js/wqDrag.js");
    page.AddEditAbstractLink(featureId);
    page.AddEditTextLink3("", featureId, 0, "Edit Text", true);
    AddConfigXmlScript();

    WqEditUtilities& edit = page.EditUtilities();
    std::string html = "<div class=\"wqEditTabBar\"><ul>" +
                       edit.GetTabHtml("ConfigTab", "", "", "Configuration", true) +
                       "</ul></div><div style=\"clear: both;\"></div>";
    html += "<div class=\"wqEditStdPadding wqEditSection\" id=\"MainBody\">";
    // An empty answer means that no lock notice is due; otherwise the notice takes the place of
    // the list box, and the scripts find no ListBoxDiv.
    const std::string lock =
        edit.GetEditLockHtml(EditFeatureMainConfigLockType, "Sorry, currently locked for editing by #user#.");
    html += lock.empty() ? "<div id=\"ListBoxDiv\"></div>" : lock;
    html += "</div>";
    html += edit.GetEditButtonsHtml();
    html += edit.GetBrandingHtml();
    return html;
}

void OAuthConsumerComponentPage::AddConfigXmlScript() {
    WqClass& page = *page_;
    auto document = platform::XmlDocument::Create();
    auto root = document->appendChild(document->createElement("Response"));
    auto config = root->appendChild(document->createElement("Config"));
    auto rs = page.Visit()->Features()->OAuth()->GetConsumerRs(feature_->FeatureId());
    if (rs && rs->State() == platform::adStateOpen) {
        // The blanking loop below finds the secrets by the path Consumers/Consumer/Secret.
        // Renaming "Consumer" or "Secret" here, or making Secret an attribute, means changing that
        // path too.
        page.EditUtilities().AddRsToXml(*document, *config, *rs, "Consumer",
                                        {"@ConsumerId", "Name", "ConsumerKey", "Secret", "RequestTokenUrl",
                                         "@RequestTokenMethod", "AuthenticateUrl", "AccessTokenUrl",
                                         "@AccessTokenMethod", "CallbackUserNameParam", "@WindowHeight",
                                         "@WindowWidth"});
        rs->Close();
    } else {
        // Keeps the Consumers element in the XML even when there is no open recordset to fill it
        // from.
        config->appendChild(document->createElement("Consumers"));
    }
    // The stored secret never reaches the page: the editor leaves the secret as it is when it comes back empty.
    for (const auto& secret : document->selectNodes("/Response/Config/Consumers/Consumer/Secret")) {
        secret->text("");
    }
    // The XML is turned into text only now, after the loop has emptied the secrets; an earlier
    // call would still carry them.
    page.AddJavaScript(Common::JsVar("g_sConfigXml", document->xml()));
}

} // namespace wq::page
