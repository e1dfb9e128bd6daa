// What a user sees of an RSS and a vCard view on the set-up's root site served by the host, over a form of records
// made through the managers (tests/browser/ViewPages.h): the page placing the RSS view carries an alternate link to
// its feed and the feed's address in its text; that address answers "application/xml" listing the records' titles;
// the view's own "rss.wq" answers the first page of ten; the page placing the vCard view links its export, which
// downloads "vcardexport.vcf" with one card per record, as does the view's own "vcard.wq".

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/ViewPages.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

// Helpers for reading raw answers and for filling a view. RawGet hands back the headers and body
// as one string, so Body cuts out and dechunks what the XML parser and the card count need, and
// Find takes an address out of a page so that the next request can follow it. Role writes the rows
// that tell a view which column or fixed text fills which of its parts.
class FeedViewPagesTest : public RootSiteHostTest {
protected:
    // The answer's body, its chunks joined when it came chunked.
    static std::string Body(const std::string& answer) {
        // The first blank line ends the headers. An answer without one yields an empty body
        // instead of having its headers taken for content.
        const std::size_t at = answer.find("\r\n\r\n");
        if (at == std::string::npos) {
            return {};
        }
        std::string body = answer.substr(at + 4);
        // The search stops at the headers, so a body that happens to hold these words is not
        // dechunked by mistake.
        if (answer.substr(0, at).find("Transfer-Encoding: chunked") == std::string::npos) {
            return body;
        }
        std::string joined;
        std::size_t pos = 0;
        // Walks the chunks as size line, data, line end. For a body of "5", CRLF, "hello", CRLF,
        // the size line ends at 1, the data starts at 3, and the next size line is at 1 + 2 + 5 +
        // 2 = 10.
        while (pos < body.size()) {
            const std::size_t end = body.find("\r\n", pos);
            if (end == std::string::npos) {
                break;
            }
            // Chunk sizes are hexadecimal, so "1a" means 26 bytes. The conversion stops at the
            // first character that is no hex digit, which leaves out an extension after the size.
            const std::size_t size = std::stoul(body.substr(pos, end - pos), nullptr, 16);
            if (size == 0) {
                break;
            }
            // A chunk cut short adds what is there, as substr stops at the end of the string. The
            // position then lies past the body and the loop ends.
            joined += body.substr(end + 2, size);
            pos = end + 2 + size + 2;
        }
        return joined;
    }
    // The first group of the pattern in the text, "" without a match.
    static std::string Find(const std::string& text, const std::string& pattern) {
        platform::RegExp re;
        re.Pattern(pattern);
        const platform::MatchCollection matches = re.Execute(text);
        // Index 0 is the first parenthesised group, not the whole match. The count is looked at
        // first because an empty collection has no first match to read.
        return matches.Count() > 0 ? matches.begin()->SubMatchText(0) : std::string();
    }
    // Below, a part filled from a record passes the column's id and no text, and a part with fixed
    // words passes -1 and the words.
    static void Role(Visit& visit, long view, long role, long field, const std::string& text = {}) {
        test::view::detail::Exec(visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, "
                                        "formtemplateviewfieldtype, formtemplatefieldid, text) VALUES(" +
                                            std::to_string(view) + ", " + std::to_string(role) + ", " +
                                            std::to_string(field) + ", '" + text + "');");
    }
};

