/*
 * Brings the files of a source tree into the installation root by comparing bytes, so a file
 * already equal is left untouched. CopyInstallFiles collects and sorts the relative paths first,
 * then reads each source file whole, compares it with its target and hands it to WriteWhole when
 * they differ. Nothing is rolled back: an exception midway leaves the files written so far, and
 * the next run passes over them as equal. LinkScriptPrograms works apart from this comparison and
 * makes its links anew on each call.
 */
#include "setup/InstallFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace wq::setup {

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const fs::path& target, const std::string& bytes) {
    fs::create_directories(target.parent_path());
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems; the process id keeps two set-ups from writing to the same one.
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Closing flushes the buffer, so a write that fails late, as on a full disk, is seen
        // before the rename replaces the old file.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw fs::filesystem_error("cannot write", temporary, std::make_error_code(std::errc::io_error));
        }
    }
    fs::rename(temporary, target);
}

} // namespace

fs::path InstallFilesSource() {
    if (const char* fromEnvironment = std::getenv("WQ_INSTALL_FILES"); fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return WQ_INSTALL_FILES_SOURCE;
}

std::vector<std::string> CopyInstallFiles(const fs::path& source, const fs::path& root) {
    std::vector<std::string> relativePaths;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (entry.is_regular_file()) {
            relativePaths.push_back(fs::relative(entry.path(), source).generic_string());
        }
    }
    // Directory iteration has no defined order.
    std::sort(relativePaths.begin(), relativePaths.end());
    std::vector<std::string> copied;
    for (const std::string& relative : relativePaths) {
        const std::string bytes = Contents(source / relative);
        const fs::path target = root / relative;
        // With an error code, a target that does not exist gives false instead of an exception.
        std::error_code ec;
        if (fs::is_regular_file(target, ec) && Contents(target) == bytes) {
            continue;
        }
        WriteWhole(target, bytes);
        copied.push_back(relative);
    }
    return copied;
}

void LinkScriptPrograms(const std::filesystem::path& root) {
    const std::filesystem::path folder = root / "scripts";
    std::filesystem::create_directories(folder);
    for (const char* name : {"SiteMapXml", "LoadEmailForms"}) {
        const std::filesystem::path link = folder / name;
        // A missing link is no error here; if something could not be removed, create_symlink
        // raises because the name is still taken.
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
        std::filesystem::create_symlink(WQ_SCRIPT_PROGRAM, link);
    }
}

} // namespace wq::setup
