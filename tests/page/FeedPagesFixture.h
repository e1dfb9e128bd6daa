#pragma once
// The set-up's root site served by the host with a form of records and its query (tests/browser/ViewPages.h), and
// an RSS view and a vCard view over the query, each placed on a page of its own with its address in its text.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/ViewPages.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {

class FeedPagesTest : public RootSiteHostTest {
protected:
    using Visit = wq::Visit;
    static void Exec(Visit& visit, const std::string& statement) { test::view::detail::Exec(visit, statement); }
    // The first group of the pattern in the text, "" without a match.
    static std::string Find(const std::string& text, const std::string& pattern) {
        platform::RegExp re;
        re.Pattern(pattern);
        const platform::MatchCollection matches = re.Execute(text);
        return matches.Count() > 0 ? matches.begin()->SubMatchText(0) : std::string();
    }
    static void Role(Visit& visit, long view, long role, long field, const std::string& text = {}) {
        Exec(visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                    "formtemplatefieldid, text) VALUES(" +
                        std::to_string(view) + ", " + std::to_string(role) + ", " + std::to_string(field) + ", '" +
                        text + "');");
    }
    // An RSS view and a vCard view over the query, each with its address in its text, each placed on a page of its
    // own (every record on one page).
    void MakeFeedPages(Visit& visit, const test::view::ViewPages& pages) {
        const auto features = visit.Features();
        rssView = features->InsertFeature2(RssViewComponent, "Products feed", 0, 0, false);
        vcardView = features->InsertFeature2(5800, "Products cards", 0, 0, false);
        ASSERT_GT(rssView * vcardView, 0) << test::SiteDatabaseFixture::ErrorReports();
        for (const long view : {rssView, vcardView}) {
            Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + std::to_string(pages.query) +
                            " WHERE formtemplateviewfeatureid = " + std::to_string(view) + ";");
        }
        Role(visit, rssView, FormTemplateViewTitleField, -1, "Products");
        Role(visit, rssView, FormTemplateViewDescriptionField, -1, "Every product");
        Role(visit, rssView, 33, pages.titleColumn);   // the item title
        Role(visit, vcardView, 60, pages.titleColumn); // the full name
        features->SetStandardLongSetting_WithSiteId(std::stol(site), vcardView, FeatureSettingTypeVersion, 1);
        for (const auto& [view, tag] : {std::pair{rssView, "39.0"}, std::pair{vcardView, "39.1"}}) {
            auto text = features->Texts()->GetOrCreateTextByFeatureId(view, 0, "", "");
            ASSERT_EQ(
                text->UpdateCurrentText2(std::string("<a class=\"feed\" href=\"<#Embed.") + tag + "#>\">get</a>", 0),
                "Updated");
        }
        const std::string settings = "pagesize = 0, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0";
        feedPage = features->InsertFeature2(SecurePageComponent, "Products feed page", 0, 0, false);
        cardPage = features->InsertFeature2(SecurePageComponent, "Products card page", 0, 0, false);
        ASSERT_GT(feedPage * cardPage, 0) << test::SiteDatabaseFixture::ErrorReports();
        feedInstance = test::view::detail::PlaceQuery(visit, feedPage, pages.query,
                                                      "view = '" + std::to_string(rssView) + "', " + settings);
        test::view::detail::PlaceQuery(visit, cardPage, pages.query,
                                       "view = '" + std::to_string(vcardView) + "', " + settings);
        ASSERT_FALSE(visit.IsShutDown()) << test::SiteDatabaseFixture::ErrorReports();
    }
    // The item titles of a feed.
    static std::vector<std::string> Titles(const HttpResult& feed) {
        std::vector<std::string> titles;
        auto document = platform::XmlDocument::Create();
        if (!document->loadXML(feed.body)) {
            return {"(no feed: " + feed.body.substr(0, 200) + ")"};
        }
        for (const auto& title : document->selectNodes("rss/channel/item/title")) {
            titles.push_back(title->text());
        }
        return titles;
    }
    static std::size_t Cards(const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("BEGIN:VCARD"); at != std::string::npos;
             at = text.find("BEGIN:VCARD", at + 1)) {
            ++count;
        }
        return count;
    }

    long rssView = 0, vcardView = 0, feedPage = 0, cardPage = 0, feedInstance = 0;
    std::string sitePath;
};

} // namespace wq::host::testing
