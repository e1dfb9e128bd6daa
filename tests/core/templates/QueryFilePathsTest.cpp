// Query-file and RSS paths on the site's rssfilelookup table and folder: one row and one digest per combination
// (shared by both kinds), a path written back resolving to its page and parameters, the request form (hostile and
// malformed paths, ids beyond 32 bits: False, outputs zeroed, no statement), values over the columns' length
// refused, and the clean-up of files, folders and rows (a row whose dir or digest was altered touches no file).

#include "core/features/Features.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Exercises the path service in both directions: GetQueryFilePath and GetRssFilePath store a row
// and return a path, and CheckQueryFilePath turns a requested path back into that row's values.
// Other tests take the form check alone, or lay out rows and files by hand and compare what
// deleting and voiding leave. The tests share one site database and folder, emptied before each
// test, and a lookup table made once for the suite. The file name in a path differs from the
// stored digest, so a row inserted with this constant is not found by naming the constant.
const std::string kDigest = "0123456789abcdef0123456789abcdef";

class QueryFilePathsTest : public SiteDatabaseTest {
protected:
    // This hides the base function of the same name and so has to call it itself, before the
    // tables are made.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->Features()->FormTemplates()->CreateTables(SiteId());
    }
    // Feature rows go too, since VoidQueryFiles depends on whether the site has a certain view.
    // remove_all takes a missing folder without an error, so the first test needs no special case.
    void SetUp() override {
        Admin().Exec({"DELETE FROM " + Db() + ".rssfilelookup", "DELETE FROM " + Db() + ".feature"});
        std::filesystem::remove_all(SiteFolder());
    }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string Db() { return "wq_" + std::to_string(SiteId()); }
    static std::filesystem::path SiteFolder() {
        return std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "wwwroot" / "sites" /
               std::to_string(SiteId());
    }
    // The generated pass and hash are left out, so whole rows can be compared with fixed text, and
    // the ORDER BY makes their sequence dependable.
    static std::vector<std::string> Rows() {
        return Admin().Rows("SELECT CONCAT_WS('|', queryid, viewid, instanceid, pageurl, params, dir) FROM " + Db() +
                            ".rssfilelookup ORDER BY queryid, viewid, instanceid, params");
    }
    // A row of the combination with the digest and kind, as the views service would have made it.
    static void AddRow(long queryId, long viewId, long instanceId, const std::string& dir,
                       const std::string& digest = kDigest, const std::string& params = "p") {
        // The texts are put between quotes unescaped, so callers must pass values without a quote
        // in them.
        Admin().Exec("INSERT INTO " + Db() +
                     ".rssfilelookup(queryid, viewid, instanceid, pageurl, params, pass, hash, "
                     "dir) VALUES(" +
                     std::to_string(queryId) + ", " + std::to_string(viewId) + ", " + std::to_string(instanceId) +
                     ", '../3/', '" + params + "', 'abcdefghjkmnpqr', '" + digest + "', '" + dir + "')");
    }
    // A file in the site folder; its path.
    static std::filesystem::path Put(const std::string& relative) {
        const auto path = SiteFolder() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    ScopedVisit visit = SiteDatabaseFixture::SiteVisit(SiteId());
    FormTemplateViews& Views() { return *visit->Features()->FormTemplateViews(); }

    // The starting values are ones no test expects, so a 0 or an empty text in the result proves
    // that CheckQueryFilePath wrote it.
    struct Resolved {
        bool found = false;
        long queryId = -9, viewId = -9, instanceId = -9;
        std::string pageUrl = "unset", params = "unset";
    };
    Resolved Check(std::string_view path) {
        Resolved r;
        r.found = Views().CheckQueryFilePath(path, r.queryId, r.viewId, r.instanceId, r.pageUrl, r.params);
        return r;
    }
};

