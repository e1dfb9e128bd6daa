// The query definition tables and the view tables as the server holds them after the table makers ran from a
// visit bound to another site: every column (order, type, default, nullability) and key as defined, in the database
// the call names; a second call changes nothing; new rows take the defaults the queries rely on. Then the template
// service's hand-outs: the installed test worked out once, templates configured without a statement, instances
// through the instance service, and the members without effect.

#include "core/features/Features.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TableDefinition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// clang-format off
const std::vector<TableDefinition> kQueryTables = {
    {"formtemplate",
     {"formtemplateid INT AI", "featureid INT 0", "showtitles BOOL 0", "showtotals BOOL 0", "showgrandtotals BOOL 0",
      "evenrows BOOL 0", "cssid INT 0", "customviewconfigured BOOL 0", "qbxviewconfigured BOOL 0"},
     {"PRIMARY|formtemplateid"}},
    {"formtemplatefield",
     {"formtemplatefieldid INT AI", "featureid INT 0", "title VARCHAR(50) ''", "sort VARCHAR(20) ''",
      "total VARCHAR(20) ''", "groupby VARCHAR(20) ''", "grandtotal VARCHAR(20) ''", "showfield BOOL 1",
      "sequence INT 0", "linktype INT 0", "linktarget VARCHAR(100) ''", "linkformtemplatefieldid INT 0",
      "linkrel VARCHAR(50) ''", "newwindow BOOL 0", "addalllinkparams BOOL -1", "hovertype INT 0",
      "hovertarget VARCHAR(100) ''", "hoverqueryfieldid INT 0", "hovernewwin BOOL 0", "hoverallparams BOOL -1",
      "formatstring VARCHAR(50) ''", "prefix VARCHAR(100) ''", "suffix VARCHAR(100) ''", "prefixlen INT 0",
      "suffixlen INT 0", "charreplacement VARCHAR(10) ''", "replacedotandq BOOL 0", "linktitlequeryfieldid INT 0",
      "regexid INT 0", "outputtype INT -1", "urlencode BOOL 0"},
     {"PRIMARY|formtemplatefieldid", "featureid_idx|featureid"}},
    {"queryfieldsrc",
     {"fieldsrcid INT AI", "querytableid INT 0", "srcfieldid INT 0", "queryfieldid INT 0", "subtype INT 0"},
     {"PRIMARY|fieldsrcid", "queryfieldid_idx|queryfieldid", "querytableid_idx|querytableid",
      "srcfieldid_idx|srcfieldid"}},
    {"formtemplatefieldformat",
     {"fieldid INT 0", "formattype MEDIUMINT 0", "value VARCHAR(50) null"},
     {"PRIMARY|fieldid,formattype"}},
    {"formtemplatefieldlinkparam",
     {"type MEDIUMINT 0", "baseid INT 0", "paramfieldid INT 0", "restrictbypage BOOL 0"},
     {"PRIMARY|type,baseid,paramfieldid"}},
    {"formtemplateinstance",
     {"formtemplateinstanceid INT AI", "featureid INT 0", "formtemplateid INT 0", "name VARCHAR(50) ''",
      "minrows INT 1", "pagesize INT 10", "cols INT 1", "view VARCHAR(20) ''", "flow VARCHAR(20) 'vertical'",
      "cssid INT 0", "searchview INT 0", "recordstoreturn INT 0", "firstrecordtoreturn INT 1", "type MEDIUMINT 0",
      "baseid INT 0", "temp BOOL 0", "copiedformtemplateinstanceid INT 0", "applyparameterstring BOOL -1",
      "pagerposition MEDIUMINT 0", "emailfieldid INT 0", "addqxxtolinks BOOL 0", "standalonetriggered BOOL 0",
      "logsearchdetails BOOL 0", "paramstrtype INT 0", "enableajax BOOL 0", "ajaxchannels VARCHAR(100) ''",
      "ajaxinitialrecords BOOL -1", "ajaxhoverblockms INT 0", "ajaxhideonmouseout BOOL 0", "maxrecords INT -1",
      "minrecords INT -1", "applyinitialparameterstring BOOL 0",
      // the default the schema upgrade gives existing sites
      "shownocriteriatext BOOL -1",
      "surroundtype INT 0", "surround INT 0", "recurse INT 0", "initialrecordstype INT 0",
      "initialajaxcalltype INT 0", "initialajaxcallelementid VARCHAR(50) ''", "cachettl INT -1"},
     {"PRIMARY|formtemplateinstanceid"}},
    {"formtemplateinstancefield",
     {"formtemplateinstancefieldid INT AI", "formtemplateinstanceid INT 0", "formtemplatefieldid INT 0",
      "operator VARCHAR(20) ''", "value VARCHAR(50) ''", "valuetype INT 0", "applyto VARCHAR(20) ''",
      "requirevalue BOOL 0", "saveincookie BOOL 0", "criteriatype INT 0"},
     {"PRIMARY|formtemplateinstancefieldid"}},
    {"querytablegroup",
     {"groupid INT AI", "queryid INT 0", "sequence INT 0"},
     {"PRIMARY|groupid", "queryid_idx|queryid"}},
    {"querytable",
     {"querytableid INT AI", "tablegroupid INT 0", "queryid INT 0", "type MEDIUMINT 0", "srcid INT 0",
      "sequence MEDIUMINT 0"},
     {"PRIMARY|querytableid", "queryid_idx|queryid", "tablegroupid_idx|tablegroupid"}},
    {"queryjoin",
     {"queryid INT 0", "srcquerytableid INT 0", "objquerytableid INT 0", "srcfieldid INT 0", "srcfieldsubtype INT 0",
      "objfieldid INT 0", "objfieldsubtype INT 0"},
     {"objquerytableid_idx|objquerytableid", "queryid_idx|queryid", "srcquerytableid_idx|srcquerytableid"}},
    {"rssfilelookup",
     {"queryid INT nn", "viewid INT nn", "instanceid INT nn", "pageurl VARCHAR(1024) null",
      "params VARCHAR(1024) null", "pass VARCHAR(15) null", "hash VARCHAR(32) null", "dir VARCHAR(15) null"},
     {"hash_idx|hash(15)", "instanceid_idx|instanceid", "queryid_idx|queryid", "viewid_idx|viewid"}},
    {"queryindex",
     {"queryid INT 0", "tabletype INT 0", "srctableid INT 0", "srcfieldid INT 0", "indextype INT 0"},
     {"queryid_idx|queryid", "srcfieldid_idx|srcfieldid", "srctableid_idx|srctableid"}},
};

