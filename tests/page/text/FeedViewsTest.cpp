// The RSS feed and the vCard export of a view. The cards as a table of records and card lines: names, escapes of
// every kind, addresses and labels, telephones, photos, dates, folding and both versions. On the query tests' root
// site against the real server, a "Notes" form of 120 records saved through the record save, a query over it and an
// RSS and a vCard view with their roles: the full feed reads three pages of 50 and the first-page feed 10 records,
// each with one count; the document parses and carries a value with "<", "&", a comma and a control character as
// text; the cache file lies in the site folder with its deletion scheduled at the channel's time to live; the placed
// view's text gives the feed's address and the page's alternate link; the export is one card per record of the page.

#include "tests/page/PageDoubles.h"
#include "tests/support/HostileValues.h"
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "page/components/FeedViewPages.h"
#include "page/text/FeedViewRoles.h"
#include "page/text/RssViewFileBuilder.h"
#include "page/text/TextFormatter.h"
#include "page/text/VCardViewFileBuilder.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ---------------------------------------------------------------- cards

std::string Card(long version, const std::map<long, std::string>& values) {
    // FormatCard asks for each role's value through this callback. A role absent from the map
    // reads as an empty string, so a case lists just the values that matter to it.
    return VCardViewFileBuilder::FormatCard(version, [&](long role) {
        const auto found = values.find(role);
        return found == values.end() ? std::string() : found->second;
    });
}

// The card's lines without BEGIN, VERSION and END.
std::vector<std::string> Lines(const std::string& card) {
    // The lines keep their order, so the comparison in the tests also fixes the order of the
    // properties in the card.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < card.size()) {
        const std::size_t end = card.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        const std::string line = card.substr(start, end - start);
        // VERSION is matched by its beginning, since its value differs between the versions; the
        // table test checks the value on the whole card.
        if (line != "BEGIN:VCARD" && line.rfind("VERSION:", 0) != 0 && line != "END:VCARD") {
            lines.push_back(line);
        }
        start = end + 2;
    }
    return lines;
}

