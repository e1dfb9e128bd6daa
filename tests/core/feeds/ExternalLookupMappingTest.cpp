// A lookup's XML answer mapped into real form records, the answers served by an HTTP stand-in on loopback (listed in
// HTTP_CLIENT_ALLOW): records found again by their key or made, values by the fields' kinds (numbers in the feed's
// numeric format, dates, options made once), the XPath namespaces of the answer and of the feed, remote errors,
// links by text and extended links built from nested mappings in sequence order, files downloaded into the record's
// folder under the name rule (credentials only back to the answering origin), the refusal of a form with a
// record-change event that cannot fire yet, the mapping lock and two runs at once, and the scheduled lookup run by
// the background pass.

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/forms/FormTypes.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Registry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Variant.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HttpStandIn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The run with a lowered wait for the mapping lock.
struct ImpatientLookup : ExternalLookup {
    long MappingLockWaitSeconds() const override { return 0; }
};

class ExternalLookupMappingTest : public FormFixtureTest {
protected:
    void SetUp() override {
        FormFixtureTest::SetUp();
        SetAllowed("127.0.0.1,localhost");
        auto visit = FormVisit();
        feature = visit->Features()->InsertFeature2(ExternalLookupFeedComponent, "Book lookup", 0, 0, false);
        ASSERT_GT(feature, 0) << SiteDatabaseFixture::ErrorReports();
    }
    void TearDown() override { SetAllowed(""); }
    static void SetAllowed(const std::string& hosts) {
        Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                            platform::Variant(hosts));
    }
    std::shared_ptr<ExternalLookupFeed> Feed(wq::Visit& visit) const {
        return visit.Features()->DataFeeds()->GetExternalLookupFeed(feature);
    }
    // The feed answers from the stand-in's path into the form, its records at the XPath.
    void Target(wq::Visit& visit, long form, const std::string& recordXPath, const std::string& path = "/lookup",
                const std::string& user = "", const std::string& password = "") {
        auto features = visit.Features();
        features->SetStandardLongSetting_WithSiteId(site, feature, FeatureSetttingTypeTargetTable, form);
        features->SetStandardStringSetting_WithSiteId(site, feature, FeatureSettingTypeResponseRecordElXPath,
                                                      recordXPath);
        auto feed = Feed(visit);
        feed->ClearUrls();
        feed->AddUrl(standIn.Url(path), user, password, 1);
    }
    // A mapping of the XPath into the form field, under the parent mapping (0: top level), set by `set`.
    static std::shared_ptr<ExternalLookupFeedField> Map(ExternalLookupFeed& feed, long parent, long formField,
                                                        const std::string& xpath,
                                                        const std::function<void(ExternalLookupFeedField&)>& set = {}) {
        auto mapping = feed.CreateField2(parent);
        mapping->FormFieldId(formField);
        mapping->ResponseXPath(xpath);
        if (set) {
            set(*mapping);
        }
        mapping->Update();
        return mapping;
    }
    std::shared_ptr<ExternalLookup> Run(wq::Visit& visit) const {
        auto lookup = Feed(visit)->GetLookup();
        lookup->DoLookup();
        return lookup;
    }
    void Answer(const std::string& xml, const std::string& path = "/lookup") {
        standIn.Answer(path, {.status = 200, .headers = {{"Content-Type", "text/xml"}}, .body = xml});
    }
    static std::vector<std::string> Column(long form, const std::string& expression) {
        return Admin().Rows("SELECT " + expression + " FROM " + Table(form) + " ORDER BY replyid");
    }
    static long Count(long form) { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Table(form))); }
    long RequestsFor(const std::string& target) const {
        long count = 0;
        for (const auto& request : standIn.Requests()) {
            count += request.target == target ? 1 : 0;
        }
        return count;
    }

    HttpStandIn standIn;
    long feature = 0;
};

