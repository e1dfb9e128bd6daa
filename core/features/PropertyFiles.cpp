/*
 * Builds the paths of component property files and loads them as XML documents. The load functions
 * go through ComponentFilePath, which joins folder and file name onto the components folder and
 * checks the result before LoadPropertyFile reads it. RemoveExcludedNodes is a separate step that
 * a caller applies to a document already loaded.
 */
#include "core/features/PropertyFiles.h"

#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

namespace wq {

std::string ComponentsFolder(IUtility* utility) {
    const Visit* visit = utility ? utility->GetVisit() : nullptr;
    // Without a utility or a visit the root comes from platform::Paths, so the path can still be
    // built outside a visit.
    return (visit ? visit->WQPath() : platform::Paths::WQPath()) + "/components";
}

std::string ComponentFilePath(IUtility* utility, std::string_view folderName, std::string_view fileName) {
    const std::string folder = ComponentsFolder(utility);
    const std::string path =
        platform::Paths::Resolve(folder + "/" + std::string(folderName) + "/" + std::string(fileName));
    // The check is made on the resolved path, the same string that is returned and loaded, not on
    // the raw names.
    if (!platform::Paths::IsInside(folder, path)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, "Component", path, "outside the components folder");
    }
    return path;
}

platform::XmlDocumentPtr LoadPropertyFile(const std::string& path) {
    auto document = platform::XmlDocument::Create();
    document->load(path);
    return document;
}

platform::XmlDocumentPtr LoadComponentFile(IUtility* utility, std::string_view folderName, std::string_view fileName) {
    if (folderName.empty()) {
        return LoadPropertyFile({}); // a component without a row has no folder: the file is not found
    }
    return LoadPropertyFile(ComponentFilePath(utility, folderName, fileName));
}

platform::XmlDocumentPtr LoadDefaultPropertyFile(IUtility* utility, std::string_view fileName) {
    return LoadPropertyFile(ComponentFilePath(utility, kDefaultPropertiesFolder, fileName));
}

void RemoveExcludedNodes(platform::XmlDocument& document, long componentId) {
    // Compared as whole decimal text: for component 12 the attribute "12" matches, while "012" or
    // "12,13" does not.
    const std::string id = std::to_string(componentId);
    const platform::XmlNodeList elements = document.getElementsByTagName("*");
    for (long i = 0; i < elements.length(); ++i) {
        const platform::XmlNodePtr element = elements.item(i);
        if (element->getAttribute("ExcludeComponentId") != id) {
            continue;
        }
        if (auto parent = element->parentNode()) {
            parent->removeChild(element);
        }
    }
}

} // namespace wq
