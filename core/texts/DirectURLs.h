#pragma once
// Direct (friendly) URLs of a site: rows of `directurl` naming a feature (type 0: the feature's
// URL list, position 0 its primary URL, also kept in navigation.directurl) or a record of a form
// (type 1: a form field's value gave the URL). A friendly path resolves to the internal page URL
// "<feature id>/<component file>[?query]"; an unknown path falls back to the catch-all entry "*";
// with the direct-URL view component installed, the friendly-URL fields of placed queries are
// searched too. Nothing is cached: every resolution reads the database of the current site.
// Texts reach SQL escaped; a friendly URL keeps only letters, digits, "_", "/", "=", "*", "-"
// (and, in the lenient form, "." and "?"), every other character replaced.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class RegExp;
class Recordset;
} // namespace wq::platform

namespace wq {

enum DirectURLTypeEnum : long {
    DirectURLTypeFeature = 0,
    DirectURLTypeFormField = 1,
};

class DirectURLs : public Manager {
public:
    // ---- site and feature upkeep (DirectURLSites.cpp)
    // internal: adds the feature's URL (type 0, sequence 0) in the site's database.
    void InsertSiteDirectUrl(long siteId, long featureId, std::string_view url);
    // Removes the feature's URLs and, when the site has form fields, the record URLs that lead to
    // the feature; those fields then lead nowhere (directurlfeatureid 0).
    virtual void DeleteFeatureDirectUrls(long siteId, long featureId);

    // ---- resolution (DirectURLs.cpp)
    // The internal URL of the friendly path, else of the catch-all entry; "" when neither resolves.
    virtual std::string CheckForDirectURL(std::string_view directUrl);
    std::string CheckForDirectURL2(std::string_view directUrl, std::string_view queryString);
    // The same, never resolving to the excluded feature.
    std::string CheckForDirectUrl3(std::string_view directUrl, std::string_view queryString, long excludeFeatureId);
    // internal: one path (a stored "<path>?<query>" wins over the bare path), no catch-all.
    std::string ResolveDirectUrl(std::string_view path, std::string_view queryString, long excludeFeatureId);
    // internal: the friendly-URL fields of the site's direct-URL query views.
    std::string ResolveQueryViewUrl(std::string_view path, std::string_view queryString, long excludeFeatureId);

    // ---- the feature's URL list
    // "DirectURLs" with one "DirectURL" per URL of the feature, by position.
    platform::XmlDocumentPtr GetFeatureXMLDom(long featureId);
    // Replaces the feature's URLs by those of the document (empty elements keep their positions),
    // and navigation.directurl by the first one, in one transaction. Text that does not parse
    // raises 5 and changes nothing.
    void UpdateFeatureXMLDom(long featureId, std::string_view xmlString);
    // internal: the feature's type-0 rows by sequence.
    std::shared_ptr<platform::Recordset> GetFeatureDirectUrlsRs(long featureId);
    // internal: deletes the feature's URLs (type 0) in the site's database.
    void DeleteSiteFeatureDirectUrls(long siteId, long featureId);

    // ---- record URLs of form fields (internal)
    void SetFormRecordDirectUrl(long formFeatureId, long formFieldId, long recordId, std::string_view prefix,
                                std::string_view value, std::string_view replacement, bool replaceDotAndQ);
    void CreateFormFieldDirectUrls(long formFeatureId, long formFieldId, std::string_view prefix,
                                   std::string_view replacement, bool replaceDotAndQ);
    void DeleteFormFieldDirectUrls(long formFieldId);
    void DeleteFormFieldListDirectUrls(std::string_view formFieldIds);
    void DeleteFormRecordDirectUrls(long formFeatureId, long recordId);

    // ---- cleaning (internal)
    // Every character outside the allowed set replaced by `replacement`; "" for "".
    std::string CleanDirectUrl(std::string_view text, std::string_view replacement, bool replaceDotAndQ);
    std::shared_ptr<platform::RegExp> GetIllegalCharsRegExp(bool replaceDotAndQ);
    std::string CleanFeatureUrl(std::string_view text) { return CleanDirectUrl(text, "_", false); }

private:
    long CurrentSiteId();
    bool SiteHasTable(std::string_view table);
    std::string FeatureUrl(long featureId, long excludeFeatureId);
};

} // namespace wq