// N and FN appear even when empty, other properties only with a value, and empty parts at the end
// of a property are dropped. In ADR the street is the third part and the country the seventh: a
// home country alone gives six semicolons and "NL", while "1 Main St", "CA" and "94105" give ";;1
// Main St;;CA;94105", with an empty locality and no trailing semicolon for the country.
TEST(VCardCardTest, RecordsGiveTheirCardLines) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        // 1 gives version 3.0 and the other values used here give 2.1. With 0 a 2.1 label names
        // its quoted-printable encoding; with 2 the label has no such parameter, though its line
        // break is still written as =0D=0A.
        long version;
        // The keys are the role constants of the view, not field ids.
        std::map<long, std::string> values;
        V lines;
    };
    // In 3.0 a CR LF pair, a lone CR and a lone LF each become one \n, and commas, semicolons and
    // backslashes get a backslash. In 2.1 the line break becomes a space and only the semicolon is
    // escaped, so "a\r\nb, c\d;e" gives "a b, c\d\;e". A photo address loses its line break
    // altogether. Equal work and home values share one line with both types; different ones get a
    // line each.
    const Case cases[] = {
        {"a last name alone", 1, {{FormTemplateViewLastNameField, "Smith"}}, V{"N:Smith", "FN:"}},
        {"a first name alone", 1, {{FormTemplateViewFirstNameField, "Ann"}}, V{"N:;Ann", "FN:"}},
        {"a semicolon in a name and at its end",
         1,
         {{FormTemplateViewLastNameField, "A;B;"}, {FormTemplateViewFullNameField, "x;y"}},
         V{"N:A\\;B\\;", "FN:x\\;y"}},
        {"a line break, a comma and a backslash in 3.0",
         1,
         {{FormTemplateViewFullNameField, "a\r\nb, c\\d\ne"}, {FormTemplateViewOccupationField, "x\ry"}},
         V{"N:", "FN:a\\nb\\, c\\\\d\\ne", "TITLE:x\\ny"}},
        {"a line break, a comma and a backslash in 2.1",
         0,
         {{FormTemplateViewFullNameField, "a\r\nb, c\\d;e"}},
         V{"N:", "FN:a b, c\\d\\;e"}},
        {"the organisation and its empty last division",
         1,
         {{FormTemplateViewOrganizationField, "Acme"}, {FormTemplateViewOrganizationDivisionField, "Sales"}},
         V{"N:", "FN:", "ORG:Acme;Sales"}},
        {"equal work and home addresses",
         1,
         {{FormTemplateViewWorkStreetField, "1 Main St"},
          {FormTemplateViewHomeStreetField, "1 Main St"},
          {FormTemplateViewWorkRegionField, "CA"},
          {FormTemplateViewHomeRegionField, "CA"},
          {FormTemplateViewWorkPostCodeField, "94105"},
          {FormTemplateViewHomePostCodeField, "94105"}},
         V{"N:", "FN:", "ADR;TYPE=WORK,HOME:;;1 Main St;;CA;94105", "LABEL;TYPE=WORK,HOME:1 Main St\\nCA 94105"}},
        {"different addresses in 2.1 with quoted-printable labels",
         0,
         {{FormTemplateViewWorkStreetField, "Rue = 5"},
          {FormTemplateViewWorkLocalityField, "Li\xc3\xa8ge"},
          {FormTemplateViewHomeCountryField, "NL"}},
         V{"N:", "FN:", "ADR;WORK:;;Rue = 5;Li\xc3\xa8ge",
           "LABEL;WORK;ENCODING=QUOTED-PRINTABLE:Rue =3D 5=0D=0ALi=C3=A8ge", "ADR;HOME:;;;;;;NL",
           "LABEL;HOME;ENCODING=QUOTED-PRINTABLE:NL"}},
        {"another version setting: 2.1 labels without an encoding",
         2,
         {{FormTemplateViewWorkStreetField, "Main"}, {FormTemplateViewWorkCountryField, "UK"}},
         V{"N:", "FN:", "ADR;WORK:;;Main;;;;UK", "LABEL;WORK:Main=0D=0AUK"}},
        {"a backslash in a 3.0 label",
         1,
         {{FormTemplateViewWorkStreetField, "a\\b"}},
         V{"N:", "FN:", "ADR;TYPE=WORK:;;a\\\\b", "LABEL;TYPE=WORK:a\\\\b"}},
        {"four equal telephones",
         1,
         {{FormTemplateViewWorkPhoneField, "1"},
          {FormTemplateViewWorkFaxField, "1"},
          {FormTemplateViewHomePhoneField, "1"},
          {FormTemplateViewHomeFaxField, "1"}},
         V{"N:", "FN:", "TEL;TYPE=WORK,HOME,VOICE,FAX:1"}},
        {"a work phone that is the work fax, another home phone",
         1,
         {{FormTemplateViewWorkPhoneField, "1"},
          {FormTemplateViewWorkFaxField, "1"},
          {FormTemplateViewHomePhoneField, "2"}},
         V{"N:", "FN:", "TEL;TYPE=WORK,VOICE,FAX:1", "TEL;TYPE=HOME,VOICE:2"}},
        {"equal faxes apart from the phones in 2.1",
         0,
         {{FormTemplateViewWorkPhoneField, "1"},
          {FormTemplateViewHomePhoneField, "2"},
          {FormTemplateViewWorkFaxField, "9"},
          {FormTemplateViewHomeFaxField, "9"},
          {FormTemplateViewHomeCellPhoneField, "7"},
          {FormTemplateViewEmailField, "a@b.c"}},
         V{"N:", "FN:", "TEL;WORK;VOICE:1", "TEL;HOME;VOICE:2", "TEL;WORK;HOME;FAX:9", "TEL;VOICE;CELL:7",
           "EMAIL;PREF;INTERNET:a@b.c"}},
        {"a .jpg photo",
         1,
         {{FormTemplateViewPhotoField, "http://h/a.jpg"}},
         V{"N:", "FN:", "PHOTO;VALUE=URL;TYPE=JPEG:http://h/a.jpg"}},
        {"a .JPG photo in 2.1",
         0,
         {{FormTemplateViewPhotoField, "http://h/a.JPG"}},
         V{"N:", "FN:", "PHOTO;URL;JPG:http://h/a.JPG"}},
        {"a .png photo with a line break",
         1,
         {{FormTemplateViewPhotoField, "http://h/a\r\n.png"}},
         V{"N:", "FN:", "PHOTO;VALUE=URL;TYPE=PNG:http://h/a.png"}},
        {"a photo without a dot", 1, {{FormTemplateViewPhotoField, "photo"}}, V{"N:", "FN:", "PHOTO;VALUE=URL:photo"}},
        {"a birthday and the last update",
         1,
         {{FormTemplateViewBirthdayField, "1980-02-29 00:00:00"},
          {FormTemplateViewLastUpdatedField, "2026-03-01 14:05:09"}},
         V{"N:", "FN:", "BDAY:1980-02-29", "REV:2026-03-01T14:05:09Z"}},
        {"no dates: not dates, and the unset date",
         1,
         {{FormTemplateViewBirthdayField, "soon"}, {FormTemplateViewLastUpdatedField, "1000-01-01 00:00:00"}},
         V{"N:", "FN:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = Card(c.version, c.values);
        EXPECT_EQ(Lines(card), c.lines);
        // Lines dropped the VERSION line, so it is checked here on the whole card.
        EXPECT_THAT(card, HasSubstr(c.version == 1 ? "VERSION:3.0\r\n" : "VERSION:2.1\r\n"));
    }
}

TEST(VCardCardTest, LongLinesFoldAt75OctetsNeverInsideACharacter) {
    const std::string name(100, 'n');
    const std::string card = Card(1, {{FormTemplateViewFullNameField, name}});
    // "FN:" takes 3 of the 75 octets, so 72 letters fit on the first line; the other 28 follow
    // after CR LF and the one space that marks a continuation. The CR LF is not counted in the 75.
    EXPECT_THAT(card, HasSubstr("FN:" + name.substr(0, 72) + "\r\n " + name.substr(72) + "\r\n"));
    // 2.1 folds nothing
    EXPECT_THAT(Card(0, {{FormTemplateViewFullNameField, name}}), HasSubstr("FN:" + name + "\r\n"));

    // The letters make 120 octets but only 60 characters, so a limit counted in characters would
    // leave this line unfolded and fail the length check below.
    std::string wide; // 60 two-octet letters
    for (int i = 0; i < 60; ++i) {
        wide += "\xc3\xa9";
    }
    const std::string folded = Card(1, {{FormTemplateViewFullNameField, wide}});
    std::istringstream lines(folded);
    std::string line, unfolded;
    // getline splits at LF and leaves the CR at the end of the line, so checking and removing it
    // also proves that each line ends with CR LF.
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_LE(line.size(), 75u) << line;
        // Unfolding takes away exactly one leading space and joins the rest to the line before;
        // any other line starts anew after "\n".
        if (line[0] == ' ') {
            unfolded += line.substr(1);
            // In UTF-8 the second and later octets of a character have 10 as their top two bits,
            // so a match with 0x80 under the mask 0xC0 would mean the fold had cut a character in
            // two.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "a continuation starts a character";
        } else {
            unfolded += "\n" + line;
        }
    }
    // The "\n" on both sides shows that the whole value came back as one line, with nothing lost
    // or added at the folds.
    EXPECT_THAT(unfolded, HasSubstr("\nFN:" + wide + "\n"));
}

