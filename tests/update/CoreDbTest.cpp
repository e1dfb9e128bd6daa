// Creation of the master database and the seed loads, against the private test server.

#include "UpdateTestSupport.h"

#include "platform/automation/Error.h"
#include "update/Schema.h"

#include <fstream>

namespace wq::update::testing {
namespace {

class CoreDbTest : public MasterTest {};

TEST_F(CoreDbTest, CreatesTheMasterDatabaseOnceWithItsTablesAndSeedRows) {
    auto update = NewUpdate();
    EXPECT_TRUE(update->CreateCoreDb());

    const std::vector<std::string> tables = admin->Rows(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'wq_wendquill' ORDER BY TABLE_NAME");
    EXPECT_EQ(tables, (std::vector<std::string>{"account",
                                                "accountinvoice",
                                                "accountpayment",
                                                "chargingplan",
                                                "chargingplanusageband",
                                                "component",
                                                "componenttype",
                                                "country",
                                                "currency",
                                                "currentinvoicestartdate",
                                                "domain",
                                                "emailerror",
                                                "englishword",
                                                "iisupdateerror",
                                                "installation",
                                                "mailbcc",
                                                "outstandingiisupdate",
                                                "pagehitslastcrunched",
                                                "schedule",
                                                "site",
                                                "sitebillingdetails",
                                                "sitegrant",
                                                "sitestats"}));

    // Columns with their types, nullability and defaults, as the code reads them (a sample of
    // every kind, and the two columns the first form of the statements lacked).
    struct Column {
        const char* table;
        const char* column;
        const char* shape;
    };
    const Column columns[] = {
        {"installation", "version", "double|NO|0"},
        {"installation", "mailserverport", "int(11)|NO|25"},
        {"installation", "mailserverencryption", "tinyint(1)|NO|0"},
        {"account", "associatepercentage", "double|NO|0"},
        {"account", "associatecookielife", "varchar(35)|NO|'0-0-30 0:0:0'"},
        {"account", "creditlimit", "decimal(17,2)|NO|0.00"},
        {"account", "firstwarningsent", "datetime|YES|'1001-01-01 00:00:00'"},
        {"accountinvoice", "rawusage", "float|NO|0"},
        {"accountpayment", "cartorderid", "int(11)|NO|0"},
        {"component", "dev", "tinyint(1)|NO|0"},
        {"currency", "currencysymbol", "varchar(5)|YES|NULL"},
        {"domain", "placeholder", "tinyint(1)|NO|0"},
        {"site", "version", "double|NO|0"},
        {"site", "selfexport", "tinyint(1)|NO|0"},
        {"site", "sitestarted", "tinyint(1)|NO|-1"},
        {"site", "transaction", "tinyint(1)|NO|0"},
        {"site", "expirydate", "datetime|NO|'3000-01-01 00:00:00'"},
        {"site", "description", "longtext|YES|NULL"},
        {"schedule", "schedule", "varchar(50)|NO|''"},
        {"schedule", "text", "varchar(255)|YES|NULL"},
        {"emailerror", "tolist", "longtext|NO|''"},
    };
    for (const Column& c : columns) {
        EXPECT_EQ(admin->Text(std::string("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, COALESCE(COLUMN_DEFAULT, "
                                          "'<none>')) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                          "'wq_wendquill' AND TABLE_NAME = '") +
                              c.table + "' AND COLUMN_NAME = '" + c.column + "'"),
                  c.shape)
            << c.table << "." << c.column;
    }
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'wq_wendquill' AND "
                          "TABLE_NAME = 'site'"),
              31);

    // Indexes: name, uniqueness, columns with their prefix lengths.
    const std::vector<std::string> indexes = admin->Rows(
        "SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME, ':', NON_UNIQUE, ':', GROUP_CONCAT(CONCAT(COLUMN_NAME, "
        "COALESCE(CONCAT('(', SUB_PART, ')'), '')) ORDER BY SEQ_IN_INDEX)) FROM information_schema.STATISTICS WHERE "
        "TABLE_SCHEMA = 'wq_wendquill' GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY TABLE_NAME, INDEX_NAME");
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "account.PRIMARY:0:accountid",
                           "account.siteanduser:1:siteid,userid",
                           "accountinvoice.account:1:accountid",
                           "accountinvoice.PRIMARY:0:accountinvoiceid",
                           "accountpayment.account:1:accountid",
                           "accountpayment.cartorderid_idx:1:cartorderid",
                           "accountpayment.PRIMARY:0:accountpaymentid",
                           "chargingplan.PRIMARY:0:id",
                           "chargingplanusageband.PRIMARY:0:chargingplanid,bandstart",
                           "component.PRIMARY:0:componentid",
                           "componenttype.PRIMARY:0:componenttype,componentid",
                           "country.PRIMARY:0:countryid",
                           "currency.currencycode:0:currencycode",
                           "currency.PRIMARY:0:currencyid",
                           "domain.domainname_idx:1:domainname(15)",
                           "domain.siteidindex:1:siteid",
                           "emailerror.errortime_idx:1:errortime",
                           "emailerror.PRIMARY:0:errorid",
                           "iisupdateerror.PRIMARY:0:iisupdateerrorid",
                           "iisupdateerror.siteidindex:1:siteid",
                           "mailbcc.PRIMARY:0:siteid,emailaddress",
                           "outstandingiisupdate.siteidindex:1:siteid",
                           "pagehitslastcrunched.siteidindex:1:siteid",
                           "schedule.featureid_idx:1:featureid",
                           "schedule.lastruntime_idx:1:lastruntime",
                           "schedule.siteid_idx:1:siteid",
                           "schedule.tasktype_idx:1:tasktype",
                           "site.deleted_idx:1:deleted",
                           "site.PRIMARY:0:rootsiteid",
                           "site.SiteIdIndex:0:siteid",
                           "sitebillingdetails.PRIMARY:0:siteid,startdate",
                           "sitegrant.PRIMARY:0:siteid,userid,granttype,grantlinkint",
                           "sitestats.siteidindex:1:siteid",
                       }));

    // The installation row with the current version, exact through the DOUBLE column.
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.installation"), 1);
    EXPECT_EQ(platform::CDbl(admin->Scalar("SELECT version FROM wq_wendquill.installation")), kCurrentVersion);

    // Every seed row, texts intact (apostrophes, non-ASCII letters and symbols).
    for (const char* table : {"country", "currency", "englishword", "component", "componenttype"}) {
        EXPECT_EQ(admin->Long(std::string("SELECT COUNT(*) FROM wq_wendquill.") + table), SeedRows(table)) << table;
    }
    EXPECT_EQ(admin->Text("SELECT CONCAT_WS('|', country, eumember, acronym) FROM wq_wendquill.country WHERE "
                          "acronym = 'CI'"),
              "Côte d'Ivoire|0|CI");
    EXPECT_EQ(admin->Text("SELECT eumember FROM wq_wendquill.country WHERE acronym = 'FR'"), "-1");
    EXPECT_EQ(admin->Text("SELECT country FROM wq_wendquill.country WHERE acronym = 'AX'"), "Åland Islands");
    EXPECT_EQ(admin->Text("SELECT currencysymbol FROM wq_wendquill.currency WHERE currencycode = 'AFN'"), "؋");
    EXPECT_EQ(admin->Text("SELECT CONCAT_WS('|', componentname, foldername, componentfile, available, mandatory, "
                          "layoutcomponent) FROM wq_wendquill.component WHERE componentid = 300"),
              "Layout|layout|layout.wq|-1|-1|-1");

    // The second time the database exists: False, and nothing changes.
    const std::vector<std::string> shape = admin->Shape("wq_wendquill");
    admin->Exec("UPDATE wq_wendquill.installation SET mailserver = 'kept'");
    admin->Exec("DELETE FROM wq_wendquill.englishword WHERE word LIKE 'a%'");
    const long words = admin->Long("SELECT COUNT(*) FROM wq_wendquill.englishword");
    EXPECT_FALSE(NewUpdate()->CreateCoreDb());
    EXPECT_EQ(admin->Shape("wq_wendquill"), shape);
    EXPECT_EQ(admin->Text("SELECT mailserver FROM wq_wendquill.installation"), "kept");
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.englishword"), words);
}