// "../qf/40/41/42/" is 15 characters long, so substr(15, 32) is the file name without its
// extension. Likewise substr(3) drops the "../" that a requested path must not have.
TEST_F(QueryFilePathsTest, OneCombinationHasOneRowAndOneDigestForBothKinds) {
    const std::string path = Views().GetQueryFilePath(40, 41, 42, "../3/default.wq", "a=1&b='x'", "vcf");
    EXPECT_THAT(path, MatchesRegex("\\.\\./qf/40/41/42/[0-9a-f]{32}\\.vcf"));
    EXPECT_EQ(Views().GetQueryFilePath(40, 41, 42, "../3/default.wq", "a=1&b='x'", "vcf"), path);
    // The row exists from the calls above. The RSS path reuses its digest and differs in folder
    // and extension.
    const std::string rss = Views().GetRssFilePath(40, 41, 42, "../3/default.wq", "a=1&b='x'");
    EXPECT_EQ(rss, "../rss/40/41/42/" + path.substr(15, 32) + ".xml");
    EXPECT_THAT(Rows(), ElementsAre("40|41|42|../3/default.wq|a=1&b='x'|qf")) << "the row keeps its first kind";
    EXPECT_THAT(Admin().Scalar("SELECT pass FROM " + Db() + ".rssfilelookup"), MatchesRegex("[a-zA-Z]{15}"));
    // another parameter string: another row and digest
    const std::string other = Views().GetQueryFilePath(40, 41, 42, "../3/default.wq", "a=2", "vcf");
    EXPECT_NE(other.substr(15, 32), path.substr(15, 32));
    EXPECT_EQ(Rows().size(), 2U);
    // both paths lead back to their rows, whatever the kind or extension of the request
    const Resolved back = Check(path.substr(3));
    EXPECT_TRUE(back.found);
    EXPECT_EQ(back.queryId, 40);
    EXPECT_EQ(back.viewId, 41);
    EXPECT_EQ(back.instanceId, 42);
    EXPECT_EQ(back.pageUrl, "../3/default.wq");
    EXPECT_EQ(back.params, "a=1&b='x'");
    EXPECT_TRUE(Check(rss.substr(3)).found);
    // The 43 characters from position 5 are "/40/41/42/" (10), the name (32) and the dot (1). The
    // result is an rss path ending in .ics, and it still finds the row stored with kind qf.
    EXPECT_TRUE(Check("rss" + path.substr(5, 43) + "ics").found);
    EXPECT_EQ(Check(other.substr(3)).params, "a=2");
    // the digest in its natural order names no file: the file name is not the stored digest
    const std::string digest = Admin().Scalar("SELECT hash FROM " + Db() + ".rssfilelookup WHERE params = 'a=2'");
    EXPECT_NE(other.substr(15, 32), digest);
    const Resolved natural = Check("qf/40/41/42/" + digest + ".vcf");
    // A failed check still sets its outputs, to 0 and empty text instead of -9 and "unset".
    EXPECT_FALSE(natural.found);
    EXPECT_EQ(natural.queryId, 0);
    EXPECT_EQ(natural.pageUrl, "");
    // nor does the name under other ids
    EXPECT_FALSE(Check("qf/40/41/43/" + other.substr(15, 32) + ".vcf").found);
}

