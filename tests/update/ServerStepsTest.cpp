// The server steps on a small master database of the oldest shape (the tables as they stood before
// the first step, holding only what the steps touch), and on the prefixed copy of the master tables
// inside a site database.

#include "StepsFixture.h"

#include <gmock/gmock.h>

#include "core/request/installation/Installation.h"
#include "update/Steps.h"
#include "update/Update.h"

#include <algorithm>
#include <functional>
#include <set>

namespace wq::test {
namespace {

using namespace wq::update;
using ::testing::Contains;

// The master tables before the first server step.
void CreateOldMasterTables(const std::function<void(const std::string&)>& run, const std::string& db,
                           const std::string& p) {
    // The prefix runs straight into the table name: wq_wendquill with an empty prefix gives
    // wq_wendquill.site, wq_91005 with wq_ gives wq_91005.wq_site.
    const std::string t = db + "." + p;
    run("CREATE TABLE " + t +
        "installation(version DOUBLE DEFAULT 0 NOT NULL, webmasterusername VARCHAR(50) DEFAULT '' NOT NULL, "
        "mailserver VARCHAR(50) DEFAULT '' NOT NULL)");
    run("INSERT INTO " + t + "installation(version) VALUES(1.0)");
    run("CREATE TABLE " + t +
        "domain(siteid INT NOT NULL DEFAULT 0, domainname VARCHAR(100) NOT NULL DEFAULT '', ipaddress VARCHAR(15) "
        "NOT NULL DEFAULT '', tcpport INT NOT NULL DEFAULT 0, INDEX siteidindex(siteid))");
    run("CREATE TABLE " + t +
        "site(rootsiteid BIGINT NOT NULL AUTO_INCREMENT, siteid BIGINT NOT NULL DEFAULT 0, version DOUBLE DEFAULT 0 "
        "NOT NULL, template BOOL NOT NULL DEFAULT 0, parentsiteid INT NOT NULL DEFAULT 0, parentsiteuserid INT NOT "
        "NULL DEFAULT 0, deleted BOOL NOT NULL DEFAULT 0, harddeleted BOOL NOT NULL DEFAULT 0, PRIMARY "
        "KEY(rootsiteid), UNIQUE KEY SiteIdIndex(siteid))");
    // The FLOAT columns are what the steps have to convert: the amounts to DECIMAL(17,2),
    // associatepercentage to DOUBLE.
    run("CREATE TABLE " + t +
        "account(accountid INT NOT NULL AUTO_INCREMENT, creditlimit FLOAT NOT NULL DEFAULT 0, suggestedpayment FLOAT "
        "NOT NULL DEFAULT 0, currentbalance FLOAT NOT NULL DEFAULT 0, futurebalance FLOAT NOT NULL DEFAULT 0, "
        "pendingbalance FLOAT NOT NULL DEFAULT 0, associatepercentage FLOAT DEFAULT 0 NOT NULL, PRIMARY "
        "KEY(accountid))");
    // Both values are exact in a FLOAT, so a test can demand them back unchanged after the
    // conversion.
    run("INSERT INTO " + t + "account(creditlimit, associatepercentage) VALUES(100.25, 12.5)");
    run("CREATE TABLE " + t +
        "accountinvoice(accountinvoiceid BIGINT NOT NULL AUTO_INCREMENT, amount FLOAT NOT NULL DEFAULT 0, tax FLOAT "
        "NOT NULL DEFAULT 0, PRIMARY KEY(accountinvoiceid))");
    run("CREATE TABLE " + t +
        "accountpayment(accountpaymentid BIGINT NOT NULL AUTO_INCREMENT, amount FLOAT NOT NULL DEFAULT 0, PRIMARY "
        "KEY(accountpaymentid))");
    run("CREATE TABLE " + t +
        "chargingplan(id INT NOT NULL AUTO_INCREMENT, startupcharge FLOAT NOT NULL DEFAULT 0, creditlimit FLOAT NOT "
        "NULL DEFAULT 0, monthlyfixedcharge FLOAT NOT NULL DEFAULT 0, PRIMARY KEY(id))");
    // schedule and emailerror are not among these tables, so finding them after a run shows that a
    // step created them.
    run("CREATE TABLE " + t +
        "chargingplanusageband(chargingplanid INT NOT NULL DEFAULT 0, bandstart INT NOT NULL DEFAULT 0, unitprice "
        "FLOAT NOT NULL DEFAULT 0, PRIMARY KEY(chargingplanid, bandstart))");
}

// Works on databases with fixed names, so DropAll clears them both before and after a test,
// whatever they hold. wq_logs is different: it may belong to the server, so the fixture removes it
// only if it made it, and otherwise drops just the two site tables in it.
class ServerStepsTest : public StepsTest {
protected:
    void SetUp() override {
        StepsTest::SetUp();
        // Has to be asked before the CREATE below; afterwards the answer would be yes in either
        // case and TearDown could not tell whose database it is.
        createdLogs_ = !probe.HasDatabase("wq_logs");
        DropAll();
        if (createdLogs_) {
            admin.Exec("CREATE DATABASE wq_logs");
        }
    }
    void TearDown() override {
        DropAll();
        if (createdLogs_) {
            admin.Exec("DROP DATABASE IF EXISTS wq_logs");
        }
        StepsTest::TearDown();
    }
    void DropAll() {
        admin.Exec({"DROP DATABASE IF EXISTS wq_wendquill", "DROP DATABASE IF EXISTS wq_91001",
                    "DROP DATABASE IF EXISTS wq_91005", "DROP TABLE IF EXISTS wq_logs.wq_91001",
                    "DROP TABLE IF EXISTS wq_logs.wq_91002"});
    }

