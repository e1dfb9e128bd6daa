/*
 * Packs and unpacks archives under a temporary folder and checks their entries, the files on disk
 * and the text of raised errors. Folders written by WriteFile go through ZipFolder and are read
 * back with EntryNames or Unzip, while Craft builds archives through libzip directly, with names
 * and links ZipFolder would not produce. Several tests count the items in the temporary folder
 * after a call, so a stray file of any name shows up. Failed calls are held to one rule: a refused
 * zip keeps the old archive, and a refused unzip leaves no new target folder behind.
 */
#include "platform/zip/ZipArchive.h"
#include "platform/automation/Error.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace wq::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// EntryNames and Craft use libzip rather than ZipArchive, so a mistake made alike in packing and
// unpacking would still show.
class ZipArchiveTest : public wq::test::TempTree {
protected:
    static void WriteFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string ReadFile(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, with no error raised.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Relative path -> contents ("/" for a folder) of everything below `folder`.
    static std::map<std::string, std::string> Tree(const fs::path& folder) {
        std::map<std::string, std::string> tree;
        // The iteration order is unspecified; the map sorts by relative path, which is what lets
        // two trees be compared with ==.
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            const std::string relative = fs::relative(item.path(), folder).string();
            tree[relative] = item.is_directory() ? "/" : ReadFile(item.path());
        }
        return tree;
    }

    // The allocation unit of the test's filesystem, which the unzip limits count files in.
    std::uint64_t BlockSize() const {
        struct statvfs vfs {};
        EXPECT_EQ(::statvfs(Path().c_str(), &vfs), 0);
        // f_frsize is the unit files are allocated in; f_bsize is the preferred transfer size and
        // can differ.
        return vfs.f_frsize;
    }

    static std::vector<std::string> EntryNames(const fs::path& zipFile) {
        int error = 0;
        zip_t* za = zip_open(zipFile.c_str(), ZIP_RDONLY, &error);
        EXPECT_NE(za, nullptr);
        std::vector<std::string> names;
        if (!za)
            return names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
            names.emplace_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
        zip_discard(za);
        return names;
    }

    // A crafted archive: name -> contents; a value starting "->" is a symbolic link to the rest.
    fs::path Craft(const std::vector<std::pair<std::string, std::string>>& entries) {
        const fs::path path = Path() / "crafted.zip";
        // Each call starts afresh under the same name, which lets a loop craft one archive after
        // another.
        fs::remove(path);
        int error = 0;
        zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(za, nullptr);
        for (const auto& [name, content] : entries) {
            const bool link = content.rfind("->", 0) == 0;
            const std::string data = link ? content.substr(2) : content;
            // libzip reads the buffer at zip_close, so the data needs a copy that outlives this
            // loop step; the final argument 1 hands it to libzip to free. The extra byte keeps an
            // empty entry from asking malloc for zero bytes, which may return null.
            char* copy = static_cast<char*>(std::malloc(data.size() + 1));
            std::memcpy(copy, data.data(), data.size());
            zip_source_t* source = zip_source_buffer(za, copy, data.size(), 1);
            const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0) << name;
            // For Unix entries the file mode sits in the upper 16 bits of the external attributes:
            // S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000. The link's target is the entry's
            // content.
            if (link)
                zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
        EXPECT_EQ(zip_close(za), 0);
        return path;
    }
};

TEST_F(ZipArchiveTest, TemporaryNameIsPrefixedInTheTargetsFolder) {
    EXPECT_EQ(ZipArchive::TemporaryZipPath("/data/exports/site 12.zip"), fs::path("/data/exports/_temp_site 12.zip"));
    EXPECT_EQ(ZipArchive::TemporaryZipPath("site.zip"), fs::path("_temp_site.zip"));
}