TEST(VCardCardTest, TwoCardsFollowEachOtherDirectly) {
    // A card begins directly with BEGIN and ends with the CR LF of its END line, so cards can be
    // joined without a separator and without an empty line between them.
    const std::string one = Card(1, {{FormTemplateViewLastNameField, "A"}});
    EXPECT_THAT(one, ::testing::StartsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    EXPECT_THAT(one, ::testing::EndsWith("END:VCARD\r\n"));
}

// ---------------------------------------------------------------- on the real server

class FeedViewsTest : public wq::test::QueryFixtureTest {
protected:
    // Enough for two full pages of 50 and a short third one of 20, and far more than the 10
    // records of the first page, so the two kinds of feed cannot be mistaken for each other.
    static constexpr int kNotes = 120;

    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        // The base set-up reports its failure through setUpFailure; without its site there is
        // nothing to make the notes on.
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            MakeNotes();
        } catch (const std::exception& e) {
            // The reason is kept as text, and SetUp shows it with the tests that cannot run.
            setUpFailure = std::string("the notes were not made: ") + e.what();
        }
    }
    static void TearDownTestSuite() {
        // The ids are static and outlive the suite, so they go back to 0, the value that SetUp
        // takes as not made.
        notes = notesQuery = rssView = vcardView = noteInstance = 0;
        QueryFixtureTest::TearDownTestSuite();
    }
    void SetUp() override {
        QueryFixtureTest::SetUp();
        ASSERT_GT(vcardView, 0) << setUpFailure << wq::test::SiteDatabaseFixture::ErrorReports();
    }

    // The number is padded to three digits because the query sorts titles as text: "Note 002" then
    // comes before "Note 010", and item k of a feed is Title(k + 1). This holds for numbers from 1
    // to 999.
    static std::string Title(int i) {
        std::string number = std::to_string(i);
        return "Note " + std::string(3 - number.size(), '0') + number;
    }
    // The space after \x01 also ends the escape; "\x01e" would be read as a single longer one.
    // Once the control character is dropped, the text is "a < b & c, d e".
    static std::string HostileBody() { return "a < b & c, d\x01 e"; }

    // Gives a view's role either a field, by its id in the query, or a fixed text with field -1.
    // The text goes into the statement as it stands, so it must hold no apostrophe.
    static void Role(long view, long role, long field, const std::string& text = {}) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                     "formtemplatefieldid, text) VALUES(" +
                     N(view) + ", " + N(role) + ", " + N(field) + ", '" + text + "')");
    }

    // Each step needs ids from the one before: form, fields, records, query, query fields, views,
    // roles and at last the placed instance. A failure is thrown, for SetUpTestSuite to record.
    static void MakeNotes() {
        auto visit = QueryVisit();
        notes = InsertForm(*visit, "Notes");
        const long title = AddField(*visit, notes, "text", "Title");
        const long body = AddField(*visit, notes, "text", "Body");
        const long email = AddField(*visit, notes, "text", "Email");
        if (email < 1) {
            throw std::runtime_error("the notes form");
        }
        for (int i = 1; i <= kNotes; ++i) {
            // Only the first note has the hostile body. By its title it also sorts first, so the
            // tests find it as item 0 of the feed and as the first card.
            const std::string text = i == 1 ? HostileBody() : "Body " + std::to_string(i);
            if (AddRecord(*visit, notes, {{title, Title(i)}, {body, text}, {email, "n" + std::to_string(i) + "@x.y"}}) <
                1) {
                throw std::runtime_error("note " + std::to_string(i));
            }
        }
        // AddQuery fills in both ids, and the AddQueryField calls below need them to attach the
        // fields.
        long group = 0, table = 0;
        notesQuery = AddQuery(*visit, "Notes query", notes, &group, &table);
        // The ascending sort by title fixes the order of the records; the tests rely on it
        // whenever they look for a note by its position.
        noteTitle = AddQueryField(*visit, notesQuery, group, table, title, "Title", 1,
                                  [](QueryMasterField& f) { f.Sort("ASC"); });
        noteBody = AddQueryField(*visit, notesQuery, group, table, body, "Body", 2);
        noteEmail = AddQueryField(*visit, notesQuery, group, table, email, "Email", 3);
        if (noteEmail < 1) {
            throw std::runtime_error("the notes query");
        }
        rssView = visit->Features()->InsertFeature2(RssViewComponent, "Notes feed", 0, 0, false);
        vcardView = visit->Features()->InsertFeature2(5800, "Notes cards", 0, 0, false);
        if (rssView < 1 || vcardView < 1) {
            throw std::runtime_error("the views: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
        // The column takes the id of the query here, not that of the form: the views read their
        // records through the query. Build gives no feed for a query other than this one.
        for (const long view : {rssView, vcardView}) {
            Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(notesQuery) +
                         " WHERE formtemplateviewfeatureid = " + N(view));
        }
        Role(rssView, FormTemplateViewTitleField, -1, "Notes");
        Role(rssView, FormTemplateViewDescriptionField, -1, "All the notes, <b>one</b> a day");
        // The scheduled deletion of the cached feed is checked against these 30 minutes.
        Role(rssView, FormTemplateViewTTLField, -1, "30");
        Role(rssView, FormTemplateViewItemTitleField, noteTitle);
        Role(rssView, FormTemplateViewItemDescriptionField, noteBody);
        Role(rssView, FormTemplateViewItemCategoryField, noteEmail);
        // The body serves as the category's domain too, so that the hostile text also has to pass
        // through an XML attribute.
        Role(rssView, FormTemplateViewItemCategoryDomainField, noteBody);
        Role(vcardView, FormTemplateViewFullNameField, noteTitle);
        Role(vcardView, FormTemplateViewOccupationField, noteBody);
        Role(vcardView, FormTemplateViewEmailField, noteEmail);
        // Version 1 makes this view export 3.0 cards, as the export test expects.
        visit->Features()->SetStandardLongSetting_WithSiteId(site, vcardView, FeatureSettingTypeVersion, 1);
        // The query is placed in the text of the products page; the tests on placed views later
        // change the view of this one instance.
        noteInstance = AddInstance(*visit, page, QueryInstanceTypeTextEmbed, text, notesQuery);
        if (noteInstance < 1) {
            throw std::runtime_error("the notes instance");
        }
    }

    // A web request of the products page.
    struct Request {
        std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
        std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
        WqClass page;
        // Without a feature id the request is for the products page. A test that asks for a view's
        // own page gives the view's id, which then goes into both the address and the visit.
        explicit Request(const std::string& query = {}, long featureId = 0) {
            // The base class is named because the member page of this struct hides the fixture's
            // page id.
            const long feature = featureId > 0 ? featureId : QueryFixtureTest::page;
            auto& request = consumer->context->Request();
            request.SetServerVariable("HTTP_HOST", "localhost");
            request.SetServerVariable("REQUEST_METHOD", "GET");
            request.SetQueryString(query);
            consumer->url = "/" + N(feature) + "/default.wq";
            consumer->fullUrl = "http://localhost:8080" + consumer->url;
            // The order matters: the visit gets its context, then the features factory, then its
            // site and feature, and the page begins only when the consumer holds a visit that is
            // set up.
            visit->OnStartPage(consumer->context);
            visit->SetFeaturesFactory([] { return std::make_shared<wq::test::InstanceFeatures>(); });
            visit->Configure2(site, feature);
            consumer->visit = visit;
            page.Begin(consumer, nullptr, WqPageConsumerWebPage);
        }
        ~Request() {
            // The page goes first, while its visit still works; the visit is then shut down only
            // if that has not already happened.
            page.ShutDown();
            if (!visit->IsShutDown()) {
                visit->ShutDown();
            }
        }
        auto& Response() { return consumer->context->Response(); }
    };

    static platform::XmlDocumentPtr Parse(const std::string& xml) {
        auto document = platform::XmlDocument::Create();
        // Text that does not parse fails the test and shows its first 400 octets, but the document
        // is still returned, so the caller goes on.
        EXPECT_TRUE(document->loadXML(xml)) << xml.substr(0, 400);
        return document;
    }

    // Made once and shared by the whole suite. noteTitle, noteBody and noteEmail are ids of the
    // query's fields, not of the form's.
    static inline long notes = 0, notesQuery = 0, noteTitle = 0, noteBody = 0, noteEmail = 0;
    static inline long rssView = 0, vcardView = 0, noteInstance = 0;
};

