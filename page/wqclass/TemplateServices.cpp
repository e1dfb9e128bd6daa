/*
 * Carries the page blocks' requests for hashes and cache files to the core objects of the page's
 * visit. Each method walks from page to visit to features to the object it needs, and a null at
 * any step ends in an empty, false or nullopt result instead of an error. The walk is repeated on
 * each call, so a visit that the page has since released is not used.
 */
#include "page/wqclass/TemplateServices.h"

#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {

std::shared_ptr<Features> FeaturesOf(WqClass* page) {
    const auto visit = page ? page->Visit() : nullptr;
    return visit ? visit->Features() : nullptr;
}

// The values are passed by position, so their order has to stay that of the core's key. Several
// neighbours are plain numbers, and two of them swapped could go unnoticed.
FormTemplateInstances::CacheKey CoreKey(const CacheKey& key) {
    return {key.featureId, key.instanceId, key.startPoint, key.parentParams, key.queryCookie, key.userId,
            key.groupList, key.quirks,     key.ie,         key.ieBelow9,     key.loggedIn,    key.associateId};
}

} // namespace

std::string TemplateServices::GetAjaxParamHash(std::string_view paramString) {
    const auto features = FeaturesOf(page_);
    const auto templates = features ? features->FormTemplates() : nullptr;
    return templates ? templates->GetAjaxParamHash(paramString) : std::string();
}

std::string TemplateServices::GetAjaxListenerHash(std::string_view listenerId) {
    const auto features = FeaturesOf(page_);
    const auto templates = features ? features->FormTemplates() : nullptr;
    return templates ? templates->GetAjaxListenerHash(listenerId) : std::string();
}

bool TemplateServices::VerifyAjaxParamHash(std::string_view paramString, std::string_view hash) {
    const auto features = FeaturesOf(page_);
    const auto templates = features ? features->FormTemplates() : nullptr;
    return templates && templates->VerifyAjaxParamHash(paramString, hash);
}

bool TemplateServices::VerifyAjaxListenerHash(std::string_view listenerId, std::string_view hash) {
    const auto features = FeaturesOf(page_);
    const auto templates = features ? features->FormTemplates() : nullptr;
    return templates && templates->VerifyAjaxListenerHash(listenerId, hash);
}

std::optional<std::string> TemplateServices::GetCacheFile(const CacheKey& key) {
    const auto features = FeaturesOf(page_);
    const auto instances = features ? features->FormTemplateInstances() : nullptr;
    auto stream = instances ? instances->GetCacheFile(CoreKey(key)) : std::nullopt;
    // An existing but empty file gives an empty text, which differs from nullopt, the sign for no
    // match.
    return stream ? std::optional<std::string>(stream->ReadAll()) : std::nullopt;
}

bool TemplateServices::CreateCacheFile2(const CacheKey& key, long ttl, bool paramsRequired, bool cookiesRequired,
                                        std::string_view content) {
    const auto features = FeaturesOf(page_);
    const auto instances = features ? features->FormTemplateInstances() : nullptr;
    // The two flags go to the core beside the key.
    auto writer = instances ? instances->CreateCacheFile2(CoreKey(key), ttl, paramsRequired, cookiesRequired) : nullptr;
    if (!writer) {
        return false;
    }
    writer->Write(content);
    // Only a successful commit counts as a new cache file.
    return writer->Commit();
}

} // namespace wq::page