TEST_F(ZipArchiveTest, FolderRoundTripKeepsFilesFoldersAndNames) {
    const fs::path source = Path() / "site";
    WriteFile(source / "index.html", "<p>hello</p>");
    // The length 7 is given because the zero byte would otherwise end the string after PNG.
    WriteFile(source / "images" / "logo.png", std::string("\x89PNG\0\x01\x02", 7));
    WriteFile(source / "images" / "b.txt", "b");
    WriteFile(source / "Ärger über.txt", "umlaut name");
    fs::create_directories(source / "empty");
    fs::create_directories(source / "deep" / "er");
    WriteFile(source / "deep" / "er" / "x.bin", std::string(300000, 'x'));

    const fs::path zipFile = Path() / "site.zip";
    ZipArchive::ZipFolder(source, zipFile);
    EXPECT_FALSE(fs::exists(ZipArchive::TemporaryZipPath(zipFile)));

    // Contents only (not the folder itself), depth first in name order.
    EXPECT_EQ(EntryNames(zipFile),
              (std::vector<std::string>{"deep/", "deep/er/", "deep/er/x.bin", "empty/", "images/", "images/b.txt",
                                        "images/logo.png", "index.html", "Ärger über.txt"}));

    const fs::path target = Path() / "copy";
    ZipArchive::Unzip(zipFile, target);
    EXPECT_EQ(Tree(target), Tree(source));
    // Nothing but the source, the archive and the copy is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path()), fs::directory_iterator{}), 3);
}

TEST_F(ZipArchiveTest, EmptyFolderGivesAnEmptyArchive) {
    fs::create_directories(Path() / "empty");
    // By default libzip removes an archive without entries, so opening this one also shows that a
    // file was really written.
    ZipArchive::ZipFolder(Path() / "empty", Path() / "empty.zip");
    EXPECT_TRUE(EntryNames(Path() / "empty.zip").empty());
    ZipArchive::Unzip(Path() / "empty.zip", Path() / "out");
    EXPECT_TRUE(fs::is_directory(Path() / "out"));
    EXPECT_TRUE(fs::is_empty(Path() / "out"));
}

TEST_F(ZipArchiveTest, ArchiveInsideTheSourceFolderAndLinksDoNotLoop) {
    const fs::path source = Path() / "src";
    WriteFile(source / "a.txt", "a");
    WriteFile(source / "sub" / "b.txt", "b");
    fs::create_directory_symlink("..", source / "sub" / "up");  // back to src: skipped
    fs::create_symlink("missing.txt", source / "dangling.txt"); // dangling: skipped
    fs::create_symlink("a.txt", source / "alias.txt");          // followed
    WriteFile(source / "out.zip", "an older archive");

    ZipArchive::ZipFolder(source, source / "out.zip");
    // The target archive is left out although it lies in the folder being walked, and the followed
    // file link is stored under its own name.
    EXPECT_EQ(EntryNames(source / "out.zip"), (std::vector<std::string>{"a.txt", "alias.txt", "sub/", "sub/b.txt"}));
}