// Same form as kQueryTables: a table name, its columns in server order, then its keys as name and
// columns parted by a bar. SetUp and the definition test walk both lists, so a table added here is
// dropped before each test and compared with the server without further code. Column order counts,
// because the comparison goes position by position.
const std::vector<TableDefinition> kViewTables = {
    {"formtemplateview",
     {"formtemplateviewfeatureid INT 0", "formtemplateviewtype INT 0", "formtemplatefeatureid INT 0"},
     {"PRIMARY|formtemplateviewfeatureid"}},
    {"formtemplateviewfield",
     {"formtemplateviewfieldid INT AI", "formtemplateviewfeatureid INT 0", "formtemplatefieldid INT 0",
      "formtemplateviewfieldtype INT 0", "text VARCHAR(100) null", "float_value FLOAT 0",
      // the columns the schema upgrade adds to the table of an existing site
      "hideitemifnooptions BOOL 0", "displaytype INT 0", "datamodtype INT 0"},
     {"PRIMARY|formtemplateviewfieldid"}},
};
// clang-format on

class QuerySchemaTest : public TwoSiteDatabaseTest {
protected:
    // Each test starts with none of the listed tables in either site, so what it finds there was
    // made during that test and rows left by an earlier one cannot change a count. Tables outside
    // the two lists, such as feature, are left alone; a test that alters them has to put them
    // right itself.
    void SetUp() override {
        // The visit's own site is cleared as well, because the definition test expects the tables
        // to be absent there and a leftover would fail it.
        for (const long site : {SiteId(), OtherSiteId()}) {
            // The loop goes over the addresses of the lists; a braced list of the vectors
            // themselves would copy every definition.
            for (const auto* tables : {&kQueryTables, &kViewTables}) {
                for (const TableDefinition& table : *tables) {
                    // IF EXISTS is needed because a listed table may be missing, as in a site
                    // where no test has made it; a plain DROP would then be an error.
                    Admin().Exec("DROP TABLE IF EXISTS wq_" + std::to_string(site) + "." + table.name);
                }
            }
        }
    }
    // Statements sent through this connection go past the visit, and each one in these tests
    // writes the database name before the table.
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    // Database name of the second site, put together from its id: site 7 would give wq_7.
    static std::string Other() { return "wq_" + std::to_string(OtherSiteId()); }
    // The query and view tables made in the other site from a visit of the suite's site.
    static void MakeTablesInTheOtherSite() {
        // The visit belongs to one site while the calls below name the other. A table maker that
        // went by the visit's database instead of its argument would therefore put the tables in
        // the wrong place, where the definition test looks for them.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->Features()->FormTemplates()->CreateTables(OtherSiteId());
        visit->Features()->FormTemplateViews()->CreateTables(OtherSiteId());
        // A fatal assertion needs a function that returns void, and it leaves only this helper:
        // the calling test still goes on to its own expectations. The error reports are added to
        // the message so that a failed statement can be read from the test output.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
};

TEST_F(QuerySchemaTest, TheTablesStandAsDefinedInTheSiteTheCallNames) {
    MakeTablesInTheOtherSite();
    SchemaProbe probe;
    for (const auto* tables : {&kQueryTables, &kViewTables}) {
        for (const TableDefinition& table : *tables) {
            // The expectations below are the same lines for every table, so the trace is what
            // tells which table a failure belongs to.
            SCOPED_TRACE(table.name);
            // Compares in order: the right columns in another sequence fail too.
            EXPECT_THAT(probe.Columns(Other(), table.name), ElementsAreArray(ExpectedColumns(table)));
            EXPECT_THAT(probe.Indexes(Other(), table.name), ExpectedIndexes(table));
            // The counterpart of the two checks above: it fails if a maker also, or only, wrote to
            // the database the visit is bound to.
            EXPECT_FALSE(probe.HasTable("wq_" + std::to_string(SiteId()), table.name)) << "the visit's own site";
        }
    }
}

TEST_F(QuerySchemaTest, ASecondCallChangesNothing) {
    MakeTablesInTheOtherSite();
    // One row goes into a table from each list, so that a table dropped and made again can be told
    // from one left alone.
    Admin().Exec({"INSERT INTO " + Other() + ".formtemplate(featureid) VALUES(40)",
                  "INSERT INTO " + Other() + ".formtemplateview(formtemplateviewfeatureid) VALUES(41)"});
    SchemaProbe probe;
    // Taken after the inserts, so that only the second round of calls lies between the two shapes
    // compared.
    const auto before = probe.Shape(Other());
    MakeTablesInTheOtherSite();
    EXPECT_EQ(probe.Shape(Other()), before);
    // The shape alone would not show a table that was remade identically; its row would be gone
    // and the count would be 0 instead of 1.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Other() + ".formtemplate"), "1");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Other() + ".formtemplateview"), "1");
}

TEST_F(QuerySchemaTest, NewRowsTakeTheirDefaults) {
    MakeTablesInTheOtherSite();
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        // Site and feature id are the only values handed over. In the row read back, 77 is the
        // feature id and the other columns hold what the insert left them with.
        visit->Features()->FormTemplates()->InsertTemplateRow(OtherSiteId(), 77);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // CONCAT_WS leaves out nulls, so a column that defaulted to null would shorten the list
    // instead of showing as a value. The table is new in this test and holds just this one row,
    // which is why the query needs no WHERE.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(',', featureid, showtitles, showtotals, showgrandtotals, evenrows, "
                             "cssid, customviewconfigured, qbxviewconfigured) FROM " +
                             Other() + ".formtemplate"),
              "77,0,0,0,0,0,0,0");
    // a new output field shows, passes all its link and hover parameters and has the default output
    Admin().Exec("INSERT INTO " + Other() + ".formtemplatefield(featureid) VALUES(77)");
    // A BOOL column is a small integer on the server, so 1 and -1 stay distinct: showfield must
    // come back as 1 and the two parameter flags as -1.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(',', showfield, addalllinkparams, hoverallparams, outputtype) FROM " +
                             Other() + ".formtemplatefield"),
              "1,-1,-1,-1");
    Admin().Exec("INSERT INTO " + Other() + ".formtemplateinstance(featureid) VALUES(77)");
    // Only the feature id was given in the insert. The columns picked here are ones whose default
    // is not zero or empty, so a lost default would show up in the text.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(',', minrows, pagesize, flow, applyparameterstring, shownocriteriatext, "
                             "maxrecords, cachettl) FROM " +
                             Other() + ".formtemplateinstance"),
              "1,10,vertical,-1,-1,-1,-1");
}