// Both functions judge the text alone: the lookup table is empty here, and well-formed paths still
// pass.
TEST_F(QueryFilePathsTest, TheRequestFormIsExact) {
    const std::string name = kDigest;
    struct Case {
        std::string path;
        bool queryFile, rss;
    };
    // The first flag covers both folders, the second wants rss with .xml. Extensions of two to
    // five letters pass, one or six fail, and names of 31 or 33 digits fail. The text with a zero
    // byte states its length, 5, because it would otherwise end at that byte.
    const Case cases[] = {
        {"qf/1/2/3/" + name + ".vcf", true, false},
        {"rss/1/2/3/" + name + ".xml", true, true},
        {"rss/1/2/3/" + name + ".ics", true, false},
        {"qf/1/2/3/" + name + ".xml", true, false},
        {"qf/1/2/3/" + name + ".ab", true, false},
        {"qf/1/2/3/" + name + ".abcde", true, false},
        {"qf/1/2/3/" + name + ".a", false, false},
        {"qf/1/2/3/" + name + ".abcdef", false, false},
        {"QF/1/2/3/" + name + ".vcf", false, false},
        {"Rss/1/2/3/" + name + ".xml", false, false},
        {"rss/1/2/3/" + name + ".XML", false, false},
        {"qf/1/2/3/" + name.substr(1) + ".vcf", false, false},
        {"qf/1/2/3/" + name + "0.vcf", false, false},
        {"qf/1/2/3/0123456789ABCDEF0123456789abcdef.vcf", false, false},
        {"qf/1/2/" + name + ".vcf", false, false},
        {"qf/1/2/3/4/" + name + ".vcf", false, false},
        {"/qf/1/2/3/" + name + ".vcf", false, false},
        {"../qf/1/2/3/" + name + ".vcf", false, false},
        {"qf/1/-2/3/" + name + ".vcf", false, false},
        {"qf/1//3/" + name + ".vcf", false, false},
        {"qf/1/2/3/" + name + ".vcf\n", false, false},
        {"qf/1/2/3/" + name + ".vcf/", false, false},
        {std::string("qf/1/2/3/") + name + std::string(".vc\0f", 5), false, false},
        {"qf/1/2/3/" + name + ".v%63f", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so the cases with a newline or a zero byte
        // stay readable in a failure message.
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(Views().IsQueryFilePath(c.path), c.queryFile);
        EXPECT_EQ(Views().IsRssPath(c.path), c.rss);
    }
}

TEST_F(QueryFilePathsTest, HostileAndOutOfRangePathsResolveToNothingWithoutAStatement) {
    // With ids 1, 2 and 3 in a row, an id cut down to 32 bits would meet a real one: 4294967299 is
    // 2 to the power of 32 plus 3 and would turn into 3.
    AddRow(1, 2, 3, "qf");
    std::vector<std::string> paths;
    for (const std::string& value : HostileValues()) {
        paths.push_back("qf/" + value + "/2/3/" + kDigest + ".vcf");
        paths.push_back("qf/1/2/3/" + value + ".vcf");
        paths.push_back(value);
    }
    // ids beyond 32 bits have the form, but no row can hold them
    paths.push_back("qf/123456789012345678901234567890/2/3/" + kDigest + ".vcf");
    // 2147483648 is one more than the largest signed 32-bit number.
    paths.push_back("qf/1/2147483648/3/" + kDigest + ".vcf");
    paths.push_back("qf/1/2/4294967299/" + kDigest + ".vcf");
    // Opened after AddRow, so that the INSERT is not among the statements.
    StatementLog log(Admin());
    for (const std::string& path : paths) {
        SCOPED_TRACE(testing::PrintToString(path));
        const Resolved r = Check(path);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.queryId, 0);
        EXPECT_EQ(r.viewId, 0);
        EXPECT_EQ(r.instanceId, 0);
        EXPECT_EQ(r.pageUrl, "");
        EXPECT_EQ(r.params, "");
    }
    EXPECT_THAT(log.Statements(), IsEmpty());
    // the largest id still asks
    EXPECT_FALSE(Check("qf/2147483647/2/3/" + kDigest + ".vcf").found);
    // 2147483647 still fits, so one SELECT goes out and finds no row. This also shows that the log
    // records such lookups, which gives the empty list above its meaning.
    EXPECT_EQ(log.Count("SELECT pageurl"), 1U);
}

TEST_F(QueryFilePathsTest, ASiteWithoutTheLookupTableHasNoQueryFiles) {
    Admin().Exec("DROP TABLE " + Db() + ".rssfilelookup");
    EXPECT_FALSE(Check("qf/1/2/3/" + kDigest + ".vcf").found);
    EXPECT_FALSE(visit->IsShutDown()) << "an ordinary request, not a failed statement";
    // The table has to be back before the test ends, because SetUp deletes from it for the next
    // test and the suite creates it just once. The checks above are EXPECTs, so a failure there
    // does not skip this line.
    visit->Features()->FormTemplates()->CreateTables(SiteId());
    AddRow(1, 2, 3, "qf");
    EXPECT_FALSE(Check("qf/1/2/3/" + kDigest + ".vcf").found) << "the stored digest in its natural order";
}