    // An old master database with four sites, their domains and default documents, one web-server
    // log table, and the root site's own database with its local visitors' group.
    void CreateOldMaster() {
        admin.Exec("CREATE DATABASE wq_wendquill");
        CreateOldMasterTables(Runner(), "wq_wendquill", "");
        // The rows are chosen for the branches of the steps. Of the documents of 91002, 7/a.wq and
        // 8/b.wq start with a number and a slash, /x.wq and x7/a.wq do not, so the last match
        // gives feature 8. Of the sites with a domain, 91002 is live and 91003 is not. 91004 hangs
        // under 91002 and must move to the root. Component 99999 must vanish in the reload,
        // wq_logs.wq_91002 already has one of the two indexes, and 'local Visitor' gets groupid 2
        // by being inserted second.
        admin.Exec(
            {// The catalogue tables as the reload fills them.
             "CREATE TABLE wq_wendquill.component (componentid INT NOT NULL DEFAULT 0,componentname VARCHAR(255) "
             "DEFAULT NULL,foldername VARCHAR(50) DEFAULT NULL,componentfile VARCHAR(50) DEFAULT NULL,available BOOL "
             "NOT NULL DEFAULT 0,published BOOL NOT NULL DEFAULT 0,trialpagesquota INT NOT NULL DEFAULT "
             "0,trialdaysquota INT NOT NULL DEFAULT 0,mandatory BOOL NOT NULL DEFAULT 0,layoutcomponent BOOL NOT "
             "NULL DEFAULT 0,standalone BOOL NOT NULL DEFAULT 0,section BOOL NOT NULL DEFAULT 0,allowcopy BOOL NOT "
             "NULL DEFAULT 0,allowcopywithoutdata BOOL NOT NULL DEFAULT 0,widget BOOL NOT NULL DEFAULT 0,dev BOOL "
             "NOT NULL DEFAULT 0,PRIMARY KEY(componentid))",
             "INSERT INTO wq_wendquill.component(componentid, componentname) VALUES(99999, 'gone')",
             "CREATE TABLE wq_wendquill.componenttype(componenttype MEDIUMINT NOT NULL DEFAULT 0, componentid INT "
             "NOT NULL DEFAULT 0, PRIMARY KEY(componenttype, componentid))",
             "CREATE TABLE wq_wendquill.defaultdocument(siteid INT NOT NULL DEFAULT 0, document VARCHAR(255) NOT "
             "NULL DEFAULT '')",
             // 91001 the root; 91002 a live child; 91003 hard-deleted; 91004 deleted, still a template.
             "INSERT INTO wq_wendquill.site(siteid, parentsiteid, deleted, harddeleted, template) VALUES(91001, 0, 0, "
             "0, 0), (91002, 91001, 0, 0, 0), (91003, 91001, -1, -1, -1), (91004, 91002, -1, 0, -1)",
             "INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport) VALUES(91002, 'a.example', "
             "'10.0.0.1', 80), (91002, 'b.example', '10.0.0.1', 80), (91003, 'c.example', '10.0.0.1', 80)",
             "INSERT INTO wq_wendquill.defaultdocument(siteid, document) VALUES(91001, '12/default.wq'), (91002, "
             "'7/a.wq'), (91002, '/x.wq'), (91002, 'x7/a.wq'), (91002, '8/b.wq'), (91004, 'default.wq')",
             "CREATE TABLE wq_logs.wq_91001(LogTime DATETIME, target VARCHAR(255))",
             "CREATE TABLE wq_logs.wq_91002(LogTime DATETIME, target VARCHAR(255), INDEX LogTime_idx(LogTime))",
             "CREATE DATABASE wq_91001",
             "CREATE TABLE wq_91001.domain(domainid INT NOT NULL AUTO_INCREMENT, domainname VARCHAR(100) NOT NULL "
             "DEFAULT '', PRIMARY KEY(domainid))",
             "CREATE TABLE wq_91001.group_table(groupid INT NOT NULL AUTO_INCREMENT, displayname VARCHAR(100) NOT "
             "NULL DEFAULT '', PRIMARY KEY(groupid))",
             "INSERT INTO wq_91001.group_table(displayname) VALUES('Visitor'), ('local Visitor')",
             "CREATE TABLE wq_91001.domaingroup(groupid INT NOT NULL, domainid INT NOT NULL, domaingrouptype INT NOT "
             "NULL DEFAULT 0)"});
    }
    std::function<void(const std::string&)> Runner() {
        // Holds the fixture by pointer, so the function must not be kept beyond the test.
        return [this](const std::string& sql) { admin.Exec(sql); };
    }

