// The site-data migration steps on an old site (tests/update/OldSiteFixture.h) on the private test
// server: per step its rows before and after, a table of cases; and on an old site without the
// optional tables every guarded step leaves the site as it was.

#include "OldSiteFixture.h"

#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/Paths.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "update/SiteData.h"
#include "update/Steps.h"
#include "update/Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using namespace wq::update;

// The number is also written out in the SQL strings as wq_91311 or siteid = 91311, in Sql() and
// Checksums(), and in the wwwroot/sites paths. It can only change together with all of those.
constexpr long kSite = 91311;

// The suite shares one master database, while each test makes its own old site under kSite and
// TearDown drops it. Rows a test puts into the master database would therefore outlive it unless
// TearDown removes them as well.
class SiteDataStepsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::UseTestInstallation();
        SiteDatabaseFixture::CreateMasterDatabase();
    }
    static void TearDownTestSuite() { SiteDatabaseFixture::DropMasterDatabase(); }
    // Google Test calls this after a failed assertion too, so a test that stops early leaves no
    // site for the next one. The account and its payments come from the 1.0223 case and sit in
    // wq_wendquill, which stays until the suite ends; dropping the site database does not remove
    // them. The payments go first because they are found by the account's id.
    void TearDown() override {
        SiteDatabaseFixture::DropSite(kSite);
        Admin().Exec("DELETE FROM wq_wendquill.accountpayment WHERE accountid = 9901");
        Admin().Exec("DELETE FROM wq_wendquill.account WHERE accountid = 9901");
    }
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    // The steps of exactly this threshold, on a visit of their own.
    static void RunStep(double threshold) {
        // The visit has to be declared before the schema, which is built on it: locals are
        // destroyed in reverse order, so the schema goes first. A visit for each call keeps one
        // step's state from reaching the next, as with separate update runs.
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Schema schema(visit.get());
        // The list is the real step table, cut down to one threshold. The dispatcher skips a step
        // whose threshold already has a row in datamigration, so a second call for the same
        // threshold on the same site does nothing until that row is deleted.
        RunSiteDataSteps(schema, kSite, StepSelection::At(threshold), SiteDataSteps());
    }
    // The site-schema step that makes the charge groups and options of an old charge table.
    static void MakeChargeGroupTables() {
        // RunStep goes through the data steps only, so a schema step that a data step builds on
        // has to be run separately. Here both have the number 1.0007: the schema step makes the
        // tables, and the data step of the same number fills them from the old charges.
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Schema schema(visit.get());
        RunSiteSchemaSteps(schema, kSite, StepSelection::At(1.0007));
    }
    // Replaces the placeholder everywhere in the text, inside quotes too, so that table_schema =
    // 'wq_S' works as well as wq_S.event. The master database's name, wq_wendquill, does not
    // contain the placeholder and stays as it is. Expected rows are not passed through here.
    static std::string Sql(std::string_view text) { return platform::Replace(text, "wq_S", "wq_91311"); }
    // Gives a whole result as one string, with ";" between the rows. The order of the rows counts,
    // so a query that can return more than one needs an ORDER BY.
    static std::string RowsOf(std::string_view query) {
        std::string text;
        // A flag is used, not text.empty(), because a row may itself be empty. The rows "" and "x"
        // must give ";x"; testing for empty text would drop the separator and give "x". The 1.0003
        // case has such an empty row, at the end: "Choose;". No rows and one empty row both give
        // "".
        bool first = true;
        for (const std::string& row : Admin().Rows(Sql(query))) {
            text += (first ? "" : ";") + row;
            first = false;
        }
        return text;
    }
    // Every table's checksum but the datamigration table's: equal dumps mean an unchanged site.
    static std::vector<std::string> Checksums() {
        std::vector<std::string> sums;
        // The datamigration table is left out because every finished step adds a row to it, even a
        // step that found nothing to do. The order by name lets two lists be compared position by
        // position, and a table that was added or dropped makes them differ too.
        for (const std::string& table : Admin().Rows("SELECT table_name FROM information_schema.tables WHERE "
                                                     "table_schema = 'wq_91311' AND table_name <> 'datamigration' "
                                                     "ORDER BY table_name")) {
            // CHECKSUM TABLE answers with one row for each table named, so front() is the whole
            // answer. The name is put before it so that a difference can be traced to its table.
            sums.push_back(table + "=" + Admin().Rows("CHECKSUM TABLE wq_91311." + table).front());
        }
        return sums;
    }
};

// One query to run after a step, and the result it must give.
struct Check {
    // Written with wq_S for the site's database. Ids the server hands out can't be known in
    // advance, so queries turn them into something fixed: p.ancestors = CONCAT('0,',
    // p.eventpartid) yields 1 when the path is right, and the 1.0242 query replaces the new embed
    // id with NEW.
    std::string query;
    // In the form RowsOf gives: "|" between columns, ";" between rows, and <null> for NULL. An
    // empty string stands for no rows, as in the last check of 1.0281, where the query looks for
    // settings that are there twice and must find none.
    std::string rows;
};
// The cases run from top to bottom on one site, and nothing is reset between them. Later ones use
// what earlier ones left: 1.0081 and 1.0229 refer to feature 5401, which 1.0055 adds, and the
// zones whose flyoutjs 1.0026 sets are those of 1.0005. A new case needs ids that no other case
// uses, and moving one can break others.
struct StepCase {
    // The cases need not ascend, since each runs its own threshold alone: 1.0009 comes before
    // 1.0008. A threshold may come twice if the setup deletes its datamigration row first, as the
    // second 1.0026 case does.
    double threshold;
    // Each entry is a single SQL statement or a FEATURE line, carried out in order before the
    // step. The text is unescaped twice, by C++ and then by MySQL: the four backslashes in the
    // 1.0043 case reach MySQL as two and are stored as one. Doubled quotes, as in 'o''brien',
    // store one quote, which the step must then carry through SQL of its own.
    std::vector<std::string> setup;
    // Some checks read a whole table without a WHERE, such as formtemplateinstancefield in 1.0001,
    // formfield in 1.0003 and customerorder in 1.0054. Cases that add rows to those tables
    // therefore have to come later, as 1.0236, 1.0225 and 1.0223 do.
    std::vector<Check> checks;
};

