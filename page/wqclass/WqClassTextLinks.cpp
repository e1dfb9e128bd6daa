// The edit links of texts, their content approval, the abstracts and the keywords: entries of the page's edit
// controls, each only for a user with the permission it needs.
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {

// The kinds of entry passed to AddEditControlLink. The approval entries below switch between kLink
// and kDead depending on whether the text awaits approval.
constexpr long kLink = 0;
constexpr long kDead = 1;
constexpr long kDefault = 2;

// Without a visit or a current user the answer is no, so such a request gets no edit entry.
bool HasPermission(wq::Visit* visit, long featureId, std::string_view permission) {
    const auto user = visit ? visit->CurrentUser() : nullptr;
    return user && user->HasPermission(featureId, permission);
}

// Builds the script expression that an entry carries as its target. Feature 12, text 34, mode 0
// and refresh -1 give new Function("wqEditText2(12, 34, 0, -1);"). The refresh argument is pasted
// in as script, so it must be a valid JavaScript literal.
std::string EditTextTarget(long featureId, long textId, long mode, std::string_view refresh) {
    return "new Function(\"wqEditText2(" + std::to_string(featureId) + ", " + std::to_string(textId) + ", " +
           std::to_string(mode) + ", " + std::string(refresh) + ");\")";
}

} // namespace

std::string WqClass::AddEditTextLink(wq::Text& text, std::string_view linkText, std::string_view options) {
    return AddEditTextLink2("", text, linkText, options, false);
}

// Returns the id of the new entry, which can serve as the parent of further ones, or an empty
// string when the user may not publish the text. The editor opens in mode 0.
std::string WqClass::AddEditTextLink2(std::string_view parentId, wq::Text& text, std::string_view linkText,
                                      std::string_view, bool suppressRefresh) {
    if (!HasPermission(visit_.get(), text.FeatureId(), text.PublishPermission())) {
        return {};
    }
    const std::string id = AddEditControlLink(
        parentId, linkText, EditTextTarget(text.FeatureId(), text.textId(), 0, suppressRefresh ? "0" : "-1"), kLink,
        false);
    // Set only once an entry exists, so a refused user leaves the flag as it was.
    editText_ = true;
    return id;
}

// Looks the text up by feature and sub-feature first. An empty result means either that there is
// no such text or that the user lacks the permission.
std::string WqClass::AddEditTextLink3(std::string_view parentId, long featureId, long subFeatureId,
                                      std::string_view linkText, bool refreshPage) {
    const auto text = Visit()->Features()->Texts()->GetTextByFeatureId(featureId, subFeatureId);
    if (!text) {
        return {};
    }
    // The flag is turned round on the way: refreshPage true becomes suppressRefresh false, and so
    // -1 in the script call.
    const std::string id = AddEditTextLink2(parentId, *text, linkText, "", !refreshPage);
    // Shut down only after the link is built, because AddEditTextLink2 still reads the text's ids
    // and permission.
    text->ShutDown();
    return id;
}

// Offers two groups of entries, one for the current version and one for the future one. With
// approval disabled, canEdit and canPublishFuture are both false, so a publisher gets the plain
// edit link instead. The same happens with approval enabled for a user who may publish but neither
// edit nor publish the future version.
void WqClass::AddContentApprovalLinks(wq::Text& text, bool approvalEnabled, std::string_view editLinkText,
                                      std::string_view currentSectionText, std::string_view futureSectionText) {
    const long featureId = text.FeatureId();
    const bool canEdit = approvalEnabled && HasPermission(visit_.get(), featureId, text.EditPermission());
    const bool canPublishFuture =
        approvalEnabled && HasPermission(visit_.get(), featureId, text.PublishFuturePermission());
    const bool canPublish = HasPermission(visit_.get(), featureId, text.PublishPermission());
    if (!canEdit && !canPublishFuture) {
        if (canPublish) {
            AddEditTextLink(text, editLinkText, "");
            editText_ = true;
        }
        return;
    }
    const std::string f = std::to_string(featureId);
    const std::string t = std::to_string(text.textId());
    // Opened only after the early return above, so that each opened section reaches the matching
    // close at the end.
    OpenEditControlSection("");
    // For text 34 the request value Text34 picks the version. Anything but "unpublished",
    // including no value at all, counts as the current one.
    const bool unpublished = wqRequest("Text" + t) == "unpublished";
    // Holds only the opening quote of the script string; each use below adds the version name and
    // the closing quote.
    const std::string versionUrl = "\"" + Url() + "?Text" + t + "=";
    const std::string current =
        AddEditControlLink("", currentSectionText, versionUrl + "current\"", kLink, !unpublished);
    AddEditControlLink(current, "View", versionUrl + "current\"", kDefault, false);
    if (canPublish) {
        // Mode 0 works on the current version and needs the publish permission; the future
        // version's Edit entry below uses mode 1 and needs only the edit permission.
        AddEditControlLink(current, "Edit", EditTextTarget(featureId, text.textId(), 0, "true"), kLink, false);
    }
    const std::string future =
        AddEditControlLink("", futureSectionText, versionUrl + "unpublished\"", kLink, unpublished);
    AddEditControlLink(future, "View", versionUrl + "unpublished\"", kDefault, false);
    // The waiting state decides which side can act: while it is true, Request Approval is dead and
    // the two decisions are live, and otherwise the reverse.
    const bool awaiting = text.AwaitingApproval();
    if (canEdit) {
        AddEditControlLink(future, "Edit", EditTextTarget(featureId, text.textId(), 1, "true"), kLink, false);
        AddEditControlLink(future, "Request Approval", "function(){RequestApproval(" + f + "," + t + ");}",
                           awaiting ? kDead : kLink, false);
    }
    if (canPublishFuture) {
        AddEditControlLink(future, "Approve", "function(){Approve(" + f + "," + t + ");}", awaiting ? kLink : kDead,
                           false);
        // The third script argument tells Disapprove whether this user may also edit the future
        // version.
        AddEditControlLink(future, "Don't Approve",
                           "function(){Disapprove(" + f + "," + t + ", " + (canEdit ? "true" : "false") + ");}",
                           awaiting ? kLink : kDead, false);
    }
    CloseEditControlSection("");
    editText_ = true;
}

void WqClass::AddEditAbstractLink(long featureId) {
    if (!HasPermission(visit_.get(), featureId, "Edit Abstract")) {
        return;
    }
    // This entry has no action of its own, only the target null; its id groups the two abstracts
    // beneath it.
    const std::string parent = AddEditControlLink("", "Edit Abstract", "null", kLink, false);
    for (const long n : {1L, 2L}) {
        // Abstracts have no text id here, so their number is passed negated, with mode 3. For
        // feature 12 the second one calls wqEditText2(12, -2, 3, true).
        AddEditControlLink(parent, "Abstract" + std::to_string(n), EditTextTarget(featureId, -n, 3, "true"), kLink,
                           false);
    }
    editText_ = true;
}

void WqClass::AddEditKeywordsLink(long featureId) {
    if (!HasPermission(visit_.get(), featureId, "Edit Keywords")) {
        return;
    }
    // Only the feature id is filled in on the server; wqBaseHref and wqSiteId are script variables
    // that must exist in the page when the entry is clicked.
    AddEditControlLink("", "Edit Keywords",
                       "function(){wqModal.Show(wqBaseHref + \"../v/htm/EditKeywords.htm\", {SiteId: wqSiteId, "
                       "FeatureId: " +
                           std::to_string(featureId) + "}, null, null, 330, 123, false, true);}",
                       kLink, false);
    editText_ = true;
}

} // namespace wq::page