TEST_F(FeedViewsTest, TheFirstPageFeedIsTenItemsStreamedAsXml) {
    { Request warm; }
    Request request;
    // The log starts after the warm-up and the set-up of this request, so it counts only
    // statements from the feed on.
    wq::test::StatementLog log(Admin());
    request.page.TextFormatterObject().ResponseStreamRssFile(rssView, "http://localhost:8080/sites/7/12/default.wq", "",
                                                             "http://localhost:8080/12/rss.wq");
    EXPECT_TRUE(request.page.RawOutputSent());
    EXPECT_EQ(request.Response().ContentType(), "application/xml");
    const auto document = Parse(request.Response().Output());
    const platform::XmlNodeList items = document->selectNodes("rss/channel/item");
    ASSERT_EQ(items.length(), 10);
    EXPECT_EQ(items.item(0)->selectSingleNode("title")->text(), Title(1));
    EXPECT_EQ(items.item(9)->selectSingleNode("title")->text(), Title(10));
    // rfind from position 0 can match only at the start, so this tests the beginning of the guid
    // and leaves its end open.
    EXPECT_EQ(items.item(3)->selectSingleNode("guid")->text().rfind("0/" + N(rssView) + "/0/", 0), 0u);
    EXPECT_EQ(items.item(3)->selectSingleNode("guid")->getAttribute("isPermaLink").value_or(""), "false");
    ASSERT_TRUE(items.item(0)->selectSingleNode("category"));
    EXPECT_EQ(items.item(0)->selectSingleNode("category")->text(), "n1@x.y");
    // The parser undoes the XML escapes, so the attribute reads as the plain value, without the
    // control character.
    EXPECT_EQ(items.item(0)->selectSingleNode("category")->getAttribute("domain").value_or(""), "a < b & c, d e");
    // the channel: fixed title and description, the self link, the ttl
    EXPECT_EQ(document->selectSingleNode("rss/channel/title")->text(), "Notes");
    // The markup in the fixed text comes back as characters of the description and makes no
    // elements of its own.
    EXPECT_EQ(document->selectSingleNode("rss/channel/description")->text(), "All the notes, <b>one</b> a day");
    EXPECT_EQ(document->selectSingleNode("rss/channel/ttl")->text(), "30");
    // name() compares the name as written, prefix included, so the path works without binding the
    // atom namespace.
    EXPECT_EQ(document->selectSingleNode("rss/channel/*[name()='atom:link']")->getAttribute("href").value_or(""),
              "http://localhost:8080/12/rss.wq");
    EXPECT_EQ(document->selectSingleNode("rss/channel/link")->text(), "http://localhost:8080/sites/7/12/default.wq");
    EXPECT_EQ(log.Count("SELECT COUNT(*)"), 1u);
    // a value with markup, a comma and a control character arrives as its text, the control dropped
    EXPECT_EQ(items.item(0)->selectSingleNode("description")->text(), "a &lt; b &amp; c, d e");
    // a second answer is not written over the first
    request.page.TextFormatterObject().ResponseStreamRssFile(rssView, "http://x/", "", "http://x/");
    // Had the second feed been added to the output, there would be two root elements and the parse
    // would fail; had it replaced the first, the channel's address would be another.
    EXPECT_EQ(Parse(request.Response().Output())->selectNodes("rss/channel/item").length(), 10);
}

