// What a visitor of the root site sees of the query services the page reaches through its visit: a cached block is
// stored by one request and served to the next until a text saved through the texts manager changes the site; an
// Ajax listener is written with a hash that the site verifies; a request path that has the form of a query file but
// no row is an ordinary page; and a query page is inserted through the feature life cycle with its row and tables.

#include "core/features/FeatureTypes.h"
#include "core/request/data/Generations.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/SchemaProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;

class QueryServicesTest : public TextSiteTest {
protected:
    void SetUp() override {
        TextSiteTest::SetUp();
        Admin().Exec("DELETE FROM " + Db() + ".htmlcache");
    }
};

// A query placed on a page: only what its cache block asks.
class PlacedQuery : public FormTemplateInstance {
public:
    PlacedQuery(long featureId, long instanceId) : featureId_(featureId), instanceId_(instanceId) {}
    long FeatureId() override { return featureId_; }
    long InstanceId() override { return instanceId_; }

private:
    long featureId_;
    long instanceId_;
};

// The generation folder of the installation for one scope, as the set-up makes it.
struct GenerationFolder {
    std::string path = Generations::Instance().Folder();
    GenerationFolder() { std::filesystem::create_directories(path); }
    ~GenerationFolder() { std::filesystem::remove_all(path); }
};

TEST_F(QueryServicesTest, ACachedBlockIsStoredAndServedUntilTheSiteChanges) {
    const GenerationFolder generations;
    const std::string html = "<div class=\"q\">rendered once</div>\r\n";
    const auto instance = std::make_shared<PlacedQuery>(pageA, 7);
    {
        Request request(pageA, "");
        auto& block = request.page.OpenCacheBlock(instance, 10, "p=1", 0);
        ASSERT_FALSE(block.ReadCache());
        request.page.AddOnloadCall("start()", "", "");
        block.WriteCache(html);
        request.page.CloseCacheBlock();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".htmlcache WHERE featureid = " + Id(pageA) +
                             " AND queryinstanceid = 7"),
              "1");
    {
        Request request(pageA, "");
        auto& block = request.page.OpenCacheBlock(instance, 10, "p=1", 0);
        ASSERT_TRUE(block.ReadCache());
        EXPECT_EQ(block.CachedHtml(), html);
        request.page.CloseCacheBlock();
        EXPECT_EQ(request.page.GetPageOnload(), "start();");
    }
    // another parent parameter string is another block only when the block said it depends on it
    {
        Request request(pageA, "");
        auto& block = request.page.OpenCacheBlock(instance, 10, "p=2", 0);
        EXPECT_TRUE(block.ReadCache());
        request.page.CloseCacheBlock();
    }
    WriteText(pageB, 1, "<p>a page of the site changed</p>");
    {
        Request request(pageA, "");
        auto& block = request.page.OpenCacheBlock(instance, 10, "p=1", 0);
        EXPECT_FALSE(block.ReadCache()) << "rendered anew after the site changed";
        request.page.CloseCacheBlock();
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".htmlcache"), "0");
}

TEST_F(QueryServicesTest, AnAjaxListenerIsWrittenWithAHashTheSiteVerifies) {
    Request request(pageA, "");
    const std::string id = request.page.OpenAjaxListener("news", "q=1");
    request.page.CloseAjaxListener();
    const std::string script = request.page.GetAjaxListenerArr();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(script, found, std::regex("new wqAjaxListener\\(\"([^\"]+)\", \"([^\"]*)\"")))
        << script;
    EXPECT_EQ(found[1].str(), id);
    const std::string hash = found[2].str();
    EXPECT_EQ(hash.size(), 24U);
    const auto templates = request.visit->Features()->FormTemplates();
    // over the id and the instance (none here: 0)
    EXPECT_TRUE(templates->VerifyAjaxListenerHash(id + ":0", hash));
    EXPECT_FALSE(templates->VerifyAjaxListenerHash(id, hash));
    EXPECT_FALSE(templates->VerifyAjaxListenerHash(id + "1:0", hash));
}

TEST_F(QueryServicesTest, AQueryFilePathWithoutARowIsAnOrdinaryPage) {
    Request request(pageA, "");
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"SERVER_NAME", "localhost"},
                                      {"SERVER_PORT", "8080"},
                                      {"LOCAL_ADDR", "127.0.0.1"}}) {
        request.consumer->context->Request().SetServerVariable(name, value); // as the host gives them
    }
    request.LogInAsWebmaster();
    request.consumer->directUrl = "qf/1/2/3/0123456789abcdef0123456789abcdef.vcf";
    const std::string html = request.page.WQMain(request.consumer, nullptr, WqPageConsumerWebPage);
    EXPECT_THAT(html, HasSubstr("<html"));
    EXPECT_THAT(html, HasSubstr("Page A"));
}

TEST_F(QueryServicesTest, AQueryPageIsInsertedWithItsRowAndTables) {
    auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
    if (!visit->Features()->IsBuilt("wqForms.CreateTables")) {
        GTEST_SKIP() << "the forms' tables, which a query page needs first, come with the forms issue";
    }
    const long query = visit->Features()->InsertFeature2(FormTemplateComponent, "Query", 0, 0, false);
    ASSERT_GT(query, 0) << wq::test::SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplate WHERE featureid = " + Id(query)), "1");
    wq::test::SchemaProbe probe;
    for (const char* table : {"formtemplatefield", "formtemplateinstance", "rssfilelookup", "queryindex",
                              "formtemplateview", "formtemplateviewfield", "datafeedfield"}) {
        EXPECT_TRUE(probe.HasTable(Db(), table)) << table;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(visit->SitePath()) / Id(query) / "formtemplate.wq"));
}

} // namespace
} // namespace wq::page::test
