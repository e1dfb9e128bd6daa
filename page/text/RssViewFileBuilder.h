#pragma once
// The RSS 2.0 document of an RSS view (view type 10) over the records of its query, written as a stream through the
// XML writer (never built as a tree): into the response (output mode 1, "application/xml", only when the page may
// write and sent nothing raw yet), or into a cache file under the site's folder that mode 2 then streams; any other
// mode writes the file only. The cache file is checked to lie inside the site folder, written under a temporary name
// and renamed, and its deletion is scheduled at now plus the channel's TTL (60 minutes when it has none above 0).
// The cache file lies in the site's web folder, which the host serves to anyone: it is written only when the caller
// says the feed may be shared (SharedFile: its page is one every visitor may see) and its records do not depend on
// the visitor (the current user's id, the associate or the visitor's cookies in a criterion). Otherwise mode 2 sends
// the document as the answer to this request alone and writes nothing, and the other file modes write nothing.
//
// Records are read in pages of 50 (10 and the first page only with FirstPageOnly); the item roles are resolved once
// a page from its first record, the total counted once a feed. Text and attributes are escaped by the writer; an
// attribute travels as a (name, value) pair, so a comma stays inside its value. A view id that names no RSS view, or
// whose query is not the one given, writes nothing.
//
// Configure, OutputMode, FirstPageOnly, FilePath and SharedFile (file modes), Build, ShutDown.

#include "page/text/FeedViewRoles.h"
#include "platform/automation/Variant.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlWriter.h"

#include <array>
#include <string>
#include <string_view>

namespace wq::page {

class WqClass;

class RssViewFileBuilder {
public:
    enum OutputModeEnum : long { OutputModeResponse = 1, OutputModeFile = 2 };
    // The address the "docs" element gives: where the RSS 2.0 format is published.
    static constexpr std::string_view kDocsUrl = "https://cyber.harvard.edu/rss/rss.html";
    static constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
    static constexpr std::string_view kGeoRssNamespace = "http://www.georss.org/georss";
    static constexpr std::string_view kMediaNamespace = "http://search.yahoo.com/mrss/";

    virtual ~RssViewFileBuilder() = default;
    // Keeps the page and the generating URL, and the base URL of it (scheme, host and "/sites/<id>", no slash).
    virtual void Configure(WqClass& page, std::string_view pageUrl);
    virtual void OutputMode(long mode) { outputMode_ = mode; }
    // The first 10 records only, else every record in pages of 50.
    virtual void FirstPageOnly(bool firstPageOnly) { firstPageOnly_ = firstPageOnly; }
    // The file written in file mode: below the site's folder, relative to it or a full path inside it.
    virtual void FilePath(std::string_view path) { filePath_ = path; }
    // Whether the file modes may write the feed where every visitor can fetch it (false until set).
    virtual void SharedFile(bool shared) { sharedFile_ = shared; }
    virtual void Build(long queryId, long viewId, long instanceId, std::string_view feedUrl,
                       std::string_view parameterString);
    virtual void ShutDown() { page_ = nullptr; }

    const std::string& BaseUrl() const noexcept { return baseUrl_; }
    // "../x" as the base URL and "/x"; anything else unchanged.
    std::string MakeAbsoluteUrl(std::string_view url) const;
    // Every src or href value beginning with "../" in the html made to point below the base URL.
    std::string MakeLinksAbsolute(std::string_view html) const;
    // The whole path of the cache file; raises 75 for a path that leads out of the site's folder.
    std::string CacheFilePath() const;

private:
    enum ItemRole : std::size_t {
        ItemTitle,
        ItemDescription,
        ItemCategory,
        ItemCategoryDomain,
        ItemAuthorEmail,
        ItemAuthorName,
        ItemCommentsUrl,
        ItemCommentsUrlType,
        ItemArticleUrl,
        ItemArticleUrlType,
        ItemEnclosure,
        ItemPubDate,
        ItemLatitude,
        ItemLongitude,
        ItemMediaTitle,
        ItemMediaDescription,
        ItemMediaFile,
        ItemMediaThumbnail,
        ItemRoleCount
    };

    WqClass& Page() const;
    long GetRoleQueryFieldId(const platform::XmlNode* record, long role, bool recordCheck) const;
    std::string GetFieldValue(const platform::XmlNode* record, long queryFieldId, bool unformatted,
                              bool textOnly) const;
    std::string GetRoleValue(const platform::XmlNode* record, long role, bool unformatted, bool textOnly) const;
    std::string GetLinkFieldValue(const platform::XmlNode& record, long urlFieldId, long code) const;
    void LoadItemFieldIds(const platform::XmlNode* record);
    void WriteChannel(platform::XmlWriter& writer, const platform::XmlNode* record);
    void WriteItem(platform::XmlWriter& writer, const platform::XmlNode& record, long queryId, long viewId,
                   long instanceId);
    void SaveAndSchedule(const std::string& content);

    WqClass* page_ = nullptr; // not owned
    std::string generatingUrl_;
    std::string baseUrl_;
    std::string feedUrl_;
    std::string filePath_;
    long ttl_ = 0;
    long outputMode_ = 0;
    bool firstPageOnly_ = false;
    bool sharedFile_ = false;
    platform::XmlDocumentPtr viewDom_;
    std::array<long, ItemRoleCount> itemIds_{};
};

} // namespace wq::page