// The view's own page with each hostile value in its query string: the feed still parses, and its self link and
// channel link carry the address as the page read it (only what XML cannot carry dropped).
TEST_F(FeedViewsTest, HostileQueryValuesStayInsideTheFeedsAddresses) {
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(value);
        // The value is sent twice: encoded in a, and as it is in b, there cut at its first NUL.
        // Without a NUL, find gives npos and substr takes the whole value.
        Request request("a=" + platform::asp::URLEncode(value) + "&b=" + value.substr(0, value.find('\0')), rssView);
        // The page's own text is empty because the feed has gone out as raw output, where it is
        // read below.
        EXPECT_EQ(RssViewPage(request.page), "");
        // The expected address is taken from the page after it has read the query, so the test
        // does not depend on how each value is decoded.
        const std::string address = request.page.FullUrl() + "?" + request.page.FullQueryString();
        const auto document = Parse(request.Response().Output());
        const auto self = document->selectSingleNode("rss/channel/*[name()='atom:link']");
        ASSERT_TRUE(self);
        // The parser has removed the escapes, so the comparison is with the address itself, less
        // the characters that XmlSafe drops.
        EXPECT_EQ(self->getAttribute("href").value_or(""), platform::XmlWriter::XmlSafe(address));
        EXPECT_EQ(document->selectNodes("rss/channel/item").length(), 10);
    }
}