TEST_F(FeedViewPagesTest, TheFeedAndTheCardsOfPlacedViewsReachTheVisitor) {
    // A fatal assertion inside a called function leaves only that function, so the wrapper is what
    // stops the test when the site does not start.
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    // More than the ten of a first page, so that a full feed of 12 and a page of 10 can be told
    // apart below.
    constexpr int kRecords = 12;
    long rssView = 0, vcardView = 0, feedPage = 0, cardPage = 0;
    {
        // The visit lives in this block alone and is let go before the first request. The ids are
        // declared outside because the requests need them.
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        const test::view::ViewPages pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(kRecords));
        const auto features = visit->Features();
        rssView = features->InsertFeature2(RssViewComponent, "Products feed", 0, 0, false);
        vcardView = features->InsertFeature2(5800, "Products cards", 0, 0, false);
        // If either insert gives 0 the product is 0, so one check covers both ids.
        ASSERT_GT(rssView * vcardView, 0) << SiteDatabaseFixture::ErrorReports();
        for (const long view : {rssView, vcardView}) {
            // Points the view at the records' query. An UPDATE adds nothing, so this relies on the
            // view's row having been there since the insert.
            test::view::detail::Exec(
                *visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + std::to_string(pages.query) +
                            " WHERE formtemplateviewfeatureid = " + std::to_string(view) + ";");
        }
        // This title, and not the feature's name "Products feed", is what the alternate link must
        // show further down.
        Role(*visit, rssView, FormTemplateViewTitleField, -1, "Products");
        Role(*visit, rssView, FormTemplateViewDescriptionField, -1, "Every product");
        Role(*visit, rssView, 33, pages.titleColumn);   // the item title
        Role(*visit, vcardView, 60, pages.titleColumn); // the full name
        features->SetStandardLongSetting_WithSiteId(std::stol(site), vcardView, FeatureSettingTypeVersion, 1);
        // Both texts wrap their embed tag in a link of the same class, so one form of pattern
        // finds either address in the finished page. Any answer but "Updated" ends the test here.
        for (const auto& [view, tag] : {std::pair{rssView, "39.0"}, std::pair{vcardView, "39.1"}}) {
            auto text = features->Texts()->GetOrCreateTextByFeatureId(view, 0, "", "");
            ASSERT_EQ(
                text->UpdateCurrentText2(std::string("<a class=\"feed\" href=\"<#Embed.") + tag + "#>\">get</a>", 0),
                "Updated");
        }
        // Shared by both pages, which leaves the placed view as the one difference in how the
        // query is placed.
        const std::string settings = "pagesize = 0, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0";
        feedPage = features->InsertFeature2(SecurePageComponent, "Products feed page", 0, 0, false);
        cardPage = features->InsertFeature2(SecurePageComponent, "Products card page", 0, 0, false);
        ASSERT_GT(feedPage * cardPage, 0) << SiteDatabaseFixture::ErrorReports();
        test::view::detail::PlaceQuery(*visit, feedPage, pages.query,
                                       "view = '" + std::to_string(rssView) + "', " + settings);
        test::view::detail::PlaceQuery(*visit, cardPage, pages.query,
                                       "view = '" + std::to_string(vcardView) + "', " + settings);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }

    const std::string page = RawGet("/" + std::to_string(feedPage) + "/");
    ASSERT_THAT(page, HasSubstr("HTTP/1.1 200"));
    // The group starts after the two dots, so "../rss/x" gives "/rss/x". From a page at "/12/" the
    // relative address leads to that same path from the root, which RawGet can ask for as it is.
    const std::string alternate = Find(
        page, "<link rel=\"alternate\" type=\"application/rss\\+xml\" title=\"Products\" href=\"\\.\\.(/rss/[^\"]+)\"");
    ASSERT_FALSE(alternate.empty()) << page;
    EXPECT_THAT(page, HasSubstr("<a class=\"feed\" href=\".."));
    // The address in the text must equal that of the head. Two missing links cannot pass as equal,
    // since an empty alternate has already ended the test.
    EXPECT_EQ(Find(page, "<a class=\"feed\" href=\"\\.\\.(/rss/[^\"]+)\""), alternate);

    const std::string feed = RawGet(alternate);
    EXPECT_THAT(feed, HasSubstr("HTTP/1.1 200"));
    EXPECT_THAT(feed, HasSubstr("application/xml"));
    auto document = platform::XmlDocument::Create();
    // The parser gets the dechunked body alone, and a feed that is not well formed stops the test
    // before its nodes are read.
    ASSERT_TRUE(document->loadXML(Body(feed))) << feed;
    EXPECT_EQ(document->selectNodes("rss/channel/item").length(), kRecords);
    // The first title node in document order, so this also checks that the feed starts with the
    // first record.
    EXPECT_EQ(document->selectSingleNode("rss/channel/item/title")->text(), "Item 01");

    const std::string own = RawGet("/" + std::to_string(rssView) + "/rss.wq");
    EXPECT_THAT(own, HasSubstr("HTTP/1.1 200"));
    EXPECT_THAT(own, HasSubstr("application/xml"));
    auto first = platform::XmlDocument::Create();
    ASSERT_TRUE(first->loadXML(Body(own))) << own;
    // Ten of the 12 records, where the feed behind the alternate link gave them all.
    EXPECT_EQ(first->selectNodes("rss/channel/item").length(), 10);

    const std::string cards = RawGet("/" + std::to_string(cardPage) + "/");
    const std::string exportPath = Find(cards, "<a class=\"feed\" href=\"\\.\\.(/qf/[^\"]+\\.vcf)\"");
    ASSERT_FALSE(exportPath.empty()) << cards;
    // The alternate link belongs to the RSS view, and a page that places just the vCard view must
    // not offer one.
    EXPECT_THAT(cards, Not(HasSubstr("rel=\"alternate\"")));
    const std::string download = RawGet(exportPath);
    EXPECT_THAT(download, HasSubstr("HTTP/1.1 200"));
    EXPECT_THAT(download, HasSubstr("vcardexport.vcf"));
    const std::string text = Body(download);
    std::size_t count = 0;
    // Each search starts one character after the last hit, otherwise it would find the same card
    // without end.
    for (std::size_t at = text.find("BEGIN:VCARD"); at != std::string::npos; at = text.find("BEGIN:VCARD", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kRecords));
    // The view was given a full name and no other role, so the N line stands empty while FN
    // carries the record's title.
    EXPECT_THAT(text, HasSubstr("VERSION:3.0\r\nN:\r\nFN:Item 01\r\nEND:VCARD\r\n"));

    // the view's own page: the same cards, of the query's first page
    const std::string ownCards = RawGet("/" + std::to_string(vcardView) + "/vcard.wq");
    EXPECT_THAT(ownCards, HasSubstr("HTTP/1.1 200"));
    EXPECT_THAT(ownCards, HasSubstr("vcardexport.vcf"));
    EXPECT_THAT(Body(ownCards), HasSubstr("BEGIN:VCARD\r\nVERSION:3.0\r\nN:\r\nFN:Item 01\r\n"));
}

} // namespace
} // namespace wq::host::testing