    void RunServer(double version) {
        // The context names the database, the table prefix and, with false, that this is the
        // master and not a site's copy. Only steps with a threshold above version run.
        RunServerSteps(schema, ServerStepContext{"wq_wendquill", "", false}, StepSelection{version});
    }

    // What the upgrade must leave: the master schema plus the data the steps write.
    std::vector<std::string> Everything() {
        // Used as a before and after picture: one text per fact, so the states around a run can be
        // compared with ==.
        std::vector<std::string> all = probe.Shape("wq_wendquill");
        for (const std::string& row : probe.Shape("wq_91001")) {
            all.push_back("wq_91001 " + row);
        }
        for (const char* table : {"wq_91001", "wq_91002"}) {
            for (const std::string& index : probe.Indexes("wq_logs", table)) {
                all.push_back("wq_logs " + std::string(table) + " " + index);
            }
        }
        // Tables that can hold several rows are read in a fixed order, or equal contents could
        // compare as different; account and installation hold one row here.
        for (const char* sql :
             {"SELECT * FROM wq_wendquill.site ORDER BY siteid", "SELECT * FROM wq_wendquill.domain ORDER BY 1, 2",
              "SELECT * FROM wq_wendquill.account", "SELECT * FROM wq_wendquill.installation",
              "SELECT * FROM wq_91001.domain ORDER BY 1", "SELECT * FROM wq_91001.domaingroup ORDER BY 1, 2"}) {
            for (const std::string& row : admin.Rows(sql)) {
                // The query in front tells equal-looking rows of different tables apart.
                all.push_back(std::string(sql) + ": " + row);
            }
        }
        return all;
    }

