#include "page/wqclass/TemplateServices.h"

#include "core/common/NotBuilt.h"

namespace wq::page {

std::string TemplateServices::GetAjaxParamHash(std::string_view) {
    RaiseNotBuilt("FormTemplates", "GetAjaxParamHash");
}

std::string TemplateServices::GetAjaxListenerHash(std::string_view) {
    RaiseNotBuilt("FormTemplates", "GetAjaxListenerHash");
}

std::optional<std::string> TemplateServices::GetCacheFile(const CacheKey&) {
    RaiseNotBuilt("FormTemplateInstances", "GetCacheFile");
}

bool TemplateServices::CreateCacheFile2(const CacheKey&, long, bool, bool, std::string_view) {
    RaiseNotBuilt("FormTemplateInstances", "CreateCacheFile2");
}

} // namespace wq::page
