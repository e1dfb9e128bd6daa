#pragma once
// The default property documents of the installation: each catalogue component keeps its style,
// settings and security defaults under <installation root>/components/<folder name>, and the
// defaults every component shares lie in components/DefaultProperties.
//
// Folder names come from the catalogue and are found case-insensitively, as the files were kept
// on a case-insensitive disk; a path that would lead out of the components folder raises 75 and
// nothing is read.

#include "platform/xml/XmlDocument.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

inline constexpr std::string_view kDefaultPropertiesFolder = "DefaultProperties";

// The components folder of the installation (Visit.WQPath + "/components").
std::string ComponentsFolder(IUtility* utility);
// The file of the folder below the components folder, as spelt on disk; raises 75 when the
// path leads out of the components folder.
std::string ComponentFilePath(IUtility* utility, std::string_view folderName, std::string_view fileName);
// A new document loaded from the file (parseError tells when it is missing or malformed).
platform::XmlDocumentPtr LoadPropertyFile(const std::string& path);
// The component's file loaded into a new document; a component without a folder name (no
// catalogue row) gives a document whose parseError says the file was not found.
platform::XmlDocumentPtr LoadComponentFile(IUtility* utility, std::string_view folderName, std::string_view fileName);
// The shared defaults file (DefaultSettings.xml, DefaultStyle.xml, DefaultSecurity.xml).
platform::XmlDocumentPtr LoadDefaultPropertyFile(IUtility* utility, std::string_view fileName);
// Removes every element of the document whose ExcludeComponentId attribute names the component.
// The attribute is compared in code, so no XPath is ever built from an id.
void RemoveExcludedNodes(platform::XmlDocument& document, long componentId);

} // namespace wq
