#include "page/runner/TextBlocksBody.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/PropertyFiles.h"
#include "core/request/visit/Visit.h"
#include "page/PageCommon.h"
#include "page/runner/PageHelper.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace wq::page {

namespace {

struct Declarations {
    std::filesystem::file_time_type written;
    std::vector<long> subFeatureIds;
};

// The sub-feature ids the file declares, from the process's copy while the file is unchanged.
std::vector<long> DeclaredTexts(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, Declarations> files;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        return {}; // no file: no texts
    }
    {
        const std::lock_guard lock(mutex);
        if (const auto found = files.find(path); found != files.end() && found->second.written == written) {
            return found->second.subFeatureIds;
        }
    }
    Declarations declarations{written, {}};
    const auto document = LoadPropertyFile(path);
    if (document && document->parseError().errorCode == 0) {
        for (const auto& text : document->selectNodes("/Texts/Text")) {
            declarations.subFeatureIds.push_back(
                Common::ToLong(platform::Variant(text->getAttribute("SubFeatureId").value_or("")), 0));
        }
    }
    const std::lock_guard lock(mutex);
    files[path] = declarations;
    return declarations.subFeatureIds;
}

} // namespace

std::string TextBlocksBody(WqClass& page) {
    page.DoGenerics();
    const auto visit = page.Visit();
    const auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    const std::string path = ComponentFilePath(visit.get(), feature->folderName(), "text.xml");
    std::string body;
    for (const long subFeatureId : DeclaredTexts(path)) {
        body += page.TextFormatterObject().GetFeatureTextHtml(feature, subFeatureId, page.FullQueryString());
    }
    return body;
}

void RegisterTextBlocksBodies() {
    for (const long componentId : {SecurePageComponent, LoginComponent}) {
        PageHelper::RegisterMainBody(componentId, TextBlocksBody);
    }
}

} // namespace wq::page