// A link is packed, as its target's content, only when the target lies inside the packed folder: a site export
// must not carry another site's files. Links out of the folder and dangling links are left out and reported.
TEST_F(ZipArchiveTest, LinksArePackedOnlyWhenTheyStayInside) {
    const fs::path source = Path() / "src";
    WriteFile(source / "a.txt", "a");
    WriteFile(source / "sub" / "b.txt", "b");
    WriteFile(Path() / "other" / "secret.txt", "another site's file");
    WriteFile(Path() / "other" / "dir" / "x.txt", "another site's folder");
    fs::create_symlink("a.txt", source / "alias.txt");                         // inside: packed
    fs::create_directory_symlink("sub", source / "subalias");                  // inside: packed
    fs::create_symlink("../other/secret.txt", source / "out.txt");             // outside
    fs::create_directory_symlink(Path() / "other" / "dir", source / "outdir"); // outside, absolute
    fs::create_directory_symlink("../../other", source / "sub" / "escape");    // outside, from below
    fs::create_symlink("missing.txt", source / "dangling.txt");                // dangling
    fs::create_directory_symlink("../src/sub", Path() / "other" / "back");     // outside the walk: never met

    const fs::path zipFile = Path() / "site.zip";
    // Reached through a link to the folder itself, the folder's own links still count as inside.
    fs::create_directory_symlink("src", Path() / "srclink");
    const std::vector<fs::path> skipped = ZipArchive::ZipFolder(Path() / "srclink", zipFile);
    // A link to a folder turns into a real folder entry with its own copy of the files, so b.txt
    // is stored twice.
    EXPECT_EQ(EntryNames(zipFile),
              (std::vector<std::string>{"a.txt", "alias.txt", "sub/", "sub/b.txt", "subalias/", "subalias/b.txt"}));
    // Named as met: the escape below "sub" is met again through "subalias".
    const fs::path met = Path() / "srclink";
    // Paths keep the srclink spelling of the caller rather than the resolved src. They follow the
    // walk's name order: out.txt comes before outdir since a dot sorts before d.
    EXPECT_THAT(skipped, ElementsAre(met / "dangling.txt", met / "out.txt", met / "outdir", met / "sub" / "escape",
                                     met / "subalias" / "escape"));

    ZipArchive::Unzip(zipFile, Path() / "copy");
    EXPECT_EQ(ReadFile(Path() / "copy" / "alias.txt"), "a");
    EXPECT_EQ(ReadFile(Path() / "copy" / "subalias" / "b.txt"), "b");
}

// A zip killed midway leaves the old archive or the whole new one, and a private temporary that the next zip to
// the same file removes.
TEST_F(ZipArchiveTest, AZipKilledMidwayLeavesATemporaryTheNextZipRemoves) {
    const fs::path source = Path() / "src";
    // The fixed seed gives the same bytes in each run. Random data hardly compresses, so about 4
    // MiB must be written and a kill has time to land midway.
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) {
        std::string bytes(512 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        WriteFile(source / ("f" + std::to_string(i) + ".bin"), bytes);
    }
    const fs::path zipFile = Path() / "site.zip";
    ZipArchive::ZipFolder(source, zipFile);
    const std::set<std::string> known = {"src", "site.zip"};
    const auto left = wq::test::KillWhileWriting(Path(), known, [&] { ZipArchive::ZipFolder(source, zipFile); });
    ASSERT_FALSE(left.empty()) << "no kill came in the middle of a zip";
    wq::test::ExpectPrivate(Path(), left);
    // The source has not changed, so the old archive and the new one both hold eight entries;
    // either may have survived.
    EXPECT_EQ(EntryNames(zipFile).size(), 8u);

    ZipArchive::ZipFolder(source, zipFile);
    EXPECT_THAT(wq::test::NewNames(Path(), known), IsEmpty());
}

TEST_F(ZipArchiveTest, BadNameRaisesAndLeavesTheOldArchive) {
    const fs::path zipFile = Path() / "site.zip";
    WriteFile(zipFile, "previous archive");
    for (const std::string& bad : {std::string("back\\slash.txt"), std::string("latin\xe9.txt")}) {
        const fs::path source = Path() / "src";
        // Clears the previous bad name, so that each round has exactly one and the expected
        // message is certain.
        fs::remove_all(source);
        WriteFile(source / "ok.txt", "ok");
        WriteFile(source / bad, "x");
        try {
            ZipArchive::ZipFolder(source, zipFile);
            FAIL() << "no error for " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), "Bad File Name: " + (source / bad).string());
        }
        EXPECT_EQ(ReadFile(zipFile), "previous archive");
        EXPECT_FALSE(fs::exists(ZipArchive::TemporaryZipPath(zipFile)));
    }
    fs::remove_all(Path() / "src");
    fs::create_directories(Path() / "src" / "dir\\name");
    try {
        ZipArchive::ZipFolder(Path() / "src", zipFile);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "Bad Dir Name: " + (Path() / "src" / "dir\\name").string());
    }
}

