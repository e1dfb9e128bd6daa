/*
 * Creates the wq_wendquill master database and fills its lookup tables from tab-separated seed
 * files. CreateCoreDb takes the update lock, stops if the database is there already, runs the
 * fixed statements in order and then loads the seeds. LoadSeedData is the common path for each
 * table: it reads and checks a whole file, builds one INSERT from it, and swaps the table's rows
 * inside a transaction. The component catalogue can also be reloaded by itself on an existing
 * database, through the member or through the free function that takes a Schema. Bad seed data and
 * failed statements leave as Error exceptions.
 */
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "update/Schema.h"
#include "update/Update.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace wq::update {

namespace {

constexpr std::string_view kSource = "wqUpdate.Update";

// The master database as the current version has it. The statements are those the database has
// always been created with, with what the server upgrades later added and the first form lacked:
// site.selfexport and the '' default of schedule.schedule.
constexpr std::string_view kCreateStatements[] = {
    "CREATE DATABASE wq_wendquill;",
    "CREATE TABLE wq_wendquill.installation(version DOUBLE DEFAULT 0 NOT NULL, webmasterusername VARCHAR(50) DEFAULT "
    "'' NOT NULL, webmasterpassword VARCHAR(255) DEFAULT '' NOT NULL, mailserver VARCHAR(50) DEFAULT '' NOT NULL, "
    "mailserverport INT DEFAULT 25 NOT NULL, mailserverusername VARCHAR(50) DEFAULT '' NOT NULL, mailserverpassword "
    "VARCHAR(255) DEFAULT '' NOT NULL, mailserverencryption BOOL DEFAULT 0 NOT NULL, sprelliclock VARCHAR(20) DEFAULT "
    "'' NOT NULL, reporterrors BOOL DEFAULT 0 NOT NULL, webips VARCHAR(255) DEFAULT '' NOT NULL, webports VARCHAR(100) "
    "DEFAULT '' NOT NULL, base VARCHAR(20) DEFAULT '' NOT NULL);",
    "INSERT INTO wq_wendquill.installation(version) VALUES(1.0281);",
    "CREATE TABLE wq_wendquill.mailbcc(siteid VARCHAR(50) DEFAULT '' NOT NULL, emailaddress VARCHAR(50) DEFAULT '' NOT "
    "NULL, PRIMARY KEY(siteid, emailaddress) );",
    "CREATE TABLE wq_wendquill.account (accountid INT NOT NULL AUTO_INCREMENT,siteid INT DEFAULT NULL,userid INT "
    "DEFAULT NULL,creditlimit DECIMAL(17,2) NOT NULL DEFAULT '0.00',currencyid MEDIUMINT NOT NULL DEFAULT 0,dayscredit "
    "MEDIUMINT NOT NULL DEFAULT 0,overdayscredit BOOL NOT NULL DEFAULT 0,firstwarningsent DATETIME DEFAULT '1001-01-01 "
    "00:00:00',finalwarningsent DATETIME DEFAULT '1001-01-01 00:00:00',suggestedpayment DECIMAL(17,2) NOT NULL DEFAULT "
    "'0.00',currentbalance DECIMAL(17,2) NOT NULL DEFAULT '0.00',futurebalance DECIMAL(17,2) NOT NULL DEFAULT "
    "'0.00',pendingbalance DECIMAL(17,2) NOT NULL DEFAULT '0.00',suspended BOOL NOT NULL DEFAULT 0,associatepercentage "
    "DOUBLE DEFAULT 0 NOT NULL, associatechargepassword VARCHAR(20) DEFAULT '' NOT NULL, associatecookielife "
    "VARCHAR(35) DEFAULT '0-0-30 0:0:0' NOT NULL, PRIMARY KEY (accountid),INDEX siteanduser(siteid, userid));",
    "CREATE TABLE wq_wendquill.accountinvoice (accountinvoiceid BIGINT NOT NULL AUTO_INCREMENT,accountid INT DEFAULT "
    "NULL,comment VARCHAR(255) DEFAULT NULL,invoicedate DATETIME DEFAULT NULL,invoicetype MEDIUMINT NOT NULL DEFAULT "
    "0,invoicesiteid INT NOT NULL DEFAULT 0,chargingplanid INT NOT NULL DEFAULT 0,amount DECIMAL(17,2) NOT NULL "
    "DEFAULT '0.00',tax DECIMAL(17,2) NOT NULL DEFAULT '0.00',rawusage float NOT NULL DEFAULT 0,cumulativedate "
    "DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00',pending BOOL NOT NULL DEFAULT 0,admincomment VARCHAR(255) NOT "
    "NULL DEFAULT '',PRIMARY KEY (accountinvoiceid),INDEX account(accountid));",
    "CREATE TABLE wq_wendquill.accountpayment (accountpaymentid BIGINT NOT NULL AUTO_INCREMENT,accountid INT DEFAULT "
    "NULL,comment VARCHAR(255) DEFAULT NULL,paymentdate DATETIME DEFAULT NULL,amount DECIMAL(17,2) NOT NULL DEFAULT "
    "'0.00',paymenttype MEDIUMINT NOT NULL DEFAULT 0,pending BOOL NOT NULL DEFAULT 0,admincomment VARCHAR(255) NOT "
    "NULL DEFAULT '',cartorderid INT DEFAULT 0 NOT NULL, PRIMARY KEY (accountpaymentid),INDEX account(accountid), "
    "INDEX cartorderid_idx(cartorderid));",
    "CREATE TABLE wq_wendquill.chargingplan (id INT NOT NULL AUTO_INCREMENT,siteid INT NOT NULL DEFAULT 0,name "
    "VARCHAR(100) NOT NULL DEFAULT '',startupcharge DECIMAL(17,2) NOT NULL DEFAULT '0.00',monthlyusageunit MEDIUMINT "
    "NOT NULL DEFAULT 0,creditlimit DECIMAL(17,2) NOT NULL DEFAULT '0.00',monthlyfixedcharge DECIMAL(17,2) NOT NULL "
    "DEFAULT '0.00',replacementplanid INT NOT NULL DEFAULT 0,currencyid INT NOT NULL DEFAULT 0,locked BOOL NOT NULL "
    "DEFAULT 0,removed BOOL NOT NULL DEFAULT 0,replacementdate DATETIME NOT NULL DEFAULT '3000-01-01 "
    "00:00:00',sitereplacementplanid INT NOT NULL DEFAULT 0,sitereplacementplandays INT NOT NULL DEFAULT 0,hidden BOOL "
    "NOT NULL DEFAULT 0,PRIMARY KEY (id));",
    "CREATE TABLE wq_wendquill.chargingplanusageband (chargingplanid INT NOT NULL DEFAULT 0,bandstart INT NOT NULL "
    "DEFAULT 0,unitprice DECIMAL(17,2) NOT NULL DEFAULT '0.00',PRIMARY KEY(chargingplanid, bandstart));",
    "CREATE TABLE wq_wendquill.component (componentid INT NOT NULL DEFAULT 0,componentname VARCHAR(255) DEFAULT "
    "NULL,foldername VARCHAR(50) DEFAULT NULL,componentfile VARCHAR(50) DEFAULT NULL,available BOOL NOT NULL DEFAULT "
    "0,published BOOL NOT NULL DEFAULT 0,trialpagesquota INT NOT NULL DEFAULT 0,trialdaysquota INT NOT NULL DEFAULT "
    "0,mandatory BOOL NOT NULL DEFAULT 0,layoutcomponent BOOL NOT NULL DEFAULT 0,standalone BOOL NOT NULL DEFAULT "
    "0,section BOOL NOT NULL DEFAULT 0,allowcopy BOOL NOT NULL DEFAULT 0,allowcopywithoutdata BOOL NOT NULL DEFAULT "
    "0,widget BOOL NOT NULL DEFAULT 0,dev BOOL NOT NULL DEFAULT 0,PRIMARY KEY(componentid));",
    "CREATE TABLE wq_wendquill.componenttype (componenttype MEDIUMINT NOT NULL DEFAULT 0,componentid INT NOT NULL "
    "DEFAULT 0,PRIMARY KEY(componenttype, componentid));",
    "CREATE TABLE wq_wendquill.country (countryid INT NOT NULL AUTO_INCREMENT,country VARCHAR(100) DEFAULT "
    "NULL,eumember BOOL NOT NULL DEFAULT 0,acronym VARCHAR(10) NOT NULL DEFAULT '',PRIMARY KEY(countryid));",
    "CREATE TABLE wq_wendquill.currency (currencyid INT NOT NULL AUTO_INCREMENT,currencycode VARCHAR(10) DEFAULT "
    "NULL,currencysymbol VARCHAR(5) DEFAULT NULL,PRIMARY KEY (currencyid),UNIQUE KEY currencycode (currencycode));",
    "CREATE TABLE wq_wendquill.currentinvoicestartdate (startdate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00');",
    "CREATE TABLE wq_wendquill.domain (siteid INT NOT NULL DEFAULT 0,domainname VARCHAR(100) NOT NULL DEFAULT "
    "'',ipaddress VARCHAR(15) NOT NULL DEFAULT '',tcpport INT NOT NULL DEFAULT 0,defaultdomain BOOL DEFAULT 0 NOT "
    "NULL, redirecttodefault BOOL DEFAULT 0 NOT NULL, placeholder BOOL DEFAULT 0 NOT NULL, INDEX siteidindex(siteid), "
    "INDEX domainname_idx(domainname(15)));",
    "CREATE TABLE wq_wendquill.englishword (word VARCHAR(50) DEFAULT NULL);",
    "CREATE TABLE wq_wendquill.iisupdateerror (iisupdateerrorid INT NOT NULL AUTO_INCREMENT,siteid INT NOT NULL "
    "DEFAULT 0,created DATETIME NOT NULL DEFAULT '1001-01-01 00:00:00',description VARCHAR(255) NOT NULL DEFAULT "
    "'',PRIMARY KEY (iisupdateerrorid),INDEX siteidindex(siteid));",
    "CREATE TABLE wq_wendquill.outstandingiisupdate (siteid INT NOT NULL DEFAULT 0,filename VARCHAR(50) NOT NULL "
    "DEFAULT '',INDEX siteidindex(siteid));",
    "CREATE TABLE wq_wendquill.pagehitslastcrunched (siteid INT DEFAULT NULL,crunchtime DATETIME DEFAULT NULL,INDEX "
    "siteidindex(siteid));",
    "CREATE TABLE wq_wendquill.site (rootsiteid BIGINT NOT NULL AUTO_INCREMENT,siteid BIGINT NOT NULL DEFAULT "
    "0,version DOUBLE DEFAULT 0 NOT NULL, sitename VARCHAR(255) DEFAULT NULL,userid INT NOT NULL DEFAULT 0,suspended "
    "BOOL NOT NULL DEFAULT 0,template BOOL NOT NULL DEFAULT 0,description longtext, previewimage VARCHAR(100) NOT NULL "
    "DEFAULT '',parentsiteid INT NOT NULL DEFAULT 0, parentsiteuserid INT NOT NULL DEFAULT 0,ancestors VARCHAR(255) "
    "NOT NULL DEFAULT '',deleted BOOL NOT NULL DEFAULT 0,layoutfeatureid INT NOT NULL DEFAULT 0,creationdate DATETIME "
    "NOT NULL DEFAULT '1000-01-01 00:00:00',expirydate DATETIME NOT NULL DEFAULT '3000-01-01 "
    "00:00:00',createdbyfeatureid INT NOT NULL DEFAULT 0,chargingplanid INT NOT NULL DEFAULT 0,autosuspended BOOL NOT "
    "NULL DEFAULT 0,upstreamautosuspended BOOL NOT NULL DEFAULT 0,sitemanagerfeatureid INT NOT NULL DEFAULT "
    "0,harddeleted BOOL NOT NULL DEFAULT 0,logonfeatureid INT NOT NULL DEFAULT 0, sitefeatureid INT NOT NULL DEFAULT "
    "0, defaultfeatureid INT NOT NULL DEFAULT 0, transaction BOOL DEFAULT 0 NOT NULL, demo BOOL DEFAULT 0 NOT NULL, "
    "selfexport BOOL DEFAULT 0 NOT NULL, serverstarted BOOL DEFAULT 0 NOT NULL, sitestarted BOOL DEFAULT -1 NOT NULL, "
    "querycachettl INT NOT NULL DEFAULT 0, PRIMARY KEY (rootsiteid), UNIQUE KEY SiteIdIndex (siteid), INDEX "
    "deleted_idx(deleted));",
    "CREATE TABLE wq_wendquill.sitebillingdetails (siteid INT NOT NULL DEFAULT 0,chargingplanid INT NOT NULL DEFAULT "
    "0,startdate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00',finishdate DATETIME NOT NULL DEFAULT '1000-01-01 "
    "00:00:00',parentsiteid INT NOT NULL DEFAULT 0,parentsiteuserid INT NOT NULL DEFAULT 0,ancestors VARCHAR(255) "
    "DEFAULT NULL,PRIMARY KEY(siteid, startdate));",
    "CREATE TABLE wq_wendquill.sitegrant (siteid INT NOT NULL DEFAULT 0,userid INT NOT NULL DEFAULT 0,granttype "
    "MEDIUMINT NOT NULL DEFAULT 0,grantlinkint INT NOT NULL DEFAULT 0,grantuse BOOL NOT NULL DEFAULT "
    "0,grantrecursiveuse BOOL NOT NULL DEFAULT 0,barredbyparent BOOL NOT NULL DEFAULT 0,PRIMARY KEY(siteid, userid, "
    "granttype, grantlinkint));",
    "CREATE TABLE wq_wendquill.sitestats (siteid INT DEFAULT NULL,parentsiteid INT DEFAULT NULL,parentsiteuserid INT "
    "DEFAULT NULL,ancestors VARCHAR(255) DEFAULT NULL,megabytes DOUBLE NOT NULL DEFAULT 0,pagehits INT NOT NULL "
    "DEFAULT 0,periodstart DATETIME DEFAULT NULL,periodfinish DATETIME DEFAULT NULL,mbsent DOUBLE NOT NULL DEFAULT "
    "0,mbrecvd DOUBLE NOT NULL DEFAULT 0,INDEX siteidindex(siteid));",
    "CREATE TABLE IF NOT EXISTS wq_wendquill.schedule(siteid INT NOT NULL, featureid INT NOT NULL, subfeatureid INT "
    "DEFAULT 0 NOT NULL, tasktype INT NOT NULL, schedule VARCHAR(50) DEFAULT '' NOT NULL, lastruntime DATETIME DEFAULT "
    "'1000-01-01 00:00' NOT NULL, nextruntime DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, text VARCHAR(255), INDEX "
    "siteid_idx(siteid), INDEX featureid_idx(featureid), INDEX tasktype_idx(tasktype), INDEX "
    "lastruntime_idx(lastruntime));",
    "CREATE TABLE IF NOT EXISTS wq_wendquill.emailerror(errorid INT NOT NULL AUTO_INCREMENT, errortime DATETIME "
    "DEFAULT '1000-01-01' NOT NULL, error VARCHAR(255) DEFAULT '' NOT NULL, subject VARCHAR(255) DEFAULT '' NOT NULL, "
    "tolist LONGTEXT DEFAULT '' NOT NULL, cclist LONGTEXT DEFAULT '' NOT NULL, bcclist LONGTEXT DEFAULT '' NOT NULL, "
    "fromlist VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY (errorid), INDEX errortime_idx(errortime) );",
};

// Accepts an optional minus sign followed by digits: "-12" and "007" pass, while "", "-", "+5",
// "1.0" and " 7" do not. LoadSeedData puts accepted text into the SQL without quotes, so a looser
// check here would change what can end up in the statement. The size of the number is not checked.
bool IsWholeNumber(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    // Catches both the empty text (0 == 0) and a lone minus sign (1 == 1), which the loop below
    // would let through because it has no character to test.
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, and a byte above
        // 127 is negative where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// The line number is counted from 1 and includes blank lines, so it matches what a text editor
// shows. As the function never returns, LoadSeedData can call it in a branch and go on as if the
// check had passed.
[[noreturn]] void RaiseBadSeed(std::string_view file, long line, std::string_view what) {
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                "Seed file " + std::string(file) + ", line " + std::to_string(line) + ": " + std::string(what));
}

// The folder of the library file this code is in.
std::string LibraryFolder() {
    // dladdr looks up which loaded module contains an address. Giving it the address of this very
    // function yields the file this code was linked into, which need not be the main program.
    Dl_info info{};
    // A result of 0 means that no module was found. The fallback "." makes the seed path relative
    // to the working directory.
    if (dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) {
        return ".";
    }
    // The loader may hold the name as a relative path; absolute then resolves it against the
    // working directory at the time of this call, not at load time.
    return std::filesystem::absolute(info.dli_fname).parent_path().string();
}

} // namespace