// The text-only form of a record's field: a link's content, a rich text's plain text, an embed's content; no markup
// and no "<br />".
TEST_F(FeedViewsTest, AFieldAsTextCarriesNoMarkup) {
    Request request;
    struct Case {
        const char* field;
        const char* text;
    };
    // Rich text is escaped twice: parsing the third field gives "<p>One &amp; <b>two</b></p>", and
    // taking out the tags and decoding the entity gives "One & two". In a plain field the line
    // break stays as it is. Where there is an Embed, its content stands for the field and the raw
    // text before it is left out.
    const Case cases[] = {
        {"<Field FieldId=\"1\">a &lt; b\nc</Field>", "a < b\nc"},
        {"<Field FieldId=\"1\"><a href=\"../x\">Spade &amp; rake</a></Field>", "Spade & rake"},
        {"<Field FieldId=\"1\"><RichText>&lt;p&gt;One &amp;amp; &lt;b&gt;two&lt;/b&gt;&lt;/p&gt;</RichText></Field>",
         "One & two"},
        {"<Field FieldId=\"1\"><a href=\"../x\"><RichText>&lt;i&gt;linked&lt;/i&gt;</RichText></a></Field>", "linked"},
        {"<Field FieldId=\"1\">raw<Embed Id=\"0\">shown</Embed></Field>", "shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const auto document = Parse(c.field);
        // Spaces and line breaks at the ends do not count; those inside the text do.
        EXPECT_EQ(
            platform::Trim(request.page.TextFormatterObject().GetQueryFieldElText(*document->documentElement(), 0)),
            c.text);
    }
}

TEST_F(FeedViewsTest, TheCachedFeedHoldsEveryRecordInPagesOfFiftyAndIsScheduledForDeletion) {
    { Request warm; }
    Request request;
    const std::string relative = "rss/test/" + N(rssView) + "/feed.xml";
    const std::string path = request.visit->SitePath() + "/" + relative;
    // Only the site folder is made here; the folders of the relative path are left to the builder.
    std::filesystem::create_directories(request.visit->SitePath());
    // A file left by an earlier run could otherwise pass for this one's; removing a file that does
    // not exist is no error.
    std::filesystem::remove(path);
    // Rows from earlier runs go too, so that the time read at the end belongs to this build.
    Admin().Exec("DELETE FROM wq_wendquill.schedule WHERE text LIKE '%feed.xml'");
    std::size_t pages = 0, counts = 0;
    {
        RssViewFileBuilder builder;
        builder.Configure(request.page, "http://localhost:8080/sites/7/12/default.wq");
        builder.OutputMode(0);
        builder.SharedFile(true);
        builder.FirstPageOnly(false);
        builder.FilePath(relative);
        wq::test::StatementLog log(Admin());
        builder.Build(notesQuery, rssView, 0, "http://localhost:8080/rss/a.xml", "");
        for (const std::string& statement : log.Statements("SELECT")) {
            // A statement that counts records is told by its beginning, and one that reads a page
            // by its LIMIT. 120 records in pages of 50 make three reads, and the count is not
            // repeated for each.
            const bool count = statement.rfind("SELECT COUNT(*)", 0) == 0;
            counts += count;
            pages += !count && statement.find("LIMIT") != std::string::npos;
        }
    }
    EXPECT_EQ(counts, 1u);
    EXPECT_EQ(pages, 3u);
    EXPECT_FALSE(request.page.RawOutputSent()) << "mode 0 streams nothing";
    // Binary mode gives the octets exactly as they were written.
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto items = Parse(xml)->selectNodes("rss/channel/item");
    ASSERT_EQ(items.length(), kNotes);
    // Item 50 is the first record of the second page and item 119 the last of the third, so a
    // record skipped or repeated where two pages meet would show.
    EXPECT_EQ(items.item(50)->selectSingleNode("title")->text(), Title(51));
    EXPECT_EQ(items.item(119)->selectSingleNode("title")->text(), Title(120));
    // the deletion at now plus the channel's 30 minutes
    const std::string minutes = Admin().Scalar(
        "SELECT TIMESTAMPDIFF(MINUTE, NOW(), nextruntime) FROM wq_wendquill.schedule WHERE text LIKE '%" + N(rssView) +
        "/feed.xml'");
    ASSERT_FALSE(minutes.empty());
    // TIMESTAMPDIFF counts whole minutes, so a moment after the build the 30 minutes already read
    // as 29.
    EXPECT_NEAR(std::stol(minutes), 30, 1);
    // nothing left under a temporary name
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        EXPECT_EQ(entry.path().filename(), "feed.xml");
    }
}

