#pragma once
// The texts of a site's features: the rows of the site table `text`. This build has the members
// the feature life cycle needs: the text entries a component declares in its text.xml, the look-up,
// insertion and settings update of one row, and the deletion of a feature's texts. The rest comes
// with the texts subsystem and raises until then. Virtual so that tests can hand out doubles.
//
// A component's text.xml (components/<folder>/text.xml, UTF-8): root `Texts`, one `Text` element
// per block with SubFeatureId and TextType (whole numbers), EditPermission, PublishPermission and
// ApprovalRequestEmailSetting (required), PublishFuturePermission and DefaultFileName (optional:
// a UTF-8 file of the component folder whose "<#wqTextFeatureId#>" placeholders become the feature
// id). Members with a site id name wq_<siteId> in full, so they work from a visit of any site.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class ISiteText;

class Texts : public Manager {
public:
    // Creates the feature's missing text rows from the component's text.xml and brings the settings
    // of those that exist in line with it (their HTML is not touched). No file: nothing. A file
    // that does not parse is reported ("dom error loading file: <path>") and nothing is written.
    // Every element is read and checked first: a missing required attribute raises 94, a
    // SubFeatureId or TextType that is not a whole number 13, a default file outside the component
    // folder (or a folder outside components/) 75; nothing is written then.
    virtual void CreateFeatureTextEntries(long siteId, std::string_view componentFolder, long featureId);
    // The same, when a component's declaration changed.
    void UpdateFeatureTextEntries(long siteId, std::string_view componentFolder, long featureId);
    // internal: the text id of the block; 0 when there is none.
    long FindTextId(long siteId, long featureId, long subFeatureId);
    // internal: rewrites the block's permissions, approval setting and type.
    void UpdateTextSettings(long siteId, long textId, std::string_view editPermission,
                            std::string_view publishPermission, std::string_view publishFuturePermission,
                            std::string_view approvalRequestEmailSetting, long textType);
    // internal: a new block with the given text; its text id (0 when the insert did not run).
    long InsertText(long siteId, long featureId, long subFeatureId, std::string_view editPermission,
                    std::string_view publishPermission, std::string_view publishFuturePermission, std::string_view text,
                    std::string_view approvalRequestEmailSetting, long textType);
    // Deletes the feature's texts (current site) with their embeds and embed properties; the text
    // folders on disk are left.
    virtual void DeleteFeatureTexts(long featureId);
    // Copies the texts of one feature of the current site to another, each recording its source.
    virtual void CopyFeatureTexts(long sourceFeatureId, long newFeatureId) {
        (void)sourceFeatureId, (void)newFeatureId;
        RaiseNotBuilt("Texts", "CopyFeatureTexts");
    }
    // Deletes the texts of the id list of the current site with their embed rows.
    virtual void DeleteTextList(std::string_view textIds) {
        (void)textIds;
        RaiseNotBuilt("Texts", "DeleteTextList");
    }
    // The text of the feature and sub-feature in the site's database (not created when missing).
    virtual std::shared_ptr<ISiteText> GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId) {
        (void)siteId, (void)featureId, (void)subFeatureId;
        RaiseNotBuilt("Texts", "GetSiteTextByFeatureId");
    }
};

} // namespace wq