// A configured folder wins; otherwise the seeds are looked for in "resources" beside the library.
// LoadSeedData adds the slash before the file name.
std::string Update::SeedFolder() const {
    return seedFolder_.empty() ? LibraryFolder() + "/resources" : seedFolder_;
}

// Returns true only when this call has created the database. False covers two cases, no utility
// and a database that exists already; failures are thrown instead.
bool Update::CreateCoreDb() {
    if (!utility_) {
        return false;
    }
    // The lock comes before the question whether the database exists, so that the answer and the
    // creation that follows from it fall under the same lock. Declared in the function's outer
    // scope, it also outlives the catch block with its DROP.
    UpdateLock lock(*utility_, lockWaitSeconds_);
    Schema schema(utility_);
    if (schema.HasRows("SHOW DATABASES LIKE 'wq_wendquill';")) {
        return false;
    }

    // A master database left half-made would count as existing from then on: when a statement
    // or a seed file fails, what this call created is dropped again before the error goes on.
    std::shared_ptr<DB> db = utility_->SiteDB();
    // Stays false while nothing has succeeded. The first statement is a CREATE DATABASE without IF
    // NOT EXISTS, so if that one fails, a database of this name may belong to someone else and
    // must not be dropped.
    bool created = false;
    try {
        // The order of the array matters: the database comes first, then the tables, and the
        // INSERT into installation after its table. In MySQL such CREATE statements commit
        // implicitly, so a transaction could not undo them; that is why the cleanup is a DROP.
        for (const std::string_view statement : kCreateStatements) {
            schema.Execute(statement);
            created = true;
        }
        // The list must follow the order of the values on each line of the file, because
        // LoadSeedData matches them by position. VARCHAR values are quoted; those of the other
        // types, BOOL included, must be whole numbers, so "1" is accepted and "true" is refused.
        LoadSeedData("country",
                     {{"countryid", "INT"}, {"country", "VARCHAR"}, {"eumember", "BOOL"}, {"acronym", "VARCHAR"}});
        LoadSeedData("currency", {{"currencyid", "INT"}, {"currencycode", "VARCHAR"}, {"currencysymbol", "VARCHAR"}});
        LoadSeedData("englishword", {{"word", "VARCHAR"}});
        ReloadComponentCatalogue();
    } catch (...) {
        if (created && db) {
            // Sent straight to the DB and not through Schema::Execute, which throws on failure: a
            // new exception here would take the place of the one that tells why the creation
            // failed. The result is ignored for the same reason.
            db->ExecuteQuery2("DROP DATABASE IF EXISTS wq_wendquill;", false);
        }
        throw;
    }
    return true;
}