// Goes through the whole table of cases on one site. For each case it prepares old rows, runs the
// one step, compares the rows afterwards and checks that the step was recorded as finished. A
// failure is reported and the next case still runs, so look at the first failure first: later ones
// may only follow from it.
TEST_F(SiteDataStepsTest, EachStepBringsItsRowsToTheNewForm) {
    // Called without the second argument, unlike in the guarded-steps test, because the cases need
    // the optional tables to put their rows into.
    OldSiteFixture::Make(kSite);
    // Has to come before the loop: the checks of the 1.0007 case join chargegroup, chargeoption
    // and their link tables, and the loop itself runs no schema steps.
    MakeChargeGroupTables();
    // Three lines of 45 characters, chosen to pass the limit of 100 for one column. The first two
    // joined by ", " make 45 + 2 + 45 = 92 and fit into address1; with the third it would be 139,
    // so that line goes to address2 whole.
    const std::string longAddress =
        std::string(45, 'A') + "\r\n" + std::string(45, 'B') + "\r\n" + std::string(45, 'C');
    // Some expected values, worked out. 1.0005: navfrom 2 and navuntil 4 cover levels 2, 3 and 4,
    // so the depth is 3 and the offset 2; the reversed pair 3 and 1 gives depth 1. 1.002: the
    // sequences 5, 2, 9, 2 become 3, 1, 4, 2, the tie going to the lower id. 1.0037: in thread 1
    // posting 4 is removed, which leaves three with 3 the latest; of these 1 and 2 are published,
    // so the published count is 2 and the latest published 2. Thread 5 has no published posting
    // and gets 0 for both.
    const std::vector<StepCase> cases = {
        {1.0001,
         {"INSERT INTO wq_S.formtemplateinstancefield(operator, valuetype, value) VALUES('PAGE', 0, 'a'), ('<', 0, "
          "'b')"},
         {{"SELECT operator, valuetype FROM wq_S.formtemplateinstancefield ORDER BY fieldid", "=|1;<|0"}}},
        {1.0003,
         {"INSERT INTO wq_S.formfield(type, defaultvalue) VALUES('list', 'Choose'), ('list', '0')"},
         {{"SELECT blankoptiontext FROM wq_S.formfield ORDER BY formfieldid", "Choose;"}}},
        {1.0005,
         {"DELETE FROM wq_S.layoutzone",
          "INSERT INTO wq_S.layoutzone(zoneid, elementid, navfrom, navuntil) VALUES(501, 0, 2, 4), (502, 0, 3, 1)"},
         {{"SELECT navdepth, navoffset FROM wq_S.layoutzone ORDER BY zoneid", "3|2;1|3"}}},
        // Charges linked backwards (the second to the first) keep their link as groups; a link
        // forwards to a charge converted later is not carried over.
        {1.0007,
         {"INSERT INTO wq_S.charge(chargeid, featureid, name, password, sequence) VALUES(1, 5, 'Post''s', 'pw', 1), "
          "(2, 5, 'Wrap', '', 2), (3, 5, 'Gift', '', 3)",
          "INSERT INTO wq_S.chargetocharge(chargeid, applytochargeid) VALUES(2, 1), (1, 3)",
          "INSERT INTO wq_S.chargetoitemtype(chargeid, applytoitemtypeid) VALUES(1, 7)"},
         {{"SELECT g.name, g.sequence, o.name, o.password, o.sequence FROM wq_S.charge c INNER JOIN wq_S.chargeoption "
           "o ON c.chargeoptionid = o.optionid INNER JOIN wq_S.chargegroup g ON o.groupid = g.groupid ORDER BY "
           "c.chargeid",
           "Post's|1|Post's|pw|1;Wrap|2|Wrap||1;Gift|3|Gift||1"},
          {"SELECT g1.name, g2.name FROM wq_S.chargegrouptochargegroup l INNER JOIN wq_S.chargegroup g1 ON l.groupid "
           "= g1.groupid INNER JOIN wq_S.chargegroup g2 ON l.applytogroupid = g2.groupid",
           "Wrap|Post's"},
          {"SELECT g.name, l.applytoitemtypeid FROM wq_S.chargegrouptoitemtype l INNER JOIN wq_S.chargegroup g ON "
           "l.groupid = g.groupid",
           "Post's|7"}}},
        // The tree-link tags get copies under the new names without their heights and paddings,
        // unless the new name is there already.
        {1.0009,
         {"INSERT INTO wq_S.tag(tagid, templateid, overrideid, name) VALUES(9001, 3, 0, 'span.TreeLink:hover'), "
          "(9002, 3, 0, 'span.TreeLinkSelected'), (9003, 3, 0, 'div.wqTreeNode span.SiteTreeLinkSelected')",
          "INSERT INTO wq_S.attribute(tagid, name, value) VALUES(9001, 'color', 'red'), (9001, 'height', '10px'), "
          "(9001, 'padding-left', '2px'), (9002, 'color', 'blue')"},
         {{"SELECT t.name, a.name, a.value FROM wq_S.tag t LEFT JOIN wq_S.attribute a ON t.tagid = a.tagid WHERE "
           "t.name LIKE 'div.wqTreeNode span.SiteTreeLink%' ORDER BY t.tagid, a.attributeid",
           "div.wqTreeNode span.SiteTreeLinkSelected|<null>|<null>;div.wqTreeNode "
           "span.SiteTreeLink:hover|color|red"}}},
        // A log-in feature without a reset event gets one with its e-mail; one with an event is left alone.
        {1.0008,
         {"FEATURE 5301 100 Log-in", "FEATURE 5302 100 Log-in-2",
          "INSERT INTO wq_S.event(eventid, featureid, eventtype, name) VALUES(2101, 5302, 2, 'Mine')"},
         {{"SELECT e.featureid, e.name, p.eventparttype, p.subtype, p.sequence, p.name, p.ancestors = CONCAT('0,', "
           "p.eventpartid), m.tolist, m.fromlist FROM wq_S.event e LEFT JOIN wq_S.eventpart p ON p.eventid = "
           "e.eventid LEFT JOIN wq_S.email m ON m.emailid = p.integervalue WHERE e.featureid IN(5301, 5302) ORDER BY "
           "e.featureid",
           "5301|Reset Password|2|1|1|Reset Password Email|1|&lt;#Embed.16.1:User - User Name#&gt;| <>;5302|Mine|"
           "<null>|<null>|<null>|<null>|<null>|<null>|<null>"}}},
        {1.001,
         {},
         {{"SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = 'wq_S' AND table_name = "
           "'pagehit' AND index_name = 'eventid_idx'",
           "1"}}},
        // A point in the expression is a point, not any character.
        {1.0012,
         {"INSERT INTO wq_S.tagdependancy(tagname, inheritsequence) VALUES('.LOnavlink3 A:Hover', 1), "
          "('XLOnavlink3', 1), ('.LOnavlink3', 0)"},
         {{"SELECT tagname, inheritsequence FROM wq_S.tagdependancy WHERE tagname LIKE '%LOnavlink3%' ORDER BY "
           "tagdependancyid",
           ".LOnavlink3 A:Hover|2;XLOnavlink3|1;.LOnavlink3|0"}}},
        // ".heading" becomes "h1" and ".subheading" "h2", with their attributes, unless the
        // override has the new tag already.
        {1.0017,
         {"INSERT INTO wq_S.layoutelement(elementid, name, showtoall, showtype) VALUES(7001, 'Top', 0, 0), "
          "(7002, 'Side', -1, 0)",
          "INSERT INTO wq_S.tag(tagid, overrideid, name) VALUES(9101, 44, '.heading'), (9102, 44, '.subheading'), "
          "(9103, 46, '.heading'), (9104, 46, 'h1'), (9105, 0, '.heading')",
          "INSERT INTO wq_S.attribute(tagid, name, value) VALUES(9101, 'font-size', '2em'), (9102, 'color', "
          "'grey')"},
         {{"SELECT elementid, showtype FROM wq_S.layoutelement WHERE elementid IN(7001, 7002) ORDER BY elementid",
           "7001|1;7002|0"},
          {"SELECT t.overrideid, t.name, a.name, a.value FROM wq_S.tag t LEFT JOIN wq_S.attribute a ON t.tagid = "
           "a.tagid WHERE t.name IN('h1', 'h2') AND t.overrideid IN(44, 46) ORDER BY t.overrideid, t.name",
           "44|h1|font-size|2em;44|h2|color|grey;46|h1|<null>|<null>"}}},
        // TargetInstanceId gains its list setting once; the navigation is numbered 1, 2, ... under
        // each parent in its order.
        {1.002,
         {"INSERT INTO wq_S.setting(templateid, overrideid, name, type, integer_value) VALUES(0, 801, "
          "'TargetInstanceId', 'integer', 7), (0, 802, 'TargetInstanceId', 'integer', 8), (0, 802, "
          "'TargetInstanceIds', 'text', 0), (0, 803, 'TargetInstanceId', 'integer', 0)",
          "INSERT INTO wq_S.navigation(navigationid, parentid, featureid, sequence) VALUES(6001, 6000, 0, 5), "
          "(6002, 6000, 0, 2), (6003, 6000, 0, 9), (6004, 6000, 0, 2)"},
         {{"SELECT overrideid, text FROM wq_S.setting WHERE name = 'TargetInstanceIds' ORDER BY overrideid",
           "801|7;802|"},
          {"SELECT navigationid, sequence FROM wq_S.navigation WHERE parentid = 6000 ORDER BY sequence",
           "6002|1;6004|2;6001|3;6003|4"}}},
        {1.0021,
         {"INSERT INTO wq_S.feature(featureid, componentid, navigationstyle, hidden) VALUES(5001, 400, "
          "'LONavHidden', 0), (5002, 400, 'LOnavlink', 0)"},
         {{"SELECT featureid, hidden FROM wq_S.feature WHERE featureid IN(5001, 5002) ORDER BY featureid",
           "5001|-1;5002|0"}}},
        {1.0026,
         {"INSERT INTO wq_S.layoutelement(elementid, name, sequence) VALUES(7101, '', 3), (7102, 'Named', 4)",
          "UPDATE wq_S.layoutzone SET flyoutjs = 'menu()'",
          "INSERT INTO wq_S.setting(name, type) VALUES('HideNavIfOverrides', 'boolean')"},
         {{"SELECT name FROM wq_S.layoutelement WHERE elementid IN(7101, 7102) ORDER BY elementid",
           "Layout Element 3;Named"},
          {"SELECT COUNT(*) FROM wq_S.layoutzone WHERE flyoutjs <> ''", "0"},
          // Not a template site: the setting stays.
          {"SELECT COUNT(*) FROM wq_S.setting WHERE name = 'HideNavIfOverrides'", "1"}}},
        // On a template site the setting goes (the step again, its row taken away for the case).
        {1.0026,
         {"DELETE FROM wq_S.datamigration WHERE threshold = 1.0026",
          "UPDATE wq_wendquill.site SET template = -1 WHERE siteid = 91311"},
         {{"SELECT COUNT(*) FROM wq_S.setting WHERE name = 'HideNavIfOverrides'", "0"}}},
        // The site's robots.txt, written in Windows-1252, becomes its plain text.
        {1.003,
         {"DELETE FROM wq_S.plaintext WHERE subfeatureid = 0 AND featureid = (SELECT sitefeatureid FROM "
          "wq_wendquill.site WHERE siteid = 91311)"},
         {{"SELECT pt.text FROM wq_S.plaintext pt INNER JOIN wq_wendquill.site s ON s.sitefeatureid = pt.featureid "
           "WHERE s.siteid = 91311 AND pt.subfeatureid = 0",
           "User-agent: *\r\nDisallow: /caf\xc3\xa9/"}}},
        {1.0031,
         {"INSERT INTO wq_S.feature(featureid, componentid, blankcontent) VALUES(5101, 400, -1), (5102, 500, -1)",
          "INSERT INTO wq_S.text(featureid, subfeatureid, text) VALUES(5101, 0, '<p>Hello</p>'), (5102, 0, "
          "'&nbsp;')"},
         {{"SELECT featureid, blankcontent FROM wq_S.feature WHERE featureid IN(5101, 5102) ORDER BY featureid",
           "5101|0;5102|-1"}}},
        // Both counts of every thread root: all postings not removed, and the published ones.
        {1.0037,
         {"INSERT INTO wq_S.forum(elementid, featureid, threadid, removed, published) VALUES(1, 9, 1, 0, -1), (2, 9, "
          "1, 0, -1), (3, 9, 1, 0, 0), (4, 9, 1, -1, -1), (5, 9, 5, 0, 0)"},
         {{"SELECT elementid, latestelementid, postings, latestpublishedelementid, publishedpostings FROM wq_S.forum "
           "WHERE elementid = threadid ORDER BY elementid",
           "1|3|3|2|2;5|5|1|0|0"}}},
        {1.0042,
         {"INSERT INTO wq_S.formtemplatefield(linkformtemplatefieldid) VALUES(5), (0)"},
         {{"SELECT linktype FROM wq_S.formtemplatefield ORDER BY formtemplatefieldid", "1;0"}}},
        {1.0043,
         {"INSERT INTO wq_S.email(emailid, subject, message) VALUES(8001, '&lt;Order''s&gt;', 'a &lt;b&gt; "
          "c\\\\d\r\n')"},
         {{"SELECT subject, message, ishtml FROM wq_S.email WHERE emailid = 8001", "<Order's>|a <b> c\\d\r\n|0"}}},
        // The order-details tags become order e-mail embeds with their brackets as written; an id
        // outside 0 to 34 stays as it was.
        {1.0049,
         {"INSERT INTO wq_S.email(emailid, tolist, message) VALUES(8101, 'x', 'A &lt;#OrderDetails:Name=Total,Id=12#"
          "&gt; B <#OrderDetails:Name=X,Id=35#> C <#OrderDetails:Name=Y,Id=3#&gt; D <#OrderDetails:Name=Z,Id=q#>')"},
         {{"SELECT message FROM wq_S.email WHERE emailid = 8101",
           "A &lt;#Embed.17.12:Total#&gt; B <#OrderDetails:Name=X,Id=35#> C <#Embed.17.3:Y#&gt; D "
           "<#OrderDetails:Name=Z,Id=q#>"}}},
        {1.005,
         {"INSERT INTO wq_S.email(emailid, subject, message) VALUES(8201, '#Embed.1.2#', 'x #Embed.3.4# y')"},
         {{"SELECT subject, message FROM wq_S.email WHERE emailid = 8201", "#E-Embed.1.2#|x #E-Embed.3.4# y"}}},
        // The multi-line addresses split into two one-line columns of up to 100 characters.
        {1.0054,
         {"INSERT INTO wq_S.security(userid, address) VALUES(4001, 'Flat 2, High St\r\nTown'), (4002, '" + longAddress +
              "')",
          "INSERT INTO wq_S.customerorder(orderid, billingaddress, shippingaddress) VALUES(1, 'Line 1\r\nLine 2', "
          "'')"},
         {{"SELECT address1, address2 FROM wq_S.security WHERE userid IN(4001, 4002) ORDER BY userid",
           ("Flat 2 High St, Town|;" + std::string(45, 'A') + ", " + std::string(45, 'B') + "|" +
            std::string(45, 'C'))},
          {"SELECT billingaddress1, billingaddress2, shippingaddress1 FROM wq_S.customerorder", "Line 1, Line 2||"}}},
        // One event per order processor with payment e-mails, its parts in the e-mails' name order.
        {1.0055,
         {"FEATURE 5401 1000 Shop", "FEATURE 5402 1000 Shop-2",
          "INSERT INTO wq_S.emailevent(emaileventid, featureid, name) VALUES(1501, 5401, 'postorderpayment'), (1502, "
          "5402, 'other')",
          "INSERT INTO wq_S.email(emailid, emaileventid, name) VALUES(8301, 1501, 'B'), (8302, 1501, 'A'), (8303, "
          "1502, 'C')"},
         {{"SELECT e.featureid, e.eventtype, e.name, p.eventparttype, p.subtype, p.sequence, p.name, p.integervalue, "
           "p.ancestors = CONCAT('0,', p.eventpartid) FROM wq_S.event e INNER JOIN wq_S.eventpart p ON p.eventid = "
           "e.eventid WHERE e.featureid IN(5401, 5402) ORDER BY p.sequence",
           "5401|4|Order Payment|2|3|1|Order payment email|8302|1;5401|4|Order Payment|2|3|2|Order payment "
           "email|8301|1"}}},
        {1.0061,
         {"INSERT INTO wq_S.layoutzone(zoneid, elementid) VALUES(612, 7201)",
          "INSERT INTO wq_S.tag(tagid, name, subownerid) VALUES(9201, '.LOnavlink612:hover', 0), (9202, "
          "'.LOzone613', 0), (9203, '.LOnavdivider612', 0)",
          "INSERT INTO wq_S.attribute(tagid, name, value) VALUES(9201, 'color', 'red'), (9202, 'width', '1px')"},
         {{"SELECT t.name, t.subownerid, a.name FROM wq_S.tag t LEFT JOIN wq_S.attribute a ON t.tagid = a.tagid WHERE "
           "t.name LIKE '.LO%61%' ORDER BY t.name",
           ".LOchild612:hover|7201|color;.LOnavchilddivider612|7201|<null>;.LOnavdivider612|7201|<null>;"
           ".LOnavlink612:hover|7201|color"},
          {"SELECT COUNT(*) FROM wq_S.attribute WHERE tagid = 9202", "0"}}},
        {1.0066,
         {"INSERT INTO wq_S.cache(cacheid, templateid, type) VALUES(3001, 1, 2), (3002, 0, 2), (3003, 1, 1)",
          "INSERT INTO wq_S.featurecache(featureid, cacheid) VALUES(1, 3001), (1, 3003)",
          "INSERT INTO wq_S.feature(featureid, componentid, permissioncacheid) VALUES(5201, 400, 3001)"},
         {{"SELECT cacheid FROM wq_S.cache WHERE cacheid IN(3001, 3002, 3003) ORDER BY cacheid", "3002;3003"},
          {"SELECT cacheid FROM wq_S.featurecache WHERE cacheid IN(3001, 3003)", "3003"},
          {"SELECT permissioncacheid FROM wq_S.feature WHERE featureid = 5201", "0"}}},
        {1.0089,
         {"INSERT INTO wq_S.event(eventid, name) VALUES(2001, 'Form Record Change'), (2002, 'Other')"},
         {{"SELECT name FROM wq_S.event WHERE eventid IN(2001, 2002) ORDER BY eventid", "Record Change;Other"}}},
        // The log-in texts are written from the feature's link settings (here the defaults of its template).
        {1.0222,
         {"FEATURE 5501 100 Members",
          "INSERT INTO wq_S.text(featureid, subfeatureid, text) VALUES(5501, 2, 'old 2'), (5501, 3, 'old 3')"},
         {{"SELECT text FROM wq_S.text WHERE featureid = 5501 AND subfeatureid IN(2, 3) ORDER BY subfeatureid, "
           "textid LIMIT 2",
           "&lt;#Embed.41.3:Log-in form - Registration Text#&gt;<p><a href=\"../5501/<#Embed.42.2#>\">Forgotten "
           "your password?</a></p><div class=\"errormessagewqStyleCacheId\"><ul><li>The user name or the password "
           "is not right.</li></ul></div>;<p>Not registered yet? <a "
           "href=\"../5501/<#Embed.42.1#>\">Register</a></p>"}}},
        // The earliest payment of the commission within five seconds of the order is linked; a
        // later one, another amount and an order without a payment stay unlinked.
        {1.0223,
         {"INSERT INTO wq_S.customerorder(orderid, completed, currencyid) VALUES(11, '2020-05-01 10:00:00', 1), (12, "
          "'2020-06-01 10:00:00', 1)",
          "INSERT INTO wq_S.commission(orderid, associateid, commission) VALUES(11, 77, 2.50), (12, 77, 3.00)",
          "INSERT INTO wq_wendquill.account(accountid, siteid, userid, currencyid) VALUES(9901, 91311, 77, 1)",
          "INSERT INTO wq_wendquill.accountpayment(accountpaymentid, accountid, amount, paymenttype, paymentdate) "
          "VALUES(99001, 9901, 2.50, 2, '2020-05-01 10:00:03'), (99002, 9901, 2.50, 2, '2020-05-01 10:00:01'), "
          "(99003, 9901, 2.50, 2, '2020-05-01 10:00:09'), (99004, 9901, 2.51, 2, '2020-05-01 10:00:00'), (99005, "
          "9901, 3.00, 1, '2020-06-01 10:00:00')"},
         {{"SELECT accountpaymentid, cartorderid FROM wq_wendquill.accountpayment WHERE accountid = 9901 ORDER BY "
           "accountpaymentid",
           "99001|0;99002|11;99003|0;99004|0;99005|0"}}},
        // A canonical setting becomes the feature's first friendly address, without scheme and host.
        {1.0237,
         {"INSERT INTO wq_S.override(overrideid, featureid, type) VALUES(701, 5601, 1)",
          "INSERT INTO wq_S.setting(overrideid, name, type, text) VALUES(701, 'canonical', 'text', "
          "'HTTPS://example.org/o''brien')",
          "INSERT INTO wq_S.directurl(type, intval1, directurl, sequence) VALUES(0, 5601, 'older', 0), (0, 5601, "
          "'o''brien', 1)",
          "INSERT INTO wq_S.navigation(navigationid, featureid) VALUES(6101, 5601)"},
         {{"SELECT directurl, sequence FROM wq_S.directurl WHERE type = 0 AND intval1 = 5601 ORDER BY sequence",
           "o'brien|0;older|1"},
          {"SELECT directurl FROM wq_S.navigation WHERE navigationid = 6101", "o'brien"}}},
        // Field embeds of sale views without an embed id get an embed row with its properties and the
        // marker, every occurrence; one with an id and a field not in the text get nothing.
        {1.0242,
         {"FEATURE 5701 1100 Sale-view", "FEATURE 5702 1100 Sale-view-2", "FEATURE 5703 1100 Sale-view-3",
          "ALTER TABLE wq_S.queryfieldsrc ADD COLUMN queryfieldid INT NOT NULL DEFAULT 0, ADD COLUMN querytableid INT "
          "NOT NULL DEFAULT 0, ADD COLUMN srcfieldid INT NOT NULL DEFAULT 0",
          "CREATE TABLE wq_S.querytable(querytableid INT NOT NULL PRIMARY KEY, type INT NOT NULL DEFAULT 0)",
          "ALTER TABLE wq_S.formfield ADD COLUMN multiplesaleviewoption BOOL NOT NULL DEFAULT 0",
          "INSERT INTO wq_S.formfield(formfieldid, type) VALUES(3201, 'multiformlink'), (3202, 'productfamily')",
          "INSERT INTO wq_S.querytable(querytableid, type) VALUES(71, 2)",
          "INSERT INTO wq_S.queryfieldsrc(srcid, queryfieldid, querytableid, srcfieldid) VALUES(1, 41, 71, 3201), (2, "
          "42, 71, 3202), (3, 43, 71, 3202), (4, 44, 71, 3202), (5, 45, 71, 3202)",
          "INSERT INTO wq_S.formtemplateviewfield(formtemplateviewfeatureid, formtemplatefieldid, "
          "formtemplateviewfieldtype, hideitemifnooptions, displaytype, datamodtype) VALUES(5701, 41, 6, -1, 0, 0), "
          "(5701, 42, 0, 0, 2, 3), (5701, 43, 0, 0, 0, 0), (5702, 44, 0, 0, 2, 3), (5703, 45, 0, 0, 0, 0)",
          "INSERT INTO wq_S.text(textid, featureid, subfeatureid, text, previoustext) VALUES(7701, 5701, 1, 'A "
          "&lt;#Embed.14.41:Colour#&gt; B &lt;#Embed.14.42/[wqEmbedId9]:Price#&gt; C &lt;#Embed.14.41:Colour#&gt;', "
          "'P &lt;#Embed.14.41:Colour#&gt;'), (7702, 5702, 1, '&lt;#Embed.14.44:Price#&gt;', ''), (7703, 5703, 1, "
          "'&lt;#Embed.14.45/[wqEmbedId8]:Price#&gt;', 'old &lt;#Embed.14.45:Price#&gt;')"},
         {{"SELECT e.textid, e.major, e.minor, (SELECT GROUP_CONCAT(CONCAT(p.propertytype, ':', p.valuetype, ':', "
           "p.integer_value, ':', p.string_value) ORDER BY p.propertytype) FROM wq_S.textembedproperty p WHERE "
           "p.embedid = e.embedid), REPLACE(REPLACE(t.text, CONCAT('wqEmbedId', e.embedid, ']'), 'wqEmbedIdNEW]'), "
           "'&lt;', '<'), REPLACE(t.previoustext, CONCAT('[wqEmbedId', e.embedid, ']'), '[NEW]') FROM "
           "wq_S.textembed e INNER JOIN wq_S.text t ON t.textid = e.textid WHERE e.textid IN(7701, 7702, 7703) ORDER "
           "BY "
           "e.textid",
           "7701|14|41|10:0:3:,11:1:-1:|A <#Embed.14.41/[wqEmbedIdNEW]:Colour#&gt; B "
           "<#Embed.14.42/[wqEmbedId9]:Price#&gt; C <#Embed.14.41/[wqEmbedIdNEW]:Colour#&gt;|P "
           "&lt;#Embed.14.41[NEW]:Colour#&gt;;7702|14|44|10:0:5:,12:0:1:|<#Embed.14.44/[wqEmbedIdNEW]:Price#&gt;|;"
           "7703|14|45|10:0:3:,12:0:0:|<#Embed.14.45/[wqEmbedId8]:Price#&gt;|old &lt;#Embed.14.45[NEW]:Price#&gt;"}}},
        // Unpaid orders become test orders; the payment event's new name.
        {1.0069,
         {"INSERT INTO wq_S.customerorder(orderid, live) VALUES(21, -1), (22, -1)",
          "INSERT INTO wq_S.orderpayment(orderid, live) VALUES(21, 0), (22, -1)",
          "INSERT INTO wq_S.event(eventid, name) VALUES(2201, 'Order Payment')"},
         {{"SELECT orderid, live FROM wq_S.customerorder WHERE orderid IN(21, 22) ORDER BY orderid", "21|0;22|-1"},
          {"SELECT name FROM wq_S.event WHERE eventid = 2201", "Order Completion"}}},
        {1.0081,
         {"INSERT INTO wq_S.override(overrideid, featureid, type, componentid) VALUES(711, 5401, 1, 1000), (712, 5301, "
          "1, 100)",
          "INSERT INTO wq_S.setting(overrideid, name, type, integer_value) VALUES(711, 'DefaultCountryId', 'integer', "
          "44), (712, 'DefaultCountryId', 'integer', 33)"},
         {{"SELECT overrideid, name, integer_value FROM wq_S.setting WHERE overrideid IN(711, 712) AND name LIKE "
           "'Default%CountryId' ORDER BY overrideid, name",
           "711|DefaultBillingCountryId|44;711|DefaultCountryId|44;711|DefaultShippingCountryId|44;712|"
           "DefaultCountryId|33"}}},
        {1.0099,
         {"INSERT INTO wq_S.tag(tagid, name, cssorder) VALUES(9301, '.emptybasketlink', 0), (9302, 'xemptybasketlink', "
          "0)"},
         {{"SELECT cssorder FROM wq_S.tag WHERE tagid IN(9301, 9302) ORDER BY tagid", "550;0"}}},
        {1.0229,
         {"INSERT INTO wq_S.datafeedfield(fieldid, featureid, pointer) VALUES(3301, 5401, '17'), (3302, 5401, '18')",
          "INSERT INTO wq_S.externallookupfeedfield(fieldid) VALUES(3301)"},
         {{"SELECT fieldid, featureid, formfieldid FROM wq_S.externallookupfeedfield WHERE fieldid IN(3301, 3302)",
           "3301|5401|17"}}},
        {1.0234,
         {"INSERT INTO wq_S.formtemplate(formtemplateid, featureid) VALUES(51, 5801), (52, 5802)",
          "INSERT INTO wq_S.text(featureid, subfeatureid, text) VALUES(5801, 1, 'custom'), (5802, 2, 'qbx'), (5802, "
          "1, '')"},
         {{"SELECT formtemplateid, customviewconfigured, qbxviewconfigured FROM wq_S.formtemplate WHERE "
           "formtemplateid IN(51, 52) ORDER BY formtemplateid",
           "51|-1|0;52|0|-1"}}},
        // The text columns of dhtml and memo fields become LONGTEXT where the record table has them.
        {1.0255,
         {"INSERT INTO wq_S.formfield(formfieldid, featureid, type) VALUES(3401, 5901, 'dhtml'), (3402, 5901, "
          "'memo'), (3403, 5901, 'text'), (3404, 5902, 'memo')",
          "CREATE TABLE wq_S.form_5901(recordid INT NOT NULL PRIMARY KEY, field_3401 TEXT, field_3403 TEXT)"},
         {{"SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = 'wq_S' AND table_name "
           "= 'form_5901' AND column_name LIKE 'field%' ORDER BY column_name",
           "field_3401|longtext;field_3403|text"}}},
        {1.0225,
         {"INSERT INTO wq_S.formfield(formfieldid, type, options) VALUES(3101, 'productfamily', 1), (3102, "
          "'productfamily', 33), (3103, 'text', 1)"},
         {{"SELECT options FROM wq_S.formfield WHERE formfieldid IN(3101, 3102, 3103) ORDER BY formfieldid",
           "33;33;1"}}},
        // Only the relative dates the system reads, in their own case, become relative dates.
        {1.0236,
         {"INSERT INTO wq_S.formtemplateinstancefield(fieldid, valuetype, value) VALUES(4101, 0, 'Now'), (4102, 0, "
          "'Now Plus 3 Days'), (4103, 0, 'nowhere'), (4104, 0, 'Now Minus 12 Seconds'), (4105, 0, 'Now Plus 3 "
          "Weeks'), (4106, 0, 'now'), (4107, 1, 'Now')"},
         {{"SELECT valuetype FROM wq_S.formtemplateinstancefield WHERE fieldid BETWEEN 4101 AND 4107 ORDER BY fieldid",
           "7;7;0;7;0;0;1"}}},
        // Colour names become their codes, the longer names first; the rest of the value goes to lower case.
        {1.0254,
         {"INSERT INTO wq_S.attribute(attributeid, tagid, name, value) VALUES(6101, 1, 'color', 'Red'), (6102, 1, "
          "'border-top', '1px Solid darkred'), (6103, 1, 'width', 'red'), (6104, 1, 'background-color', 'reddish')"},
         {{"SELECT value FROM wq_S.attribute WHERE attributeid BETWEEN 6101 AND 6104 ORDER BY attributeid",
           "#f00;1px solid #8b0000;red;reddish"}}},
        {1.0256,
         {"UPDATE wq_S.layoutzone SET flyoutjs = 'menu()'"},
         {{"SELECT COUNT(*) FROM wq_S.layoutzone WHERE flyoutjs <> ''", "0"},
          {"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_S' AND table_name = "
           "'layoutzonenavlevel'",
           "1"}}},
        // The query template's and the site search's header, pager and empty-result texts join their templates;
        // a text the site's template already holds keeps the site's value, and no setting is there twice.
        {1.0281,
         {"INSERT INTO wq_S.template(templateid, componentid, type) VALUES(9301, 1200, 1), (9302, 600, 1)",
          "INSERT INTO wq_S.setting(templateid, overrideid, name, type, text, textlen) VALUES(9301, 0, 'OfPhrase', "
          "'text', 'out of', 6), (9302, 0, 'ResultsPhrase', 'text', 'Hits', 4)"},
         {{"SELECT name, text FROM wq_S.setting WHERE templateid = 9301 AND name IN('ShowingRecordsPhrase', "
           "'OfPhrase', 'NoResultsPhrase', 'PagePrompt') ORDER BY name",
           "NoResultsPhrase|No records match.;OfPhrase|out of;PagePrompt|Page ;ShowingRecordsPhrase|Records"},
          {"SELECT name, text FROM wq_S.setting WHERE templateid = 9302 AND name IN('SearchedForPhrase', "
           "'ResultsPhrase', 'OfPhrase', 'NoResultsPhrase') ORDER BY name",
           "NoResultsPhrase|No records match.;OfPhrase|of;ResultsPhrase|Hits;SearchedForPhrase|You searched for"},
          {"SELECT COUNT(*) FROM wq_S.setting WHERE templateid IN(9301, 9302) GROUP BY templateid, name HAVING "
           "COUNT(*) > 1",
           ""}}},
    };
    const std::string siteFolder = platform::Paths::WQPath() + "/wwwroot/sites/91311";
    // An ofstream makes no folders; without this the file below would silently not be written, and
    // the 1.003 case would have no text to convert. An existing folder is no error.
    std::filesystem::create_directories(siteFolder);
    // Byte E9 is the Windows-1252 code of the accented e, and on its own it is not valid UTF-8.
    // The case expects C3 A9 in its place, which shows that the step converted the text and did
    // not just copy the bytes. Binary mode keeps the line break as written. The stream is a
    // temporary, so the file is closed and complete when this statement ends.
    std::ofstream(siteFolder + "/robots.txt", std::ios::binary) << "User-agent: *\r\nDisallow: /caf\xe9/";
    // The template flag that the second 1.0026 case sets on the site is not set back, so every
    // case after it runs on a template site.
    for (const StepCase& c : cases) {
        // Puts the threshold into each failure message from this round. The two 1.0026 cases carry
        // the same trace; the expected values tell them apart.
        SCOPED_TRACE(ThresholdText(c.threshold));
        for (const std::string& sql : c.setup) {
            // "FEATURE <id> <component> <name>" adds a feature of the tree; the rest is SQL.
            if (sql.rfind("FEATURE ", 0) == 0) {
                // The line is split at spaces and must have all four words. The name can be one
                // word only, hence "Log-in-2" with hyphens: of a name with a space just the first
                // part would be used.
                const auto words = platform::Split(sql, " ");
                OldSiteFixture::AddFeature(kSite, std::stol(std::string(words[1])), std::stol(std::string(words[2])),
                                           std::string(words[3]));
            } else {
                // The placeholder is filled in here and not in the table, so the cases stay free
                // of the site's number. Statements on wq_wendquill pass through the same call and
                // name the site by its number where they need it.
                Admin().Exec(Sql(sql));
            }
        }
        // Only the step is inside the try. A step that throws fails its own case, and the
        // remaining cases still run.
        try {
            RunStep(c.threshold);
        } catch (const Error& e) {
            ADD_FAILURE() << e.Number() << " " << e.Description() << "\n" << SiteDatabaseFixture::ErrorReports();
            // Skips the checks of a failed step: they would fail too and bury the error that
            // matters.
            continue;
        }
        // EXPECT and not ASSERT, so that each check of the case is compared even when an earlier
        // one differs. The query is printed with its placeholder, as it stands in the table.
        for (const Check& check : c.checks) {
            EXPECT_EQ(RowsOf(check.query), check.rows) << check.query;
        }
        // ThresholdText writes four decimals, so 1.005 is looked up as 1.0050, the form in which
        // thresholds are stored. The check also catches a mistyped number: a threshold that
        // matches no step runs nothing and leaves no row. For the repeated 1.0026 it shows that
        // the deleted row was written again.
        EXPECT_EQ(RowsOf("SELECT COUNT(*) FROM wq_S.datamigration WHERE threshold = " + ThresholdText(c.threshold)),
                  "1");
    }
}

