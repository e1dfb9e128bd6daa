// Creation of the master database and the seed loads, against the private test server.

#include "UpdateTestSupport.h"

#include <gmock/gmock.h>

#include "platform/automation/Error.h"
#include "update/Schema.h"

#include <fstream>

namespace wq::test {
namespace {

using namespace wq::update;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

// The creation and reload tests add no setup of their own. The admin connection, the probe and the
// NewUpdate helper are inherited, and each test decides for itself whether the master database
// exists beforehand.
class CoreDbTest : public MasterTest {};

// CreateCoreDb runs twice here: first with no master database, where it must return true and build
// everything, then with one in place, where it must return false. The checks between the calls
// describe the finished database, so they have to come before the edits that prepare the second
// call.
TEST_F(CoreDbTest, CreatesTheMasterDatabaseOnceWithItsTablesAndSeedRows) {
    auto update = NewUpdate();
    EXPECT_TRUE(update->CreateCoreDb());

    // ElementsAreArray compares number and order as well as names, so an extra table fails this
    // just as a missing one does. A table added to the master schema has to be added here in its
    // sorted place.
    EXPECT_THAT(probe.Tables("wq_wendquill"), ElementsAreArray({"account",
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

    // Columns with their types, defaults and nullability, as the code reads them (a sample of
    // every kind, and the two columns the first form of the statements lacked).
    struct Column {
        const char* table;
        const char* column;
        // Type, default and nullability joined by "|": "int(11)|25|NO" is an int(11) column that
        // defaults to 25 and refuses NULL.
        const char* shape;
    };
    // Text and date defaults keep their SQL quotes, so '' between the bars is an empty-string
    // default, while a bare NULL belongs to a nullable column without a value of its own.
    const Column columns[] = {
        {"installation", "version", "double|0|NO"},
        {"installation", "mailserverport", "int(11)|25|NO"},
        {"installation", "mailserverencryption", "tinyint(1)|0|NO"},
        {"account", "associatepercentage", "double|0|NO"},
        {"account", "associatecookielife", "varchar(35)|'0-0-30 0:0:0'|NO"},
        {"account", "creditlimit", "decimal(17,2)|0.00|NO"},
        {"account", "firstwarningsent", "datetime|'1001-01-01 00:00:00'|YES"},
        {"accountinvoice", "rawusage", "float|0|NO"},
        {"accountpayment", "cartorderid", "int(11)|0|NO"},
        {"component", "dev", "tinyint(1)|0|NO"},
        {"currency", "currencysymbol", "varchar(5)|NULL|YES"},
        {"domain", "placeholder", "tinyint(1)|0|NO"},
        {"site", "version", "double|0|NO"},
        {"site", "selfexport", "tinyint(1)|0|NO"},
        {"site", "sitestarted", "tinyint(1)|-1|NO"},
        {"site", "transaction", "tinyint(1)|0|NO"},
        {"site", "expirydate", "datetime|'3000-01-01 00:00:00'|NO"},
        {"site", "description", "longtext|NULL|YES"},
        {"schedule", "schedule", "varchar(50)|''|NO"},
        {"schedule", "text", "varchar(255)|NULL|YES"},
        {"emailerror", "tolist", "longtext|''|NO"},
    };
    for (const Column& c : columns) {
        // One expectation serves the whole table of samples, so the message has to name the column
        // that failed.
        EXPECT_EQ(probe.Column("wq_wendquill", c.table, c.column), c.shape) << c.table << "." << c.column;
    }
    // The samples cover only some columns of site; the total also catches one that was added or
    // dropped without being listed above.
    EXPECT_THAT(probe.Columns("wq_wendquill", "site"), SizeIs(31));

    // Indexes: name, uniqueness, columns with their prefix lengths.
    EXPECT_THAT(probe.Indexes("wq_wendquill"), ElementsAreArray({
                                                   "account.PRIMARY|unique accountid",
                                                   "account.siteanduser|siteid,userid",
                                                   "accountinvoice.account|accountid",
                                                   "accountinvoice.PRIMARY|unique accountinvoiceid",
                                                   "accountpayment.account|accountid",
                                                   "accountpayment.cartorderid_idx|cartorderid",
                                                   "accountpayment.PRIMARY|unique accountpaymentid",
                                                   "chargingplan.PRIMARY|unique id",
                                                   "chargingplanusageband.PRIMARY|unique chargingplanid,bandstart",
                                                   "component.PRIMARY|unique componentid",
                                                   "componenttype.PRIMARY|unique componenttype,componentid",
                                                   "country.PRIMARY|unique countryid",
                                                   "currency.currencycode|unique currencycode",
                                                   "currency.PRIMARY|unique currencyid",
                                                   "domain.domainname_idx|domainname(15)",
                                                   "domain.siteidindex|siteid",
                                                   "emailerror.errortime_idx|errortime",
                                                   "emailerror.PRIMARY|unique errorid",
                                                   "iisupdateerror.PRIMARY|unique iisupdateerrorid",
                                                   "iisupdateerror.siteidindex|siteid",
                                                   "mailbcc.PRIMARY|unique siteid,emailaddress",
                                                   "outstandingiisupdate.siteidindex|siteid",
                                                   "pagehitslastcrunched.siteidindex|siteid",
                                                   "schedule.featureid_idx|featureid",
                                                   "schedule.lastruntime_idx|lastruntime",
                                                   "schedule.siteid_idx|siteid",
                                                   "schedule.tasktype_idx|tasktype",
                                                   "site.deleted_idx|deleted",
                                                   "site.PRIMARY|unique rootsiteid",
                                                   "site.SiteIdIndex|unique siteid",
                                                   "sitebillingdetails.PRIMARY|unique siteid,startdate",
                                                   "sitegrant.PRIMARY|unique siteid,userid,granttype,grantlinkint",
                                                   "sitestats.siteidindex|siteid",
                                               }));

    // The installation row with the current version, exact through the DOUBLE column.
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.installation"), "1");
    // The text from the server is parsed back and compared for exact equality, with no tolerance.
    // A single-precision column would round a fraction such as 1.1 and fail here.
    EXPECT_EQ(std::stod(admin->Scalar("SELECT version FROM wq_wendquill.installation")), kCurrentVersion);

    // Every seed row, texts intact (apostrophes, non-ASCII letters and symbols).
    for (const char* table : {"country", "currency", "englishword", "component", "componenttype"}) {
        // The expected count comes from SeedRows rather than a fixed number, so no row totals have
        // to be kept up to date in this test.
        EXPECT_EQ(admin->Scalar(std::string("SELECT COUNT(*) FROM wq_wendquill.") + table),
                  std::to_string(SeedRows(table)))
            << table;
    }
    // CONCAT_WS checks three columns in one scalar. It skips NULL values, so a NULL in one of them
    // would shorten the text and fail the comparison.
    EXPECT_EQ(admin->Scalar("SELECT CONCAT_WS('|', country, eumember, acronym) FROM wq_wendquill.country WHERE "
                            "acronym = 'CI'"),
              "Côte d'Ivoire|0|CI");
    // True is stored as -1 in these flag columns, not as 1, so code that tests for 1 would miss
    // it. The row above shows the false value, 0.
    EXPECT_EQ(admin->Scalar("SELECT eumember FROM wq_wendquill.country WHERE acronym = 'FR'"), "-1");
    EXPECT_EQ(admin->Scalar("SELECT country FROM wq_wendquill.country WHERE acronym = 'AX'"), "Åland Islands");
    // This symbol does not exist in Latin-1, so it survives only if the load, the column and the
    // connection all handle Unicode.
    EXPECT_EQ(admin->Scalar("SELECT currencysymbol FROM wq_wendquill.currency WHERE currencycode = 'AFN'"), "؋");
    EXPECT_EQ(admin->Scalar("SELECT CONCAT_WS('|', componentname, foldername, componentfile, available, mandatory, "
                            "layoutcomponent) FROM wq_wendquill.component WHERE componentid = 300"),
              "Layout|layout|layout.wq|-1|-1|-1");

    // The second time the database exists: False, and nothing changes.
    const std::vector<std::string> shape = probe.Shape("wq_wendquill");
    // This edit and the delete below leave marks that a second seeding would wipe out. Both change
    // data only, so the shape taken just before them must still match afterwards.
    admin->Exec("UPDATE wq_wendquill.installation SET mailserver = 'kept'");
    admin->Exec("DELETE FROM wq_wendquill.englishword WHERE word LIKE 'a%'");
    // Counted after the delete, so reloading the words would raise the number and fail the last
    // check.
    const std::string words = admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.englishword");
    // A new Update object is used, so the false result has to come from the database that already
    // exists and not from something the first object remembered.
    EXPECT_FALSE(NewUpdate()->CreateCoreDb());
    EXPECT_EQ(probe.Shape("wq_wendquill"), shape);
    EXPECT_EQ(admin->Scalar("SELECT mailserver FROM wq_wendquill.installation"), "kept");
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.englishword"), words);
}

// Starts from one emptied table and one with a row too many, then reloads twice. The second run
// shows that a reload replaces the rows: appending would raise the counts or collide with the
// primary keys.
TEST_F(CoreDbTest, TheCatalogueReloadOfTheServerStepsRefillsBothTables) {
    CreateMaster();
    admin->Exec("DELETE FROM wq_wendquill.component WHERE componentid > 0");
    // A pair from outside the seed data. If the reload only added rows, it would survive and leave
    // the count one above SeedRows.
    admin->Exec("INSERT INTO wq_wendquill.componenttype VALUES(99999, 99999)");
    // Schema is given a raw pointer, so the visit is kept in the fixture's list, where it outlives
    // the local schema object.
    visits.push_back(NewVisit());
    Schema schema(visits.back().get());
    ReloadComponentCatalogue(schema);
    ReloadComponentCatalogue(schema);
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.component"), std::to_string(SeedRows("component")));
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.componenttype"),
              std::to_string(SeedRows("componenttype")));
}

// This Update is built directly instead of through NewUpdate, so it has no service locator. False
// is also the answer for an existing database, so the second check is needed to show that nothing
// was made.
TEST_F(CoreDbTest, WithoutAServiceLocatorNothingIsCreated) {
    Update update;
    EXPECT_FALSE(update.CreateCoreDb());
    EXPECT_FALSE(probe.HasDatabase("wq_wendquill"));
}

// Seed files of the test's own, in a folder of their own.
class SeedDataTest : public MasterTest {
protected:
    // The base setup has to run first. GoogleTest builds a new fixture object for each test, so
    // the counter is static: the folders become seed-1, seed-2 and so on, and one test's files are
    // not read by the next.
    void SetUp() override {
        MasterTest::SetUp();
        folder = std::filesystem::path(TestRoot()) / ("seed-" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
    }
    // Binary mode keeps LF and CR LF exactly as the cases spell them, where text mode on Windows
    // would rewrite them. The temporary stream closes at the end of the statement, so the file is
    // complete before a load reads it.
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    // Only updates made here read the test's folder; a plain NewUpdate keeps its usual seed data.
    std::shared_ptr<Update> SeededUpdate() {
        auto update = NewUpdate();
        update->SeedFolder(folder.string());
        return update;
    }
    static inline int counter = 0;
    std::filesystem::path folder;
};

// The cases share one database and run in order. Those that expect the original rows must stay
// ahead of the first one that replaces them, because nothing restores the table in between.
TEST_F(SeedDataTest, ReplacesRowsOnlyFromACompleteAndValidFile) {
    CreateMaster();
    // The order matches the values on a line: "1\tA\t0\tAA" is countryid 1, country A, eumember 0
    // and acronym AA. The type decides what is accepted, so "True" is refused for the BOOL field.
    const std::vector<Update::SeedField> fields = {
        {"countryid", "INT"}, {"country", "VARCHAR"}, {"eumember", "BOOL"}, {"acronym", "VARCHAR"}};
    const std::string original = admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.country");
    // With an empty table, "the original rows stay" would hold even after a wrongful delete, so
    // the test stops here.
    ASSERT_GT(std::stol(original), 0);

    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        // Null and "" differ: null expects the original count, "" expects an empty table.
        const char* rows;    // the rows afterwards, or nullptr: the original rows stay
        bool raises;
    };
    // The bad files begin with a valid line, except the Boolean one, so a load that stopped at the
    // error and kept the earlier line would be noticed. In the quotes case the blank line is
    // skipped and the CR is dropped: the first row ends in Q' and the second in a single
    // backslash.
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
        // Clears the file of the previous case, so that a case without content really has none.
        // Removing a file that does not exist returns false and does not throw.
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
                // Rows are joined with ";" and none leads, so two rows give "7|...;8|..." and an
                // empty table gives "", which is what the last case expects.
                rows += (rows.empty() ? "" : ";") + row;
            }
            EXPECT_EQ(rows, c.rows);
        } else {
            EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.country"), original);
        }
    }
}

// Both lines have the right number and kind of values, so it is the database that refuses them:
// currencyid 1 is the primary key twice, while the codes AAA and BBB differ. The old count can
// return only if delete and insert share one transaction.
TEST_F(SeedDataTest, AFailedInsertRollsTheDeleteBack) {
    CreateMaster();
    // Two rows with one key: the insert fails after the delete has run inside the transaction.
    Write("currencyData.txt", "1\tAAA\ta\n1\tBBB\tb\n");
    const std::string original = admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.currency");
    EXPECT_THROW(SeededUpdate()->LoadSeedData(
                     "currency", {{"currencyid", "INT"}, {"currencycode", "VARCHAR"}, {"currencysymbol", "VARCHAR"}}),
                 Error);
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.currency"), original);
}

// CreateCoreDb returns false when the database exists, so a half-made one left behind would block
// every later attempt. The failed run must therefore remove what it had created.
TEST_F(SeedDataTest, AFailedCreationLeavesNoHalfMadeMasterDatabase) {
    // Two values where a country row needs four, so the seed load inside CreateCoreDb raises once
    // the creation is already under way.
    Write("countryData.txt", "1\tOnly a name\n");
    EXPECT_THROW(SeededUpdate()->CreateCoreDb(), Error);
    EXPECT_FALSE(probe.HasDatabase("wq_wendquill"));
    // So the next run creates it whole.
    EXPECT_TRUE(NewUpdate()->CreateCoreDb());
    // The second run uses the usual seed data, so a full count shows that nothing of the failed
    // attempt remained in the way.
    EXPECT_EQ(admin->Scalar("SELECT COUNT(*) FROM wq_wendquill.country"), std::to_string(SeedRows("country")));
}

} // namespace
} // namespace wq::test