// Each table is replaced in a transaction of its own, so an error in the second file leaves the
// component table with its new rows and componenttype with its old ones. Within CreateCoreDb the
// whole database is dropped in that case.
void Update::ReloadComponentCatalogue() {
    // Fifteen values are expected per line. The table is created with a sixteenth column, dev,
    // which is not in the list; since the rows are deleted and inserted anew, it returns to its
    // default of 0 on each reload.
    LoadSeedData("component", {{"componentid", "INT"},
                               {"componentname", "VARCHAR"},
                               {"foldername", "VARCHAR"},
                               {"componentfile", "VARCHAR"},
                               {"available", "BOOL"},
                               {"published", "BOOL"},
                               {"trialpagesquota", "INT"},
                               {"trialdaysquota", "INT"},
                               {"mandatory", "BOOL"},
                               {"layoutcomponent", "BOOL"},
                               {"standalone", "BOOL"},
                               {"section", "BOOL"},
                               {"allowcopy", "BOOL"},
                               {"allowcopywithoutdata", "BOOL"},
                               {"widget", "BOOL"}});
    // The two columns together are the table's primary key, so a pair that appears twice in the
    // file makes the INSERT fail and the old rows come back.
    LoadSeedData("componenttype", {{"componenttype", "INT"}, {"componentid", "INT"}});
}