// Old sites may lack tables that were made for optional features. A step meant for such a table
// must then finish without an error, be recorded as done so that it is not tried again, and leave
// all other tables alone.
TEST_F(SiteDataStepsTest, GuardedStepsLeaveASiteWithoutTheirTablesAsItWas) {
    // The false leaves the optional tables out. The charge group tables are not made here either,
    // so the 1.0007 data step has neither its source nor its target.
    OldSiteFixture::Make(kSite, false);
    // Taken after the site is made and before the first step, so that the comparison at the end
    // covers the whole list of steps.
    const auto before = Checksums();
    // Only steps that have nothing to do on such a site belong in this list; one that also changes
    // a table every site has would alter the checksums. 1.0025 and 1.0259 are here although the
    // table of cases above has no entry for them.
    for (const double threshold : {1.0001, 1.0003, 1.0007, 1.001, 1.0025, 1.0037, 1.0042, 1.0223, 1.0225, 1.0229,
                                   1.0234, 1.0236, 1.0242, 1.0255, 1.0259}) {
        SCOPED_TRACE(ThresholdText(threshold));
        try {
            RunStep(threshold);
        } catch (const Error& e) {
            // The loop goes on without a continue, so a step that threw is normally reported a
            // second time by the missing row below.
            ADD_FAILURE() << e.Number() << " " << e.Description();
        }
        // Shows that the step really ran. Without this check a threshold that matches no step
        // would pass, as it changes nothing either.
        EXPECT_EQ(RowsOf("SELECT COUNT(*) FROM wq_S.datamigration WHERE threshold = " + ThresholdText(threshold)), "1");
    }
    // Compared once, after the last step, so a difference does not say which step caused it.
    // Shortening the list of thresholds narrows it down.
    EXPECT_EQ(Checksums(), before);
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// The component template-file copy: every file of the component's template folder into the folder
// of each of its features; without overwrite a file there stays; no temporary file is left; the
// step of 1.0008 copies with overwrite.
TEST_F(SiteDataStepsTest, ComponentTemplateFilesAreCopiedIntoEveryFeatureFolder) {
    namespace fs = std::filesystem;
    // A fresh site, so 1.0008 has no datamigration row yet and RunStep further down really runs
    // it.
    OldSiteFixture::Make(kSite);
    // Two features of the same component, 100, because the copy has to reach each of them. The
    // first will have a folder with an edited file, while for the second the test makes no folder,
    // which the copy must be able to cope with.
    OldSiteFixture::AddFeature(kSite, 5301, 100, "Log-in");
    OldSiteFixture::AddFeature(kSite, 5302, 100, "Log-in-2");
    const fs::path root = platform::Paths::WQPath();
    const fs::path source = root / "components/logon/template";
    // Stops the test if the installation lacks the file. The comparisons below read a missing file
    // as an empty string, so with no source and no copy they would find "" equal to "" and pass
    // without proving anything.
    ASSERT_TRUE(fs::is_regular_file(source / "logon.wq"));
    // A second file in the template folder shows that the copy takes whatever is there and not
    // just logon.wq. It lies in the component's own folder, which other tests use too, so it has
    // to be removed at the end.
    std::ofstream(source / "extra.htm") << "extra";
    const fs::path first = root / "wwwroot/sites/91311/5301";
    const fs::path second = root / "wwwroot/sites/91311/5302";
    fs::create_directories(first);
    // Stands for a template the site's owner has changed. Its text differs from the source, so it
    // shows whether the file was kept or replaced.
    std::ofstream(first / "logon.wq") << "edited";
    // Reads the file byte for byte: binary mode leaves line breaks alone, and istreambuf_iterator,
    // unlike istream_iterator, skips no white space. A file that can't be opened gives an empty
    // string and no error.
    const auto text = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Lists everything in the folder, so a temporary file left by the copy would show up as an
    // extra name. The order of directory_iterator is unspecified, hence the sort before comparing.
    // If the folder is missing the iterator throws, which fails the test.
    const auto names = [](const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    {
        // The block ends this visit before the results are read and before RunStep opens another.
        ScopedVisit visit = SiteDatabaseFixture::MasterVisit();
        Schema schema(visit.get());
        // The last argument is the overwrite flag; with false, files that are already in a
        // feature's folder must stay.
        CopyComponentTemplateFiles(schema, kSite, 100, false);
    }
    // Together with the list of names below, this shows that the choice is made for each file and
    // not for the folder: the edited logon.wq is kept, yet extra.htm arrives beside it.
    EXPECT_EQ(text(first / "logon.wq"), "edited");
    EXPECT_EQ(text(second / "logon.wq"), text(source / "logon.wq"));
    EXPECT_EQ(names(first), (std::vector<std::string>{"extra.htm", "logon.wq"}));
    EXPECT_EQ(names(second), (std::vector<std::string>{"extra.htm", "logon.wq"}));

    // The same copy, now by way of the migration step, which overwrites. This is where the edited
    // file gives way to the template.
    RunStep(1.0008);
    EXPECT_EQ(text(first / "logon.wq"), text(source / "logon.wq"));
    // Checked again because this time an existing file was replaced, a path the first copy did not
    // take in this folder.
    EXPECT_EQ(names(first), (std::vector<std::string>{"extra.htm", "logon.wq"}));
    // Comes after the step, which still copies from this folder. If the file stayed, later copies
    // of component 100, such as the one in the 1.0008 case, would bring it into their feature
    // folders too.
    fs::remove(source / "extra.htm");
    // Removes the whole folder of the site with both feature folders, so that another run does not
    // start with files already copied.
    fs::remove_all(root / "wwwroot/sites/91311");
}

} // namespace
} // namespace wq::test
