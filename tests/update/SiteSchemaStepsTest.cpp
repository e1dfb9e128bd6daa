// The site-schema steps on minimal hand-made site databases that hold just what the steps touch:
// the whole run from the oldest version (with and without the tables only some sites have), and
// the steps that move data or decide on what they find, case by case.

#include "StepsFixture.h"

#include "core/sites/SiteSchema.h"

#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "update/Steps.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace wq::test {
namespace {

using namespace wq::update;

namespace fs = std::filesystem;

// Runs the site-schema steps against a throw-away database of one made-up site and compares the
// result with written-out expectations. A test creates small tables through admin, runs either the
// steps from a given version onwards (RunAll) or those of a single threshold (RunSiteStepsAt), and
// reads columns, indexes, tables or rows back through probe and admin. The fixture empties the
// database before a test and drops it afterwards, so tests share no rows. A ScopedRoot local to a
// test gives the file steps a folder of their own. Many tests run their steps twice, because a
// repeated run has to leave schema and data unchanged.
constexpr long kSiteId = 91101;
// This has to stay "wq_" followed by kSiteId: the steps receive the site number, while the tests
// create and read tables through this name. The number is also spelled out in the queries of
// StepCases and in folder paths such as wwwroot/sites/91101, so a change of the site number has to
// reach those places too.
const std::string kDb = "wq_91101";

// The tables every site database has, each with nothing but its key or the columns a step reads.
const std::vector<std::string> kBaseTables = {
    "layoutzone(layoutzoneid INT NOT NULL, PRIMARY KEY(layoutzoneid))",
    "security(userid INT NOT NULL, PRIMARY KEY(userid))",
    "attribute(attributeid INT NOT NULL, value VARCHAR(50), PRIMARY KEY(attributeid))",
    "layoutelement(elementid INT NOT NULL, PRIMARY KEY(elementid))",
    "setting(settingid INT NOT NULL, PRIMARY KEY(settingid))",
    "feature(featureid INT NOT NULL, PRIMARY KEY(featureid))",
    "userlock(userid INT NOT NULL)",
    "navigation(navigationid INT NOT NULL, PRIMARY KEY(navigationid))",
    "usergroup(userid INT NOT NULL, groupid INT NOT NULL)",
    "tag(tagid INT NOT NULL, PRIMARY KEY(tagid))",
    "email(emailid INT NOT NULL, PRIMARY KEY(emailid))",
    "cachegrantpermission(cacheid INT NOT NULL)",
    "cachesetting(cacheid INT NOT NULL, settingid INT NOT NULL)",
    "featurecache(featureid INT NOT NULL, cacheid INT NOT NULL)",
    "eventpart(eventpartid INT NOT NULL, PRIMARY KEY(eventpartid))",
    "text(textid INT NOT NULL, PRIMARY KEY(textid))",
    "image(imageid INT NOT NULL, PRIMARY KEY(imageid))",
};

// The tables only some sites have.
const std::vector<std::string> kOptionalTables = {
    "formtemplateinstancefield(fieldid INT NOT NULL, PRIMARY KEY(fieldid))",
    "formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL, targetformfeatureid INT "
    "DEFAULT 0 NOT NULL, options INT DEFAULT 0 NOT NULL, defaultvalue VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY "
    "KEY(formfieldid))",
    "formlink(formfieldid INT NOT NULL, productlinkprice FLOAT DEFAULT 0 NOT NULL)",
    "form(formfeatureid INT NOT NULL, securefiles BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(formfeatureid))",
    "charge(chargeid INT NOT NULL, PRIMARY KEY(chargeid))",
    "formtemplateinstance(instanceid INT NOT NULL, PRIMARY KEY(instanceid))",
    "orderitem(orderitemid INT NOT NULL, basketid INT NOT NULL, orderid INT NOT NULL, price FLOAT DEFAULT 0 NOT "
    "NULL, PRIMARY KEY(orderitemid))",
    "formloadingproperty(featureid INT NOT NULL)",
    "forum(elementid INT NOT NULL, PRIMARY KEY(elementid))",
    "formtemplatefield(fieldid INT NOT NULL, featureid INT NOT NULL, PRIMARY KEY(fieldid))",
    "customerorder(orderid INT NOT NULL, grossamount FLOAT DEFAULT 0 NOT NULL, chargetotal FLOAT DEFAULT 0 NOT NULL, "
    "completed BOOL DEFAULT 0 NOT NULL, locked BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(orderid))",
    "commission(commissionid INT NOT NULL, percentage FLOAT DEFAULT 0 NOT NULL, commission FLOAT DEFAULT 0 NOT "
    "NULL, PRIMARY KEY(commissionid))",
    "accesscodeaccount(accountid INT NOT NULL, associatepercentage FLOAT DEFAULT 0 NOT NULL, PRIMARY "
    "KEY(accountid))",
    "formtemplateviewfield(fieldid INT NOT NULL, PRIMARY KEY(fieldid))",
    "basket(basketid INT NOT NULL, orderid INT NOT NULL, PRIMARY KEY(basketid))",
    "formfieldexpressionfield(fieldid INT NOT NULL, prefix VARCHAR(100) DEFAULT '' NOT NULL, suffix VARCHAR(100) "
    "DEFAULT '' NOT NULL, PRIMARY KEY(fieldid))",
    "externallookupfeedfield(fieldid INT NOT NULL, requestparamname VARCHAR(50) DEFAULT '' NOT NULL, UNIQUE INDEX "
    "fieldid_idx(fieldid))",
    "datafeedfield(fieldid INT NOT NULL, PRIMARY KEY(fieldid))",
    "oauthconsumer(consumerid INT NOT NULL, PRIMARY KEY(consumerid))",
    "queryfieldsrc(srcid INT NOT NULL, PRIMARY KEY(srcid))",
    "queryjoin(joinid INT NOT NULL, PRIMARY KEY(joinid))",
    "formtemplate(templateid INT NOT NULL, PRIMARY KEY(templateid))",
    "orderpayment(paymentid INT NOT NULL, amount FLOAT DEFAULT 0 NOT NULL, PRIMARY KEY(paymentid))",
    "chargeregion(regionid INT NOT NULL, price FLOAT DEFAULT 0 NOT NULL, PRIMARY KEY(regionid))",
    "chargeregionvalueband(bandid INT NOT NULL, bandstart FLOAT DEFAULT 0 NOT NULL, price FLOAT DEFAULT 0 NOT NULL, "
    "PRIMARY KEY(bandid))",
};

// What a check of a step case looks at (Observe): a table's columns or indexes through the probe,
// the site database's tables, or else the rows of a query.
std::string Cols(const std::string& table) {
    // The prefix, with its blank, is eight characters long, and Observe cuts off exactly eight.
    // Cols("setting") gives "columns setting", from which Observe takes "setting" as the table
    // name.
    return "columns " + table;
}
std::string Idx(const std::string& table) {
    // "indexes " has the same eight characters as the prefix of Cols, so Observe can use one
    // offset for both.
    return "indexes " + table;
}
std::string Tables() {
    // Observe compares this word as a whole, so it takes no table name and cannot be mistaken for
    // a query.
    return "tables";
}

// Whether some step function or addition has exactly this threshold.
bool AnySiteStepAt(double threshold) {
    // The loop takes the addresses of what the two functions return, so both have to return
    // references to vectors of the same type that outlive the call.
    for (const auto* steps : {&SiteSchemaStepsFirstHalf(), &SiteSchemaStepsSecondHalf()}) {
        for (const SiteStep& step : *steps) {
            // The comparison of the two doubles is exact. It holds because a test writes the
            // threshold as the same decimal literal as the step table; a value reached by
            // arithmetic could differ in its last bit and find nothing.
            if (step.threshold == threshold) {
                return true;
            }
        }
    }
    // Additions count as well as step functions, because a threshold may consist of table
    // additions with no function behind it.
    for (const SchemaAddition& addition : SiteSchemaAdditions()) {
        if (addition.threshold == threshold) {
            return true;
        }
    }
    return false;
}

// The steps of exactly this threshold, as the dispatcher runs them.
void RunSiteStepsAt(Schema& schema, double threshold) {
    // Without this check a mistyped threshold could select nothing, and a case that expects no
    // change would pass. ASSERT_TRUE leaves this helper alone, not the calling test: the steps are
    // then not run, the failure is recorded, and the test goes on to its own checks.
    ASSERT_TRUE(AnySiteStepAt(threshold)) << "no step at " << threshold;
    // StepSelection::At picks the steps of one threshold, in contrast to the StepSelection made
    // from a version in RunAll. Steps of earlier thresholds do not run first, so a test has to
    // create whatever tables and columns the chosen step expects to find.
    RunSiteSchemaSteps(schema, kSiteId, StepSelection::At(threshold));
}

// An installation root of its own, so that the file steps see only the files a test puts there.
class ScopedRoot : public TempFolder {
public:
    // Base classes are constructed before members, so the folder exists when Path() is read for
    // WQ_ROOT. On destruction the order is reversed: root_ goes first and the folder after it. A
    // test has to declare its ScopedRoot before it runs steps that look up the root.
    ScopedRoot() : root_("WQ_ROOT", Path().c_str()) {}
    // Paths are relative to the installation root, so root / "wwwroot/sites/91101" names the web
    // folder of the test site.
    fs::path operator/(const std::string& relative) const { return Path() / relative; }
    void Write(const std::string& relative, const std::string& content) const { Put(relative, content); }

private:
    ScopedEnv root_;
};

// Adds one empty site database to what StepsTest provides. Schema, admin and probe come from the
// base: schema is what the steps are run with, admin creates tables and runs plain SQL, and probe
// reports the shape that results. The helpers name the database through kDb, so a test passes bare
// table names.
class SiteSchemaStepsTest : public StepsTest {
protected:
    void SetUp() override {
        // The base has to be set up first, since Recreate and the connection it works with belong
        // to it. The tests rely on finding no tables after Recreate: their CREATE TABLE statements
        // carry no IF NOT EXISTS.
        StepsTest::SetUp();
        Recreate(kDb);
    }
    void TearDown() override {
        // The database is dropped while the base is still set up, in the reverse order of SetUp.
        // IF EXISTS keeps the clean-up from failing when a test has ended without the database.
        admin.Exec("DROP DATABASE IF EXISTS " + kDb);
        StepsTest::TearDown();
    }
    void Create(const std::vector<std::string>& tables) {
        for (const std::string& table : tables) {
            // A table string starts directly with the name, since the database name and a point
            // are put in front of it: "setting(settingid INT NOT NULL)" becomes "CREATE TABLE
            // wq_91101.setting(settingid INT NOT NULL)".
            admin.Exec("CREATE TABLE " + kDb + "." + table);
        }
    }
    // The version is the one the site is taken to stand at. With 1.0, which lies below the lowest
    // threshold of 1.0001, the whole schema run is carried out; with 1.0272 just the tail is left.
    // Nothing here stores a new version, so calling it again with the same number selects the same
    // steps again.
    void RunAll(double version) { RunSiteSchemaSteps(schema, kSiteId, StepSelection{version}); }