TEST_F(QuerySchemaTest, InstalledIsWorkedOutOnceAVisit) {
    const std::string db = "wq_" + std::to_string(SiteId());
    // SetUp does not touch the feature table, so a row already there has to go before the first
    // question is put, or the answer would be true from the start.
    Admin().Exec("DELETE FROM " + db + ".feature WHERE foldername = 'formtemplate'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto templates = visit->Features()->FormTemplates();
    EXPECT_FALSE(templates->Installed());
    // The row is added behind the visit's back, after its first answer. Asking the same service
    // again then shows whether that answer was kept or worked out anew.
    Admin().Exec("INSERT INTO " + db + ".feature(componentid, foldername) VALUES(1200, 'formtemplate')");
    EXPECT_FALSE(templates->Installed()) << "kept for the visit";
    // The first visit is still alive here, so a true answer shows that the result is held per
    // visit and not shared between visits.
    auto later = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_TRUE(later->Features()->FormTemplates()->Installed());
    // Puts the feature table back without the row for the tests that follow. The checks above are
    // non-fatal, so a failed one does not skip this step.
    Admin().Exec("DELETE FROM " + db + ".feature WHERE foldername = 'formtemplate'");
}

// SetUp dropped the listed tables and this test makes none, so the ids used below have no rows
// behind them and the objects can only carry what the call gave them.
TEST_F(QuerySchemaTest, TheServiceHandsOutTemplatesAndInstances) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto templates = visit->Features()->FormTemplates();
    // a template of a feature that has no row: configured, nothing read
    EXPECT_EQ(templates->GetFormTemplate(4242)->FeatureId(), 4242);
    // Both calls name the same feature, so a service that kept its templates by id would hand back
    // the same pointer twice.
    EXPECT_NE(templates->GetFormTemplate(4242), templates->GetFormTemplate(4242)) << "a new object each time";
    // instances come from the instance service: configured with the id, nothing read
    EXPECT_EQ(templates->GetFormTemplateInstance(5)->InstanceId(), 5);
    // This call and the two after it answer with a fixed empty result: 0, an empty string and a
    // null pointer. The arguments are arbitrary, and no template or instance is set up for them.
    EXPECT_EQ(templates->UpdateTemplateInstanceXml2(1, 2, 3, "<x/>"), 0);
    EXPECT_EQ(templates->GetXmlString(), "");
    EXPECT_EQ(templates->GetFieldFormatRs3(1), nullptr);
    // Covers all the calls above at once: none of them may have shut the visit down, even though
    // the query tables do not exist in this site.
    EXPECT_FALSE(visit->IsShutDown());
    // what the feature life cycle asks before inserting a query page
    for (const char* member :
         {"FormTemplates.CreateTables", "FormTemplates.InsertTemplateRow", "FormTemplates.GetFormTemplate",
          "FormTemplateViews.CreateTables", "DataFeeds.CreateTables"}) {
        // Members are looked up by a string of service and member name, which the compiler cannot
        // check, so renaming one means changing the list as well. The name is added to the message
        // because all the entries share this line.
        EXPECT_TRUE(visit->Features()->IsBuilt(member)) << member;
    }
}

} // namespace
} // namespace wq::test
