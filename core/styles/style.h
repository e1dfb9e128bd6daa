#pragma once
// The style model: the CSS rules of every feature and component. A rule is a `tag` (selector and
// media) holding `attribute` rows (property and value). A component's style document becomes the
// tags of a template owned by the site feature; a feature's own changes are the tags of its style
// override; the winning attribute rows form a computed set (cache type Style, cacheattribute rows)
// from which the site's CSS files <cache id>ie.css and <cache id>email.css are written (for
// embeddable components with scoped selectors, and the -editor files beside them). One per visit,
// made by Visit.Style.
//
// Style documents: `tag` elements anywhere (name, media 0 or 1, cssorder) holding `attribute`
// elements (name, value: an empty value removes the property; legacyvalue: what a template
// refresh adds to a tag that exists). A document is checked whole before anything is written: a
// tag without a name, a media other than 0 and 1, a selector, property or value the CSS writer
// would refuse (StyleSheet) or that is longer than its column raises 5, a media or cssorder that
// is no whole number 13, and nothing changes.

#include "core/common/Manager.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Component;
class CSSs;

enum StyleMediaTypeEnum : long {
    StyleMediaTypePageAll = 0,
    StyleMediaTypeEmailAll = 1,
    StyleMediaTypeAll = 2, // a filter value only: any media
};

class style : public Manager {
public:
    // ---- public
    // The database style sheets, made and configured on first use.
    Service<wq::CSSs> CSSs();
    // Loads the component's style document into every style template of the component in the site
    // (existing tags only gain missing attributes that carry a legacy value) and drops the
    // component's style sets. buildCache has no effect on style.
    void UpdateTemplates(long siteId, Component& component, bool buildCache);
    // Drops the style sets of the component in the site; -1: of every component the site uses.
    void DestroyCache(long siteId, long componentId);
    // style/tag/attribute document of one tag: the feature's own values, or its computed ones.
    platform::XmlDocumentPtr GetExportTagDom2(long featureId, long componentId, std::string_view tagName,
                                              long mediaType, bool includeInherited);
    // style/tag[@name]/attribute document of the computed tags whose names match the LIKE pattern.
    platform::XmlDocumentPtr GetTagCacheDom(long featureId, long componentId, std::string_view tagNameLike,
                                            long mediaType);
    void UpdateTagXml2(long featureId, long componentId, std::string_view xml, bool clearCurrentValues = false);
    // The editing document of one tag (TagStyle.xml filled with own and inherited values); nullptr
    // for a feature id below 1.
    platform::XmlDocumentPtr GetEditTagDom2(long featureId, long componentId, std::string_view tagName, long mediaType);
    // The URL of the text-preview style sheet of the site's layout style, written once.
    std::string GetTextPreviewStyleSheetPath(bool useDtd, bool tableLayout);
    // The style set serving the feature for the component, built when missing.
    long GetStyleSheetId(long featureId, long componentId);
    // Property to value of one tag (LIKE pattern) of a style set.
    std::shared_ptr<platform::Dictionary> GetTagDict(long styleSheetId, std::string_view tagName, long mediaType);