    bool createdLogs_ = false;
};

// The steps' table: two ascending runs, the catalogue reload once for each of its thresholds; the
// additions ascend and join the first run, which together with them keeps its seventeen thresholds.
TEST_F(ServerStepsTest, StepTableHoldsTheTwoAscendingRuns) {
    const auto& steps = ServerSteps();
    // The count, the position of the break and the lists below are fixed numbers, so a step added
    // to the table needs them changed here as well.
    ASSERT_EQ(steps.size(), 31u);
    std::size_t breaks = 0;
    for (std::size_t k = 1; k < steps.size(); ++k) {
        // Equal neighbours count as a break too, so within a run the thresholds must strictly
        // rise.
        if (steps[k].threshold <= steps[k - 1].threshold) {
            ++breaks;
            EXPECT_EQ(k, 7u) << "the second run starts after 1.0253";
        }
    }
    EXPECT_EQ(breaks, 1u);
    // 1.0019 comes after 1.0253, which is why a step's position, and not its threshold alone,
    // decides when it runs.
    EXPECT_DOUBLE_EQ(steps[7].threshold, 1.0019);
    EXPECT_DOUBLE_EQ(steps.back().threshold, 1.0266);
    std::vector<double> reloads;
    for (const ServerStep& step : steps) {
        // The reload is recognised by its function, taken from the step that opens the second run;
        // it fills 18 of the 24 steps from there on.
        if (step.run == steps[7].run) {
            reloads.push_back(step.threshold);
        }
    }
    EXPECT_EQ(reloads, (std::vector<double>{1.0019, 1.0025, 1.0034, 1.0065, 1.0079, 1.0081, 1.0088, 1.0091, 1.0092,
                                            1.021, 1.0221, 1.0223, 1.023, 1.0231, 1.0233, 1.0244, 1.0257, 1.0263}));

    // A set, because a function and an addition may share a threshold, which then counts once.
    std::set<double> firstRun;
    for (std::size_t k = 0; k < 7; ++k) {
        firstRun.insert(steps[k].threshold);
    }
    const auto& additions = ServerSchemaAdditions();
    for (std::size_t k = 0; k < additions.size(); ++k) {
        // Neighbours may be equal here, unlike in the steps, so several additions can belong to
        // one threshold.
        EXPECT_TRUE(k == 0 || additions[k - 1].threshold <= additions[k].threshold) << k;
        firstRun.insert(additions[k].threshold);
    }
    EXPECT_EQ(firstRun, (std::set<double>{1.0002, 1.0024, 1.0026, 1.003, 1.0035, 1.0039, 1.004, 1.0041, 1.0047, 1.0056,
                                          1.0063, 1.0074, 1.0076, 1.022, 1.0223, 1.0253, 1.0264}));
}

TEST_F(ServerStepsTest, OldMasterReachesTheCurrentColumnsAndIndexes) {
    CreateOldMaster();
    // 1.0 lies below the lowest threshold, 1.0002, so the whole table of steps runs.
    RunServer(1.0);

    struct Expected {
        const char* table;
        const char* column;
        const char* shape; // type|default|nullable
    };
    // The shapes are what the server reports, not what a statement asked for: BOOL reads back as
    // tinyint(1), INT as int(11), and an auto_increment column carries a fourth part. A default of
    // NULL is told apart from having no default.
    const Expected columns[] = {
        {"installation", "mailserverusername", "varchar(50)|''|NO"},
        {"installation", "mailserverpassword", "varchar(255)|''|NO"},
        {"installation", "mailserverencryption", "tinyint(1)|0|NO"},
        {"domain", "defaultdomain", "tinyint(1)|0|NO"},
        {"domain", "redirecttodefault", "tinyint(1)|0|NO"},
        {"domain", "placeholder", "tinyint(1)|0|NO"},
        {"site", "defaultfeatureid", "int(11)|0|NO"},
        {"site", "transaction", "tinyint(1)|0|NO"},
        {"site", "demo", "tinyint(1)|0|NO"},
        {"site", "selfexport", "tinyint(1)|0|NO"},
        {"site", "serverstarted", "tinyint(1)|0|NO"},
        {"site", "sitestarted", "tinyint(1)|-1|NO"},
        {"site", "querycachettl", "int(11)|0|NO"},
        {"account", "associatepercentage", "double|0|NO"},
        {"account", "creditlimit", "decimal(17,2)|0.00|NO"},
        {"account", "suggestedpayment", "decimal(17,2)|0.00|NO"},
        {"account", "currentbalance", "decimal(17,2)|0.00|NO"},
        {"account", "futurebalance", "decimal(17,2)|0.00|NO"},
        {"account", "pendingbalance", "decimal(17,2)|0.00|NO"},
        {"account", "associatechargepassword", "varchar(20)|''|NO"},
        {"account", "associatecookielife", "varchar(35)|'0-0-30 0:0:0'|NO"},
        {"accountinvoice", "amount", "decimal(17,2)|0.00|NO"},
        {"accountinvoice", "tax", "decimal(17,2)|0.00|NO"},
        {"accountpayment", "amount", "decimal(17,2)|0.00|NO"},
        {"accountpayment", "cartorderid", "int(11)|0|NO"},
        {"chargingplan", "startupcharge", "decimal(17,2)|0.00|NO"},
        {"chargingplan", "creditlimit", "decimal(17,2)|0.00|NO"},
        {"chargingplan", "monthlyfixedcharge", "decimal(17,2)|0.00|NO"},
        {"chargingplanusageband", "unitprice", "decimal(17,2)|0.00|NO"},
        {"schedule", "subfeatureid", "int(11)|0|NO"},
        {"schedule", "schedule", "varchar(50)|''|NO"},
        {"schedule", "lastruntime", "datetime|'1000-01-01 00:00:00'|NO"},
        {"schedule", "nextruntime", "datetime|'1000-01-01 00:00:00'|NO"},
        {"schedule", "text", "varchar(255)|NULL|YES"},
        {"emailerror", "errorid", "int(11)|<none>|NO|auto_increment"},
        {"emailerror", "errortime", "datetime|'1000-01-01 00:00:00'|NO"},
        {"emailerror", "tolist", "longtext|''|NO"},
        {"emailerror", "fromlist", "varchar(255)|''|NO"},
    };
    for (const Expected& e : columns) {
        EXPECT_EQ(probe.Column("wq_wendquill", e.table, e.column), e.shape) << e.table << "." << e.column;
    }

    struct ExpectedIndex {
        const char* db;
        const char* table;
        const char* index;
        const char* columns;
    };
    // A number in brackets is the length of an indexed prefix, and the word unique stands before
    // the columns of a unique key. The schedule entry for PRIMARY asks for an absence: that table
    // has no primary key. wq_91002 had its LogTime_idx before the run, so the step must pass over
    // that one and still add target_idx.
    const ExpectedIndex indexes[] = {
        {"wq_wendquill", "domain", "domainname_idx", "domainname(15)"},
        {"wq_wendquill", "site", "deleted_idx", "deleted"},
        {"wq_wendquill", "accountpayment", "cartorderid_idx", "cartorderid"},
        {"wq_wendquill", "schedule", "siteid_idx", "siteid"},
        {"wq_wendquill", "schedule", "featureid_idx", "featureid"},
        {"wq_wendquill", "schedule", "tasktype_idx", "tasktype"},
        {"wq_wendquill", "schedule", "lastruntime_idx", "lastruntime"},
        {"wq_wendquill", "schedule", "PRIMARY", "<missing>"},
        {"wq_wendquill", "emailerror", "PRIMARY", "unique errorid"},
        {"wq_wendquill", "emailerror", "errortime_idx", "errortime"},
        {"wq_logs", "wq_91001", "LogTime_idx", "LogTime"},
        {"wq_logs", "wq_91001", "target_idx", "target(7)"},
        {"wq_logs", "wq_91002", "LogTime_idx", "LogTime"},
        {"wq_logs", "wq_91002", "target_idx", "target(7)"},
    };
    for (const ExpectedIndex& e : indexes) {
        EXPECT_EQ(probe.Index(e.db, e.table, e.index), e.columns) << e.db << "." << e.table << "." << e.index;
    }

    // The catalogue was reloaded from the seed files.
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.component WHERE componentid = 99999"), "0");
    // Component 900 was not in the old table, so its name can only come from the reload.
    EXPECT_EQ(admin.Scalar("SELECT componentname FROM wq_wendquill.component WHERE componentid = 900"), "Form");
    // Only asks for some rows, so the seed data may grow without touching the test.
    EXPECT_NE(admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.componenttype"), "0");
    // The conversions keep the values.
    EXPECT_EQ(admin.Scalar("SELECT CONCAT(creditlimit, ' ', associatepercentage) FROM wq_wendquill.account"),
              "100.25 12.5");
    // Sites: serverstarted only for the live sites that had a domain; the default feature from the
    // last matching default document; the root exports itself; the deleted site hangs under the root.
    EXPECT_EQ(admin.Rows("SELECT siteid, serverstarted, defaultfeatureid, selfexport, parentsiteid, template FROM "
                         "wq_wendquill.site ORDER BY siteid"),
              (std::vector<std::string>{"91001|0|12|-1|0|0", "91002|-1|8|0|91001|0", "91003|0|0|0|91001|-1",
                                        "91004|0|0|0|91001|0"}));
    // The root site answers to the local host name, in the master database and in its own, with its
    // local visitors' group.
    const std::string host = Installation().LocalHostName();
    // The expected list has a single row, so a second site taking the host name would fail here
    // too.
    EXPECT_EQ(
        admin.Rows("SELECT siteid, ipaddress, tcpport FROM wq_wendquill.domain WHERE domainname = '" + host + "'"),
        (std::vector<std::string>{"91001|127.0.0.1|80"}));
    // The join proves that the group row carries the id of the new domain; group 2 is 'local
    // Visitor', not 'Visitor'.
    EXPECT_EQ(admin.Rows("SELECT d.domainname, g.groupid, g.domaingrouptype FROM wq_91001.domain d INNER JOIN "
                         "wq_91001.domaingroup g ON g.domainid = d.domainid"),
              (std::vector<std::string>{host + "|2|0"}));
}

// A fresh master database holds every column and index that the steps leave on an old one, with
// the same type, default and nullability, so code that reads them finds them on both.
TEST_F(ServerStepsTest, FreshMasterHoldsWhatTheStepsLeave) {
    CreateOldMaster();
    RunServer(1.0);
    // Every column and index but those of the old default documents, which the fresh database lacks.
    auto masterShape = [&] {
        std::vector<std::string> lines = probe.Shape("wq_wendquill");
        // Both kinds of line go, the columns and the indexes, since Shape starts the latter with
        // the word index.
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("defaultdocument.") || line.starts_with("index defaultdocument.");
        });
        return lines;
    };
    // Has to be taken before the drop, as the lambda reads the database as it stands when called.
    const auto upgraded = masterShape();
    admin.Exec("DROP DATABASE wq_wendquill");

