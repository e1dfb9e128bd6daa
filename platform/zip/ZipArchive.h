#pragma once
// Zip archives of folders (site exports and imports, downloads of a folder): what the Windows
// shell's compressed folders did for the original, through libzip.
//
// Paths are Linux paths: callers turn the system's backslash paths into them first.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace wq::platform {

// Bounds on what an archive may unpack to, so that a hostile or broken archive cannot fill the
// disk. Sizes are of the uncompressed data; against the total each file counts with its size
// rounded up to the filesystem's block and each folder as one block, because that is the disk
// they take (50,000 one-byte files declare 48 KB and fill 196 MB).
struct UnzipLimits {
    std::uint64_t maxEntrySize = std::uint64_t{1} << 30; // 1 GiB for one file
    std::uint64_t maxTotalSize = std::uint64_t{1} << 30; // 1 GiB for the whole archive
    std::uint64_t maxEntries = 20000;                    // files and folders; a large site has a few thousand
};

class ZipArchive {
public:
    // Zips the contents of `sourceFolder` (not the folder itself) into `zipFile`, folders included (empty ones too),
    // entries in name order. The archive is written first in a temporary folder beside it, a TemporarySibling of
    // TemporaryZipPath(zipFile), and then renamed over `zipFile`, so a reader never sees a half-written archive; when
    // anything fails the temporary folder is removed and `zipFile` is left as it was, and one left by a killed writer
    // goes with the next zip to the same file. A symbolic link is packed as its target's content only when the target
    // lies inside `sourceFolder` (a link to a folder already being zipped is skipped, so a loop ends); links that point
    // out of the folder, dangle or loop are left out and returned, in the order met; sockets, pipes and devices are
    // left out. A name that cannot be stored (not UTF-8, or holding a backslash) raises "Bad File Name: " or "Bad Dir
    // Name: " followed by the name, before anything is written.
    static std::vector<std::filesystem::path> ZipFolder(const std::filesystem::path& sourceFolder,
                                                        const std::filesystem::path& zipFile);

    // Unpacks `zipFile` into the new folder `targetFolder` (it must not exist; its parent must). Every entry is checked
    // before anything is written: an absolute path, a ".." segment, a backslash, a drive letter, a symbolic link or
    // other special file, an encrypted entry, or a count or sizes past `limits` refuse the whole archive with an error
    // naming the entry. Names without the UTF-8 flag are read as UTF-8 when they are valid UTF-8, else as code page 437
    // (what the Windows shell wrote). An entry that holds more data than its header declares is refused while
    // unpacking, so a forged size cannot pass the limits. Unpacking goes into a temporary folder beside the target (a
    // TemporarySibling of "_temp_" and the folder's name) that is renamed to `targetFolder` at the end, or removed on
    // any failure: a failed unzip leaves nothing, and one left by a killed unzip goes with the next unzip to the same
    // folder.
    static void Unzip(const std::filesystem::path& zipFile, const std::filesystem::path& targetFolder,
                      const UnzipLimits& limits = {});

    // The name ZipFolder's temporary folder starts with: "_temp_" before the file name, in the
    // target's folder.
    static std::filesystem::path TemporaryZipPath(const std::filesystem::path& zipFile);
};

} // namespace wq::platform