TEST_F(ZipArchiveTest, MissingSourceOrTargetFolderRaises) {
    EXPECT_THROW(ZipArchive::ZipFolder(Path() / "nope", Path() / "x.zip"), Error);
    fs::create_directories(Path() / "src");
    // The target's folder is not created on demand: a missing one is an error.
    EXPECT_THROW(ZipArchive::ZipFolder(Path() / "src", Path() / "nope" / "x.zip"), Error);
    EXPECT_FALSE(fs::exists(Path() / "x.zip"));
}

// Every hostile entry refuses the whole archive, before anything is written.
TEST_F(ZipArchiveTest, HostileEntriesAreRefused) {
    struct Case {
        std::string name;
        std::string content;
        std::string reason;
    };
    // Paths are judged by where they lead: a/../../evil goes down one and up two, ending beside
    // the target, while a/.. ends at the target itself and gets the same refusal.
    const std::vector<Case> cases = {
        {"../evil", "x", "outside the folder"},     {"a/../../evil", "x", "outside the folder"},
        {"a/..", "x", "outside the folder"},        {"/tmp/evil", "x", "absolute path"},
        {"C:/evil", "x", "drive letter"},           {"a\\..\\evil", "x", "backslash"},
        {"link", "->/etc/passwd", "symbolic link"},
    };
    for (const auto& c : cases) {
        // A harmless entry comes first, so an unzip that checked while writing would leave
        // good.txt behind.
        const fs::path zipFile = Craft({{"good.txt", "fine"}, {c.name, c.content}});
        const fs::path target = Path() / "out";
        try {
            ZipArchive::Unzip(zipFile, target);
            FAIL() << "no error for " << c.name;
        } catch (const Error& e) {
            EXPECT_NE(e.Description().find("\"" + c.name + "\""), std::string::npos) << e.Description();
            EXPECT_NE(e.Description().find(c.reason), std::string::npos) << e.Description();
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(Path() / "evil"));
        EXPECT_EQ(std::distance(fs::directory_iterator(Path()), fs::directory_iterator{}), 1) << c.name;
    }
}