// Lets code that holds only a Schema, such as an upgrade step, run the reload. The temporary
// Update is given the schema's utility, so both work on the same visit.
void ReloadComponentCatalogue(Schema& schema) {
    Update update;
    update.Configure(schema.Utility());
    update.ReloadComponentCatalogue();
}

// Replaces all rows of one master table with those in "<table>Data.txt". For currency, a line with
// 1, USD and $ separated by tabs becomes "(1,'USD','$')" after VALUES. The table and column names
// go into the SQL as they are, so they must come from code. The field list must not be empty, or
// removing the leading comma from a row would throw.
void Update::LoadSeedData(std::string_view table, const std::vector<SeedField>& fields) {
    // Without a utility there is no database to write to, and the call ends silently.
    if (!utility_) {
        return;
    }
    const std::string path = SeedFolder() + "/" + std::string(table) + "Data.txt";
    // A missing file is not an error: the table keeps the rows it has, which after a fresh
    // creation means none. A file that exists but cannot be opened does raise an error below.
    if (!std::filesystem::is_regular_file(path)) {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "Seed file " + path + " cannot be read.");
    }
    // The extra parentheses round the first iterator are needed; without them the compiler would
    // read this line as the declaration of a function.
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // The whole file is read and checked before any row is touched.
    std::string values;
    long lineNumber = 0;
    for (const std::string& text : platform::Split(content, "\n")) {
        // Counted before blank lines are skipped, so that error messages point to the right place.
        ++lineNumber;
        std::string_view line = text;
        // Accepts files with Windows line ends. A carriage return left in place would make a
        // number in the last column fail the check, or be stored as part of a text.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Also covers the empty piece that follows a final newline.
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> pieces = platform::Split(line, "\t");
        // Values beyond the listed fields are ignored, so a file may carry more columns than are
        // loaded.
        if (pieces.size() < fields.size()) {
            RaiseBadSeed(path, lineNumber, "fewer values than columns");
        }
        std::string row;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string& value = pieces[k];
            // An empty text is stored as '' and not as NULL, whereas an empty value in a number
            // field is refused by the branch below.
            if (fields[k].second == "VARCHAR") {
                row += ",'" + EscapeSqlText(value) + "'";
            } else if (IsWholeNumber(value)) {
                row += ",";
                row += value;
            } else {
                RaiseBadSeed(path, lineNumber, "the value of " + fields[k].first + " is not a whole number");
            }
        }
        // Each value and each row is added with a comma in front, and the first comma is cut off
        // afterwards. Two rows give ",(1,'a'),(2,'b')" here, and substr(1) in the INSERT starts at
        // the first bracket.
        values += ",(" + row.substr(1) + ")";
    }

    // Naming the columns lets the table have others that the file does not fill; those take their
    // defaults.
    std::string columns;
    for (const auto& field : fields) {
        columns += (columns.empty() ? "" : ",") + field.first;
    }

    Schema schema(utility_);
    // The transaction refuses to start when one is open on the connection already, so callers must
    // not be inside one. It keeps a reference to schema and therefore has to be declared after it.
    Transaction transaction(schema);
    // DELETE can be rolled back if the INSERT fails; TRUNCATE would commit implicitly in MySQL.
    schema.Execute("DELETE FROM wq_wendquill." + std::string(table) + ";");
    // A file that exists but has no rows empties the table; an INSERT without rows would be a
    // syntax error. All rows go in one statement, so the server's packet limit bounds the size of
    // a seed file.
    if (!values.empty()) {
        schema.Execute("INSERT INTO wq_wendquill." + std::string(table) + "(" + columns + ") VALUES" +
                       values.substr(1) + ";");
    }
    // Any exception before this point leaves the transaction uncommitted, and its destructor
    // brings the old rows back.
    transaction.Commit();
}

} // namespace wq::update