    // ---- internal
    void ShutDown() override;
    // Test seam: how the CSSs service is made.
    void SetCSSsFactory(std::function<std::shared_ptr<wq::CSSs>()> factory) { cssFactory_ = std::move(factory); }
    // A new style template of the component in the site, filled from its style document; 0 (with a
    // report) when the document does not parse.
    long CreateTemplate(long siteId, Component& component);
    // Writes the document's tags into a template's (ownerKind 0) or an override's (1) rows. Raises
    // 5 for an owner id below 1, before any statement.
    void ImportTagDom(long siteId, long ownerId, long ownerKind, platform::XmlDocument* document,
                      std::string_view selectorSuffix, bool refresh, long subOwnerId);
    // Loads a style file of the installation's components folder into the feature's override and
    // drops the feature's style sets; a URL or a path outside the folder raises 75, a file that
    // does not parse is ignored.
    void ImportStyleXml(long featureId, long componentId, std::string_view source, std::string_view selectorSuffix,
                        long subOwnerId);
    void CopyOverride(long sourceOverrideId, long targetOverrideId);
    // Applies an editing document (style/tag) to the feature's override. The dependent database
    // style-sheet tags are reset before anything is written (the reset reads only the dependency
    // rows), so a CSSs service that raises leaves the style unchanged.
    void UpdateTagXml(long featureId, long componentId, std::string_view xml, bool clearCurrentValues, long subOwnerId);
    void DeleteSubOwnerTags(long featureId, long componentId, long subOwnerId);
    long GetStyleCacheId(long featureId, long featureComponentId, long componentId);
    long CreateStyleSheet(long featureId, long featureComponentId, long componentId);
    void FillStyleCache(long cacheId, platform::Recordset& overrideRows, platform::Recordset& baseRows,
                        bool embeddable);
    // Writes the CSS files of the rows (ordered by media, cssorder and tag name) for the folder
    // name; embeddable rules are scoped by it, and -editor files scoped by "wqStyleCacheId" go
    // beside them.
    void RenderStyleSheet(platform::Recordset& rows, std::string_view folderName, bool embeddable);
    std::string ScopeSelector(std::string_view selector, std::string_view suffix);
    // The computed rules of the feature as a style element.
    std::string GetStyleSheetCss(long featureId, long componentId, std::string_view tagNameLike, bool fileMode);
    platform::XmlDocumentPtr GetExportTagDomFromRs(platform::Recordset* rows);
    std::shared_ptr<platform::Dictionary> GetOverrideAttributeDict(long featureId, long componentId,
                                                                   std::string_view tagName, long mediaType);
    std::shared_ptr<platform::Dictionary> GetInheritedAttributeDict(long featureId, long componentId,
                                                                    std::string_view tagName, long mediaType);
    platform::XmlDocumentPtr BuildEditTagDom(const platform::Dictionary& inherited, const platform::Dictionary& own);
    static std::shared_ptr<platform::Dictionary> GetAttributeDictFromRs(platform::Recordset* rows);
    platform::XmlDocumentPtr LoadTagStyleTemplate();
    void ClearOverrideTagValues(long overrideId, std::string_view tagName, long mediaType);
    // A new instance of the first-token pattern of selectors.
    std::shared_ptr<platform::RegExp> GetTagNameRegExp();

    // ---- the record-set readers: media, tagname, attributeid, attributename, value, reference
    // The feature's override rows (exact tag name when given; media unless 2), with overrideid.
    std::shared_ptr<platform::Recordset> GetOverrideAttributeRs(long featureId, long componentId,
                                                                std::string_view tagName, long mediaType);
    // The rows of a template, an override id or a set (tag name LIKE the pattern when given, media
    // unless 2, properties not among the excluded), by media[, cssorder], tag and property.
    std::shared_ptr<platform::Recordset> GetTemplateAttributeRs(long templateId, std::string_view tagNameLike,
                                                                long mediaType,
                                                                const std::vector<std::string>& excludedNames,
                                                                bool orderByCssOrder);
    std::shared_ptr<platform::Recordset> GetOverrideIdAttributeRs(long overrideId, std::string_view tagNameLike,
                                                                  long mediaType,
                                                                  const std::vector<std::string>& excludedNames,
                                                                  bool orderByCssOrder);
    std::shared_ptr<platform::Recordset> GetCacheAttributeRs(long cacheId, std::string_view tagNameLike, long mediaType,
                                                             const std::vector<std::string>& excludedNames,
                                                             bool orderByCssOrder);

private:
    struct AttributeEntry {
        std::string name;
        std::string value;
        std::optional<std::string> legacyValue;
    };
    struct TagEntry {
        std::string name; // scoped
        long media = 0;
        long cssOrder = 0;
        std::vector<AttributeEntry> attributes;
    };
    std::vector<TagEntry> ReadTags(platform::XmlDocument* document, std::string_view selectorSuffix);
    void WriteTags(long siteId, long ownerId, long ownerKind, const std::vector<TagEntry>& tags, bool refresh,
                   long subOwnerId);
    std::shared_ptr<platform::Recordset> AttributeRows(const std::string& from, std::string_view tagNameLike,
                                                       long mediaType, const std::vector<std::string>& excludedNames,
                                                       bool orderByCssOrder);
    long CurrentSiteId();
    void Log(std::string_view method, std::string_view message);

    std::shared_ptr<wq::CSSs> css_;
    std::function<std::shared_ptr<wq::CSSs>()> cssFactory_;
    std::unique_ptr<platform::RegExp> headingRegExp_;
    std::unique_ptr<platform::RegExp> tagNameRegExp_;
};

} // namespace wq
