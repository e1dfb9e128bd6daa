// Whole runs of the site-data migrations on an old site (tests/update/OldSiteFixture.h): once,
// again, through the server run, and killed at points spread over an uninterrupted run, each kill
// followed by a repeat that must leave the site exactly as one uninterrupted run does.

#include "OldSiteFixture.h"

#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "update/SiteData.h"
#include "update/Steps.h"
#include "update/Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wq::test {
namespace {

using namespace wq::update;

constexpr long kSite = 91321;
// The version the old site is set to for the whole runs: the first data step above it is 1.0048.
constexpr double kOldVersion = 1.0044;

class SiteDataRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::UseTestInstallation();
        SiteDatabaseFixture::CreateMasterDatabase();
    }
    static void TearDownTestSuite() { SiteDatabaseFixture::DropMasterDatabase(); }
    void TearDown() override { SiteDatabaseFixture::DropSite(kSite); }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    // The old site with rows for the steps above kOldVersion.
    static void MakeOldSite() {
        OldSiteFixture::Make(kSite);
        {
            ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
            Schema schema(visit.get());
            // The schema an old site of that version had made for it (the charge groups among them).
            RunSiteSchemaSteps(schema, kSite, StepSelection{1.0, kOldVersion});
        }
        OldSiteFixture::AddFeature(kSite, 5301, 100, "Log-in");
        OldSiteFixture::AddFeature(kSite, 5401, 1000, "Shop");
        const std::string db = "wq_" + std::to_string(kSite);
        for (const std::string& sql : std::vector<std::string>{
                 "INSERT INTO " + db + ".text(featureid, subfeatureid, text) VALUES(5301, 2, 'old'), (5301, 3, 'old')",
                 "INSERT INTO " + db +
                     ".emailevent(emaileventid, featureid, name) VALUES(1501, 5401, "
                     "'postorderpayment')",
                 "INSERT INTO " + db +
                     ".email(emailid, emaileventid, name, message) VALUES(8301, 1501, 'B', 'x "
                     "#Embed.3.4# &lt;#OrderDetails:Name=Total,Id=12#&gt;'), (8302, 1501, 'A', '')",
                 "INSERT INTO " + db + ".security(userid, address) VALUES(4001, 'Flat 2, High St\r\nTown')",
                 "INSERT INTO " + db +
                     ".customerorder(orderid, billingaddress, shippingaddress, completed, "
                     "currencyid) VALUES(11, 'Line 1\r\nLine 2', '', '2020-05-01 10:00:00', 1)",
                 "INSERT INTO " + db + ".layoutzone(zoneid, elementid) VALUES(612, 7201)",
                 "INSERT INTO " + db +
                     ".tag(tagid, name, subownerid) VALUES(9201, '.LOnavlink612:hover', 0), (9202, "
                     "'.LOzone613', 0)",
                 "INSERT INTO " + db +
                     ".attribute(tagid, name, value) VALUES(9201, 'color', 'Red'), (9202, 'width', "
                     "'1px')",
                 "INSERT INTO " + db + ".event(eventid, name) VALUES(2001, 'Form Record Change')",
                 "INSERT INTO " + db + ".cache(cacheid, templateid, type) VALUES(3001, 1, 2)",
                 "INSERT INTO " + db + ".override(overrideid, featureid, type) VALUES(701, 5601, 1)",
                 "INSERT INTO " + db +
                     ".setting(overrideid, name, type, text) VALUES(701, 'canonical', 'text', "
                     "'http://example.org/about')",
                 "INSERT INTO " + db + ".formtemplateinstancefield(valuetype, value) VALUES(0, 'Now Plus 3 Days')",
             }) {
            Admin().Exec(sql);
        }
        Admin().Exec("UPDATE wq_wendquill.site SET version = 1.0044 WHERE siteid = " + std::to_string(kSite));
    }

    static void RunUpdateSite() {
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Update update;
        update.Configure(visit.get());
        update.UpdateSite(kSite, kOldVersion);
        update.ShutDown();
    }

    // The site's content: every table's rows in key order, with the ids that rows added since
    // `before` carry renumbered in their order (a rolled-back insert leaves a gap), in their own
    // column and in the columns and markers that carry them.
    struct Snapshot {
        std::map<std::string, long> maxIds; // the AUTO_INCREMENT key's highest value, per table
    };
    static std::map<std::string, std::string> AutoKeys() {
        std::map<std::string, std::string> keys;
        for (const std::string& row :
             Admin().Rows("SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = "
                          "'wq_91321' AND extra LIKE '%auto_increment%'")) {
            const auto bar = row.find('|');
            keys[row.substr(0, bar)] = row.substr(bar + 1);
        }
        return keys;
    }
    static Snapshot Before() {
        Snapshot s;
        for (const auto& [table, key] : AutoKeys()) {
            s.maxIds[table] = std::stol(Admin().Scalar("SELECT COALESCE(MAX(" + key + "), 0) FROM wq_91321." + table));
        }
        return s;
    }
    static std::string Dump(const Snapshot& before) {
        const auto keys = AutoKeys();
        // old id -> its rank among the ids added, per table
        std::map<std::string, std::map<std::string, std::string>> renumber;
        for (const auto& [table, key] : keys) {
            const long max = before.maxIds.count(table) ? before.maxIds.at(table) : 0;
            long rank = 0;
            for (const std::string& id : Admin().Rows("SELECT " + key + " FROM wq_91321." + table + " WHERE " + key +
                                                      " > " + std::to_string(max) + " ORDER BY " + key)) {
                renumber[table][id] = "#" + std::to_string(++rank);
            }
        }
        // Where ids of one table are carried in another's columns: every column named as some one
        // table's key carries that table's ids, and these besides.
        std::map<std::string, std::string> keyTables; // key column -> its table, when only one table has it
        std::set<std::string> shared;
        for (const auto& [table, key] : keys) {
            if (keyTables.count(key)) {
                shared.insert(key);
            }
            keyTables[key] = table;
        }
        for (const std::string& key : shared) {
            keyTables.erase(key);
        }
        const std::map<std::pair<std::string, std::string>, std::string> carried = {
            {{"chargegrouptochargegroup", "applytogroupid"}, "chargegroup"},
            {{"charge", "chargeoptionid"}, "chargeoption"},
            {{"eventpart", "integervalue"}, "email"},
            {{"eventpart", "parentid"}, "eventpart"},
            {{"feature", "settingcacheid"}, "cache"},
            {{"feature", "permissioncacheid"}, "cache"},
            {{"feature", "stylecacheid"}, "cache"},
        };
        auto carrierOf = [&](const std::string& table, const std::string& column) -> std::string {
            auto it = carried.find({table, column});
            if (it != carried.end()) {
                return it->second;
            }
            auto k = keyTables.find(column);
            return k != keyTables.end() ? k->second : std::string();
        };
        std::string dump;
        for (const std::string& table : Admin().Rows("SELECT table_name FROM information_schema.tables WHERE "
                                                     "table_schema = 'wq_91321' AND table_name <> 'datamigration' "
                                                     "ORDER BY table_name")) {
            std::vector<std::string> columns =
                Admin().Rows("SELECT column_name FROM information_schema.columns WHERE table_schema = 'wq_91321' AND "
                             "table_name = '" +
                             table + "' ORDER BY ordinal_position");
            std::string select;
            for (const std::string& c : columns) {
                select += (select.empty() ? "" : ", ") + ("`" + c + "`");
            }
            std::vector<std::string> rows;
            for (const std::string& row : Admin().Rows("SELECT " + select + " FROM wq_91321." + table)) {
                auto fields = platform::Split(row, "|");
                std::string line;
                for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
                    std::string value = fields[i];
                    const std::string carrier =
                        keys.count(table) && keys.at(table) == columns[i] ? table : carrierOf(table, columns[i]);
                    if (!carrier.empty() && renumber[carrier].count(value)) {
                        value = renumber[carrier][value];
                    }
                    if (table == "eventpart" && columns[i] == "ancestors") {
                        const auto parts = platform::Split(value, ",");
                        value.clear();
                        for (const auto& p : parts) {
                            value += (value.empty() ? "" : ",") +
                                     (renumber["eventpart"].count(p) ? renumber["eventpart"][p] : p);
                        }
                    }
                    if (table == "text") {
                        static const std::regex marker("wqEmbedId([0-9]+)");
                        std::string out;
                        std::smatch m;
                        std::string rest = value;
                        while (std::regex_search(rest, m, marker)) {
                            out += m.prefix().str() + "wqEmbedId" +
                                   (renumber["textembed"].count(m[1].str()) ? renumber["textembed"][m[1].str()]
                                                                            : m[1].str());
                            rest = m.suffix().str();
                        }
                        value = out + rest;
                    }
                    line += (i ? "|" : "") + value;
                }
                rows.push_back(line);
            }
            std::sort(rows.begin(), rows.end());
            dump += "== " + table + "\n";
            for (const std::string& r : rows) {
                dump += r + "\n";
            }
        }
        return dump;
    }
    // Compares two dumps line by line and names the first lines that differ.
    static void ExpectSameDump(const std::string& actual, const std::string& expected) {
        if (actual == expected) {
            return;
        }
        const auto a = platform::Split(actual, "\n");
        const auto e = platform::Split(expected, "\n");
        const std::set<std::string> as(a.begin(), a.end());
        const std::set<std::string> es(e.begin(), e.end());
        std::string diff;
        int shown = 0;
        for (const auto& line : e) {
            if (!as.count(line) && shown++ < 8) {
                diff += "- " + line + "\n";
            }
        }
        shown = 0;
        for (const auto& line : a) {
            if (!es.count(line) && shown++ < 8) {
                diff += "+ " + line + "\n";
            }
        }
        ADD_FAILURE() << "the site differs from an uninterrupted run's:\n" << diff;
    }
    static std::string Finished() {
        std::string text;
        for (const std::string& row : Admin().Rows("SELECT threshold FROM wq_91321.datamigration ORDER BY threshold")) {
            text += row + ",";
        }
        return text;
    }
    static std::string ExpectedFinished() {
        std::string text;
        for (const SiteDataStep& step : SiteDataSteps()) {
            if (step.threshold > kOldVersion) {
                text += ThresholdText(step.threshold) + ",";
            }
        }
        return text;
    }
};

