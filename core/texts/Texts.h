#pragma once
// The texts of a site's features: hands out Text objects (each a new object that reads its row on
// first use, so nothing is cached here), creates, copies and deletes text rows, renumbers embed
// tags after a form copy, lists the texts waiting for approval, builds the patterns that find
// embed tags, and makes posted rich text harmless. Owns the embeds manager, made on first use.
// Made by Features.Texts and configured with the visit's IUtility.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class RegExp;
class Recordset;
} // namespace wq::platform

namespace wq {

class Text;
class TextEmbeds;
class ISiteText;

class Texts : public Manager {
public:
    // ---- a component's text entries (Texts.cpp)
    // A component's text.xml (components/<folder>/text.xml, UTF-8): root `Texts`, one `Text` element
    // per block with SubFeatureId and TextType (whole numbers), EditPermission, PublishPermission and
    // ApprovalRequestEmailSetting (required), PublishFuturePermission and DefaultFileName (optional:
    // a UTF-8 file of the component folder whose "<#wqTextFeatureId#>" placeholders become the feature
    // id). Members with a site id name wq_<siteId> in full, so they work from a visit of any site.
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
    // Deletes the feature's texts (current site) with their embeds, embed properties and folders
    // (DeleteTextList).
    virtual void DeleteFeatureTexts(long featureId);

    // ---- texts by id and by feature (TextsManager.cpp)
    void ShutDown() override;
    // The embeds manager, made on first use; the same object afterwards.
    virtual Service<wq::TextEmbeds> TextEmbeds();
    // Inserts a row of the current site (permissions stored as given, '' for empty) and returns it.
    std::shared_ptr<Text> CreateText(long featureId, long subFeatureId, std::string_view editPermission,
                                     std::string_view publishPermission,
                                     std::string_view approvalRequestEmailSetting = {}, long textType = 0);
    // A new Text of the current site; nothing is read (a missing row shows as textId 0).
    std::shared_ptr<Text> GetTextByTextId(long textId);
    std::shared_ptr<Text> GetTextByFeatureId(long featureId, long subFeatureId);
    // The text id of the block of the current site; 0 when there is none.
    long GetTextIdByFeatureId(long featureId, long subFeatureId);
    // The block's text, made (with these settings) when it has no row; an existing row is returned
    // unchanged.
    std::shared_ptr<Text> GetOrCreateTextByFeatureId(long featureId, long subFeatureId, std::string_view editPermission,
                                                     std::string_view publishPermission,
                                                     std::string_view approvalRequestEmailSetting = {});
    std::shared_ptr<Text> GetOrCreateTextByFeatureId2(long featureId, long subFeatureId,
                                                      std::string_view editPermission,
                                                      std::string_view publishPermission,
                                                      std::string_view approvalRequestEmailSetting = {},
                                                      long textType = 0);
    // navigationid, ancestors, featureid, featurename, textid, publishpermission of every navigation
    // entry of a feature with a text waiting for approval, by feature name.
    std::shared_ptr<platform::Recordset> GetAwaitingApprovalRs();
    // Texts of a given site through the interface the hosting code knows.
    virtual std::shared_ptr<ISiteText> GetSiteTextByTextId(long siteId, long textId);
    virtual std::shared_ptr<ISiteText> GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId);
    // The published text of the block of the site; "" when there is none.
    std::string GetTextHtmlByFeatureId(long siteId, long featureId, long subFeatureId);
    // internal: new Text objects of the site, configured with this manager's IUtility.
    std::shared_ptr<Text> NewTextByTextId(long siteId, long textId);
    std::shared_ptr<Text> NewTextByFeatureId(long siteId, long featureId, long subFeatureId);
    // internal: the three HTML columns, always named in this order.
    static std::array<std::string, 3> GetTextColumnNames() { return {"text", "previoustext", "unpublishedtext"}; }

    // ---- embed-tag patterns (TextPatterns.cpp)
    // Embed tags of one major (a whole number or "n|m|..."); groups 1-7: opening, major, ".",
    // minor, "/", options, rest with the closing. Any other major raises 5.
    std::shared_ptr<platform::RegExp> GetEmbedTagRegExp(std::string_view major, bool isEmailEmbed);
    // Embed tags whose major and minor are in the comma lists (empty: any); groups 1-3: major,
    // minor, options. A list that is not whole numbers and commas raises 5.
    std::shared_ptr<platform::RegExp> GetMajorMinorOptionsExp(std::string_view majorTypes = {},
                                                              std::string_view minorTypes = {},
                                                              bool isEmailEmbed = false);

    // ---- copies, renumbering and deletion (TextCopies.cpp)
    // Copies the texts of the source feature to the new feature of the current site: rows with
    // copiedtextid, file paths moved to the new ids, embed rows of their own, folders renamed.
    virtual void CopyFeatureTexts(long sourceFeatureId, long newFeatureId);
    // Renumbers the minors of one major in the block's three versions after the map query's rows
    // (old minor field, new minor field), in the map's order.
    void RemapEmbedMinorsInFeatureTexts(long siteId, long major, std::string_view mapSql,
                                        std::string_view oldMinorField, std::string_view newMinorField, long featureId,
                                        long subFeatureId);
    // Deletes the texts of the id list of the current site with their embed rows, their embed
    // properties and their folders.
    virtual void DeleteTextList(std::string_view textIds);

    // False for CopyFeatureTexts on a site whose placed query instances it would have to copy
    // while their calls are not built; true for every other member.
    bool IsBuilt(std::string_view member) const override;

    // ---- posted rich text (TextSanitiser.cpp)
    // The text with what the False flags forbid made inert; all flags True: unchanged.
    std::string SanitiseText(std::string_view text, bool allowScript, bool allowImages, bool allowLinks,
                             bool allowFlash, bool allowEmbeds);

private:
    long CurrentSiteId();

    std::shared_ptr<wq::TextEmbeds> textEmbeds_;
};

} // namespace wq
