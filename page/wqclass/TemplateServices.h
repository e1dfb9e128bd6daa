#pragma once
// What the page's blocks need of the placed queries of the core: the hashes of Ajax listeners and the cache files of
// views, through the visit of the page (FormTemplates, FormTemplateInstances). A page without a visit gets no hash
// and no cache file. Tests hand a page a double (WqClass::SetTemplateServices).

#include <optional>
#include <string>
#include <string_view>

namespace wq::page {

class WqClass;

// What a cached view is found by. A part the output does not vary by is 0 or "".
struct CacheKey {
    long featureId = 0;
    long instanceId = 0;
    long startPoint = 0;
    std::string parentParams;
    std::string queryCookie;
    long userId = 0;       // -1 below 1
    std::string groupList; // sorted
    long quirks = 0;       // 1 without a doctype, 2 with
    long ie = 0;           // 1 Internet Explorer, 2 not
    long ieBelow9 = 0;     // 1 Internet Explorer before 9, 2 not
    long loggedIn = 0;     // 1 logged in, 2 not
    long associateId = 0;  // -1 when none
};

class TemplateServices {
public:
    // The services of the page's visit (none without a page).
    explicit TemplateServices(WqClass* page = nullptr) : page_(page) {}
    virtual ~TemplateServices() = default;
    virtual std::string GetAjaxParamHash(std::string_view paramString);
    virtual std::string GetAjaxListenerHash(std::string_view listenerId);
    // Whether the hash is the one issued for the text (false without a visit or when no hash can be made).
    virtual bool VerifyAjaxParamHash(std::string_view paramString, std::string_view hash);
    virtual bool VerifyAjaxListenerHash(std::string_view listenerId, std::string_view hash);
    // The content of the newest unexpired cache file that matches the key, or nullopt.
    virtual std::optional<std::string> GetCacheFile(const CacheKey& key);
    // A new cache file of the key holding `content`, expiring in `ttl` minutes; false when none could be made.
    virtual bool CreateCacheFile2(const CacheKey& key, long ttl, bool paramsRequired, bool cookiesRequired,
                                  std::string_view content);

private:
    WqClass* page_; // not owned: the page owns these services
};

} // namespace wq::page