TEST_F(SiteDataRunTest, AnOldSiteMigratesOnceAndTheServerRunWritesItsVersion) {
    MakeOldSite();
    const Snapshot before = Before();
    const auto start = std::chrono::steady_clock::now();
    RunUpdateSite();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("The old site's upgrade from %.4f took %.2f s\n", kOldVersion, took.count());
    EXPECT_EQ(Finished(), ExpectedFinished());
    // UpdateSite writes no version.
    EXPECT_EQ(Admin().Scalar("SELECT version FROM wq_wendquill.site WHERE siteid = 91321"), "1.0044");
    const std::string once = Dump(before);
    // A few of the steps' results, as a run over all of them leaves them.
    EXPECT_EQ(Admin().Scalar("SELECT message FROM wq_91321.email WHERE emailid = 8301"),
              "x #E-Embed.3.4# &lt;#E-Embed.17.12:Total#&gt;");
    EXPECT_EQ(Admin().Scalar("SELECT address1 FROM wq_91321.security WHERE userid = 4001"), "Flat 2 High St, Town");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91321.event WHERE featureid = 5401 AND name = 'Order "
                             "Completion'"),
              "1");
    EXPECT_EQ(Admin().Scalar("SELECT value FROM wq_91321.attribute WHERE tagid = 9201"), "#f00");

    // Again: every step has its row, nothing changes.
    RunUpdateSite();
    ExpectSameDump(Dump(before), once);

    // The server run upgrades the site and writes the current version.
    Admin().Exec("UPDATE wq_wendquill.installation SET version = 1.0264");
    {
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Update update;
        update.Configure(visit.get());
        update.SetTemplateUserPurge([] {});
        EXPECT_TRUE(update.UpdateServer(1.0264));
    }
    EXPECT_EQ(std::stod(Admin().Scalar("SELECT version FROM wq_wendquill.site WHERE siteid = 91321")), kCurrentVersion);
    ExpectSameDump(Dump(before), once);
}

