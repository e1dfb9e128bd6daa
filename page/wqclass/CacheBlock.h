#pragma once
// The content block that collects everything a piece of output does to the page besides its html (head files,
// scripts, redirect, title and meta overrides, canonical address, page-hit values, query cookies) and that can keep
// a view's html with those effects in a cache file and replay them from it. The page's own block sits at the bottom
// of the block stack and gathers the page-wide results.
//
// Cache file: header lines "name: value" (values with "\", CR and LF written as "\\", "\r", "\n"), an empty line,
// then the html exactly as rendered; a view that redirected writes only its "redirect" line.

#include "page/wqclass/ContentBlock.h"
#include "page/wqclass/RequestReads.h"
#include "page/wqclass/TemplateServices.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class FormTemplateInstance;
}

namespace wq::page {

class WqClass;

// The key parts a cached output can vary by: the bit numbers of CacheBlock::Required.
enum CacheRequirement : long {
    CacheRequiresUser = 0,
    CacheRequiresQueryCookies = 1,
    CacheRequiresParentParams = 2,
    CacheRequiresUserGroups = 3,
    CacheRequiresQuirks = 4,
    CacheRequiresIe = 5,
    CacheRequiresIeBelow9 = 6,
    CacheRequiresLoggedIn = 7,
    CacheRequiresAssociate = 8,
};

class CacheBlock : public IContentBlock {
public:
    ~CacheBlock() override { ShutDown(); }

    // The page's own block.
    void SetPage(WqClass* page) { page_ = page; }
    // A block around a cached view: its instance, time to live in minutes, the parameters handed down and the
    // first record shown.
    void Configure(WqClass* page, std::shared_ptr<FormTemplateInstance> instance, long ttl, std::string parentParams,
                   long startPoint);
    void ShutDown();

    std::string GetAjaxListenerJs() const override;
    void AddAjaxListenerJs(std::string_view js) override;
    void AddOnload(std::string_view js) override { onload_ += js; }
    void AddCleanUps(std::string_view js) override { cleanUps_ += js; }
    const std::string& Onload() const noexcept { return onload_; }
    const std::string& CleanUps() const noexcept { return cleanUps_; }

    // The view's file when one matches: its values now sit in the block, CachedHtml is its html. False (and the
    // block unchanged) when there is none or it is damaged.
    bool ReadCache();
    const std::string& CachedHtml() const noexcept { return cachedHtml_; }
    // Keeps the html with the block's effects in a new cache file, unless caching was prevented.
    void WriteCache(std::string_view html);
    // The file text WriteCache writes.
    std::string CacheFileText(std::string_view html) const;
    // Takes the values of a cache file's text; false (block unchanged) when a "file" or "redirect" line is damaged.
    bool LoadCacheFileText(std::string_view text);

    void AddRequirement(long bit);
    bool IsRequired(long bit) const { return (required_ >> bit) & 1; }
    long Required() const noexcept { return required_; }
    void PreventCaching() noexcept { noCaching_ = true; }
    bool NoCaching() const noexcept { return noCaching_; }

    // Taken only while no redirect is held and the url is not empty.
    void SetRedirect(std::string_view url, long type);
    const std::string& RedirectUrl() const noexcept { return redirectUrl_; }
    long RedirectType() const noexcept { return redirectType_; }

    // A link with the same url gets the id when it has none yet; else a new link goes at the end.
    void AddFileLink(std::string_view url, std::string_view id);
    const std::vector<FileLink>& FileLinks() const noexcept { return fileLinks_; }

    // Every pair of a name the text gives is dropped from the held cookies, then the text is appended.
    void AddQueryCookies(std::string_view text);
    const std::string& QueryCookies() const noexcept { return queryCookies_; }

    // First writer wins; CR and LF runs become one blank.
    void SetTitlePageWildcard(std::string_view value) { SetFirst(titlePageWildcard_, value); }
    void SetTitleQueryWildcard(std::string_view value) { SetFirst(titleQueryWildcard_, value); }
    void SetMetaKeywords(std::string_view value) { SetFirst(metaKeywords_, value); }
    void SetMetaDescription(std::string_view value) { SetFirst(metaDescription_, value); }
    void SetPageHitMemoValue(std::string_view value) { SetFirst(pageHitMemoValue_, value); }
    void SetPageHitLinkText(std::string_view value) { SetFirst(pageHitLinkText_, value); }
    // Made absolute with the site's default domain, port and protocol; dropped when it has no "://" then.
    void SetCanonicalUrl(std::string_view url);
    void SetPageHitLongValue(long value) {
        if (pageHitLongValue_ == 0) {
            pageHitLongValue_ = value;
        }
    }
    void SetPageHitLogReferer() noexcept { pageHitLogReferer_ = true; }
    void SetPageHitLogLinkQueryString() noexcept { pageHitLogLinkQueryString_ = true; }
    const std::string& TitlePageWildcard() const noexcept { return titlePageWildcard_; }
    const std::string& TitleQueryWildcard() const noexcept { return titleQueryWildcard_; }
    const std::string& MetaKeywords() const noexcept { return metaKeywords_; }
    const std::string& MetaDescription() const noexcept { return metaDescription_; }
    const std::string& CanonicalUrl() const noexcept { return canonical_; }
    const std::string& PageHitMemoValue() const noexcept { return pageHitMemoValue_; }
    const std::string& PageHitLinkText() const noexcept { return pageHitLinkText_; }
    long PageHitLongValue() const noexcept { return pageHitLongValue_; }
    bool PageHitLogReferer() const noexcept { return pageHitLogReferer_; }
    bool PageHitLogLinkQueryString() const noexcept { return pageHitLogLinkQueryString_; }

    // The page-level results into the nearest cache block below (all requirements but the parent parameters).
    void MergeInto(CacheBlock& parent) const;
    // The scripts into the new top block.
    void PassSideEffectsTo(IContentBlock& block) const;

    // The page's block: what the rendering read of its request (shared with the page's scripting context, which
    // records the server variables read through it).
    const std::shared_ptr<RequestReads>& Reads() const noexcept { return reads_; }

private:
    static void SetFirst(std::string& field, std::string_view value);
    CacheKey Key(bool allParts) const;

    WqClass* page_ = nullptr;
    std::shared_ptr<FormTemplateInstance> instance_;
    std::string parentParams_;
    long startPoint_ = 0;
    long ttl_ = 0;
    long required_ = 0;
    std::string redirectUrl_;
    long redirectType_ = 0;
    std::string listeners_; // each preceded by a comma
    std::string onload_;
    std::string cleanUps_;
    std::vector<FileLink> fileLinks_;
    std::string cachedHtml_;
    std::string queryCookies_;
    std::string titlePageWildcard_;
    std::string titleQueryWildcard_;
    std::string metaKeywords_;
    std::string metaDescription_;
    std::string canonical_;
    bool noCaching_ = false;
    long pageHitLongValue_ = 0;
    std::string pageHitMemoValue_;
    bool pageHitLogReferer_ = false;
    std::string pageHitLinkText_;
    bool pageHitLogLinkQueryString_ = false;
    std::shared_ptr<RequestReads> reads_ = std::make_shared<RequestReads>();
};

} // namespace wq::page