TEST_F(FeedViewsTest, ACacheFileOutsideTheSiteFolderIsRefusedAndNothingWritten) {
    Request request;
    std::filesystem::create_directories(request.visit->SitePath());
    // The paths leave the site folder directly, after first entering a folder, and with
    // backslashes; the empty one names no file at all.
    for (const char* path : {"../outside.xml", "rss/../../outside.xml", "..\\..\\outside.xml", ""}) {
        SCOPED_TRACE(path);
        RssViewFileBuilder builder;
        builder.Configure(request.page, "http://localhost/");
        builder.OutputMode(2);
        builder.FilePath(path);
        try {
            builder.Build(0, rssView, 0, "http://localhost/a.xml", "");
            // Reached only when Build returns without raising an error.
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 75);
        }
    }
    // The error alone does not prove that nothing was written before it, so the file is looked for
    // as well.
    EXPECT_FALSE(std::filesystem::exists(request.visit->SitePath() + "/../outside.xml"));
}

TEST_F(FeedViewsTest, ANonRssViewAndAnotherQueryGiveNoFeed) {
    // The first pair is a view of the wrong kind, the second the RSS view with a query that is not
    // its own.
    for (const auto& [view, queryId] : {std::pair{vcardView, 0L}, std::pair{rssView, query}}) {
        Request request;
        // ResponseStreamRssFile takes no query id, so only the first pair can be tried through it;
        // the builder is tried with both.
        if (queryId == 0) {
            request.page.TextFormatterObject().ResponseStreamRssFile(view, "http://x/", "", "http://x/");
        }
        RssViewFileBuilder builder;
        builder.Configure(request.page, "http://x/");
        builder.OutputMode(1);
        builder.Build(queryId, view, 0, "http://x/", "");
        // Nothing at all may have been sent, not even an empty feed, so the page is still free to
        // give its ordinary answer.
        EXPECT_FALSE(request.page.RawOutputSent());
        EXPECT_EQ(request.Response().Output(), "");
    }
}

TEST_F(FeedViewsTest, URLsOfTheFeedAreMadeAbsoluteBelowTheBase) {
    Request request;
    struct Case {
        const char* generating;
        const char* base;
    };
    for (const Case& c : {Case{"http://h.example/sites/12/34/page", "http://h.example/sites/12"},
                          Case{"https://h.example:8443/5/", "https://h.example:8443"}, Case{"no-slashes", ""}}) {
        SCOPED_TRACE(c.generating);
        RssViewFileBuilder builder;
        builder.Configure(request.page, c.generating);
        EXPECT_EQ(builder.BaseUrl(), c.base);
        EXPECT_EQ(builder.MakeAbsoluteUrl("../files/a.mp3"), std::string(c.base) + "/files/a.mp3");
        // Only a leading "../" is replaced by the base; other relative addresses stay as they are.
        EXPECT_EQ(builder.MakeAbsoluteUrl("files/a.mp3"), "files/a.mp3");
        // The attribute's name is found in either case and keeps its spelling, and each link in
        // the text is changed.
        EXPECT_EQ(builder.MakeLinksAbsolute("<img SRC=\"../i/a.png\"><a href=\"../x\">"),
                  "<img SRC=\"" + std::string(c.base) + "/i/a.png\"><a href=\"" + c.base + "/x\">");
    }
}

TEST_F(FeedViewsTest, ThePlacedViewsGiveTheirAddressesAndTheFeedItsAlternateLink) {
    // Each view first gets its text, with the tag that gives the address of its own file. The
    // instance ends this loop on the vCard view, so the next loop sets the view again.
    for (const long view : {rssView, vcardView}) {
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(view) +
                     "', pagesize = 0 WHERE formtemplateinstanceid = " + N(noteInstance));
        auto visit = QueryVisit();
        const auto texts = visit->Features()->Texts();
        const auto template_ = texts->GetOrCreateTextByFeatureId(view, 0, "", "");
        ASSERT_EQ(template_->UpdateCurrentText2(view == rssView ? "<a href=\"<#Embed.39.0#>\">feed</a>"
                                                                : "<a href=\"<#Embed.39.1#>\">cards</a>",
                                                0),
                  "Updated");
    }
    for (const long view : {rssView, vcardView}) {
        SCOPED_TRACE(view);
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(view) +
                     "' WHERE formtemplateinstanceid = " + N(noteInstance));
        // Other tests may have left rows, so the test compares with a count taken just before
        // rendering.
        const std::string rows = Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".rssfilelookup");
        std::string html;
        // values the instance does not read make no row of their own
        for (const char* query : {"a=<b>&c=1", "zz=9"}) {
            Request request(query);
            EmbedParam param;
            // The tag names the placed instance by its id, and the standard formatter draws it
            // with the view set above.
            html = request.page.TextFormatterObject().FormatWithStandardFormatter(
                0, "<#Embed.12." + N(noteInstance) + "#>", param);
            if (view == rssView) {
                EXPECT_THAT(
                    request.page.HeadScripts(),
                    HasSubstr("<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Notes\" href=\"../rss/"));
            }
        }
        EXPECT_THAT(html, HasSubstr(view == rssView ? "<a href=\"../rss/" : "<a href=\"../qf/"));
        EXPECT_THAT(html, HasSubstr(view == rssView ? ".xml\">feed</a>" : ".vcf\">cards</a>"));
        EXPECT_THAT(html, HasSubstr("<div class=\"basefont"));
        EXPECT_EQ(std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".rssfilelookup")), std::stol(rows) + 1)
            << "one row for the address, reused by the second rendering";
    }
}