// The limit of 1,024 counts characters, not bytes: wide has 2,048 bytes and passes, while one more
// character in either value is refused with error 5.
TEST_F(QueryFilePathsTest, ValuesOverTheColumnsLengthAreRefusedAndNothingIsStored) {
    const std::string longest(1024, 'x');
    std::string wide;
    for (int i = 0; i < 1024; ++i) {
        wide += "\xc3\xa9"; // 1,024 characters, 2,048 bytes
    }
    EXPECT_THAT(Views().GetQueryFilePath(1, 2, 3, longest, wide, "vcf"), StartsWith("../qf/1/2/3/"));
    // The repeated call returns the same path and adds no row, so the count stays at 1.
    EXPECT_TRUE(Check(Views().GetQueryFilePath(1, 2, 3, longest, wide, "vcf").substr(3)).found);
    EXPECT_EQ(Rows().size(), 1U);
    EXPECT_EQ(ErrorNumberOf([&] { Views().GetQueryFilePath(1, 2, 3, longest + "x", "", "vcf"); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { Views().GetRssFilePath(1, 2, 3, "", wide + "\xc3\xa9"); }), 5);
    EXPECT_EQ(Rows().size(), 1U);
    // hostile page addresses and parameters are stored as they are and found again
    for (const std::string& value : HostileValues()) {
        SCOPED_TRACE(testing::PrintToString(value));
        // The ids are the same for each value, so the digest has to tell the texts apart for a
        // path to find its own row.
        const std::string path = Views().GetQueryFilePath(5, 6, 7, value, value, "vcf");
        const Resolved r = Check(path.substr(3));
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.params, value);
        EXPECT_EQ(r.pageUrl, value);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

// Whole folders are removed, so files go even though their names here are no digests. The rows
// supply the kind and those ids that the caller leaves at 0.
TEST_F(QueryFilePathsTest, DeletingLookupsRemovesTheFoldersOfEachKindAndTheRows) {
    AddRow(5, 10, 20, "rss");
    // The same combination as the row before but another digest and kind, so query 5 has folders
    // under both rss and qf.
    AddRow(5, 10, 20, "qf", "fedcba9876543210fedcba9876543210", "q");
    AddRow(5, 11, 21, "qf");
    AddRow(6, 10, 22, "rss");
    const auto rss5 = Put("rss/5/10/20/feed.xml");
    const auto qf5 = Put("qf/5/10/20/card.vcf");
    const auto qf5b = Put("qf/5/11/21/card.vcf");
    const auto rss6 = Put("rss/6/10/22/feed.xml");
    Views().DeleteQueryFileLookups(0, 0, 0);
    EXPECT_EQ(Rows().size(), 4U) << "no id: nothing happens";
    // The query id alone clears three of the four rows and the folder 5 under both kinds.
    Views().DeleteQueryFileLookups(5, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "rss" / "5"));
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "qf" / "5"));
    EXPECT_TRUE(std::filesystem::exists(rss6));
    EXPECT_THAT(Rows(), ElementsAre("6|10|22|../3/|p|rss"));
    // by view: only that view's folder under the query
    AddRow(6, 11, 23, "rss");
    const auto rss6b = Put("rss/6/11/23/feed.xml");
    // No query id is given, so the 6 in the folder's path has to come from the row.
    Views().DeleteQueryFileLookups(0, 11, 0);
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "rss" / "6" / "11"));
    EXPECT_TRUE(std::filesystem::exists(rss6));
    // by instance: the instance's folder only
    Views().DeleteQueryFileLookups(0, 0, 22);
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / "rss" / "6" / "10" / "22"));
    EXPECT_TRUE(std::filesystem::exists(SiteFolder() / "rss" / "6" / "10"));
    EXPECT_THAT(Rows(), IsEmpty());
}

// A row's dir decides which folder is removed. A value other than the two kinds must lead to no
// folder at all, yet the row itself still goes.
TEST_F(QueryFilePathsTest, ARowWithAnAlteredDirIsDeletedAndTouchesNoFolder) {
    TempFolder outside;
    outside.Put("victim/file.txt", "keep");
    // This is where a dir of "." would lead: the site folder followed by the query id 5.
    const auto kept = Put("5/keep.txt");
    // The last entry is an absolute path. Appended with the filesystem library's / operator it
    // replaces what stood before it, so it would point straight at the outside folder.
    const std::string dirs[] = {"../../..", "RSS", "", ".", "..", "rss/../..", outside.At("victim")};
    for (const std::string& dir : dirs) {
        SCOPED_TRACE(dir);
        AddRow(5, 1, 1, dir);
        Views().DeleteQueryFileLookups(5, 0, 0);
        EXPECT_THAT(Rows(), IsEmpty());
    }
    EXPECT_EQ(outside.Contents("victim/file.txt"), "keep");
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(SiteFolder()));
}

TEST_F(QueryFilePathsTest, VoidingRemovesTheRssFilesWhileTheSiteHasTheRssViewAndKeepsTheRows) {
    const std::string path = Views().GetRssFilePath(5, 10, 20, "../3/", "p");
    // This hash does not have the form of a digest. Voiding by query 5 and view 10 meets the row
    // as well and must pass over it without an error.
    AddRow(5, 10, 21, "rss", "not a digest/../../../x");
    // The feed lies at the path the service returned, since voiding has to arrive at the same file
    // name from the stored row.
    const auto feed = Put(path.substr(3));
    const auto other = Put("rss/5/10/20/other.xml");
    Views().VoidQueryFiles(5, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(feed)) << "no RSS view in the site: nothing to void";
    // One feature row with this component id is enough for the site to count as having the RSS
    // view.
    Admin().Exec("INSERT INTO " + Db() + ".feature(componentid) VALUES(4600)");
    Views().VoidQueryFiles(0, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(feed)) << "no id: nothing happens";
    Views().VoidQueryFiles(5, 10, 0);
    EXPECT_FALSE(std::filesystem::exists(feed));
    // This file shares the feed's folder, so voiding has to remove by file name and not by folder,
    // as deleting does.
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(Rows().size(), 2U);
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