    // The columns the run added to each table: the table's columns after the run minus those before.
    std::map<std::string, std::string> AddedColumns(const std::map<std::string, std::set<std::string>>& before) {
        std::map<std::string, std::string> added;
        for (const ColumnShape& column : probe.ColumnShapes(kDb)) {
            // A table missing from before was made by the run itself and is left out, as its
            // columns are not additions to something that existed. A column that a step replaces
            // under its old name does not count as added either, because the comparison goes by
            // name.
            auto it = before.find(column.table);
            if (it != before.end() && !it->second.count(column.name)) {
                // Names are joined in the order in which the probe reports them, so the expected
                // strings check the position of new columns as well as their presence. The first
                // name gets no comma: "hidden" and then "redirecttype" give "hidden,redirecttype".
                added[column.table] += (added[column.table].empty() ? "" : ",") + column.name;
            }
        }
        return added;
    }
    std::map<std::string, std::set<std::string>> ColumnsNow() {
        std::map<std::string, std::set<std::string>> columns;
        for (const ColumnShape& column : probe.ColumnShapes(kDb)) {
            // The name sets serve for look-up alone; the column order is taken from the later
            // probe in AddedColumns. This has to be called before the run, otherwise no column
            // would appear as new.
            columns[column.table].insert(column.name);
        }
        return columns;
    }
    // One string selects the kind of check, which lets a step case list schema and data
    // expectations side by side. The prefixes are tried first and whatever matches none of them is
    // sent to the database as SQL, so a misspelt prefix ends up as a failing query.
    std::vector<std::string> Observe(const std::string& what) {
        if (what.starts_with("columns ")) {
            return probe.Columns(kDb, what.substr(8));
        }
        if (what.starts_with("indexes ")) {
            return probe.Indexes(kDb, what.substr(8));
        }
        if (what == Tables()) {
            return probe.Tables(kDb);
        }
        return admin.Rows(what);
    }
};

// The step functions and the additions together run at the 93 thresholds of the site schema, each
// table ascending; the steps of 1.0028 and 1.0249 run again at 1.0030 and 1.0250, and 1.0260 repeats
// 1.0259 with one index more.
TEST_F(SiteSchemaStepsTest, StepTablesAscendAndRepeatTheSharedSteps) {
    std::vector<SiteStep> steps = SiteSchemaStepsFirstHalf();
    // begin() and end() come from two separate calls, which is valid because the function returns
    // a reference to one lasting vector. The first half is copied so that the second can be
    // appended; the joined list then lets the order check below cover the seam between the halves
    // too.
    steps.insert(steps.end(), SiteSchemaStepsSecondHalf().begin(), SiteSchemaStepsSecondHalf().end());
    const std::vector<SchemaAddition>& additions = SiteSchemaAdditions();
    std::set<double> thresholds;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Two step functions may not share a threshold, hence the strict comparison. For k == 0
        // there is no predecessor, and the short circuit keeps steps[k - 1] from being read.
        EXPECT_TRUE(k == 0 || steps[k - 1].threshold < steps[k].threshold) << k;
        thresholds.insert(steps[k].threshold);
    }
    for (std::size_t k = 0; k < additions.size(); ++k) {
        // Equal neighbours are allowed here, unlike with the step functions, because one threshold
        // may add several columns or indexes; 1.0249 has three.
        EXPECT_TRUE(k == 0 || additions[k - 1].threshold <= additions[k].threshold) << k;
        thresholds.insert(additions[k].threshold);
    }
    // The set counts a threshold once, even if a step function and several additions share it. A
    // new step at a new threshold therefore has to raise this number, and one added at the end has
    // to change the highest threshold checked below as well.
    EXPECT_EQ(thresholds.size(), 97u);
    EXPECT_DOUBLE_EQ(*thresholds.begin(), 1.0001);
    EXPECT_DOUBLE_EQ(*thresholds.rbegin(), 1.0274);

    auto stepAt = [&](double threshold) {
        for (const SiteStep& step : steps) {
            if (step.threshold == threshold) {
                return step.run;
            }
        }
        // An unknown threshold gives an empty function value, which keeps the return type the same
        // as that of step.run.
        return SiteStepFn{};
    };
    // This has to be checked before the comparison that follows: if both thresholds were missing,
    // two empty values would compare equal and the shared step would seem to be there.
    EXPECT_NE(stepAt(1.0028), nullptr);
    EXPECT_EQ(stepAt(1.0028), stepAt(1.0030));
    auto additionsAt = [&](double threshold) {
        std::vector<std::string> rows;
        for (const SchemaAddition& addition : additions) {
            if (addition.threshold == threshold) {
                // The three parts become one string such as "basket.orderid_idx orderid", so that
                // rows of different thresholds can be compared without the threshold itself, which
                // necessarily differs.
                rows.push_back(std::string(addition.table) + "." + std::string(addition.name) + " " +
                               std::string(addition.definition));
            }
        }
        return rows;
    };
    // The count keeps the next comparison from passing on two empty lists.
    EXPECT_THAT(additionsAt(1.0249), ::testing::SizeIs(3));
    EXPECT_EQ(additionsAt(1.0249), additionsAt(1.0250));
    std::vector<std::string> again = additionsAt(1.0259);
    // The extra index has to come last, since vectors compare element by element in order: 1.0260
    // must list the additions of 1.0259 in the same sequence and then this one.
    again.push_back("basket.orderid_idx orderid");
    EXPECT_EQ(additionsAt(1.0260), again);
}