TEST_F(CoreDbTest, TheCatalogueReloadOfTheServerStepsRefillsBothTables) {
    CreateMaster();
    admin->Exec("DELETE FROM wq_wendquill.component WHERE componentid > 0");
    admin->Exec("INSERT INTO wq_wendquill.componenttype VALUES(99999, 99999)");
    visits.push_back(NewVisit());
    Schema schema(visits.back().get());
    ReloadComponentCatalogue(schema);
    ReloadComponentCatalogue(schema);
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.component"), SeedRows("component"));
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.componenttype"), SeedRows("componenttype"));
}

TEST_F(CoreDbTest, WithoutAServiceLocatorNothingIsCreated) {
    Update update;
    EXPECT_FALSE(update.CreateCoreDb());
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'wq_wendquill'"), 0);
}

// Seed files of the test's own, in a folder of their own.
class SeedDataTest : public MasterTest {
protected:
    void SetUp() override {
        MasterTest::SetUp();
        folder = std::filesystem::path(TestRoot()) / ("seed-" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
    }
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::shared_ptr<Update> SeededUpdate() {
        auto update = NewUpdate();
        update->SeedFolder(folder.string());
        return update;
    }
    static inline int counter = 0;
    std::filesystem::path folder;
};

TEST_F(SeedDataTest, ReplacesRowsOnlyFromACompleteAndValidFile) {
    CreateMaster();
    const std::vector<Update::SeedField> fields = {
        {"countryid", "INT"}, {"country", "VARCHAR"}, {"eumember", "BOOL"}, {"acronym", "VARCHAR"}};
    const long original = admin->Long("SELECT COUNT(*) FROM wq_wendquill.country");
    ASSERT_GT(original, 0);

    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        const char* rows;    // the rows afterwards, or nullptr: the original rows stay
        bool raises;
    };
    const Case cases[] = {
        {"a missing file leaves the table as it was", nullptr, nullptr, false},
        {"a line short of values raises and leaves the rows", "1\tA\t0\tAA\n2\tB\t0\n", nullptr, true},
        {"a whole number that is not one raises and leaves the rows", "1\tA\t0\tAA\n2); DROP TABLE x; --\tB\t0\tBB\n",
         nullptr, true},
        {"a Boolean that is not a number raises", "1\tA\tTrue\tAA\n", nullptr, true},
        {"quotes, backslashes and CR LF endings are stored intact",
         "7\tit's \\ ok\t-1\tQ'\r\n\r\n8\tback\\\\slash\t0\tB\\\r\n", "7|it's \\ ok|-1|Q';8|back\\\\slash|0|B\\",
         false},
        {"a file of only empty lines deletes the rows", "\n\r\n\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "countryData.txt");
        if (c.content) {
            Write("countryData.txt", c.content);
        }
        auto update = SeededUpdate();
        if (c.raises) {
            EXPECT_THROW(update->LoadSeedData("country", fields), Error);
        } else {
            EXPECT_NO_THROW(update->LoadSeedData("country", fields));
        }
        if (c.rows) {
            std::string rows;
            for (const auto& row : admin->Rows("SELECT countryid, country, eumember, acronym FROM "
                                               "wq_wendquill.country ORDER BY countryid")) {
                rows += (rows.empty() ? "" : ";") + row;
            }
            EXPECT_EQ(rows, c.rows);
        } else {
            EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.country"), original);
        }
    }
}

TEST_F(SeedDataTest, AFailedInsertRollsTheDeleteBack) {
    CreateMaster();
    // Two rows with one key: the insert fails after the delete has run inside the transaction.
    Write("currencyData.txt", "1\tAAA\ta\n1\tBBB\tb\n");
    const long original = admin->Long("SELECT COUNT(*) FROM wq_wendquill.currency");
    EXPECT_THROW(SeededUpdate()->LoadSeedData(
                     "currency", {{"currencyid", "INT"}, {"currencycode", "VARCHAR"}, {"currencysymbol", "VARCHAR"}}),
                 Error);
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.currency"), original);
}

TEST_F(SeedDataTest, AFailedCreationLeavesNoHalfMadeMasterDatabase) {
    Write("countryData.txt", "1\tOnly a name\n");
    EXPECT_THROW(SeededUpdate()->CreateCoreDb(), Error);
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'wq_wendquill'"), 0);
    // So the next run creates it whole.
    EXPECT_TRUE(NewUpdate()->CreateCoreDb());
    EXPECT_EQ(admin->Long("SELECT COUNT(*) FROM wq_wendquill.country"), SeedRows("country"));
}

} // namespace
} // namespace wq::update::testing