    Update update;
    update.Configure(&utility);
    ASSERT_TRUE(update.CreateCoreDb());
    const auto fresh = masterShape();
    // One way only: the fresh database may hold more than the upgraded one, whose starting tables
    // lack some columns, but it may not hold less.
    for (const std::string& line : upgraded) {
        EXPECT_THAT(fresh, Contains(line));
    }
}

// A master database of the version before the longer password hashes reaches by the step the shape a new one
// has now.
TEST_F(ServerStepsTest, TheWebmasterHashStepGivesALastVersionMasterTheShapeOfANewOne) {
    Update update;
    update.Configure(&utility);
    ASSERT_TRUE(update.CreateCoreDb());
    const auto fresh = probe.Shape("wq_wendquill");
    admin.Exec("ALTER TABLE wq_wendquill.installation MODIFY COLUMN webmasterpassword VARCHAR(50) DEFAULT '' NOT NULL");
    // Without a difference here the last check would hold even if the step did nothing.
    ASSERT_NE(probe.Shape("wq_wendquill"), fresh);
    // Below the last threshold, 1.0266, and above 1.0264, where the first run ends, so the
    // additions and the first run's functions stay out.
    RunServer(1.0265);
    EXPECT_EQ(probe.Shape("wq_wendquill"), fresh);
}

TEST_F(ServerStepsTest, SecondRunChangesNothing) {
    CreateOldMaster();
    RunServer(1.0);
    // The marking of started sites ran once; a second run must not mark again.
    admin.Exec("UPDATE wq_wendquill.site SET serverstarted = 0 WHERE siteid = 91002");
    // Taken after the manual change: 91002 still has its two domains, so a step that marked again
    // would set serverstarted back to -1 and show up in the site rows.
    const auto before = Everything();
    // Starts from 1.0 again, so the steps themselves have to notice that their work is done.
    RunServer(1.0);
    EXPECT_EQ(Everything(), before);
}

TEST_F(ServerStepsTest, VersionAboveEveryThresholdRunsNoStep) {
    CreateOldMaster();
    const auto before = Everything();
    RunServer(1.0264);
    EXPECT_EQ(Everything(), before);
}

// A run that failed between the root site's new domain and its group row leaves neither, so the
// rerun adds both.
TEST_F(ServerStepsTest, LocalHostNameRowsGoInTogether) {
    CreateOldMaster();
    RunServer(1.0251); // only the steps of 1.0252 and later: the local host name and two reloads
    const std::string host = Installation().LocalHostName();
    // With its table gone the group insert must fail, after the domain insert has gone through.
    admin.Exec({"DELETE FROM wq_91001.domain", "DELETE FROM wq_91001.domaingroup", "DROP TABLE wq_91001.domaingroup"});
    EXPECT_THROW(RunServer(1.0251), Error);
    utility.reports.clear();
    // The domain row was taken back along with the failed group row. Had it stayed, the rerun
    // could take the host name as done and leave it without a group.
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_91001.domain"), "0");
    admin.Exec("CREATE TABLE wq_91001.domaingroup(groupid INT NOT NULL, domainid INT NOT NULL, domaingrouptype INT NOT "
               "NULL DEFAULT 0)");
    RunServer(1.0251);
    EXPECT_EQ(admin.Rows("SELECT d.domainname, g.groupid FROM wq_91001.domain d INNER JOIN wq_91001.domaingroup g ON "
                         "g.domainid = d.domainid"),
              (std::vector<std::string>{host + "|2"}));
    // The master's row dates from the first run, and the two later runs must not add another.
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.domain WHERE domainname = '" + host + "'"), "1");
}

TEST_F(ServerStepsTest, LocalHostNameWithoutGroupOrRootAddsNoGroupRow) {
    CreateOldMaster();
    admin.Exec("DELETE FROM wq_91001.group_table WHERE displayname = 'local Visitor'");
    RunServer(1.0251);
    // The second run finds the domain without a group row and must not add the domain again.
    RunServer(1.0251);
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_91001.domain"), "1");
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_91001.domaingroup"), "0");

    // Without a root site neither database changes (nor is the root's database asked for).
    admin.Exec({"DELETE FROM wq_91001.domain", "DELETE FROM wq_wendquill.domain",
                "UPDATE wq_wendquill.site SET "
                "parentsiteid = 91001"});
    // Every site, 91001 included, now has a parent, so no row is left with parentsiteid 0 to mark
    // a root.
    RunServer(1.0251);
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_91001.domain"), "0");
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_wendquill.domain"), "0");
}

// The copy of the master tables inside a site database: only the steps for both contexts run, on
// the prefixed tables, and the master and log databases are never touched.
TEST_F(ServerStepsTest, SiteCopyGetsOnlyTheStepsForBoth) {
    admin.Exec("CREATE DATABASE wq_91005");
    CreateOldMasterTables(Runner(), "wq_91005", "wq_");
    // A live site with a domain and a deleted one without, plus a log table that lacks both
    // indexes, so a step reaching outside the site database would leave a trace.
    admin.Exec({"INSERT INTO wq_91005.wq_site(siteid, parentsiteid, deleted) VALUES(91005, 0, 0), (91006, 91005, -1)",
                "INSERT INTO wq_91005.wq_domain(siteid, domainname) VALUES(91005, 'a.example')",
                "CREATE TABLE wq_logs.wq_91001(LogTime DATETIME, target VARCHAR(255))"});
    // The true marks a site's copy, which leaves out the steps meant for the master alone.
    const ServerStepContext site{"wq_91005", "wq_", true};
    RunServerSteps(schema, site, StepSelection{1.0});

    // On the master the same run adds both of these columns.
    const char* absent[][2] = {{"wq_installation", "mailserverusername"}, {"wq_installation", "mailserverencryption"}};
    for (const auto& column : absent) {
        EXPECT_EQ(probe.Column("wq_91005", column[0], column[1]), "<missing>") << column[1];
    }
    // The last two stay FLOAT: the conversion of the charging plans is for the master only, while
    // that of the accounts is for both.
    const char* present[][3] = {
        {"wq_domain", "placeholder", "tinyint(1)|0|NO"},
        {"wq_site", "serverstarted", "tinyint(1)|0|NO"},
        {"wq_site", "querycachettl", "int(11)|0|NO"},
        {"wq_account", "creditlimit", "decimal(17,2)|0.00|NO"},
        {"wq_account", "associatepercentage", "double|0|NO"},
        {"wq_accountpayment", "amount", "decimal(17,2)|0.00|NO"},
        {"wq_schedule", "schedule", "varchar(50)|''|NO"},
        {"wq_chargingplan", "startupcharge", "float|0|NO"},
        {"wq_chargingplanusageband", "unitprice", "float|0|NO"},
    };
    for (const auto& column : present) {
        EXPECT_EQ(probe.Column("wq_91005", column[0], column[1]), column[2]) << column[0] << "." << column[1];
    }
    EXPECT_FALSE(probe.HasTable("wq_91005", "wq_emailerror"));
    EXPECT_EQ(probe.Index("wq_91005", "wq_site", "deleted_idx"), "<missing>");
    // 91005 had a domain and is marked as started; its selfexport stays 0 although it is the root,
    // because the step that sets it on the master does not run here. 91006 keeps its parent.
    EXPECT_EQ(
        admin.Rows("SELECT siteid, serverstarted, selfexport, parentsiteid FROM wq_91005.wq_site ORDER BY siteid"),
        (std::vector<std::string>{"91005|-1|0|0", "91006|0|0|91005"}));
    EXPECT_FALSE(probe.HasDatabase("wq_wendquill"));
    // The master run indexes this table; the run on a copy must leave it alone.
    EXPECT_EQ(probe.Index("wq_logs", "wq_91001", "LogTime_idx"), "<missing>");
}

// Between 1.003 and 1.0056 a site copy may have no schedule table: the schedule step leaves it so.
TEST_F(ServerStepsTest, SiteCopyWithoutScheduleSkipsTheScheduleStep) {
    admin.Exec("CREATE DATABASE wq_91005");
    CreateOldMasterTables(Runner(), "wq_91005", "wq_");
    // 1.0045 is past the first eight thresholds of the first run (up to 1.0041), the one that
    // creates schedule among them, so the table is never made and the later schedule step finds
    // none.
    RunServerSteps(schema, ServerStepContext{"wq_91005", "wq_", true}, StepSelection{1.0045});
    EXPECT_FALSE(probe.HasTable("wq_91005", "wq_schedule"));
    // Shows that the run did its other work rather than stopping at the missing table.
    EXPECT_EQ(probe.Column("wq_91005", "wq_account", "creditlimit"), "decimal(17,2)|0.00|NO");
}

} // namespace
} // namespace wq::test