// The whole run on a site that has every table: what each table gains, the tables made, and a
// second run that changes nothing.
TEST_F(SiteSchemaStepsTest, FullSiteGainsEveryColumnIndexAndTable) {
    // The whole run includes the steps that copy template files, so it needs a root of its own.
    // The folder is left empty here, as the test looks at the database alone.
    ScopedRoot root;
    Create(kBaseTables);
    Create(kOptionalTables);
    // The snapshot is taken after both lists of tables are created and before the run; it is the
    // baseline that AddedColumns subtracts.
    const auto before = ColumnsNow();
    RunAll(1.0);

    // A table that gains nothing is listed with an empty string, so an unwanted addition to it is
    // noticed. The loop below walks this map alone: a table added to kBaseTables or
    // kOptionalTables needs an entry here to be checked. The table formloadingproperty has none,
    // because the run renames it to formmappingproperty.
    const std::map<std::string, std::string> expected = {
        {"accesscodeaccount", ""},
        {"attribute", ""},
        {"basket", "lastreferer"},
        {"cachegrantpermission", ""},
        {"cachesetting", ""},
        {"charge", "chargeoptionid,password"},
        {"chargeregion", ""},
        {"chargeregionvalueband", ""},
        {"commission", ""},
        {"customerorder",
         "billingaddress1,billingaddress2,billingtown,billingcounty,customerpurchasenumber,shippingaddress1,"
         "shippingaddress2,shippingtown,shippingcounty,shippingtelephone,customervatnumber,accountamount,live,"
         "accountamountsetmax,billingfax,shippingfax,grossamountcalculated,chargetotalcalculated,"
         "accountamountverified,shippingnotes"},
        {"datafeedfield", "pointer"},
        {"email", "personalized,adddefaultparentparams"},
        {"eventpart", "copiedeventpartid"},
        {"externallookupfeedfield",
         "lookupfieldid,minrequestlength,maxrequestlength,createlinkedrecords,responsevalueprefix,responsevaluesuffix,"
         "linkonextended,parentlookupfieldid,featureid,formfieldid,extendedcachecontrol,alwaysupdate,"
         "responsesequencexpath"},
        {"feature", "hidden,redirecttype,blankcontent,inlinechildnav,permissioncacheid,stylecacheid,redirectlinktype"},
        {"featurecache", ""},
        {"form", ""},
        {"formfield",
         "blankoptiontext,indexed,targetqueryfeatureid,targetqueryvaluefieldid,targetquerytextfieldid,"
         "pageparamcompletion,pageparamtype,targetformtextfieldid,targetformorderbyfieldid,targetformorderbytype,"
         "integer_value,directurlreplacementchar,directurlreplacedotandq,maxlength,linkoutreftype,linkinreftype"},
        {"formfieldexpressionfield", "prefixlen,suffixlen"},
        {"formlink", "objformid"},
        {"formtemplate", "customviewconfigured,qbxviewconfigured"},
        {"formtemplatefield",
         "linktype,hovertype,hovertarget,hoverqueryfieldid,hovernewwin,hoverallparams,prefix,suffix,charreplacement,"
         "prefixlen,suffixlen,linkrel,linktitlequeryfieldid,groupby,replacedotandq,regexid,outputtype,urlencode"},
        {"formtemplateinstance",
         "logsearchdetails,enableajax,ajaxchannels,ajaxinitialrecords,ajaxhoverblockms,maxrecords,minrecords,"
         "applyinitialparameterstring,shownocriteriatext,surroundtype,surround,ajaxhideonmouseout,recurse,"
         "initialrecordstype,initialajaxcalltype,initialajaxcallelementid,cachettl"},
        {"formtemplateinstancefield", "valuetype,requirevalue,criteriatype,saveincookie,applyto"},
        {"formtemplateviewfield", "hideitemifnooptions,text,displaytype,datamodtype,float_value"},
        {"forum", "latestelementid,latestpublishedelementid,postings,publishedpostings,threadroot"},
        {"image", "title"},
        {"layoutelement", "showtype"},
        {"layoutzone", "navroot,navoffset,navdepth,startshowdelay,startfadein,starthidedelay,startfadeout,"
                       "inlinechildnav"},
        {"navigation", "xmlmaplastmod,xmlmapchangefreq,xmlmaplastmodspec,xmlmapignore,xmlmappriority"},
        {"oauthconsumer", "callbackusernameparam"},
        {"orderitem", "usergroupid,availabilitydelay,availablefrom,descriptionstylesheetids,expirystacktype"},
        {"orderpayment", ""},
        {"queryfieldsrc", "subtype"},
        {"queryjoin", "srcfieldsubtype,objfieldsubtype"},
        {"security", "validationstate,validated,address1,address2,town,county,receiveemails,referalid"},
        {"setting", "float_value,textlen"},
        {"tag", "media,subownerid,cssorder"},
        {"text", "publishfuturepermission"},
        {"usergroup", "validfrom,validuntil"},
        {"userlock", "subfeatureid"},
    };
    // The map is not const because the loop reads it with operator[]. AddedColumns has no entry
    // for a table without new columns; operator[] then creates an empty string, which equals the
    // "" in the expectation.
    auto added = AddedColumns(before);
    for (const auto& [table, columns] : expected) {
        EXPECT_EQ(added[table], columns) << table;
    }
    // The float conversion puts the new DOUBLE column last; the conversions keep the column types.
    const char* shapes[][3] = {
        {"setting", "float_value", "double|0|NO"},
        {"navigation", "xmlmappriority", "double|0|NO"},
        {"layoutzone", "startfadeout", "double|0|NO"},
        {"commission", "percentage", "double|0|NO"},
        {"accesscodeaccount", "associatepercentage", "double|0|NO"},
        {"formtemplateviewfield", "float_value", "float|0|NO"},
        {"commission", "commission", "decimal(17,2)|0.00|NO"},
        {"formlink", "productlinkprice", "decimal(17,2)|0.00|NO"},
        {"customerorder", "grossamount", "decimal(17,2)|0.00|NO"},
        {"orderitem", "price", "decimal(17,2)|0.00|NO"},
        {"orderpayment", "amount", "decimal(17,2)|0.00|NO"},
        {"ordercharge", "chargeamount", "decimal(17,2)|0.00|NO"},
        {"chargeregionvalueband", "bandstart", "decimal(17,2)|0.00|NO"},
        {"attribute", "value", "varchar(255)|''|NO"},
        {"formfield", "defaultvalue", "longtext|''|NO"},
        {"rssfilelookup", "dir", "varchar(15)|NULL|YES"},
        {"externallookupfeedfield", "lookupfieldid", "int(11)|<none>|NO|auto_increment"},
        {"feature", "redirecttype", "int(11)|302|NO"},
        {"formfield", "directurlreplacementchar", "char(1)|'-'|NO"},
    };
    for (const auto& s : shapes) {
        EXPECT_EQ(probe.Column(kDb, s[0], s[1]), s[2]) << s[0] << "." << s[1];
    }
    const char* indexes[][3] = {
        {"orderitem", "basketid_idx", "basketid"},
        {"orderitem", "irderid_idx", "orderid"},
        {"feature", "hidden_idx", "hidden"},
        {"feature", "permissioncacheid_idx", "permissioncacheid"},
        {"cachegrantpermission", "cacheid_idx", "cacheid"},
        {"cachesetting", "settingid_idx", "settingid"},
        {"featurecache", "featureid_idx", "featureid"},
        {"forum", "threadroot_idx", "threadroot"},
        {"taskstatus", "PRIMARY", "<missing>"},
        {"taskstatus", "type_idx", "type"},
        {"formlink", "objformid_idx", "objformid"},
        {"customerorder", "completed_idx", "completed"},
        {"customerorder", "live_idx", "live"},
        {"customerorder", "locked_idx", "locked"},
        {"datafeedfield", "pointer_idx", "pointer"},
        {"externallookupfeedfield", "PRIMARY", "unique lookupfieldid"},
        {"externallookupfeedfield", "fieldid_idx", "fieldid"},
        {"externallookupfeedfield", "formfieldid_idx", "formfieldid"},
        {"formfield", "featureid_idx", "featureid"},
        {"textembed", "major_idx", "major"},
        {"textcache", "ref3_idx", "ref3"},
        {"formtemplatefield", "featureid_idx", "featureid"},
        {"basket", "orderid_idx", "orderid"},
        {"searchlog", "PRIMARY", "unique searchlogid"},
    };
    for (const auto& i : indexes) {
        // An index reads as its column list, with "unique " in front where it is unique, and
        // "<missing>" where there is none by that name. The entry taskstatus PRIMARY thus demands
        // that the key is gone, and externallookupfeedfield fieldid_idx that the index, created as
        // unique in kOptionalTables, has become a plain one.
        EXPECT_EQ(probe.Index(kDb, i[0], i[1]), i[2]) << i[0] << "." << i[1];
    }
    // The list has to be complete and in name order, so a table made by a new step must be
    // inserted at its alphabetical place. The parentheses around the vector are needed because the
    // preprocessor does not treat braces as grouping and would split the macro's arguments at the
    // commas.
    EXPECT_EQ(probe.Tables(kDb), (std::vector<std::string>{"accesscodeaccount",
                                                           "accountproportion",
                                                           "attribute",
                                                           "basket",
                                                           "cachegrantpermission",
                                                           "cachesetting",
                                                           "charge",
                                                           "chargegroup",
                                                           "chargegrouptochargegroup",
                                                           "chargegrouptoitemtype",
                                                           "chargeoption",
                                                           "chargeregion",
                                                           "chargeregionvalueband",
                                                           "commission",
                                                           "customerorder",
                                                           "datafeedfield",
                                                           "email",
                                                           "eventdelay",
                                                           "eventpart",
                                                           "eventpartproperty",
                                                           "eventpartpropertyvalue",
                                                           "eventwakeup",
                                                           "externallookupfeedfield",
                                                           "externallookupfeedparam",
                                                           "externallookupfeedurl",
                                                           "feature",
                                                           "featurecache",
                                                           "featurenamevalue",
                                                           "featureperformanceday",
                                                           "featuresetting",
                                                           "form",
                                                           "formfield",
                                                           "formfieldexpressionfield",
                                                           "formlink",
                                                           "formmappingproperty",
                                                           "formrecorddelete",
                                                           "formtemplate",
                                                           "formtemplatefield",
                                                           "formtemplateinstance",
                                                           "formtemplateinstancefield",
                                                           "formtemplateviewfield",
                                                           "forum",
                                                           "htmlcache",
                                                           "image",
                                                           "layoutelement",
                                                           "layoutzone",
                                                           "logintoken",
                                                           "navigation",
                                                           "oauthconsumer",
                                                           "ordercharge",
                                                           "orderchargeoption",
                                                           "orderitem",
                                                           "orderpasswordchargeoption",
                                                           "orderpayment",
                                                           "ordertermsagreed",
                                                           "passwordreset",
                                                           "performanceblock",
                                                           "plaintext",
                                                           "queryfieldsrc",
                                                           "queryindex",
                                                           "queryjoin",
                                                           "regularexpression",
                                                           "rssfilelookup",
                                                           "searchlog",
                                                           "security",
                                                           "setting",
                                                           "settingcountry",
                                                           "tag",
                                                           "taskstatus",
                                                           "text",
                                                           "textcache",
                                                           "textembed",
                                                           "textembedproperty",
                                                           "usergroup",
                                                           "userlock",
                                                           "userperformanceday"}));

    // Every selected step now meets its own result: columns, indexes and tables that already
    // exist. A step that adds something without looking first would fail here, and one that
    // converts a column again in another way would show up as a changed shape.
    const auto shape = probe.Shape(kDb);
    RunAll(1.0);
    EXPECT_EQ(probe.Shape(kDb), shape);
}