// The rows of one instance: its start point and search words make rows of their own; past 1,000 rows with a query
// part, a new combination takes the page's bare address, so a visitor cannot grow the table further.
TEST_F(FeedViewsTest, AnInstancesLookupRowsStopGrowingAtAThousand) {
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + N(rssView) +
                 "' WHERE formtemplateinstanceid = " + N(noteInstance));
    // Only this instance's rows are counted, since the limit applies to them.
    const auto rows = [&] {
        return std::stol(
            Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".rssfilelookup WHERE instanceid = " + N(noteInstance)));
    };
    // Each rendering is a request of its own with its own query string. It returns the text, whose
    // links hold the lookup row's address.
    const auto render = [&](const std::string& query) {
        Request request(query);
        EmbedParam param;
        return request.page.TextFormatterObject().FormatWithStandardFormatter(0, "<#Embed.12." + N(noteInstance) + "#>",
                                                                              param);
    };
    const long before = rows();
    render("searchstring=first");
    // Below the limit, search words the instance has not met before make a row.
    EXPECT_EQ(rows(), before + 1);
    // Filling the table directly saves a thousand renderings; the sequence gives each row its own
    // address and hash.
    Admin().Exec("INSERT INTO " + Db() +
                 ".rssfilelookup(queryid, viewid, instanceid, pageurl, params, pass, hash, dir) SELECT " +
                 N(notesQuery) + ", " + N(rssView) + ", " + N(noteInstance) +
                 ", CONCAT('http://x/?n=', seq), '', 'p', MD5(seq), 'rss' FROM " + Db() + ".seq_1_to_1000");
    const std::string capped = render("searchstring=second");
    // The 1,001 are the row of the first search and the thousand inserted; the last one is the
    // bare address.
    EXPECT_EQ(rows(), before + 1001 + 1) << "one row of the bare address";
    // Equal text means that the third search got the same address as the second, and the count
    // below shows that it made no row.
    EXPECT_EQ(render("searchstring=third"), capped);
    EXPECT_EQ(rows(), before + 1002);
    EXPECT_EQ(Admin().Scalar("SELECT pageurl FROM " + Db() + ".rssfilelookup WHERE instanceid = " + N(noteInstance) +
                             " ORDER BY pageurl LIMIT 1"),
              "http://localhost:8080/" + N(page) + "/default.wq");
    // The filling is removed, so that the instance is below the limit again for other tests.
    Admin().Exec("DELETE FROM " + Db() + ".rssfilelookup WHERE pageurl LIKE 'http://x/%'");
}

TEST_F(FeedViewsTest, TheExportIsOneCardPerRecordOfThePageAsADownload) {
    Request request;
    request.page.TextFormatterObject().ResponseStreamVCardFile(vcardView, 0, "");
    EXPECT_TRUE(request.page.RawOutputSent());
    auto& response = request.Response();
    EXPECT_THAT(response.ContentType(), HasSubstr("application/directory"));
    EXPECT_THAT(response.Headers(), ::testing::Contains(std::pair<std::string, std::string>(
                                        "content-disposition", "attachment; filename=\"vcardexport.vcf\"")));
    const std::string text = response.Output();
    std::size_t cards = 0;
    // The search goes on one octet after each find, so every card is counted once. The ten cards
    // are one page of the 120 records.
    for (std::size_t at = text.find("BEGIN:VCARD\r\n"); at != std::string::npos;
         at = text.find("BEGIN:VCARD\r\n", at + 1)) {
        ++cards;
    }
    EXPECT_EQ(cards, 10u) << "the output page's one page of records";
    // The view has no role for the names, so N is empty, and FN holds the title. The comma is
    // escaped as 3.0 requires and the control character is gone; the next card begins right after
    // END.
    EXPECT_THAT(text, HasSubstr("BEGIN:VCARD\r\nVERSION:3.0\r\nN:\r\nFN:Note 001\r\nTITLE:a < b & c\\, d e\r\n"
                                "EMAIL;TYPE=PREF,INTERNET:n1@x.y\r\nEND:VCARD\r\nBEGIN:VCARD\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("\r\n\r\n")));
    // a view that is no vCard view exports nothing
    EXPECT_EQ(request.page.TextFormatterObject().GetVCardFileStr(rssView), "<pre></pre>");
}

} // namespace
} // namespace wq::page::test
