/*
 * Renders an upload feature's page as a shell around the file manager's frame. Main registers the
 * script variables, menus and style sheets on the page, then returns the directory block, the
 * frame and the branding block in that order. The two permissions work apart: "ShowFiles" only
 * sets a flag for the script, while "ShowPath" decides whether the path enters the html.
 */
#include "page/components/ComponentPage_Upload.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "page/components/WqEditUtilities.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"

namespace wq::page {

namespace {

// The folder type the file manager's script is told for an upload feature's files.
constexpr std::string_view kUploadFileFolderType = "12";

} // namespace

std::string ComponentPage_Upload::Main(WqClass& page) {
    const HeldPage held(page, page_, feature_);
    const auto visit = page.Visit();
    const auto user = visit->CurrentUser();
    if (!feature_) {
        return {};
    }
    const long featureId = feature_->FeatureId();
    page.DoGenerics();
    // Without a user the flag is false, as the permission is then not asked for.
    const bool showFiles = user && user->HasPermission(featureId, "ShowFiles");
    page.AddJavaScript("var g_bIsUploadComponent = true, g_lFileFolderType = " + std::string(kUploadFileFolderType) +
                       ", g_bShowFiles = " + (showFiles ? "true" : "false") + ";");
    page.AddContextMenuFiles();
    page.AddFileLink1("../v/css/wqEditPage.css");
    page.AddFileLink1("../v/css/wqEdit.css");
    std::string html;
    if (user && user->HasPermission(featureId, "ShowPath")) {
        // Stays empty when the features or the folder are missing; the "Directory" block is still
        // shown, with nothing in it.
        std::string path;
        if (const auto features = visit->Features()) {
            if (const auto folder = features->GetUploadComponentFileFolder(featureId)) {
                path = folder->FolderPath();
            }
        }
        html += "<div style=\"margin-left: 10px; width: 760px; margin-right: 10px;\">"
                "<div class=\"wqEditContentPaneTitle\"><ul><li><span>Directory</span></li></ul></div>"
                "<div style=\"clear: both;\"></div>"
                "<div class=\"wqEditContentPane wqEditSection\" style=\"margin-bottom: 0px;\">" +
                platform::asp::HTMLEncode(path) + "</div></div>";
    }
    html += "<iframe src=\"../v/htm/FileManager.htm\" frameborder=\"0\" "
            "style=\"height: 340px; width: 780px;\"></iframe>";
    // The frame is part of the returned html, so the page is told of it separately.
    page.SetIFrameAdded();
    html += page.EditUtilities().GetBrandingHtml();
    return html;
}

} // namespace wq::page