// A site of the version before the log-in tables (its database as a new site had it then) reaches by the
// step exactly the shape a new site has now; a second run changes nothing.
TEST_F(SiteSchemaStepsTest, TheLogInStepGivesALastVersionSiteTheShapeOfANewOne) {
    for (const auto& statement : SiteSchema::CreationStatements(kSiteId)) {
        std::string sql = statement.sql;
        if (!statement.qualified) {
            // Statements that do not name the database get it inserted directly behind the leading
            // keywords. "CREATE TABLE " is 13 characters long, so the name goes in at position 13,
            // giving "CREATE TABLE wq_91101." and the table; for "INSERT INTO " it is position 12.
            // An unqualified statement of another kind would be cut at the wrong place, so these
            // two forms are a precondition.
            const std::string head = sql.starts_with("INSERT INTO ") ? "INSERT INTO " : "CREATE TABLE ";
            sql.insert(head.size(), kDb + ".");
        }
        admin.Exec(sql);
    }
    // The shape of a new site is recorded before it is altered and serves as the target for both
    // runs.
    const auto fresh = probe.Shape(kDb);
    // The new site is set back by hand: the password column returns to 50 characters and the two
    // log-in tables disappear. If a later step changes the creation statements, its change has to
    // be undone here as well, or the run will no longer start from an older shape.
    admin.Exec({"ALTER TABLE " + kDb + ".security MODIFY COLUMN password VARCHAR(50) NOT NULL DEFAULT ''",
                "DROP TABLE " + kDb + ".logintoken", "DROP TABLE " + kDb + ".passwordreset"});
    // If the statements above left the shape as it was, the comparison after the run would pass
    // even with steps that do nothing. ASSERT stops the test in that case.
    ASSERT_NE(probe.Shape(kDb), fresh);
    // The run does not end with the log-in step: thresholds go up to 1.0274, so the later steps
    // work on this site too. They also have to leave the shape that a new site has, which ties the
    // creation statements and the step tables together.
    RunAll(1.0265);
    EXPECT_EQ(probe.Shape(kDb), fresh);
    RunAll(1.0265);
    EXPECT_EQ(probe.Shape(kDb), fresh);
}

// The forum's address column widens to 45 characters, keeping what it holds; a site without a forum gets none.
TEST_F(SiteSchemaStepsTest, TheForumAddressWidensForIpv6) {
    ScopedRoot root;
    // The column starts at 20 characters, enough for a dotted IPv4 address and too narrow for a
    // full IPv6 one.
    Create({"forum(elementid INT AUTO_INCREMENT, ipaddress VARCHAR(20) DEFAULT '' NOT NULL, PRIMARY KEY(elementid))"});
    admin.Exec("INSERT INTO " + kDb + ".forum(ipaddress) VALUES ('192.0.2.1')");
    RunAll(1.0272);
    EXPECT_EQ(admin.Scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + kDb +
                           "' AND TABLE_NAME = 'forum' AND COLUMN_NAME = 'ipaddress'"),
              "varchar(45)");
    EXPECT_EQ(admin.Scalar("SELECT ipaddress FROM " + kDb + ".forum"), "192.0.2.1");
    admin.Exec("UPDATE " + kDb + ".forum SET ipaddress = '2001:0db8:85a3:0000:0000:8a2e:0370:7334'");
    // The address has eight groups of four digits and seven colons, 8 * 4 + 7 = 39 characters.
    // Reading back 39 shows that it was stored whole, where the old width of 20 could not have
    // held it.
    EXPECT_EQ(admin.Scalar("SELECT LENGTH(ipaddress) FROM " + kDb + ".forum"), "39");
}

// The lookup feeds' secrets: the URL password widens and every plain password and signature key is protected, one
// row at a time; protected values, other parameters and a key whose protected text would not fit stay; a second run
// changes nothing.
TEST_F(SiteSchemaStepsTest, TheLookupSecretsStepProtectsPlainPasswordsAndKeys) {
    ScopedRoot root;
    const platform::DataProtection protection;
    // A value that is already protected goes in beside the plain ones. The step has to recognise
    // it and leave it byte for byte; protecting it again would put a second layer around it, and a
    // single Unprotect would no longer give the plain text.
    const std::string already = protection.Protect("kept");
    // The key itself fits the 255 characters of textvalue, but its protected form would be longer.
    // It stands for the case in which the step has to keep the plain value, since a shortened
    // protected text could not be turned back.
    const std::string longKey(200, 'k');
    Create({"externallookupfeedurl(featureid INT DEFAULT 0 NOT NULL, url VARCHAR(255) DEFAULT '' NOT NULL, username "
            "VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(50) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT "
            "NULL, INDEX featureid_idx(featureid))",
            "externallookupfeedparam(paramid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name VARCHAR(255) "
            "DEFAULT '' NOT NULL, type INT DEFAULT 0 NOT NULL, textvalue VARCHAR(255) DEFAULT '' NOT NULL, longvalue "
            "INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, minlength INT DEFAULT -1 NOT NULL, maxlength "
            "INT DEFAULT -1 NOT NULL, PRIMARY KEY(paramid), INDEX featureid_idx(featureid))"});
    // The first password passes through two kinds of escaping. C++ turns the four backslashes into
    // two and SQL reads those as one, while the doubled quote becomes a single one, so the stored
    // value is o'pen\sesame. Quote and backslash are there to show that the step handles such text
    // unharmed. The third row has an empty password, which must stay empty.
    admin.Exec("INSERT INTO " + kDb +
               ".externallookupfeedurl(featureid, url, username, password, sequence) VALUES "
               "(7, 'https://a.example/x', 'ann', 'o''pen\\\\sesame', 1), (7, 'https://b.example/x', 'bob', '" +
               already + "', 2), (8, 'https://c.example/x', '', '', 1)");
    // Type 3 marks the signature keys in this data. The row 'q' has type 0 and must keep its
    // readable text, which shows that the step selects by type and not by whether a value is
    // protected yet.
    admin.Exec("INSERT INTO " + kDb +
               ".externallookupfeedparam(featureid, name, type, textvalue) VALUES (7, 'sig', 3, "
               "'signing key'), (7, 'q', 0, 'plain value'), (7, 'sig2', 3, '" +
               already + "'), (7, 'long', 3, '" + longKey + "')");
    RunAll(1.0266);
    const auto passwords = [&] {
        // The table has no key of its own, so feature and sequence give the fixed order: the rows
        // (7, 1), (7, 2) and (8, 1) arrive as elements 0, 1 and 2.
        return admin.Rows("SELECT password FROM " + kDb + ".externallookupfeedurl ORDER BY featureid, sequence");
    };
    const auto values = [&] {
        return admin.Rows("SELECT textvalue FROM " + kDb + ".externallookupfeedparam ORDER BY paramid");
    };
    EXPECT_EQ(admin.Scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + kDb +
                           "' AND TABLE_NAME = 'externallookupfeedurl' AND COLUMN_NAME = 'password'"),
              "varchar(255)");
    const auto afterFirst = passwords();
    // The size is asserted because the lines that follow index into the vector; with fewer rows
    // they would read past its end.
    ASSERT_EQ(afterFirst.size(), 3u);
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(afterFirst[0]));
    // Unprotecting what the step wrote checks more than the form of the text: the step and the
    // test have to agree on the protection, and the original has to come back complete.
    EXPECT_EQ(protection.Unprotect(afterFirst[0]), "o'pen\\sesame");
    EXPECT_EQ(afterFirst[1], already);
    EXPECT_EQ(afterFirst[2], "");
    const auto keys = values();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(protection.Unprotect(keys[0]), "signing key");
    EXPECT_EQ(keys[1], "plain value");
    EXPECT_EQ(keys[2], already);
    EXPECT_EQ(keys[3], longKey);

    RunAll(1.0266);
    // Equality with the first result proves that the second run left the texts alone. Checking the
    // unprotected value instead would not notice a row that had been written anew.
    EXPECT_EQ(passwords(), afterFirst);
    EXPECT_EQ(values(), keys);
}