TEST_F(SiteDataRunTest, ARunKilledAtAnyPointIsFinishedWholeByTheNextOne) {
    MakeOldSite();
    Snapshot before = Before();
    const auto start = std::chrono::steady_clock::now();
    RunUpdateSite();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::string reference = Dump(before);

    const unsigned seed = std::random_device{}();
    std::printf("kill delays seed %u, uninterrupted run %.3f s\n", seed, took.count());
    std::mt19937 random(seed);
    constexpr int kDelays = 20;
    int killedMidway = 0;
    std::uniform_real_distribution<double> within(0.0, 1.0);
    // Delays spread over the run's time, each somewhere inside its twentieth; on a loaded machine the
    // killed runs may be slower than the measured one, so while no kill has landed between the data
    // steps, more follow in the run's later part (the data steps come after the schema steps).
    for (int i = 0; i < kDelays || (killedMidway == 0 && i < 2 * kDelays); ++i) {
        const double delay =
            i < kDelays ? took.count() * (i + within(random)) / kDelays : took.count() * (0.6 + 0.8 * within(random));
        SCOPED_TRACE("delay " + std::to_string(delay) + " s");
        SiteDatabaseFixture::DropSite(kSite);
        MakeOldSite();
        before = Before();
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child runs the update on its own connection until it is killed.
            try {
                RunUpdateSite();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string finished =
            Admin().Scalar(
                "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_91321' AND table_name = "
                "'datamigration'") == "1"
                ? Finished()
                : std::string();
        if (!finished.empty() && finished != ExpectedFinished()) {
            ++killedMidway;
        }
        std::printf("killed after %.3f s with %zu steps finished\n", delay,
                    static_cast<std::size_t>(std::count(finished.begin(), finished.end(), ',')));
        // The version is written only by the caller at the end: the killed run wrote none.
        EXPECT_EQ(Admin().Scalar("SELECT version FROM wq_wendquill.site WHERE siteid = 91321"), "1.0044");
        RunUpdateSite();
        EXPECT_EQ(Finished(), ExpectedFinished());
        ExpectSameDump(Dump(before), reference);
    }
    // The kills have landed between the steps, not only before the first or after the last.
    EXPECT_GT(killedMidway, 0);
}

} // namespace
} // namespace wq::test