TEST_F(ZipArchiveTest, SizeLimitsPerEntryAndInTotal) {
    const fs::path zipFile = Craft({{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(600, 'b')}});
    try {
        // The 600 bytes of a.txt exceed the 500 allowed for one entry; the message has to name
        // both the entry and the limit.
        ZipArchive::Unzip(zipFile, Path() / "out", {.maxEntrySize = 500, .maxTotalSize = 10000});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find("\"a.txt\""), std::string::npos) << e.Description();
        EXPECT_NE(e.Description().find("500"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(fs::exists(Path() / "out"));

    try {
        // Each entry fits in 1000 bytes, but together they hold 1200.
        ZipArchive::Unzip(zipFile, Path() / "out", {.maxEntrySize = 1000, .maxTotalSize = 1000});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find("1000"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(fs::exists(Path() / "out"));

    // Both limits are inclusive. With blocks of 4096 bytes each file counts as 4096, so the total
    // reaches exactly 8192 and still passes.
    ZipArchive::Unzip(zipFile, Path() / "out", {.maxEntrySize = 600, .maxTotalSize = 2 * BlockSize()});
    EXPECT_EQ(ReadFile(Path() / "out" / "b.txt"), std::string(600, 'b'));
}

// The number of entries is bounded, and every file counts against the total with its size rounded up to the
// filesystem's block: many tiny files take far more disk than they declare.
TEST_F(ZipArchiveTest, EntryCountAndBlockRoundedSizesAreLimited) {
    const std::uint64_t block = BlockSize();
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 4; ++i)
        entries.emplace_back("f" + std::to_string(i) + ".txt", "x");
    // An empty file counts as an entry but takes no block, so the five entries here add up to four
    // blocks.
    entries.emplace_back("empty.txt", "");
    const fs::path zipFile = Craft(entries);

    struct Case {
        UnzipLimits limits;
        std::string refusal; // "" when the archive unpacks
    };
    // Each refusal breaks one limit by the least amount: five entries against four, then a total
    // one byte short. With 4096-byte blocks that total is 16384 against a limit of 16383. The
    // third case meets both limits exactly and unpacks.
    const Case cases[] = {
        {{.maxTotalSize = 4 * block, .maxEntries = 4}, "more than the limit of 4 entries"},
        {{.maxTotalSize = 4 * block - 1, .maxEntries = 5}, "more than the limit of " + std::to_string(4 * block - 1)},
        {{.maxTotalSize = 4 * block, .maxEntries = 5}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        // Unzip refuses an existing target, so the folder from an earlier case must go first.
        fs::remove_all(Path() / "out");
        const std::string description =
            wq::test::ErrorDescriptionOf([&] { ZipArchive::Unzip(zipFile, Path() / "out", c.limits); });
        if (c.refusal.empty()) {
            EXPECT_EQ(description, "");
            EXPECT_EQ(Tree(Path() / "out").size(), 5u);
        } else {
            EXPECT_THAT(description, HasSubstr(c.refusal));
            EXPECT_FALSE(fs::exists(Path() / "out"));
        }
    }
    EXPECT_EQ(UnzipLimits{}.maxEntries, 20000u);
}

// A header that understates the size cannot slip a large entry past the limits.
TEST_F(ZipArchiveTest, EntryLargerThanItsHeaderSaysIsRefused) {
    const fs::path zipFile = Craft({{"bomb.txt", std::string(100000, 'a')}});
    std::string bytes = ReadFile(zipFile);
    // Overwrites four bytes at a fixed distance from the first match of the signature with 10 in
    // little-endian order, 0A 00 00 00. The archive has a single entry, so the first match is the
    // right header.
    const auto patchSize = [&](const std::string& signature, std::size_t sizeOffset) {
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        const std::uint32_t forged = 10;
        for (int k = 0; k < 4; ++k)
            bytes[at + sizeOffset + k] = static_cast<char>((forged >> (8 * k)) & 0xff);
    };
    // Both headers are changed alike, so that they agree with each other and the mismatch lies
    // between the headers and the data.
    patchSize(std::string("PK\x03\x04", 4), 22); // local header: uncompressed size
    patchSize(std::string("PK\x01\x02", 4), 24); // central directory: uncompressed size
    std::ofstream(zipFile, std::ios::binary | std::ios::trunc) << bytes;

    try {
        // The declared 10 bytes pass both limits, so the refusal has to come from measuring the
        // data as it is unpacked.
        ZipArchive::Unzip(zipFile, Path() / "out", {.maxEntrySize = 1000, .maxTotalSize = BlockSize()});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find("more data than it declares"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(fs::exists(Path() / "out"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path()), fs::directory_iterator{}), 1);
}

TEST_F(ZipArchiveTest, FailureHalfwayLeavesNoFolder) {
    // "a" as a file and then as a folder: the first entry is written before the second fails.
    const fs::path zipFile = Craft({{"a", "file"}, {"a/b.txt", "inside"}});
    EXPECT_THROW(ZipArchive::Unzip(zipFile, Path() / "out"), Error);
    EXPECT_FALSE(fs::exists(Path() / "out"));
    // Counting the items also catches a working folder left under another name; crafted.zip is the
    // one expected.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path()), fs::directory_iterator{}), 1);
}

TEST_F(ZipArchiveTest, UnzipNeedsANewFolderAndAnArchive) {
    const fs::path zipFile = Craft({{"a.txt", "a"}});
    fs::create_directories(Path() / "exists");
    // An existing target is refused even when it is empty, and nothing is unpacked into it.
    EXPECT_THROW(ZipArchive::Unzip(zipFile, Path() / "exists"), Error);
    EXPECT_TRUE(fs::is_empty(Path() / "exists"));
    EXPECT_THROW(ZipArchive::Unzip(zipFile, Path() / "no" / "parent"), Error);

    WriteFile(Path() / "broken.zip", "this is not an archive");
    EXPECT_THROW(ZipArchive::Unzip(Path() / "broken.zip", Path() / "out"), Error);
    EXPECT_FALSE(fs::exists(Path() / "out"));
}

} // namespace
} // namespace wq::platform
