#pragma once
// The installation files the repository ships (component defaults, the style editor's template,
// later scripts and pages): the tree install/ mirrors the installation root, and the set-up copies
// it in. A file that is missing from the root, or differs from the repository's copy, gets the
// repository's copy; every other file of the root stays as it is, so a second run copies nothing.

#include <filesystem>
#include <string>
#include <vector>

namespace wq::setup {

// The folder the files come from: $WQ_INSTALL_FILES when set, else the checkout's install/.
std::filesystem::path InstallFilesSource();

// Copies the regular files of `source` into `root` where they are missing or differ (each written
// to a temporary file beside its target and renamed over it); returns their paths relative to
// `root`, in order. Raises std::filesystem::filesystem_error when the source cannot be read or a
// file cannot be written.
std::vector<std::string> CopyInstallFiles(const std::filesystem::path& source, const std::filesystem::path& root);

// Makes <root>/scripts/SiteMapXml and <root>/scripts/LoadEmailForms links to the script program of this build
// (wqscript, which runs the script named by its link), replacing what stands there; the folder is made when missing.
void LinkScriptPrograms(const std::filesystem::path& root);

} // namespace wq::setup