// The OAuth secrets: the consumer secret, the token and the token secret widen for their protected text and every
// plain value of the three is protected, one row at a time; protected and empty values stay; a second run changes
// nothing.
TEST_F(SiteSchemaStepsTest, TheOAuthSecretsStepWidensAndProtectsPlainSecrets) {
    ScopedRoot root;
    const platform::DataProtection protection;
    const std::string already = protection.Protect("kept");
    Create({"oauthconsumer(consumerid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, consumerkey VARCHAR(255) "
            "DEFAULT '' NOT NULL, secret VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY (consumerid))",
            "oauthtoken(tokenid INT AUTO_INCREMENT, consumerid INT DEFAULT 0 NOT NULL, token VARCHAR(255) DEFAULT '' "
            "NOT NULL, secret VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY (tokenid))"});
    // The three consumers cover the three states of a secret: plain, protected and empty. The
    // plain one is stored as it's\plain, once C++ and SQL have each removed their level of
    // escaping.
    admin.Exec("INSERT INTO " + kDb + ".oauthconsumer(consumerkey, secret) VALUES ('k1', 'it''s\\\\plain'), ('k2', '" +
               already + "'), ('k3', '')");
    // The second token row pairs a protected token with an empty secret, and the first has both
    // plain. The two columns of a row thus have to be judged separately: a protected token says
    // nothing about the secret beside it.
    admin.Exec("INSERT INTO " + kDb + ".oauthtoken(consumerid, token, secret) VALUES (1, 'tok', 'sec'), (1, '" +
               already + "', '')");
    RunAll(1.0271);
    const auto widths = admin.Rows("SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME, ' ', COLUMN_TYPE) FROM "
                                   "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                                   kDb + "' AND COLUMN_NAME IN ('secret', 'token') ORDER BY TABLE_NAME, COLUMN_NAME");
    // The rows come sorted by table and then column, so oauthtoken.secret stands before
    // oauthtoken.token. The consumer key is not in the query, as the step is not expected to treat
    // it as a secret.
    EXPECT_EQ(widths, (std::vector<std::string>{"oauthconsumer.secret varchar(400)", "oauthtoken.secret varchar(400)",
                                                "oauthtoken.token varchar(400)"}));
    const auto consumers = [&] {
        return admin.Rows("SELECT secret FROM " + kDb + ".oauthconsumer ORDER BY consumerid");
    };
    const auto tokens = [&] {
        return admin.Rows("SELECT CONCAT(token, '|', secret) FROM " + kDb + ".oauthtoken ORDER BY tokenid");
    };
    const auto first = consumers();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(protection.Unprotect(first[0]), "it's\\plain");
    EXPECT_EQ(first[1], already);
    EXPECT_EQ(first[2], "");
    // Token and secret are read by separate queries here because Unprotect needs a value on its
    // own. The joined form of the tokens lambda serves only for comparing whole rows before and
    // after the second run.
    const auto firstTokens = admin.Rows("SELECT token FROM " + kDb + ".oauthtoken ORDER BY tokenid");
    const auto firstSecrets = admin.Rows("SELECT secret FROM " + kDb + ".oauthtoken ORDER BY tokenid");
    ASSERT_EQ(firstTokens.size(), 2u);
    EXPECT_EQ(protection.Unprotect(firstTokens[0]), "tok");
    EXPECT_EQ(protection.Unprotect(firstSecrets[0]), "sec");
    EXPECT_EQ(firstTokens[1], already);
    EXPECT_EQ(firstSecrets[1], "");
    const auto tokenRows = tokens();

    RunAll(1.0271);
    EXPECT_EQ(consumers(), first);
    EXPECT_EQ(tokens(), tokenRows);
}

// A site without the optional tables: the steps skip their parts and make none of the tables that
// belong to them.
TEST_F(SiteSchemaStepsTest, BareSiteGetsOnlyTheTablesEverySiteHas) {
    ScopedRoot root;
    Create(kBaseTables);
    RunAll(1.0);
    // The list is complete, so it also states what must be absent: tables such as ordercharge,
    // externallookupfeedurl or rssfilelookup, which the full site gains, depend on optional tables
    // and may not appear. Tables like eventwakeup, htmlcache and logintoken are made for a site of
    // either kind. A new step that makes a table has to be entered here or not, depending on which
    // group it belongs to.
    EXPECT_EQ(probe.Tables(kDb), (std::vector<std::string>{"accountproportion",
                                                           "attribute",
                                                           "cachegrantpermission",
                                                           "cachesetting",
                                                           "email",
                                                           "eventdelay",
                                                           "eventpart",
                                                           "eventpartproperty",
                                                           "eventpartpropertyvalue",
                                                           "eventwakeup",
                                                           "feature",
                                                           "featurecache",
                                                           "featurenamevalue",
                                                           "featureperformanceday",
                                                           "featuresetting",
                                                           "htmlcache",
                                                           "image",
                                                           "layoutelement",
                                                           "layoutzone",
                                                           "logintoken",
                                                           "navigation",
                                                           "passwordreset",
                                                           "performanceblock",
                                                           "plaintext",
                                                           "regularexpression",
                                                           "searchlog",
                                                           "security",
                                                           "setting",
                                                           "settingcountry",
                                                           "tag",
                                                           "taskstatus",
                                                           "text",
                                                           "textcache",
                                                           "textembed",
                                                           "textembedproperty",
                                                           "usergroup",
                                                           "userlock",
                                                           "userperformanceday"}));
}

// One step (at one threshold) on hand-made tables, run twice: what it leaves after both runs.
struct StepCase {
    // Shown by SCOPED_TRACE with each failure, so it has to tell apart cases that share a
    // threshold; 1.0225 alone has four.
    const char* name;
    double threshold;
    // In the form that Create takes, and reduced to the columns the step reads or changes. What is
    // left out matters too: a case may omit a table, or include a column the step would add, to
    // reach the branch that skips. With startshowdelay present, the step of 1.0018 adds none of
    // its three companions.
    std::vector<std::string> tables;
    std::vector<std::string> rows; // INSERT statements, "wq_<siteid>" standing for the site database
    std::vector<std::pair<std::string, std::vector<std::string>>> expect;
};

// Conversions show in the column order. At 1.0035 a float is replaced by a new double column at
// the end, so form_500 lists field_2 before field_1; field_2 has no row in formfield and stays a
// float, and the priority that is a double already keeps its default of 0.5. At 1.0047 the money
// columns change in place, and 12.5 reads back as 12.50.
std::vector<StepCase> StepCases() {
    // At 1.0075 the link field 3 gives each record of form_500 a column holding its target, 600,
    // while the multiple link 4 writes 700 to its rows in formlink; link row 9 matches no field
    // and gets 0. At 1.0077 bit 8 of the options decides: 8 and 31 (16+8+4+2+1) give 1, 7 and 16
    // give 0. At 1.0091 'a&nbsp;&nbsp;b' becomes a, two blanks and b, so its length is 4.
    return {
        {"timings added together",
         1.0018,
         {"layoutzone(layoutzoneid INT NOT NULL)", "setting(settingid INT NOT NULL)"},
         {},
         {{Cols("layoutzone"),
           {"layoutzoneid|int(11)|<none>|NO", "startshowdelay|float|0|NO", "startfadein|float|0|NO",
            "starthidedelay|float|0|NO", "startfadeout|float|0|NO"}},
          {Cols("setting"), {"settingid|int(11)|<none>|NO", "float_value|float|0|NO"}}}},
        {"timings left alone when the first is there",
         1.0018,
         {"layoutzone(layoutzoneid INT NOT NULL, startshowdelay FLOAT)", "setting(settingid INT NOT NULL)"},
         {},
         {{Cols("layoutzone"), {"layoutzoneid|int(11)|<none>|NO", "startshowdelay|float|NULL|YES"}}}},
        {"search log key",
         1.0020,
         {"searchlog(userid INT NOT NULL)"},
         {"INSERT INTO wq_<siteid>.searchlog VALUES(5), (6)"},
         {{Cols("searchlog"), {"searchlogid|int(11)|<none>|NO|auto_increment", "userid|int(11)|<none>|NO"}},
          {"SELECT searchlogid, userid FROM wq_91101.searchlog ORDER BY 1", {"1|5", "2|6"}}}},
        {"hidden features and the search log key",
         1.0021,
         {"feature(featureid INT NOT NULL)", "searchlog(userid INT NOT NULL)"},
         {},
         {{Cols("feature"), {"featureid|int(11)|<none>|NO", "hidden|tinyint(1)|0|NO"}},
          {Idx("feature"), {"hidden_idx|hidden"}},
          {Idx("searchlog"), {"PRIMARY|unique searchlogid"}}}},
        {"form loading properties renamed",
         1.0032,
         {"formloadingproperty(featureid INT NOT NULL)"},
         {"INSERT INTO wq_<siteid>.formloadingproperty VALUES(7)"},
         {{Tables(), {"formmappingproperty"}}, {"SELECT featureid FROM wq_91101.formmappingproperty", {"7"}}}},
        {"task status loses its key",
         1.0038,
         {"taskstatus(featureid INT NOT NULL, type INT NOT NULL, PRIMARY KEY(featureid, type))"},
         {},
         {{Cols("taskstatus"),
           {"featureid|int(11)|<none>|NO", "type|int(11)|<none>|NO", "token|varchar(50)|NULL|YES",
            "returncode|int(11)|NULL|YES"}},
          {Idx("taskstatus"), {"featureid_idx|featureid", "type_idx|type"}}}},
        {"floats to doubles, form fields included",
         1.0035,
         {"setting(settingid INT NOT NULL, float_value FLOAT DEFAULT 0 NOT NULL)",
          "navigation(navigationid INT NOT NULL, xmlmappriority DOUBLE DEFAULT 0.5 NOT NULL)",
          "layoutzone(layoutzoneid INT NOT NULL, startshowdelay FLOAT NOT NULL, startfadein FLOAT NOT NULL, "
          "starthidedelay FLOAT NOT NULL, startfadeout FLOAT NOT NULL)",
          "formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL)",
          "form_500(replyid INT NOT NULL, field_1 FLOAT, field_2 FLOAT)"},
         {"INSERT INTO wq_<siteid>.setting VALUES(1, 2.5)", "INSERT INTO wq_<siteid>.formfield VALUES(1, 500, 'float')",
          "INSERT INTO wq_<siteid>.form_500 VALUES(1, 0.25, 0.5)"},
         {{Cols("setting"), {"settingid|int(11)|<none>|NO", "float_value|double|0|NO"}},
          {Cols("navigation"), {"navigationid|int(11)|<none>|NO", "xmlmappriority|double|0.5|NO"}},
          {Cols("form_500"), {"replyid|int(11)|<none>|NO", "field_2|float|NULL|YES", "field_1|double|0|NO"}},
          {"SELECT float_value FROM wq_91101.setting", {"2.5"}},
          {"SELECT field_1 FROM wq_91101.form_500", {"0.25"}}}},
        {"money columns, currency form fields included",
         1.0047,
         {"customerorder(orderid INT NOT NULL, grossamount FLOAT DEFAULT 0 NOT NULL, chargetotal FLOAT)",
          "formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL)",
          "form_500(replyid INT NOT NULL, field_2 FLOAT)"},
         {"INSERT INTO wq_<siteid>.formfield VALUES(2, 500, 'currency')",
          "INSERT INTO wq_<siteid>.form_500 VALUES(1, 12.5)"},
         {{Cols("customerorder"),
           {"orderid|int(11)|<none>|NO", "grossamount|decimal(17,2)|0.00|NO", "chargetotal|decimal(17,2)|0.00|NO"}},
          {Cols("form_500"), {"replyid|int(11)|<none>|NO", "field_2|decimal(17,2)|0.00|NO"}},
          {"SELECT field_2 FROM wq_91101.form_500", {"12.50"}}}},
        {"form links: target form on the records or on the link rows",
         1.0075,
         {"formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL, "
          "targetformfeatureid INT NOT NULL)",
          "formlink(formfieldid INT NOT NULL, recordid INT NOT NULL)", "form_500(replyid INT NOT NULL)"},
         {"INSERT INTO wq_<siteid>.formfield VALUES(3, 500, 'formlink', 600), (4, 500, 'multiformlink', 700), (5, 500, "
          "'text', 800)",
          "INSERT INTO wq_<siteid>.formlink VALUES(4, 1), (4, 2), (9, 3)",
          "INSERT INTO wq_<siteid>.form_500 VALUES(1), (2)"},
         {{"SELECT replyid, field_3_targetformid FROM wq_91101.form_500 ORDER BY 1", {"1|600", "2|600"}},
          {Idx("form_500"), {"field_3_targetformid_idx|field_3_targetformid"}},
          {"SELECT formfieldid, recordid, objformid FROM wq_91101.formlink ORDER BY 2",
           {"4|1|700", "4|2|700", "9|3|0"}},
          {Idx("formlink"), {"objformid_idx|objformid"}}}},
        {"page parameter completion from option bit 8",
         1.0077,
         {"formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL, "
          "targetformfeatureid INT NOT NULL, options INT NOT NULL)",
          "formlink(formfieldid INT NOT NULL)", "orderitem(orderitemid INT NOT NULL)"},
         {"INSERT INTO wq_<siteid>.formfield VALUES(1, 500, 'text', 0, 8), (2, 500, 'text', 0, 7), (3, 500, 'text', 0, "
          "16), (4, 500, 'text', 0, 31)"},
         {{"SELECT formfieldid, pageparamcompletion FROM wq_91101.formfield ORDER BY 1", {"1|1", "2|0", "3|0", "4|1"}},
          {Cols("orderitem"), {"orderitemid|int(11)|<none>|NO", "descriptionstylesheetids|varchar(50)|''|NO"}}}},
        {"expression field blanks and lengths",
         1.0091,
         {"formfieldexpressionfield(fieldid INT NOT NULL, prefix VARCHAR(100) NOT NULL, suffix VARCHAR(100) NOT NULL)"},
         {"INSERT INTO wq_<siteid>.formfieldexpressionfield VALUES(1, 'a&nbsp;&nbsp;b', '&nbsp;'), (2, '', 'cd')"},
         {{"SELECT prefix, prefixlen, suffix, suffixlen FROM wq_91101.formfieldexpressionfield ORDER BY fieldid",
           {"a  b|4| |1", "|0|cd|2"}},
          {Tables(), {"featuresetting", "formfieldexpressionfield"}}}},
        {"template field lengths without the marker",
         1.0092,
         {"formtemplatefield(fieldid INT NOT NULL, prefix VARCHAR(100) NOT NULL, suffix VARCHAR(100) NOT NULL)",
          "customerorder(orderid INT NOT NULL, completed BOOL, live BOOL, locked BOOL)"},
         {"INSERT INTO wq_<siteid>.formtemplatefield VALUES(1, 'ab|~|c', '|~|')"},
         {{"SELECT prefix, prefixlen, suffix, suffixlen FROM wq_91101.formtemplatefield", {"ab|~|c|3||~||0"}},
          {Idx("customerorder"), {"completed_idx|completed", "live_idx|live", "locked_idx|locked"}}}},
        {"page parameter type of whole-number fields",
         1.0095,
         {"feature(featureid INT NOT NULL)", "formfield(formfieldid INT NOT NULL, type VARCHAR(20) NOT NULL)"},
         {"INSERT INTO wq_<siteid>.formfield VALUES(1, 'integer'), (2, 'text')"},
         {{"SELECT formfieldid, pageparamtype FROM wq_91101.formfield ORDER BY 1", {"1|1", "2|0"}},
          {Cols("feature"), {"featureid|int(11)|<none>|NO", "redirectlinktype|int(11)|-1|NO"}}}},
        {"lookup feed addresses copied into the new table",
         1.0225,
         {"externallookupfeedfield(fieldid INT NOT NULL)",
          "featurenamevalue(featureid INT NOT NULL, type INT NOT NULL, name VARCHAR(255) NOT NULL, value VARCHAR(255) "
          "NOT NULL, sequence INT NOT NULL)"},
         {"INSERT INTO wq_<siteid>.featurenamevalue VALUES(10, 2, 'url', 'http://a.example/', 1), (10, 0, 'p', 'v', "
          "2), (11, 2, 'url', 'http://b.example/', 0)"},
         {{"SELECT featureid, url, username, sequence FROM wq_91101.externallookupfeedurl ORDER BY 1",
           {"10|http://a.example/||1", "11|http://b.example/||0"}}}},
        {"lookup feed addresses kept when the table was there with rows",
         1.0225,
         {"externallookupfeedfield(fieldid INT NOT NULL)",
          "externallookupfeedurl(featureid INT NOT NULL, url VARCHAR(255) NOT NULL, sequence INT NOT NULL)",
          "featurenamevalue(featureid INT NOT NULL, type INT NOT NULL, value VARCHAR(255) NOT NULL, sequence INT NOT "
          "NULL)"},
         {"INSERT INTO wq_<siteid>.featurenamevalue VALUES(10, 2, 'http://a.example/', 1)",
          "INSERT INTO wq_<siteid>.externallookupfeedurl VALUES(12, 'http://kept.example/', 0)"},
         {{"SELECT featureid, url FROM wq_91101.externallookupfeedurl", {"12|http://kept.example/"}}}},
        {"lookup feed addresses copied after a run that failed behind the new table",
         1.0225,
         {"externallookupfeedfield(fieldid INT NOT NULL)",
          "externallookupfeedurl(featureid INT DEFAULT 0 NOT NULL, url VARCHAR(255) DEFAULT '' NOT NULL, username "
          "VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(50) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
          "INDEX featureid_idx(featureid))",
          "featurenamevalue(featureid INT NOT NULL, type INT NOT NULL, value VARCHAR(255) NOT NULL, sequence INT NOT "
          "NULL)"},
         {"INSERT INTO wq_<siteid>.featurenamevalue VALUES(10, 2, 'http://a.example/', 1)"},
         {{"SELECT featureid, url FROM wq_91101.externallookupfeedurl", {"10|http://a.example/"}}}},
        {"no lookup tables without lookup fields",
         1.0225,
         {"formfield(formfieldid INT NOT NULL)"},
         {},
         {{Tables(), {"formfield"}}}},
        {"lookup field key and a plain field index",
         1.0229,
         {"externallookupfeedfield(fieldid INT NOT NULL, UNIQUE INDEX fieldid_idx(fieldid))"},
         {"INSERT INTO wq_<siteid>.externallookupfeedfield VALUES(30), (31)"},
         {{Idx("externallookupfeedfield"),
           {"featureid_idx|featureid", "fieldid_idx|fieldid", "formfieldid_idx|formfieldid",
            "parentlookupfieldid_idx|parentlookupfieldid", "PRIMARY|unique lookupfieldid"}},
          {"SELECT lookupfieldid, fieldid FROM wq_91101.externallookupfeedfield ORDER BY 1", {"1|30", "2|31"}}}},
        {"lookup parameters, one copy after a rerun",
         1.0233,
         {"externallookupfeedfield(fieldid INT NOT NULL, featureid INT NOT NULL, formfieldid INT NOT NULL, "
          "requestparamname VARCHAR(50) NOT NULL, minrequestlength INT NOT NULL, maxrequestlength INT NOT NULL)",
          "featurenamevalue(featureid INT NOT NULL, type INT NOT NULL, name VARCHAR(255) NOT NULL, value VARCHAR(255) "
          "NOT NULL, sequence INT NOT NULL)",
          "formfield(formfieldid INT NOT NULL, defaultvalue VARCHAR(255))"},
         {"INSERT INTO wq_<siteid>.featurenamevalue VALUES(10, 0, 'key', 'abc', 1), (10, 2, 'url', 'http://x/', 0)",
          "INSERT INTO wq_<siteid>.externallookupfeedfield VALUES(1, 10, 77, 'q', 2, 9), (2, 10, 78, '', 1, 1)"},
         {{"SELECT featureid, name, type, textvalue, longvalue, sequence, minlength, maxlength FROM "
           "wq_91101.externallookupfeedparam ORDER BY type",
           {"10|key|0|abc|0|1|-1|-1", "10|q|1||77|999|2|9"}},
          {Cols("formfield"), {"formfieldid|int(11)|<none>|NO", "defaultvalue|longtext|''|NO"}}}},
        {"html cache whatever the instance table",
         1.0264,
         {},
         {},
         {{Tables(), {"htmlcache"}},
          {Idx("htmlcache"), {"expirydate_idx|expirydate", "PRIMARY|unique featureid,queryinstanceid,filename"}}}},
    };
}

TEST_F(SiteSchemaStepsTest, StepsMoveTheirDataOnceOnHandMadeTables) {
    ScopedRoot root;
    // Needed here for its Sql method, which puts the site number in the place of <siteid>. The
    // queries in expect do not pass through it and therefore name wq_91101 directly.
    SiteDatabase site(schema, kSiteId);
    for (const StepCase& c : StepCases()) {
        SCOPED_TRACE(c.name);
        // Cases reuse table names with different columns, and several compare the full list of
        // tables. A leftover from the previous case would break the CREATE TABLE or show up in
        // that list.
        Recreate(kDb);
        Create(c.tables);
        for (const std::string& row : c.rows) {
            admin.Exec(site.Sql(row));
        }
        RunSiteStepsAt(schema, c.threshold);
        // The second run comes before the checks, so data copied twice would be seen. At 1.0233
        // the parameter 'key' and the field with the request name 'q' must give two rows, not
        // four; the field with an empty name and the 'url' row of type 2 give none. At 1.0225 the
        // addresses are copied when the target table is new or empty, and left out when it holds
        // rows, as the kept address of feature 12 shows.
        RunSiteStepsAt(schema, c.threshold);
        for (const auto& [query, rows] : c.expect) {
            // Bars inside a value are not escaped, which matters when reading the case of 1.0092:
            // "ab|~|c|3||~||0" is the prefix ab|~|c with length 3, then the suffix |~| with length
            // 0. The marker of three characters stays in the text and is not counted, 6 - 3 = 3.
            EXPECT_EQ(Observe(query), rows) << query;
        }
    }
}

// The template copy runs at 1.0079 and 1.0235 for every site, with or without the tables.
TEST_F(SiteSchemaStepsTest, TemplateFilesOfTheGsFolderAreCopied) {
    ScopedRoot root;
    root.Write("templates/site/gs/a.xsl", "new");
    root.Write("templates/site/gs/b.js", "b");
    root.Write("templates/site/other.txt", "not gs");
    // An older copy already lies in the site's folder, so the test can tell replacing a file from
    // skipping one that exists.
    root.Write("wwwroot/sites/91101/gs/a.xsl", "old");
    // No table has been created at this point, which shows that the copy does not depend on the
    // contents of the database.
    RunSiteStepsAt(schema, 1.0079);
    auto read = [&](const std::string& relative) {
        // A file that cannot be opened yields an empty string, which differs from the expected
        // contents, so a missing copy fails the comparison without a separate check.
        std::ifstream in(root / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read("wwwroot/sites/91101/gs/a.xsl"), "new");
    EXPECT_EQ(read("wwwroot/sites/91101/gs/b.js"), "b");
    EXPECT_FALSE(fs::exists(root / "wwwroot/sites/91101/other.txt"));

    // The second copy, on a site whose web folder does not exist yet, with the form template table.
    fs::remove_all(root / "wwwroot");
    // With these two tables present the same threshold has database work to do beside the copy.
    // The row is inserted before the step, to see what an existing row receives in the new column.
    Create({"formtemplate(templateid INT NOT NULL)", "rssfilelookup(queryid INT NOT NULL, viewid INT NOT NULL, "
                                                     "instanceid INT NOT NULL)"});
    admin.Exec("INSERT INTO " + kDb + ".rssfilelookup VALUES(1, 2, 3)");
    RunSiteStepsAt(schema, 1.0235);
    // The web folder was removed before this run, so the step has to create the missing folders
    // down to gs before it can copy.
    EXPECT_EQ(read("wwwroot/sites/91101/gs/b.js"), "b");
    // The existing row is given the value rss. For rows added later the column itself has no such
    // default: the full-site test expects NULL there.
    EXPECT_EQ(admin.Rows("SELECT queryid, dir FROM " + kDb + ".rssfilelookup"), (std::vector<std::string>{"1|rss"}));

    // No template folder: nothing happens.
    fs::remove_all(root / "templates");
    fs::remove_all(root / "wwwroot");
    RunSiteStepsAt(schema, 1.0079);
    // With no source the step has to end before it creates the target; an empty web folder left
    // behind would fail this check.
    EXPECT_FALSE(fs::exists(root / "wwwroot"));
}

// Needs neither database nor folder, since GetFileExtension works on the text of the path alone.
TEST(GetFileExtensionTest, LettersAndDigitsAfterTheLastPoint) {
    // The last point decides, so a.tar.gz gives gz, and the result is in lower case. A point in a
    // folder name does not count: dir.x/a has no extension. Anything other than ASCII letters and
    // digits after the point empties the result. The two long cases mark the limit: 20 characters,
    // a to t, are accepted and 21, a to u, are not. That is also the width of the filetype column
    // checked in the next test.
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpg", "jpg"},
        {"a.JPEG", "jpeg"},
        {"dir.x/a", ""},
        {"a.tar.gz", "gz"},
        {"a.", ""},
        {"a.b-c", ""},
        {".mp4", "mp4"},
        {"noext", ""},
        {"a.abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"a.abcdefghijklmnopqrstu", ""},
        {"a.é", ""},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(GetFileExtension(path), extension) << path;
    }
}

// The file-size fill of 1.0251: the files of file and image fields, read in pages of 50 records.
TEST_F(SiteSchemaStepsTest, FileFieldsGetTheSizesAndTypesOfTheirFiles) {
    ScopedRoot root;
    Create({"formfield(formfieldid INT NOT NULL, featureid INT NOT NULL, type VARCHAR(20) NOT NULL)",
            "form(formfeatureid INT NOT NULL, securefiles BOOL NOT NULL)",
            "form_500(replyid INT NOT NULL, field_1 VARCHAR(255) NOT NULL, field_2 VARCHAR(255) NOT NULL)",
            "form_600(replyid INT NOT NULL, field_3 VARCHAR(255) NOT NULL)"});
    // Field 4 belongs to form 700, which has no table, and field 5 to form 500, whose table has no
    // column field_5; the step has to pass over both. The value of securefiles is -1 for form 600,
    // so what counts is that it is not zero. Its files are looked for under sites_secure instead
    // of wwwroot/sites.
    admin.Exec(
        {"INSERT INTO " + kDb +
             ".formfield VALUES(1, 500, 'file'), (2, 500, 'text'), (3, 600, 'image'), (4, 700, 'file'), (5, 500, "
             "'image')",
         "INSERT INTO " + kDb + ".form VALUES(500, 0), (600, -1)"});
    // Form 500 (public files): 51 filled records, so the walk reads a full page, a page of one and an
    // empty one; "x" is a value that names no file.
    std::string values;
    // Builds the rows of one INSERT, with a comma in front of each row but the first: "(1, 'x',
    // ''),(2, 'x', '')" and so on to 51. With pages of 50 records, number 51 is the smallest count
    // that needs a second page holding data.
    for (int k = 1; k <= 51; ++k) {
        values += std::string(k > 1 ? "," : "") + "(" + std::to_string(k) + ", 'x', '')";
    }
    admin.Exec("INSERT INTO " + kDb + ".form_500 VALUES" + values);
    // The values cover the ways a path can turn out. Records 3 and 4 name an existing file but do
    // not begin with "../", record 5 names a file that is not there, and record 6 climbs out of
    // the site's folder. Record 51 sits alone on the second page, so its size shows that the walk
    // goes on past the first.
    admin.Exec({"UPDATE " + kDb + ".form_500 SET field_1 = '../files/a.JPEG' WHERE replyid = 1",
                "UPDATE " + kDb + ".form_500 SET field_1 = '../files/noext' WHERE replyid = 2",
                "UPDATE " + kDb + ".form_500 SET field_1 = 'files/a.JPEG' WHERE replyid = 3",
                "UPDATE " + kDb + ".form_500 SET field_1 = '/files/a.JPEG' WHERE replyid = 4",
                "UPDATE " + kDb + ".form_500 SET field_1 = '../files/missing.gif' WHERE replyid = 5",
                "UPDATE " + kDb + ".form_500 SET field_1 = '../../../secret.txt' WHERE replyid = 6",
                "UPDATE " + kDb + ".form_500 SET field_1 = '../files/last.png' WHERE replyid = 51",
                "INSERT INTO " + kDb + ".form_600 VALUES(1, '../img/b.gif')"});
    // The record spells the name a.JPEG and the file is a.jpeg, yet its size has to be found. The
    // contents have different lengths, 5, 3 and 7 bytes, so a size given to the wrong record would
    // be noticed.
    root.Write("wwwroot/sites/91101/files/a.jpeg", "12345");
    root.Write("wwwroot/sites/91101/files/noext", "123");
    root.Write("wwwroot/sites/91101/files/last.png", "1234567");
    // This file really exists where '../../../secret.txt' leads: "../" starts one folder below the
    // site's own, so three steps up end in wwwroot. The expected -1 therefore comes from the
    // refusal to leave the site's folder and not from a missing file.
    root.Write("wwwroot/secret.txt", "outside the site");
    root.Write("sites_secure/91101/img/b.gif", "12");
    // The public copy is longer than the two bytes of the file under sites_secure. Had the step
    // read from the wrong tree, the size would not be 2.
    root.Write("wwwroot/sites/91101/img/b.gif", "public copy, not this one");

    RunSiteStepsAt(schema, 1.0251);

    // A size of -1 means that no usable file was found, and the type then stays empty, even for
    // missing.gif with its readable extension. Record 2 shows the opposite mix: the size 3 is
    // known, but the name has no extension. Record 7 still holds 'x' and represents the untouched
    // rows.
    EXPECT_EQ(admin.Rows("SELECT replyid, field_1_filesize, field_1_filetype FROM " + kDb +
                         ".form_500 WHERE replyid IN (1, 2, 3, 4, 5, 6, 7, 51) ORDER BY replyid"),
              (std::vector<std::string>{"1|5|jpeg", "2|3|", "3|-1|", "4|-1|", "5|-1|", "6|-1|", "7|-1|", "51|7|png"}));
    // Only file and image fields whose table and column exist get the columns.
    EXPECT_EQ(probe.Column(kDb, "form_500", "field_2_filesize"), "<missing>");
    // Field 2 exists as a column but has the type text, so it must not receive a size column.
    EXPECT_EQ(probe.Column(kDb, "form_500", "field_1_filesize"), "double|-1|NO");
    // The default of -1 is the same value that the fill leaves for a record without a usable file.
    EXPECT_EQ(probe.Column(kDb, "form_500", "field_1_filetype"), "varchar(20)|''|NO");
    EXPECT_EQ(probe.Column(kDb, "form_500", "field_5_filesize"), "<missing>");
    EXPECT_EQ(admin.Rows("SELECT field_3_filesize, field_3_filetype FROM " + kDb + ".form_600"),
              (std::vector<std::string>{"2|gif"}));
}

// The wake-ups' user address is widened for IPv6; the stored addresses stay.
TEST_F(SiteSchemaStepsTest, WakeUpAddressesTakeAWholeIpv6Address) {
    ScopedRoot root;
    // The old width of 15 is exactly that of the longest IPv4 address, 255.255.255.255.
    Create({"eventwakeup(guid VARCHAR(32), userip VARCHAR(15) DEFAULT '' NOT NULL)"});
    admin.Exec("INSERT INTO " + kDb + ".eventwakeup(guid, userip) VALUES('a', '192.0.2.1')");
    RunAll(1.0272);
    EXPECT_EQ(admin.Scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + kDb +
                           "' AND TABLE_NAME = 'eventwakeup' AND COLUMN_NAME = 'userip'"),
              "varchar(45)");
    // The longest way of writing an IPv6 address: six groups of four digits with a colon behind
    // each make 30 characters, and the IPv4 tail adds 15, which gives 45. It fills the widened
    // column to the last character, so a width even one smaller could not hold it.
    const std::string ipv6 = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255";
    admin.Exec("INSERT INTO " + kDb + ".eventwakeup(guid, userip) VALUES('b', '" + ipv6 + "')");
    // Sorting by guid puts the row stored before the run first, so both the kept address and the
    // new one are checked in a fixed order.
    EXPECT_EQ(admin.Rows("SELECT userip FROM " + kDb + ".eventwakeup ORDER BY guid"),
              (std::vector<std::string>{"192.0.2.1", ipv6}));
}

} // namespace
} // namespace wq::test
