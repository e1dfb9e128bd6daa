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
    std::string path; // the file, as the components folder resolves it
    std::filesystem::file_time_type written;
    std::vector<long> subFeatureIds;
};

// The sub-feature ids the file declares.
std::vector<long> ReadDeclarations(const std::string& path) {
    std::vector<long> ids;
    const auto document = LoadPropertyFile(path);
    if (document && document->parseError().errorCode == 0) {
        for (const auto& text : document->selectNodes("/Texts/Text")) {
            ids.push_back(Common::ToLong(platform::Variant(text->getAttribute("SubFeatureId").value_or("")), 0));
        }
    }
    return ids;
}

// The sub-feature ids that the text.xml of the component folder declares, from the process's copy while the file
// is unchanged. The file's path is resolved (case-insensitively, and checked to stay inside the components folder)
// when it is first read and again whenever its time stamp moves or it is gone; a path whose resolution differs from
// the name as given is resolved every time, so that a file made later under the exact name is taken as before.
std::vector<long> DeclaredTexts(IUtility* utility, const std::string& folderName) {
    static std::mutex mutex;
    static std::map<std::string, Declarations, std::less<>> files;
    const std::string exact = ComponentsFolder(utility) + "/" + folderName + "/text.xml";
    std::error_code error;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = files.find(exact); found != files.end()) {
            const auto written = std::filesystem::last_write_time(found->second.path, error);
            if (!error && written == found->second.written) {
                return found->second.subFeatureIds;
            }
        }
    }
    Declarations declarations;
    declarations.path = ComponentFilePath(utility, folderName, "text.xml");
    declarations.written = std::filesystem::last_write_time(declarations.path, error);
    if (error) {
        return {}; // no file: no texts
    }
    declarations.subFeatureIds = ReadDeclarations(declarations.path);
    if (declarations.path != exact) {
        return declarations.subFeatureIds;
    }
    const std::lock_guard lock(mutex);
    return (files[exact] = std::move(declarations)).subFeatureIds;
}

} // namespace

std::string TextBlocksBody(WqClass& page) {
    page.DoGenerics();
    const auto visit = page.Visit();
    const auto feature = visit ? visit->CurrentFeature() : nullptr;
    if (!feature) {
        return {};
    }
    std::string body;
    for (const long subFeatureId : DeclaredTexts(visit.get(), feature->folderName())) {
        body += page.TextFormatterObject().GetFeatureTextHtml(feature, subFeatureId, page.FullQueryString());
    }
    return body;
}

void RegisterTextBlocksBodies() {
    for (const long componentId : {SecurePageComponent, LoginComponent, SearchComponent}) {
        PageHelper::RegisterMainBody(componentId, TextBlocksBody);
    }
}

} // namespace wq::page