TEST_F(ExternalLookupMappingTest, RecordElementsBecomeRecordsFoundAgainByTheirKey) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Books");
    const long code = AddField(*visit, books, "text", "Code");
    const long title = AddField(*visit, books, "text", "Title");
    const long pages = AddField(*visit, books, "integer", "Pages");
    const long published = AddField(*visit, books, "date", "Published");
    const long price = AddField(*visit, books, "currency", "Price");
    const long inStock = AddField(*visit, books, "boolean", "In stock");
    const long weight = AddField(*visit, books, "float", "Weight");
    const long genre = AddField(*visit, books, "ddloption", "Genre");
    const long shelf = AddField(*visit, books, "ddloption", "Shelf");
    ASSERT_GT(shelf, 0) << SiteDatabaseFixture::ErrorReports();
    const long existing = AddRecord(*visit, books, {{code, "B2"}, {title, "old"}});
    Target(*visit, books, "/books/book");
    auto f = visit->Features()->GetFeature(feature);
    f->SetSetting("NumericFormat", "text", platform::Variant("1"));
    f->UpdateSettings();
    auto feed = Feed(*visit);
    auto key = Map(*feed, 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    Map(*feed, 0, title, "title", [](auto& m) {
        m.ResponseValuePrefix("[");
        m.ResponseValueSuffix("]");
    });
    Map(*feed, 0, pages, "pages");
    Map(*feed, 0, published, "published");
    Map(*feed, 0, price, "price");
    Map(*feed, 0, inStock, "stock");
    Map(*feed, 0, weight, "weight");
    Map(*feed, 0, genre, "genre", [](auto& m) { m.CreateLinkedRecords(true); });
    Map(*feed, 0, shelf, "shelf");          // no option is made for it
    Map(*feed, 0, title + 100000, "title"); // a field the form does not have
    Answer("<books>"
           "<book><code>A1</code><title>&lt;b&gt;Dune&lt;/b&gt;</title><pages>1.204</pages>"
           "<published>2024-03-05T10:00:00Z</published><price>1.234,5</price><stock>true</stock>"
           "<weight>0,75</weight><genre>SF</genre><shelf>Top</shelf></book>"
           "<book><code>B2</code><title>Emma</title><stock>maybe</stock><genre>Novel</genre></book>"
           "<!-- not a record --><book><code>C3</code><title></title><genre>SF</genre></book>"
           "</books>");

    auto first = Run(*visit);
    EXPECT_EQ(first->ErrorCode(), 0) << first->ErrorMessage();
    EXPECT_EQ(first->RecordsAdded(), 2);
    EXPECT_EQ(first->RecordsUpdated(), 1);
    const std::string sf = Admin().Scalar("SELECT formfieldoptionid FROM " + Db() +
                                          ".formfieldoption WHERE formfieldid = " + N(genre) + " AND value = 'SF'");
    const std::string novel =
        Admin().Scalar("SELECT formfieldoptionid FROM " + Db() + ".formfieldoption WHERE formfieldid = " + N(genre) +
                       " AND value = 'Novel'");
    ASSERT_NE(sf, "");
    EXPECT_THAT(Column(books, "CONCAT_WS('|', replyid = " + N(existing) + ", field_" + N(code) + ", field_" + N(title) +
                                  ", field_" + N(pages) + ", field_" + N(published) + ", field_" + N(price) +
                                  ", field_" + N(inStock) + ", field_" + N(weight) + ", field_" + N(genre) +
                                  ", field_" + N(shelf) + ")"),
                ElementsAre(
                    // the existing record got its new values; a Boolean that is none left it as it was
                    "1|B2|[Emma]|0|1000-01-01 00:00:00|0.00|0|0|" + novel + "|0",
                    // markup is kept as text; numbers are read with a decimal comma
                    "0|A1|[<b>Dune</b>]|1204|2024-03-05 10:00:00|1234.50|-1|0.75|" + sf + "|0",
                    // an empty text is written as it is, without prefix and suffix
                    "0|C3||0|1000-01-01 00:00:00|0.00|0|0|" + sf + "|0"));

    // Run again: every key is found, no option is made twice.
    auto second = Run(*visit);
    EXPECT_EQ(second->RecordsAdded(), 0);
    EXPECT_EQ(second->RecordsUpdated(), 3);
    EXPECT_EQ(Count(books), 3);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formfieldoption WHERE formfieldid IN(" + N(genre) +
                             ", " + N(shelf) + ")"),
              "2");

    // Without a key every element is a new record on every run.
    key->UniqueFormField(false);
    key->Update();
    auto third = Run(*visit);
    EXPECT_EQ(third->RecordsAdded(), 3);
    EXPECT_EQ(third->RecordsUpdated(), 0);
    EXPECT_EQ(Count(books), 6);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupMappingTest, RemoteErrorsAndNamespacesOfTheAnswerAndTheFeed) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Namespaced books");
    const long code = AddField(*visit, books, "text", "Code");
    const long note = AddField(*visit, books, "text", "Note");
    const long broken = AddField(*visit, books, "text", "Broken");
    ASSERT_GT(broken, 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, books, "/b:books/b:book");
    auto features = visit->Features();
    features->SetStandardStringSetting_WithSiteId(site, feature, FeatureSettingTypeXPathDefaultNameSpace, "b");
    features->SetStandardStringSetting_WithSiteId(site, feature, FeatureSettingTypeResponseErrorXPath,
                                                  "/b:books/b:error");
    auto f = features->GetFeature(feature);
    f->AddNameValue(FeatureResponseErrorNameValueType, "Code", "/b:books/b:error/b:code", 1);
    f->AddNameValue(FeatureResponseErrorNameValueType, "Text", "/b:books/b:error/b:text", 2);
    f->AddNameValue(FeatureResponseErrorNameValueType, "Missing", "/b:books/b:none", 3);
    // A namespace the answer declares only below its root comes from the feed.
    f->AddNameValue(FeatureExtraNsNameValueType, "x", "urn:extra", 1);
    auto feed = Feed(*visit);
    Map(*feed, 0, code, "b:code", [](auto& m) { m.UniqueFormField(true); });
    Map(*feed, 0, note, "x:note");
    Map(*feed, 0, broken, "b:code["); // an XPath that does not evaluate matches nothing

    struct Case {
        const char* what;
        std::string body;
        long code;
        std::string message;
        long records;
    };
    const std::string open = "<books xmlns='urn:books'>";
    const Case cases[] = {
        {"an error with its texts", open + "<error><code>42</code><text>Busy</text></error><book><code>A</code></book>",
         3, "Code: 42\r\nText: Busy\r\n", 0},
        {"an error whose rows select nothing", open + "<error/><book><code>A</code></book></books>", 3, "", 0},
        {"no error",
         open + "<book><code>A</code><x:note xmlns:x='urn:extra'>n1</x:note></book><book><code>B</code>"
                "</book></books>",
         0, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.body + (c.body.ends_with("</books>") ? "" : "</books>"));
        auto lookup = Run(*visit);
        EXPECT_EQ(lookup->ErrorCode(), c.code);
        EXPECT_EQ(lookup->ErrorMessage(), c.message);
        EXPECT_EQ(Count(books), c.records);
    }
    EXPECT_THAT(Column(books, "CONCAT_WS('|', field_" + N(code) + ", field_" + N(note) + ", field_" + N(broken) + ")"),
                ElementsAre("A|n1|", "B||"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupMappingTest, LinksByTextAndExtendedLinksFromNestedMappings) {
    auto visit = FormVisit();
    const long authors = InsertForm(*visit, "Authors");
    const long name = AddField(*visit, authors, "text", "Name");
    UseAsNavigationField(*visit, authors, name);
    const long books = InsertForm(*visit, "Linked books");
    const long code = AddField(*visit, books, "text", "Code");
    const long buyer =
        AddField(*visit, books, "formlink", "Buyer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long writers = AddField(*visit, books, "multiformlink", "Writers", [&](wqFormField& f) {
        f.SetTargetFormFeatureId(authors);
        f.SetOption(FormFieldOptionUseSequence, true);
    });
    const long editor =
        AddField(*visit, books, "formlink", "Editor", [&](wqFormField& f) { f.SetTargetFormFeatureId(authors); });
    ASSERT_GT(editor, 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, books, "/books/book");
    auto feed = Feed(*visit);
    Map(*feed, 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    Map(*feed, 0, buyer, "buyer");
    auto writing = Map(*feed, 0, writers, "author", [](auto& m) {
        m.LinkOnExtended(true);
        m.ExtendedCacheControl(true);
        m.CreateLinkedRecords(true);
        m.ResponseSequenceXPath("@seq");
    });
    Map(*feed, writing->LookupFieldId(), name, "name", [](auto& m) { m.UniqueFormField(true); });
    auto editing = Map(*feed, 0, editor, "editor", [](auto& m) { m.LinkOnExtended(true); });
    Map(*feed, editing->LookupFieldId(), name, ".", [](auto& m) { m.UniqueFormField(true); });
    Answer("<books>"
           "<book><code>A</code><buyer>Grace</buyer><editor>Nobody</editor>"
           "<author seq='2'><name>X</name></author><author seq='1'><name>Y</name></author>"
           "<author seq='1'><name>Z</name></author></book>"
           "<book><code>B</code><buyer>Nobody</buyer><editor>Y</editor><author seq='1'><name>Y</name></author></book>"
           "</books>");

    auto lookup = Run(*visit);
    EXPECT_EQ(lookup->ErrorCode(), 0) << lookup->ErrorMessage();
    // two books; X, Y, Z under A and Y again under B (matched only among B's own writers); B's editor Y found
    EXPECT_EQ(lookup->RecordsAdded(), 6);
    EXPECT_EQ(lookup->RecordsUpdated(), 1);
    EXPECT_THAT(Column(authors, "field_" + N(name)), ElementsAre("X", "Y", "Z", "Y"));
    const auto writersOf = [&](const std::string& bookCode) {
        return Admin().Rows("SELECT a.field_" + N(name) + " FROM " + Db() + ".formlink l JOIN " + Table(books) +
                            " b ON b.replyid = l.srcrecordid JOIN " + Table(authors) +
                            " a ON a.replyid = l.objrecordid WHERE l.formfieldid = " + N(writers) + " AND b.field_" +
                            N(code) + " = '" + bookCode + "' ORDER BY l.sequence");
    };
    EXPECT_THAT(writersOf("A"), ElementsAre("Y", "Z", "X"));
    EXPECT_THAT(writersOf("B"), ElementsAre("Y"));
    // The buyer is matched by its text; an editor the authors lack is not made and not linked.
    const std::string y =
        Admin().Scalar("SELECT MIN(replyid) FROM " + Table(authors) + " WHERE field_" + N(name) + " = 'Y'");
    EXPECT_THAT(Column(books, "CONCAT_WS('|', field_" + N(code) + ", field_" + N(buyer) + ", field_" + N(editor) + ")"),
                ElementsAre("A|" + N(targetRecords[1]) + "|0", "B|0|" + y));

    // Run again: the books and their writers are found again, nothing is added.
    auto again = Run(*visit);
    EXPECT_EQ(again->RecordsAdded(), 0);
    EXPECT_EQ(again->RecordsUpdated(), 7);
    EXPECT_EQ(Count(authors), 4);
    EXPECT_THAT(writersOf("A"), ElementsAre("Y", "Z", "X"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupMappingTest, FilesAreDownloadedIntoTheRecordsFolderUnderTheNameRule) {
    auto visit = FormVisit();
    const long docs = InsertForm(*visit, "Documents");
    const long code = AddField(*visit, docs, "text", "Code");
    const long attachment = AddField(*visit, docs, "file", "Attachment");
    const long cover = AddField(*visit, docs, "image", "Cover");
    ASSERT_GT(cover, 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, docs, "/docs/doc", "/lookup", "ann", "pa:ss");
    auto feed = Feed(*visit);
    Map(*feed, 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    Map(*feed, 0, attachment, "file");
    Map(*feed, 0, cover, "cover", [](auto& m) { m.AlwaysUpdate(true); });
    const auto serve = [&](const std::string& version) {
        standIn.Answer("/files/a%20b.pdf", {.status = 200, .body = "PDF " + version});
        standIn.Answer("/files/cover.png", {.status = 200, .body = "PNG " + version});
        standIn.Answer("/files/run.wq", {.status = 200, .body = "<% script %>"});
        standIn.Answer("/files/.hidden.pdf", {.status = 200, .body = "hidden"});
        standIn.Answer("/private/secret.pdf", {.status = 200, .body = "secret", .user = "ann", .password = "pa:ss"});
        standIn.Answer("/private/c.png", {.status = 200, .body = "c", .user = "ann", .password = "pa:ss"});
    };
    serve("1");
    const std::string xml = "<docs>"
                            "<doc><code>A</code><file>" +
                            standIn.Url("/files/a%20b.pdf") + "</file><cover>" + standIn.Url("/files/cover.png") +
                            "</cover></doc>"
                            // the same key again: found, its file kept, its always-updated cover fetched again
                            "<doc><code>A</code><file>" +
                            standIn.Url("/files/a%20b.pdf") + "</file><cover>" + standIn.Url("/files/cover.png") +
                            "</cover></doc>"
                            "<doc><code>B</code><file>ftp://example.org/x.pdf</file><cover>" +
                            standIn.Url("/files/run.wq") +
                            "</cover></doc>"
                            "<doc><code>C</code><file>" +
                            standIn.Url("/private/secret.pdf") + "</file><cover>" +
                            standIn.Url("/private/c.png", "localhost") +
                            "</cover></doc>"
                            "<doc><code>D</code><file>" +
                            standIn.Url("/files/.hidden.pdf") +
                            "</file></doc>"
                            "</docs>";
    standIn.Answer("/lookup", {.status = 200, .body = xml, .user = "ann", .password = "pa:ss"});

    auto lookup = Run(*visit);
    EXPECT_EQ(lookup->ErrorCode(), 0) << lookup->ErrorMessage();
    EXPECT_EQ(lookup->RecordsAdded(), 4);
    EXPECT_EQ(lookup->RecordsUpdated(), 1);
    EXPECT_EQ(RequestsFor("/files/a%20b.pdf"), 1);
    EXPECT_EQ(RequestsFor("/files/cover.png"), 2);
    // Names outside the rule are never fetched.
    EXPECT_EQ(RequestsFor("/files/run.wq"), 0);
    EXPECT_EQ(RequestsFor("/files/.hidden.pdf"), 0);
    // The credentials went back to the answering origin only: another host name got none (and refused).
    for (const auto& request : standIn.Requests()) {
        SCOPED_TRACE(request.target);
        if (request.target == "/private/c.png") {
            EXPECT_EQ(request.Header("Authorization"), "");
        } else if (request.target.starts_with("/private/") || request.target == "/lookup") {
            EXPECT_NE(request.Header("Authorization"), "");
        }
    }
    const auto ids = Column(docs, "replyid");
    ASSERT_EQ(ids.size(), 4u);
    const auto path = [&](std::size_t record, const std::string& name) {
        return "../" + N(docs) + "/records/" + ids[record] + "/" + name;
    };
    // A URL kept as the value is not a path of the record's folders: the form's save leaves the column empty.
    EXPECT_THAT(
        Column(docs, "CONCAT_WS('|', field_" + N(code) + ", field_" + N(attachment) + ", field_" + N(cover) + ")"),
        ElementsAre("A|" + path(0, "aPC20b.pdf") + "|" + path(0, "cover.png"), "B||",
                    "C|" + path(2, "secret.pdf") + "|", "D||"));
    const auto folder = [&](std::size_t record) {
        auto found = visit->FileManagement()->RelativeFolderExists(N(docs) + "/records/" + ids[record], false);
        return found ? fs::path(found->FolderPath()) : fs::path();
    };
    const auto contents = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(contents(folder(0) / "aPC20b.pdf"), "PDF 1");
    EXPECT_EQ(contents(folder(0) / "cover.png"), "PNG 1");
    EXPECT_EQ(contents(folder(2) / "secret.pdf"), "secret");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder(0))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, UnorderedElementsAre("aPC20b.pdf", "cover.png")); // no temporary left
    EXPECT_FALSE(visit->FileManagement()->RelativeFolderExists(N(docs) + "/records/temp/" + ids[0], false));

    // Later: the file of the existing record stays, the always-updated image is fetched again.
    serve("2");
    auto again = Run(*visit);
    EXPECT_EQ(again->RecordsAdded(), 0);
    EXPECT_EQ(contents(folder(0) / "aPC20b.pdf"), "PDF 1");
    EXPECT_EQ(contents(folder(0) / "cover.png"), "PNG 2");
    EXPECT_EQ(RequestsFor("/files/a%20b.pdf"), 1);
    EXPECT_EQ(Column(docs, "field_" + N(attachment))[0], path(0, "aPC20b.pdf"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupMappingTest, OneMappingIntoAFormAtATimeAndNoneIntoAFormWhoseEventCannotFire) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Guarded books");
    const long code = AddField(*visit, books, "text", "Code");
    ASSERT_GT(code, 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, books, "/books/book");
    Map(*Feed(*visit), 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    standIn.Answer("/lookup", {.status = 200,
                               .body = "<books><book><code>A</code></book><book><code>B</code></book>"
                                       "<book><code>C</code></book></books>",
                               .delayMs = 300});

    // A record-change event of the form that cannot fire yet: refused before the first record.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(books) + ", 1, 'On change')");
    auto refused = Run(*visit);
    EXPECT_EQ(refused->ErrorCode(), ExternalLookupSendError);
    EXPECT_THAT(refused->ErrorMessage(), HasSubstr("is not built yet"));
    EXPECT_EQ(Count(books), 0);
    Admin().Exec("DELETE FROM " + Db() + ".event WHERE featureid = " + N(books));

    // Another mapping into the form holds the lock: nothing is mapped.
    const std::string lockName = "wq_lookup_" + N(site) + "_" + N(books);
    ASSERT_EQ(Admin().Scalar("SELECT GET_LOCK('" + lockName + "', 0)"), "1");
    auto waiting = std::make_shared<ImpatientLookup>();
    waiting->Configure(visit.get(), Feed(*visit));
    waiting->DoLookup();
    EXPECT_EQ(waiting->ErrorCode(), ExternalLookupSendError);
    EXPECT_EQ(waiting->ErrorMessage(), "another lookup is mapping into form " + N(books));
    EXPECT_EQ(Count(books), 0);
    Admin().Scalar("SELECT RELEASE_LOCK('" + lockName + "')");

    // Both asked the service; neither wrote.
    EXPECT_EQ(RequestsFor("/lookup"), 2);

    // Two runs at once: one record per key.
    long added = 0, updated = 0;
    std::vector<std::thread> runs;
    std::mutex counts;
    for (int i = 0; i < 2; ++i) {
        runs.emplace_back([&] {
            auto own = FormVisit();
            auto lookup = Run(*own);
            const std::lock_guard<std::mutex> hold(counts);
            added += lookup->RecordsAdded();
            updated += lookup->RecordsUpdated();
        });
    }
    for (auto& run : runs) {
        run.join();
    }
    EXPECT_EQ(RequestsFor("/lookup"), 4);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(updated, 3);
    EXPECT_THAT(Column(books, "field_" + N(code)), ElementsAre("A", "B", "C"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The page cache and the block cache keep nothing whose rendering wrote, as their thread's ReadsWatch tells: a sent
// request counts as a write, even one whose answer maps nothing; a lookup that finds its records first reads only.
TEST_F(ExternalLookupMappingTest, ASentRequestCountsAsAWriteForTheCachesAndRecordsFoundFirstDoNot) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Cached books");
    const long code = AddField(*visit, books, "text", "Code");
    ASSERT_GT(AddRecord(*visit, books, {{code, "K"}}), 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, books, "/books/book");
    visit->Features()->SetStandardLongSetting_WithSiteId(site, feature, FeatureSettingTypeDoLookupType, 1);
    auto key = Map(*Feed(*visit), 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    standIn.Answer("/lookup", {.status = 404, .reason = "Not Found"});
    // The changed settings are applied (written) when they are next read: read them first.
    (void)visit->Features()->GetFeature(feature)->GetSetting("NumericFormat");
    struct Case {
        const char* value;
        long status;
        bool writes;
    };
    for (const Case& c :
         {Case{"K", ExternalLookupStatusNotSentRecordsExist, false}, Case{"New", ExternalLookupStatusSent, true}}) {
        SCOPED_TRACE(c.value);
        auto lookup = Feed(*visit)->GetLookup();
        lookup->AddRequestParamValue(key->DataFeedFieldId(), c.value);
        const ReadsWatch watch;
        lookup->DoLookup();
        EXPECT_EQ(lookup->Status(), c.status);
        EXPECT_EQ(watch.Writes() > 0, c.writes);
        EXPECT_FALSE(watch.InTransaction());
    }
    EXPECT_EQ(RequestsFor("/lookup"), 1);
    EXPECT_EQ(Count(books), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupMappingTest, TheBackgroundPassRunsAScheduledLookup) {
    auto visit = FormVisit();
    const long books = InsertForm(*visit, "Scheduled books");
    const long code = AddField(*visit, books, "text", "Code");
    ASSERT_GT(code, 0) << SiteDatabaseFixture::ErrorReports();
    Target(*visit, books, "/books/book");
    Map(*Feed(*visit), 0, code, "code", [](auto& m) { m.UniqueFormField(true); });
    Answer("<books><book><code>S1</code></book></books>");
    const std::string reportsBefore = SiteDatabaseFixture::ErrorReports();
    Admin().Exec("DELETE FROM wq_wendquill.schedule");
    // The feed's schedule (its setting "LookupSchedule") makes its task when the settings are next read.
    auto f = visit->Features()->GetFeature(feature);
    f->SetSetting("LookupSchedule", "text", platform::Variant("0 0 0 6 30"));
    f->UpdateSettings();
    EXPECT_EQ(platform::CStr(FormVisit()->Features()->GetFeature(feature)->GetSetting("LookupSchedule")), "0 0 0 6 30");
    ASSERT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE siteid = " + N(site) +
                             " AND featureid = " + N(feature) + " AND tasktype = " + N(FeatureTaskTypeExternalLookup)),
              "1");
    Admin().Exec("UPDATE wq_wendquill.schedule SET nextruntime = '2000-01-01 00:00:00' WHERE featureid = " +
                 N(feature));
    auto background = SiteDatabaseFixture::MasterVisit();
    background->PerformScheduledTasks();
    EXPECT_FALSE(background->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Column(books, "field_" + N(code)), ElementsAre("S1"));
    EXPECT_EQ(RequestsFor("/lookup"), 1);
    // The row moved on to its next time.
    EXPECT_EQ(Admin().Scalar("SELECT nextruntime > NOW() FROM wq_wendquill.schedule WHERE featureid = " + N(feature)),
              "1");
    Admin().Exec("DELETE FROM wq_wendquill.schedule");
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), reportsBefore);
}

} // namespace
} // namespace wq::test
