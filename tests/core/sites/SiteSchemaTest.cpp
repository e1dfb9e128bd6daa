// The schema of a new site database, read back through information_schema and compared with the
// tables, columns, defaults and keys a site database is defined to have.
#include "tests/support/SchemaProbe.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/request/data/DB.h"
#include "core/sites/SiteSchema.h"
#include "core/sites/Sites.h"

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A column as the definitions give it: type word, NULL ("no", "yes", or "no (key)": declared
// without NOT NULL but part of the primary key) and default ("AUTO_INCREMENT", "none" for no
// DEFAULT clause, "NULL", "empty text", a number, or a quoted text).
struct ExpectedColumn {
    // Compared character by character with the name the server reports, so it has to be in the
    // same case as that report. It is also the text that WithoutWholeColumnPrefixes looks for
    // inside the table's key declarations.
    const char* name;
    // ServerType looks this word up in capitals exactly as written. A sized text type has to begin
    // with "VARCHAR(" in capitals too, because WithoutWholeColumnPrefixes tests for that beginning
    // and takes the size in brackets from what follows it.
    const char* type;
    // Expect tests for the exact word "yes" and reads anything else as not nullable. "no (key)"
    // therefore gives the same expectation as "no"; the difference records how the column is
    // declared and is not itself checked.
    const char* null;
    // Words such as AUTO_INCREMENT or none are matched before the value is read as a default. A
    // text default carries its own double quotes inside the string, as in "\"weekly\"", and Expect
    // takes them off again. Numbers stand bare.
    const char* defaultValue;
};

// One table of the definition. The order of the columns is part of what is checked, since they are
// compared position by position. The order of the keys is not, since they are put into a set
// before the comparison.
struct ExpectedTable {
    // Serves as the lookup key into what the probe reports, as an exact match. It is also the
    // trace text that tells which table a failed check belongs to.
    const char* name;
    // Kept in the order the server reports them. A column added in the middle of a table has to be
    // added at the same place here, or that column and those after it are compared with the wrong
    // neighbours.
    std::vector<ExpectedColumn> columns;
    // As declared; compared without blanks and case.
    std::vector<std::string> keys;
};

// clang-format off
const std::vector<ExpectedTable> kExpected = {
    {"attribute", // step 2
     {
         {"attributeid", "INT", "no", "AUTO_INCREMENT"},
         {"tagid", "INT", "no", "0"},
         {"name", "VARCHAR(50)", "no", "empty text"},
         {"value", "VARCHAR(255)", "no", "empty text"},
         {"inherited", "BOOL", "no", "0"},
         {"reference", "INT", "no", "0"},
     },
     {"PRIMARY KEY(attributeid)", "INDEX tagid_idx(tagid)"}},
    {"cache", // step 3
     {
         {"cacheid", "INT", "no", "AUTO_INCREMENT"},
         {"templateid", "INT", "no", "0"},
         {"overrideid", "INT", "no", "0"},
         {"type", "INT", "no", "0"},
         {"componentid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(cacheid)"}},
    {"cacheattribute", // step 4
     {
         {"cacheattributeid", "INT", "no", "AUTO_INCREMENT"},
         {"cacheid", "INT", "no", "0"},
         {"attributeid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(cacheattributeid)"}},
    {"cachegrantpermission", // step 5
     {
         {"cachegrantpermissionid", "INT", "no", "AUTO_INCREMENT"},
         {"cacheid", "INT", "no", "0"},
         {"grantpermissionid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(cachegrantpermissionid)", "INDEX cacheid_idx(cacheid)"}},
    {"cachesetting", // step 6
     {
         {"cachesettingid", "INT", "no", "AUTO_INCREMENT"},
         {"cacheid", "INT", "no", "0"},
         {"settingid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(cachesettingid)", "INDEX cacheid_idx(cacheid)", "INDEX settingid_idx(settingid)"}},
    {"componentbank", // step 7
     {
         {"componentbankid", "INT", "no", "AUTO_INCREMENT"},
         {"componentid", "INT", "no", "0"},
         {"quantity", "INT", "no", "0"},
     },
     {"PRIMARY KEY(componentbankid)"}},
    {"controlgroup", // step 8
     {
         {"controlgroupid", "INT", "no", "AUTO_INCREMENT"},
         {"groupid", "INT", "no", "0"},
         {"overgroupid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(controlgroupid)"}},
    {"css", // step 9
     {
         {"cssid", "INT", "no", "AUTO_INCREMENT"},
         {"cachebuilt", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(CSSId)"}},
    {"cssdependancy", // step 10
     {
         {"cssdependancyid", "INT", "no", "AUTO_INCREMENT"},
         {"cssid", "INT", "no", "0"},
         {"featureid", "INT", "no", "0"},
         {"dependantcssid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(cssdependancyid)"}},
    {"directurl", // step 11
     {
         {"type", "MEDIUMINT", "no", "0"},
         {"intval1", "INT", "no", "0"},
         {"intval2", "INT", "no", "0"},
         {"directurl", "VARCHAR(255)", "no", "empty text"},
         {"sequence", "INT", "no", "0"},
     },
     {"INDEX directurl_idx(directurl(15))", "INDEX intval1_idx(intval1)"}},
    {"domain", // step 12
     {
         {"domainid", "INT", "no", "AUTO_INCREMENT"},
         {"domainname", "VARCHAR(100)", "no", "empty text"},
     },
     {"PRIMARY KEY(domainid)", "UNIQUE KEY domainname (domainname)"}},
    {"domaingroup", // step 13
     {
         {"domainid", "INT", "no", "0"},
         {"groupid", "INT", "no", "0"},
         {"domaingrouptype", "MEDIUMINT", "no", "0"},
     },
     {"PRIMARY KEY(domainid, groupid, domaingrouptype)"}},
    {"email", // step 14
     {
         {"emailid", "INT", "no", "AUTO_INCREMENT"},
         {"name", "VARCHAR(50)", "no", "empty text"},
         {"emaileventid", "INT", "no", "0"},
         {"fromlist", "LONGTEXT", "yes", "none"},
         {"tolist", "LONGTEXT", "yes", "none"},
         {"cclist", "LONGTEXT", "yes", "none"},
         {"bcclist", "LONGTEXT", "yes", "none"},
         {"subject", "LONGTEXT", "yes", "none"},
         {"message", "LONGTEXT", "yes", "none"},
         {"showfooterlink", "BOOL", "no", "0"},
         {"ishtml", "BOOL", "no", "0"},
         {"personalized", "BOOL", "no", "0"},
         {"adddefaultparentparams", "BOOL", "no", "-1"},
     },
     {"PRIMARY KEY(emailid)"}},
    {"emailevent", // step 15
     {
         {"emaileventid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"name", "VARCHAR(50)", "no", "empty text"},
         {"editpermission", "VARCHAR(50)", "no", "empty text"},
         {"emaileventtype", "MEDIUMINT", "no", "0"},
     },
     {"PRIMARY KEY(emaileventid)"}},
    {"event", // step 16
     {
         {"eventid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"eventtype", "MEDIUMINT", "no", "0"},
         {"name", "VARCHAR(255)", "no", "empty text"},
     },
     {"PRIMARY KEY(eventid)", "INDEX featureid(featureid)"}},
    {"eventpart", // step 17
     {
         {"eventpartid", "INT", "no", "AUTO_INCREMENT"},
         {"parentid", "INT", "no", "0"},
         {"eventid", "INT", "no", "0"},
         {"eventparttype", "MEDIUMINT", "no", "0"},
         {"subtype", "MEDIUMINT", "no", "0"},
         {"level", "INT", "no", "0"},
         {"ancestors", "VARCHAR(255)", "no", "empty text"},
         {"sequence", "INT", "no", "0"},
         {"name", "VARCHAR(255)", "no", "empty text"},
         {"integervalue", "INT", "no", "0"},
         {"longtextvalue", "LONGTEXT", "yes", "none"},
         {"copiedeventpartid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(eventpartid)", "INDEX eventid(eventid)"}},
    {"eventpartproperty", // step 18
     {
         {"propertyid", "INT", "no", "AUTO_INCREMENT"},
         {"eventpartid", "INT", "no", "0"},
         {"propertytype", "INT", "no", "0"},
         {"currentvaluetype", "INT", "no", "0"},
         {"copiedpropertyid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(propertyid)", "INDEX eventpartid_idx(eventpartid)"}},
    {"eventpartpropertyvalue", // step 19
     {
         {"propertyid", "INT", "no", "0"},
         {"valuetype", "INT", "no", "0"},
         {"text", "VARCHAR(255)", "no", "empty text"},
         {"integer_value", "INT", "no", "0"},
     },
     {"PRIMARY KEY(propertyid, valuetype)"}},
    {"eventdelay", // step 20
     {
         {"delayid", "INT", "no", "AUTO_INCREMENT"},
         {"delayuntiltype", "INT", "no", "0"},
         {"delayuntildate", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"delayuntilnexttype", "INT", "no", "0"},
         {"delayuntilformfieldid", "INT", "no", "0"},
         {"delayuntilqueryinstanceid", "INT", "no", "0"},
         {"delayuntilqueryfieldid", "INT", "no", "0"},
         {"adjustbytype", "INT", "no", "0"},
         {"adjustbytimespan", "VARCHAR(35)", "no", "empty text"},
         {"adjustbyformfieldid", "INT", "no", "0"},
         {"adjustbyqueryinstanceid", "INT", "no", "0"},
         {"adjustbyqueryfieldid", "INT", "no", "0"},
         {"subtractadjustby", "BOOL", "no", "0"},
         {"copieddelayid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(delayid)"}},
    {"eventwakeup", // step 21
     {
         {"guid", "VARCHAR(32)", "yes", "none"},
         {"protocol", "VARCHAR(20)", "no", "\"http://\""},
         {"domain", "VARCHAR(255)", "no", "empty text"},
         {"port", "INT", "no", "80"},
         {"eventid", "INT", "no", "0"},
         {"eventpartid", "INT", "no", "0"},
         {"dataxml", "LONGTEXT", "no", "empty text"},
         {"userid", "INT", "no", "0"},
         {"userip", "VARCHAR(15)", "no", "empty text"},
         {"keydataid1", "INT", "no", "0"},
         {"keydataid2", "INT", "no", "0"},
         {"created", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"INDEX guid_idx(guid(15))", "INDEX keydataid1_idx(keydataid1)", "INDEX keydataid2_idx(keydataid2)"}},
    {"feature", // step 22
     {
         {"featureid", "INT", "no", "AUTO_INCREMENT"},
         {"featurename", "VARCHAR(255)", "yes", "NULL"},
         {"componentfile", "VARCHAR(50)", "yes", "NULL"},
         {"componentid", "INT", "no", "0"},
         {"creationdate", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"lastupdated", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"suspended", "BOOL", "no", "0"},
         {"configured", "BOOL", "no", "0"},
         {"mandatory", "BOOL", "no", "0"},
         {"layoutcomponent", "BOOL", "no", "0"},
         {"foldername", "VARCHAR(50)", "yes", "NULL"},
         {"servername", "VARCHAR(255)", "no", "empty text"},
         {"standalone", "BOOL", "no", "0"},
         {"section", "BOOL", "no", "0"},
         {"abstracttextid", "INT", "no", "0"},
         {"redirecturl", "VARCHAR(255)", "no", "empty text"},
         {"redirecttype", "INT", "no", "302"},
         {"redirectlinktype", "INT", "no", "-1"},
         {"navigationstyle", "VARCHAR(50)", "no", "\"LOnavlink\""},
         {"deadlink", "BOOL", "no", "0"},
         {"hidden", "BOOL", "no", "0"},
         {"widget", "BOOL", "no", "0"},
         {"keywords", "VARCHAR(255)", "no", "empty text"},
         {"settingcacheid", "INT", "no", "0"},
         {"blankcontent", "BOOL", "no", "-1"},
         {"inlinechildnav", "BOOL", "no", "0"},
         {"permissioncacheid", "INT", "no", "0"},
         {"stylecacheid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(featureid)", "INDEX componentid_idx(componentid)", "INDEX permissioncacheid_idx(permissioncacheid)"}},
    {"featurecache", // step 23
     {
         {"featurecacheid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"cacheid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(featurecacheid)", "INDEX featureid_idx(featureid)", "INDEX cacheid_idx(cacheid)"}},
    {"featuretemplate", // step 24
     {
         {"featuretemplateid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"templateid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(featuretemplateid)"}},
    {"grantpermission", // step 25
     {
         {"grantpermissionid", "INT", "no", "AUTO_INCREMENT"},
         {"templateid", "INT", "no", "0"},
         {"overrideid", "INT", "no", "0"},
         {"deny", "BOOL", "no", "0"},
         {"groupid", "INT", "no", "0"},
         {"permissionid", "INT", "no", "0"},
         {"overgroupid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(grantpermissionid)"}},
    {"group_table", // step 26
     {
         {"groupid", "INT", "no", "AUTO_INCREMENT"},
         {"groupname", "VARCHAR(50)", "no", "empty text"},
         {"mandatory", "BOOL", "no", "0"},
         {"displayname", "VARCHAR(50)", "no", "empty text"},
         {"sequence", "INT", "no", "0"},
         {"fixedtopgroup", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(groupid)"}},
    {"groupaccesscode", // step 27
     {
         {"codeid", "INT", "no", "AUTO_INCREMENT"},
         {"sourcegroupid", "INT", "no", "0"},
         {"objectgroupid", "INT", "no", "0"},
         {"accesscode", "VARCHAR(50)", "no", "empty text"},
         {"conditiontextid", "INT", "no", "0"},
         {"rejectconditiontextid", "INT", "no", "0"},
         {"requireconditionagreement", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(codeid)"}},
    {"accesscodeaccount", // step 28
     {
         {"codeid", "INT", "no", "0"},
         {"currencyid", "INT", "no", "0"},
         {"associatepercentage", "DOUBLE", "no", "0"},
     },
     {"PRIMARY KEY(codeid, currencyid)"}},
    {"image", // step 29
     {
         {"imageid", "INT", "no", "AUTO_INCREMENT"},
         {"image", "VARCHAR(255)", "no", "empty text"},
         {"alt", "VARCHAR(255)", "no", "empty text"},
         {"href", "VARCHAR(255)", "no", "empty text"},
         {"newwindow", "BOOL", "no", "0"},
         {"featureid", "INT", "no", "0"},
         {"editpermission", "VARCHAR(50)", "no", "empty text"},
         {"title", "VARCHAR(255)", "no", "empty text"},
     },
     {"PRIMARY KEY(imageid)"}},
    {"joingroup_table", // step 30
     {
         {"jointype", "MEDIUMINT", "no", "0"},
         {"groupid", "INT", "no", "0"},
         {"joinid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(jointype, groupid, joinid)"}},
    {"layoutelement", // step 31
     {
         {"elementid", "INT", "no", "AUTO_INCREMENT"},
         {"name", "VARCHAR(50)", "no", "empty text"},
         {"featureid", "INT", "no", "0"},
         {"sequence", "INT", "no", "0"},
         {"position", "VARCHAR(50)", "no", "empty text"},
         {"width", "VARCHAR(50)", "no", "empty text"},
         {"height", "VARCHAR(50)", "no", "empty text"},
         {"row1height", "VARCHAR(50)", "no", "empty text"},
         {"row2height", "VARCHAR(50)", "no", "empty text"},
         {"row3height", "VARCHAR(50)", "no", "empty text"},
         {"column1width", "VARCHAR(50)", "no", "empty text"},
         {"column2width", "VARCHAR(50)", "no", "empty text"},
         {"column3width", "VARCHAR(50)", "no", "empty text"},
         {"zone1join", "MEDIUMINT", "no", "1"},
         {"zone2join", "MEDIUMINT", "no", "1"},
         {"zone3join", "MEDIUMINT", "no", "1"},
         {"zone4join", "MEDIUMINT", "no", "1"},
         {"zone5join", "MEDIUMINT", "no", "1"},
         {"zone6join", "MEDIUMINT", "no", "1"},
         {"zone7join", "MEDIUMINT", "no", "1"},
         {"zone8join", "MEDIUMINT", "no", "1"},
         {"zone9join", "MEDIUMINT", "no", "1"},
         {"usecelldims", "BOOL", "no", "-1"},
         {"showtype", "INT", "no", "0"},
     },
     {"PRIMARY KEY(elementid)"}},
    {"elementpermission", // step 32
     {
         {"elementid", "INT", "no", "0"},
         {"groupid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(elementid, groupid)"}},
    {"layoutzone", // step 33
     {
         {"zoneid", "INT", "no", "AUTO_INCREMENT"},
         {"elementid", "INT", "no", "0"},
         {"zone", "INT", "no", "0"},
         {"zonetype", "VARCHAR(50)", "no", "empty text"},
         {"startshowdelay", "DOUBLE", "no", "0"},
         {"startfadein", "DOUBLE", "no", "0"},
         {"starthidedelay", "DOUBLE", "no", "0"},
         {"startfadeout", "DOUBLE", "no", "0"},
         {"textid", "INT", "no", "0"},
         {"imageid", "INT", "no", "0"},
         {"navdivider", "VARCHAR(50)", "no", "empty text"},
         {"navdirection", "VARCHAR(50)", "no", "empty text"},
         {"navdepth", "INT", "no", "0"},
         {"navroot", "INT", "no", "0"},
         {"navoffset", "INT", "no", "0"},
         {"flyoutcssid", "INT", "no", "0"},
         {"flyoutjs", "LONGTEXT", "yes", "none"},
         {"previoustypes", "INT", "no", "0"},
         {"inlinechildnav", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(zoneid)"}},
    {"layoutzonenavlevel", // step 34
     {
         {"zoneid", "INT", "no", "0"},
         {"level", "INT", "no", "0"},
         {"direction", "INT", "no", "0"},
     },
     {"PRIMARY KEY(zoneid, level)"}},
    {"navigation", // step 35
     {
         {"navigationid", "INT", "no", "AUTO_INCREMENT"},
         {"parentid", "INT", "no", "0"},
         {"featureid", "INT", "no", "0"},
         {"sequence", "INT", "no", "0"},
         {"ancestors", "VARCHAR(255)", "no", "empty text"},
         {"level", "INT", "no", "0"},
         {"flyoutlevels", "INT", "no", "1"},
         {"override", "LONGTEXT", "yes", "none"},
         {"overridedecider", "INT", "no", "0"},
         {"directurl", "VARCHAR(50)", "no", "empty text"},
         {"xmlmappriority", "DOUBLE", "no", "0.5"},
         {"xmlmaplastmod", "INT", "no", "0"},
         {"xmlmapchangefreq", "VARCHAR(10)", "no", "\"weekly\""},
         {"xmlmaplastmodspec", "VARCHAR(100)", "no", "empty text"},
         {"xmlmapignore", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(navigationid)", "INDEX parentid_idx(parentid)", "INDEX featureid_idx(featureid)", "INDEX level_idx(level)", "INDEX sequence_idx(sequence)"}},
    {"override", // step 36
     {
         {"overrideid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"type", "INT", "no", "0"},
         {"componentid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(overrideid)"}},
    {"performanceblock", // step 37
     {
         {"blockid", "INT", "no (key)", "AUTO_INCREMENT"},
         {"datefrom", "DATETIME", "no", "none"},
         {"dateto", "DATETIME", "no", "none"},
         {"pageroute", "VARCHAR(255)", "no", "none"},
         {"type", "INT", "no", "none"},
         {"locked", "BOOL", "no", "none"},
     },
     {"PRIMARY KEY(blockid)", "INDEX datefrom_idx(datefrom)", "INDEX dateto_idx(dateto)", "INDEX pageroute_idx(pageroute(20))"}},
    {"featureperformanceday", // step 38
     {
         {"hitday", "DATETIME", "no", "none"},
         {"pageroute", "VARCHAR(255)", "no", "none"},
         {"navigationid", "INT", "no", "none"},
         {"linktext", "VARCHAR(50)", "yes", "none"},
         {"linkquerystring", "VARCHAR(255)", "yes", "none"},
         {"hitcount", "INT", "no", "none"},
     },
     {"INDEX hitday_idx(hitday)", "INDEX pageroute_idx(pageroute(20))", "INDEX navigationid_idx(navigationid)"}},
    {"userperformanceday", // step 39
     {
         {"hitday", "DATETIME", "no", "none"},
         {"pageroute", "VARCHAR(255)", "no", "none"},
         {"navigationid", "INT", "no", "none"},
         {"linktext", "VARCHAR(50)", "yes", "none"},
         {"linkquerystring", "VARCHAR(255)", "yes", "none"},
         {"hitcount", "INT", "no", "none"},
         {"userid", "INT", "no", "none"},
     },
     {"INDEX hitday_idx(hitday)", "INDEX pageroute_idx(pageroute(20))", "INDEX navigationid_idx(navigationid)", "INDEX userid_idx(userid)"}},
    {"permission", // step 40
     {
         {"permissionid", "INT", "no", "AUTO_INCREMENT"},
         {"permissionname", "VARCHAR(50)", "no", "empty text"},
         {"implicit", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(permissionid)"}},
    {"removedfeature", // step 41
     {
         {"removedfeatureid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"featurename", "VARCHAR(255)", "no", "empty text"},
         {"section", "BOOL", "no", "0"},
         {"navigationid", "INT", "no", "0"},
         {"sequence", "INT", "no", "0"},
         {"userid", "INT", "no", "0"},
         {"removetime", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"PRIMARY KEY(removedfeatureid)", "INDEX navigationid_idx(navigationid)"}},
    {"security", // step 42
     {
         {"userid", "INT", "no", "AUTO_INCREMENT"},
         {"username", "VARCHAR(50)", "no", "empty text"},
         {"password", "VARCHAR(255)", "no", "empty text"},
         {"created", "DATETIME", "no", "\"1001-01-01 00:00:00\""},
         {"title", "VARCHAR(50)", "no", "empty text"},
         {"firstname", "VARCHAR(50)", "no", "empty text"},
         {"lastname", "VARCHAR(50)", "no", "empty text"},
         {"countryid", "INT", "no", "0"},
         {"telephone", "VARCHAR(50)", "no", "empty text"},
         {"company", "VARCHAR(50)", "no", "empty text"},
         {"position", "VARCHAR(50)", "no", "empty text"},
         {"address1", "VARCHAR(100)", "no", "empty text"},
         {"address2", "VARCHAR(100)", "no", "empty text"},
         {"town", "VARCHAR(100)", "no", "empty text"},
         {"county", "VARCHAR(100)", "no", "empty text"},
         {"postcode", "VARCHAR(50)", "no", "empty text"},
         {"receiveemails", "BOOL", "no", "0"},
         {"removed", "BOOL", "no", "0"},
         {"changepassword", "BOOL", "no", "0"},
         {"passwordchanged", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"accesscodeid", "INT", "no", "0"},
         {"validationstate", "INT", "no", "0"},
         {"validated", "BOOL", "no", "0"},
         {"referalid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(userid)", "INDEX username_idx(username(15))", "INDEX referalid_idx(referalid)"}},
    {"featuresetting", // step 43
     {
         {"featureid", "INT", "no", "0"},
         {"type", "INT", "no", "0"},
         {"valuetype", "INT", "no", "0"},
         {"integer_value", "INT", "no", "0"},
         {"string_value", "VARCHAR(255)", "no", "empty text"},
     },
     {"PRIMARY KEY(featureid, type)"}},
    {"featurenamevalue", // step 44
     {
         {"featureid", "INT", "no", "0"},
         {"type", "INT", "no", "0"},
         {"name", "VARCHAR(255)", "no", "empty text"},
         {"value", "VARCHAR(255)", "no", "empty text"},
         {"sequence", "INT", "no", "0"},
     },
     {"INDEX featureid_idx(featureid)", "INDEX type_idx(type)"}},
    {"setting", // step 45
     {
         {"settingid", "INT", "no", "AUTO_INCREMENT"},
         {"templateid", "INT", "no", "0"},
         {"overrideid", "INT", "no", "0"},
         {"name", "VARCHAR(50)", "no", "empty text"},
         {"type", "VARCHAR(50)", "no", "empty text"},
         {"text", "VARCHAR(100)", "no", "empty text"},
         {"textlen", "INT", "no", "0"},
         {"memo", "LONGTEXT", "yes", "none"},
         {"integer_value", "INT", "no", "0"},
         {"float_value", "DOUBLE", "no", "0"},
         {"boolean", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(settingid)"}},
    {"settingcountry", // step 46
     {
         {"settingid", "INT", "no", "0"},
         {"countryid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(settingid, countryid)", "INDEX countryid_idx(countryid)"}},
    {"siteflags", // step 47
     {
         {"usergroupslocked", "INT", "no", "0"},
         {"chargesystemsnapshotted", "BOOL", "no", "0"},
     },
     {}},
    {"tag", // step 49
     {
         {"tagid", "INT", "no", "AUTO_INCREMENT"},
         {"templateid", "INT", "no", "0"},
         {"overrideid", "INT", "no", "0"},
         {"name", "VARCHAR(100)", "yes", "NULL"},
         {"cssid", "INT", "no", "0"},
         {"cachebuilt", "BOOL", "no", "0"},
         {"media", "INT", "no", "0"},
         {"subownerid", "INT", "no", "0"},
         {"cssorder", "INT", "no", "0"},
     },
     {"PRIMARY KEY(tagid)", "INDEX cssid_idx(cssid)", "INDEX templateid_idx(templateid)", "INDEX overrideid_idx(overrideid)"}},
    {"tagdependancy", // step 50
     {
         {"tagdependancyid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"tagid", "INT", "no", "0"},
         {"tagname", "VARCHAR(50)", "no", "empty text"},
         {"dependanttagid", "INT", "no", "0"},
         {"inheritsequence", "INT", "no", "0"},
         {"excludeinherited", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(tagdependancyid)"}},
    {"tempassign", // step 51
     {
         {"assigntype", "MEDIUMINT", "no", "0"},
         {"assignid", "INT", "no", "0"},
         {"ownerid", "INT", "no", "0"},
     },
     {}},
    {"template", // step 52
     {
         {"templateid", "INT", "no", "AUTO_INCREMENT"},
         {"type", "INT", "no", "0"},
         {"componentid", "INT", "no", "0"},
         {"notemplate", "BOOL", "no", "0"},
     },
     {"PRIMARY KEY(templateid)"}},
    {"text", // step 53
     {
         {"textid", "INT", "no", "AUTO_INCREMENT"},
         {"featureid", "INT", "no", "0"},
         {"editpermission", "VARCHAR(50)", "no", "empty text"},
         {"text", "LONGTEXT", "yes", "none"},
         {"subfeatureid", "INT", "no", "0"},
         {"previoustext", "LONGTEXT", "yes", "none"},
         {"lastupdateddate", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"lastupdateduserid", "INT", "no", "0"},
         {"copiedtextid", "INT", "no", "0"},
         {"publishpermission", "VARCHAR(50)", "no", "empty text"},
         {"lockedbyuserid", "INT", "no", "0"},
         {"unpublishedtext", "LONGTEXT", "yes", "none"},
         {"awaitingapproval", "BOOL", "no", "0"},
         {"approvalrequestemailsetting", "VARCHAR(50)", "no", "empty text"},
         {"texttype", "MEDIUMINT", "no", "0"},
         {"publishfuturepermission", "VARCHAR(50)", "no", "empty text"},
     },
     {"PRIMARY KEY(textid)", "INDEX featureid_idx(featureid)"}},
    {"uniquenumber", // step 54
     {
         {"id", "BIGINT", "no", "AUTO_INCREMENT"},
     },
     {"PRIMARY KEY(id)"}},
    {"usergroup", // step 55
     {
         {"usergroupid", "INT", "no", "AUTO_INCREMENT"},
         {"userid", "INT", "no", "0"},
         {"groupid", "INT", "no", "0"},
         {"validfrom", "DATETIME", "no", "\"1000-01-01 00:00\""},
         {"validuntil", "DATETIME", "no", "\"3000-01-01 00:00\""},
     },
     {"PRIMARY KEY(usergroupid)", "INDEX userid_idx(userid)", "INDEX groupid_idx(groupid)"}},
    {"userlock", // step 56
     {
         {"userid", "INT", "no", "0"},
         {"locktype", "MEDIUMINT", "no", "0"},
         {"featureid", "INT", "no", "0"},
         {"subfeatureid", "INT", "no", "0"},
     },
     {}},
    {"featureinterest", // step 57
     {
         {"srcfeatureid", "INT", "no", "0"},
         {"objfeatureid", "INT", "no", "0"},
         {"usergroupids", "VARCHAR(255)", "no", "empty text"},
         {"type", "MEDIUMINT", "no", "0"},
     },
     {"INDEX srcfeatureid_idx(srcfeatureid)", "INDEX objfeatureid_idx(objfeatureid)"}},
    {"contentupdate", // step 58
     {
         {"featureid", "INT", "no", "0"},
         {"contentfeatureid", "INT", "no", "0"},
         {"contentsubfeatureid", "INT", "no", "0"},
         {"type", "MEDIUMINT", "no", "0"},
         {"interesttype", "INT", "no", "0"},
         {"updatetime", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"INDEX featureid_idx(featureid)", "INDEX contentfeatureid_idx(contentfeatureid)", "INDEX updatetime_idx(updatetime)"}},
    {"updatenotification", // step 59
     {
         {"featureid", "INT", "no", "0"},
         {"type", "MEDIUMINT", "no", "0"},
         {"userid", "INT", "no", "0"},
     },
     {"INDEX featureid_idx(featureid)", "INDEX userid_idx(userid)"}},
    {"referal", // step 60
     {
         {"referalid", "INT", "no", "AUTO_INCREMENT"},
         {"associateid", "INT", "no", "0"},
         {"referaltime", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"PRIMARY KEY(referalid)", "INDEX associateid_idx(associateid)"}},
    {"groupguestipaddress", // step 61
     {
         {"groupid", "INT", "no", "0"},
         {"ipaddress", "VARCHAR(15)", "no", "0"},
     },
     {"INDEX groupid_idx(groupid)", "INDEX ipaddress_idx(ipaddress(15))"}},
    {"textcache", // step 62
     {
         {"type", "INT", "no", "0"},
         {"ref1", "INT", "no", "0"},
         {"ref2", "INT", "no", "0"},
         {"ref3", "INT", "no", "0"},
         {"checksum", "VARCHAR(15)", "no", "empty text"},
         {"text", "LONGTEXT", "no", "empty text"},
     },
     {"INDEX type_idx(type)", "INDEX ref1_idx(ref1)", "INDEX ref2_idx(ref2)", "INDEX ref3_idx(ref3)"}},
    {"searchlog", // step 63
     {
         {"searchlogid", "INT", "no (key)", "AUTO_INCREMENT"},
         {"userid", "INT", "no", "0"},
         {"featureid", "INT", "no", "0"},
         {"subfeatureid", "INT", "no", "0"},
         {"resultcount", "INT", "no", "0"},
         {"searchlink", "VARCHAR(255)", "no", "empty text"},
         {"searchstring", "VARCHAR(255)", "no", "empty text"},
         {"created", "DATETIME", "no", "\"1000-01-01\""},
         {"clientip", "VARCHAR(255)", "no", "empty text"},
         {"serverip", "VARCHAR(255)", "no", "empty text"},
         {"sitereferer", "VARCHAR(255)", "no", "empty text"},
         {"pagereferer", "VARCHAR(255)", "no", "empty text"},
     },
     {"PRIMARY KEY(searchlogid)", "INDEX userid_idx(userid)", "INDEX featureid_idx(featureid)", "INDEX resultcount_idx(resultcount)", "INDEX created_idx(created)", "INDEX searchstring_idx(searchstring(10))"}},
    {"taskstatus", // step 64
     {
         {"featureid", "INT", "no", "none"},
         {"type", "INT", "no", "none"},
         {"status", "INT", "no", "none"},
         {"statustime", "DATETIME", "no", "none"},
         {"token", "VARCHAR(50)", "yes", "none"},
         {"returncode", "INT", "yes", "none"},
     },
     {"INDEX featureid_idx(featureid)", "INDEX type_idx(type)"}},
    {"plaintext", // step 65
     {
         {"featureid", "INT", "no", "none"},
         {"subfeatureid", "INT", "no", "none"},
         {"text", "LONGTEXT", "yes", "none"},
     },
     {"PRIMARY KEY(featureid, subfeatureid)"}},
    {"accountproportion", // step 66
     {
         {"featureid", "INT", "no", "0"},
         {"groupid", "INT", "no", "0"},
         {"proportion", "DOUBLE", "no", "\"0.00\""},
         {"threshold", "DECIMAL(17,2)", "no", "\"0.00\""},
         {"currencyid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(featureid, currencyid, groupid, threshold)", "INDEX groupid_idx(groupid)", "INDEX currencyid_idx(currencyid)"}},
    {"textembed", // step 67
     {
         {"embedid", "INT", "no (key)", "AUTO_INCREMENT"},
         {"textid", "INT", "no", "0"},
         {"major", "INT", "no", "-1"},
         {"minor", "INT", "no", "-1"},
     },
     {"PRIMARY KEY(embedid)", "INDEX textid_idx(textid)", "INDEX major_idx(major)"}},
    {"textembedproperty", // step 68
     {
         {"embedid", "INT", "no", "0"},
         {"propertytype", "INT", "no", "0"},
         {"valuetype", "INT", "no", "0"},
         {"integer_value", "INT", "no", "0"},
         {"string_value", "VARCHAR(255)", "no", "empty text"},
         {"double_value", "DOUBLE", "no", "0"},
         {"longstring_value", "LONGTEXT", "yes", "none"},
     },
     {"PRIMARY KEY(embedid, propertytype)"}},
    {"regularexpression", // step 69
     {
         {"regexid", "INT", "no (key)", "AUTO_INCREMENT"},
         {"title", "VARCHAR(255)", "no", "empty text"},
         {"description", "LONGTEXT", "no", "empty text"},
         {"pattern", "LONGTEXT", "no", "empty text"},
         {"patternlen", "INT", "no", "0"},
         {"ignorecase", "BOOL", "no", "0"},
         {"global", "BOOL", "no", "0"},
         {"multiline", "BOOL", "no", "0"},
         {"returntype", "INT", "no", "0"},
         {"matchcount", "INT", "no", "1"},
         {"replacestr", "VARCHAR(255)", "no", "empty text"},
         {"replacestrlen", "INT", "no", "0"},
         {"testinput", "LONGTEXT", "no", "empty text"},
     },
     {"PRIMARY KEY(regexid)"}},
    {"htmlcache", // step 70
     {
         {"featureid", "INT", "no", "0"},
         {"queryinstanceid", "INT", "no", "0"},
         {"startpoint", "INT", "no", "0"},
         {"parentparamhash", "VARCHAR(32)", "no", "empty text"},
         {"querycookiehash", "VARCHAR(32)", "no", "empty text"},
         {"userid", "INT", "no", "0"},
         {"usergrouphash", "VARCHAR(32)", "no", "empty text"},
         {"quirkstype", "INT", "no", "0"},
         {"ietype", "INT", "no", "0"},
         {"ielt9type", "INT", "no", "0"},
         {"filename", "VARCHAR(100)", "no (key)", "none"},
         {"expirydate", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"loggedintype", "INT", "no", "0"},
         {"associateid", "INT", "no", "0"},
     },
     {"PRIMARY KEY(featureid, queryinstanceid, filename)", "INDEX expirydate_idx(expirydate)"}},
    {"logintoken", // step 71
     {
         {"tokenhash", "VARCHAR(64)", "no", "empty text"},
         {"userid", "INT", "no", "0"},
         {"created", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"expires", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"lastused", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"PRIMARY KEY(tokenhash)", "INDEX userid_idx(userid)", "INDEX expires_idx(expires)"}},
    {"passwordreset", // step 72
     {
         {"tokenhash", "VARCHAR(64)", "no", "empty text"},
         {"userid", "INT", "no", "0"},
         {"created", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
         {"expires", "DATETIME", "no", "\"1000-01-01 00:00:00\""},
     },
     {"PRIMARY KEY(tokenhash)", "UNIQUE KEY userid_idx (userid)", "INDEX expires_idx(expires)"}},
};
// clang-format on

// A column as information_schema reports it.
struct ReportedColumn {
    // The full column type with its display width or size, such as int(11) or varchar(50). This is
    // why the short type words of the definitions go through ServerType first.
    std::string type;
    // The text YES or NO, not a flag, as information_schema writes it.
    std::string nullable;
    // The text NULL and an absent value are different things here. A nullable column without a
    // DEFAULT clause has the text NULL, while a NOT NULL column without one has nothing. An empty
    // text default is two single quotes, not an empty string.
    std::optional<std::string> defaultValue; // nothing: no default
    // Holds auto_increment for such a column and is expected to be empty otherwise. Any further
    // attribute the server reports in this place makes the comparison fail.
    std::string extra;

    // The defaulted comparison covers the four fields, so a field added later takes part by
    // itself. The test builds this struct by position from a ColumnShape, so changing the order of
    // the fields would put values into the wrong ones without a compile error where the types
    // agree.
    bool operator==(const ReportedColumn&) const = default;
};

// GoogleTest finds this operator through the namespace of ReportedColumn and uses it when
// EXPECT_EQ fails. Without it the failure would show the raw bytes of the object. A missing
// default prints as (none), which keeps it apart from the text NULL and from the quoted empty
// text.
std::ostream& operator<<(std::ostream& out, const ReportedColumn& c) {
    return out << c.type << " nullable=" << c.nullable << " default=" << (c.defaultValue ? *c.defaultValue : "(none)")
               << " extra=" << c.extra;
}

// Takes its argument by value and changes that copy in place.
std::string Lower(std::string text) {
    // The parameter is an unsigned char because tolower is defined only for values in that range
    // and EOF. A plain char with the high bit set can be negative, which would be undefined
    // behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Brings a key declaration into a form in which spacing and case no longer count. "UNIQUE KEY
// domainname (domainname)" becomes "uniquekeydomainname(domainname)", and "PRIMARY KEY(CSSId)"
// becomes "primarykey(cssid)". Both sides of the key comparison have to pass through here, or
// equal keys would look different.
std::string Squeezed(std::string text) {
    // remove moves the kept characters to the front and returns where they end, and erase then
    // cuts off the rest. Blanks alone are dropped, not tabs or line breaks.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return Lower(text);
}

// Translates the type word of a definition into the type text the server reports. The integer
// types get the display width the server adds when none is declared, and BOOL becomes tinyint(1),
// for which it is another name.
std::string ServerType(const std::string& word) {
    // Static, so the map is built once on the first call and shared by the calls that follow.
    static const std::map<std::string, std::string> types = {
        {"INT", "int(11)"},   {"MEDIUMINT", "mediumint(9)"}, {"BIGINT", "bigint(20)"}, {"BOOL", "tinyint(1)"},
        {"DOUBLE", "double"}, {"DATETIME", "datetime"},      {"LONGTEXT", "longtext"},
    };
    // The lookup is exact. A new type for which the server adds a width needs an entry in the map,
    // because the fallback below would return the bare word in lower case and the comparison would
    // fail.
    if (auto it = types.find(word); it != types.end()) {
        return it->second;
    }
    // Types that already carry their size need nothing but the change of case, so VARCHAR(50)
    // gives varchar(50) and DECIMAL(17,2) gives decimal(17,2).
    return Lower(word); // VARCHAR(n), DECIMAL(17,2)
}

// The way the server writes back a declared default: texts quoted, dates in full, numbers in
// their column's form; a nullable column without DEFAULT clause defaults to NULL.
ReportedColumn Expect(const ExpectedColumn& c) {
    // Starts with an empty extra and no default. The early returns below rely on this and set just
    // the fields in which their case differs.
    ReportedColumn r;
    // Set first, because the branches on the default further down test the server's form of the
    // type, such as datetime or varchar, and not the word in the definition.
    r.type = ServerType(c.type);
    const std::string null = c.null;
    // A primary key column is NOT NULL even when it is declared without saying so. That is why "no
    // (key)", as on performanceblock.blockid, has to end up as NO.
    r.nullable = null == "yes" ? "YES" : "NO";
    std::string d = c.defaultValue;
    // The named cases have to come before the general one. Were AUTO_INCREMENT to reach the
    // branches at the end, it would be taken for the default of an integer column, while the
    // server reports no default for it and puts the word into extra.
    if (d == "AUTO_INCREMENT") {
        r.extra = "auto_increment";
        return r;
    }
    // No DEFAULT clause has two outcomes. linktext in featureperformanceday is nullable, so the
    // text NULL is expected. hitday in the same table is NOT NULL, so the field stays without a
    // value.
    if (d == "none") {
        if (null == "yes") {
            r.defaultValue = "NULL";
        }
        return r;
    }
    // An explicit DEFAULT NULL, as on feature.featurename, gives the same expectation as a
    // nullable column with "none". The two spellings follow the definitions, and the server's
    // report does not tell them apart.
    if (d == "NULL") {
        r.defaultValue = "NULL";
        return r;
    }
    if (d == "empty text") {
        // Two single quotes, because the server reports a text default as a quoted literal. An
        // empty std::string would be a different value and would not compare equal.
        r.defaultValue = "''";
        return r;
    }
    // Takes off the quotes that mark a text in the definitions, so "\"0.00\"" goes on as 0.00. The
    // length check keeps the subtraction of two from going below zero for a string of one
    // character. Whether quotes are put back depends on the column type below, not on whether the
    // definition had them.
    if (d.size() >= 2 && d.front() == '"') {
        d = d.substr(1, d.size() - 2);
    }
    // A date may be declared shorter than the server writes it, and the missing tail comes from
    // the zero pattern. "1000-01-01" has 10 characters and gets " 00:00:00", "1000-01-01 00:00"
    // has 16 and gets ":00", and a full date of 19 gets nothing. A value longer than 19 characters
    // would make substr throw.
    if (r.type == "datetime") {
        const std::string full = "0000-00-00 00:00:00";
        r.defaultValue = "'" + d + full.substr(d.size()) + "'";
    } else if (r.type.starts_with("varchar") || r.type == "longtext") {
        // The default of a text column is quoted even if the definition gives a bare number.
        // ipaddress in groupguestipaddress is a VARCHAR(15) with default 0 and is expected as '0'
        // with its quotes.
        r.defaultValue = "'" + d + "'";
    } else if (r.type.starts_with("decimal")) {
        // Adds two decimals when the definition has no point, which fits a column with a scale of
        // two such as DECIMAL(17,2). A plain 0 would become 0.00, and the 0.00 of
        // accountproportion.threshold stays as it is. The server reports these without quotes.
        r.defaultValue = d.find('.') == std::string::npos ? d + ".00" : d;
    } else if (r.type == "double") {
        // Goes through a number and back so that the result has the number's own form and not the
        // spelling in the definition. The proportion of accountproportion is declared as "0.00"
        // but belongs to a DOUBLE, which does not keep trailing zeros. This is what separates it
        // from the DECIMAL column next to it.
        r.defaultValue = platform::CStr(platform::Variant(platform::CDbl(platform::Variant(d))));
    } else {
        // What remains are the integer types, including BOOL as tinyint(1). Their defaults are
        // reported as bare digits with an optional sign, so 302 and -1 pass through unchanged.
        r.defaultValue = d;
    }
    return r;
}

// The server keeps a prefix as long as its VARCHAR column as an index of the whole column
// (ipaddress(15) on a VARCHAR(15)).
std::string WithoutWholeColumnPrefixes(const ExpectedTable& table, const std::string& key) {
    // Works on a copy, which is returned unchanged when nothing matches, as for a primary key of
    // integer columns.
    std::string result = key;
    for (const auto& column : table.columns) {
        const std::string type = column.type;
        if (type.starts_with("VARCHAR(")) {
            // "VARCHAR" has seven characters, so what is left from position 7 on is the size with
            // its brackets. For a column ipaddress of type VARCHAR(15) this builds
            // "ipaddress(15)", the way a prefix over the full length is written in a key. The
            // index name does not match it, because there the column name is followed by _idx.
            const std::string prefixed = std::string(column.name) + type.substr(7);
            if (auto at = result.find(prefixed); at != std::string::npos) {
                result.replace(at, prefixed.size(), column.name);
            }
        }
    }
    return result;
}

// The tests on this class work on the site database supplied by the fixture. The statement and
// column limit tests further down use plain TEST instead, since they either need no database or
// have to prepare one in a special state.
class SiteSchemaTest : public SiteDatabaseTest {
protected:
    // Builds the name from the site id with the prefix that the creation statements use too, as in
    // wq_17 for site 17. It is asked for again where it is needed instead of being stored.
    static std::string Database() { return "wq_" + std::to_string(SiteId()); }
};

TEST_F(SiteSchemaTest, HasExactlyTheDefinedTablesColumnsAndDefaults) {
    // The creation time goes into the test report and onto the console for information. Nothing is
    // asserted about it, so a slow server does not fail the test.
    RecordProperty("site_database_creation_seconds", std::to_string(CreationSeconds()));
    std::cout << "[ timing   ] creating a site database took " << CreationSeconds() << " s\n";

    // Maps a table name to its columns in the order the probe returned them. A vector of pairs is
    // used and not a second map, because a map would sort the columns by name and their position
    // could no longer be compared.
    std::map<std::string, std::vector<std::pair<std::string, ReportedColumn>>> reported;
    for (const ColumnShape& column : SchemaProbe().ColumnShapes(Database())) {
        // The first column of a table creates its entry through operator[], and later ones are
        // appended to it. The braces fill ReportedColumn by position in the order type, nullable,
        // default, extra.
        reported[column.table].emplace_back(
            column.name, ReportedColumn{column.type, column.nullable, column.defaultValue, column.extra});
    }

    // Collected while the definitions are walked and used twice afterwards, for the number of
    // tables and to find reported tables that have no definition.
    std::set<std::string> expectedNames;
    for (const auto& table : kExpected) {
        expectedNames.insert(table.name);
        SCOPED_TRACE(table.name);
        auto it = reported.find(table.name);
        // Ends the test at once instead of continuing, since the next line dereferences the
        // iterator and the end iterator must not be dereferenced.
        ASSERT_NE(it, reported.end()) << "missing table";
        const auto& columns = it->second;
        // The loop below uses one index for both lists, so equal length is a precondition for it.
        // A table with a column too many or too few stops the test here with the table's name in
        // the trace.
        ASSERT_EQ(columns.size(), table.columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Name and shape are checked separately and without stopping. Two swapped columns
            // therefore show up as two wrong names, while a changed default shows up under the
            // name of its own column.
            EXPECT_EQ(columns[i].first, table.columns[i].name) << "column " << i;
            EXPECT_EQ(columns[i].second, Expect(table.columns[i])) << "column " << table.columns[i].name;
        }
    }
    // The definitions run from step 2 to step 72, which is 71 steps, and step 48 is the insert
    // into siteflags and not a table, so 70 remain. Because the names are in a set, a table
    // entered twice in the definitions would also be noticed here.
    EXPECT_EQ(expectedNames.size(), 70u);
    // The loop above goes from the definitions to the database. This one goes the other way and
    // finds tables the database has but the definitions do not. Together they make the match exact
    // in both directions.
    for (const auto& [name, columns] : reported) {
        EXPECT_TRUE(expectedNames.count(name)) << "unexpected table " << name;
    }
}

TEST_F(SiteSchemaTest, HasExactlyTheDefinedKeys) {
    // Each index rendered as it is declared: PRIMARY KEY(a, b), UNIQUE KEY name (a), INDEX name(a(15)).
    std::map<std::string, std::vector<IndexShape>> indexes;
    // Groups the reported indexes by table, so that the loop below can compare one table at a time
    // with its declared keys.
    for (const IndexShape& index : SchemaProbe().IndexShapes(Database())) {
        indexes[index.table].push_back(index);
    }
    for (const auto& table : kExpected) {
        SCOPED_TRACE(table.name);
        // Sets on both sides, so the order in which indexes are declared or reported does not
        // matter. The order of the columns inside a key still does, because it is part of the
        // text: PRIMARY KEY(featureid, currencyid, groupid, threshold) would not match the same
        // columns in another order.
        std::set<std::string> expected;
        for (const auto& key : table.keys) {
            // The prefix has to be removed before the text is squeezed. The search uses the column
            // names and sizes as the definition writes them, and Squeezed changes both blanks and
            // case.
            expected.insert(Squeezed(WithoutWholeColumnPrefixes(table, key)));
        }
        std::set<std::string> actual;
        // operator[] gives an empty list for a table without indexes, such as siteflags or
        // tempassign. Its set of actual keys is then empty and equals the empty list in the
        // definition. For the same reason an index that turns up on such a table is reported as a
        // difference.
        for (const IndexShape& index : indexes[table.name]) {
            // PRIMARY is the fixed name the server gives to a primary key. It is tested first
            // because a primary key is unique as well and would otherwise be rendered as a UNIQUE
            // KEY with that name.
            if (index.name == "PRIMARY") {
                actual.insert(Squeezed("PRIMARY KEY(" + index.columns + ")"));
            } else if (index.unique) {
                actual.insert(Squeezed("UNIQUE KEY " + index.name + " (" + index.columns + ")"));
            } else {
                actual.insert(Squeezed("INDEX " + index.name + "(" + index.columns + ")"));
            }
        }
        // Compares the complete sets, so a missing key and an additional one both fail. It does
        // not stop the test, and the trace names the table for each difference found.
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(SiteSchemaTest, HoldsOnlyTheOneRowOfSiteFlags) {
    const std::vector<std::string> tables = SchemaProbe().Tables(Database());
    for (const std::string& table : tables) {
        // The table is addressed with its database name in front, so the statement does not depend
        // on which database the admin connection has selected.
        const std::string rows =
            SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + Database() + "." + table);
        // Scalar gives its result as text, hence the quoted numbers. siteflags gets its single row
        // from the creation statements themselves, and the other tables start empty.
        EXPECT_EQ(rows, table == "siteflags" ? "1" : "0") << table;
    }
    // Without this the loop above would also pass for a database with no tables, since it checks
    // just what it is given.
    EXPECT_THAT(tables, SizeIs(70));
    // Reads both flags in one query, which works because the loop has checked that there is one
    // row. The insert names no columns, so 0,0 are the defaults of the two columns.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar(
                  "SELECT CONCAT(usergroupslocked, ',', chargesystemsnapshotted) FROM " + Database() + ".siteflags"),
              "0,0");
}

// A visit configured for the new site works on its database.
TEST_F(SiteSchemaTest, VisitOfTheSiteBindsItsDatabase) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // Stops here if the visit could not start, because the following lines need its database
    // connection.
    ASSERT_FALSE(visit->IsShutDown());
    // DATABASE() returns the database the connection has selected, and siteflags is written
    // without a database name, so both depend on what the visit is bound to. COUNT(*) makes this a
    // query with one result row, even if the table were empty.
    auto rs = visit->SiteDB()->RunQuery("SELECT DATABASE() AS name, COUNT(*) AS flags FROM siteflags");
    // The record set is dereferenced below, so a query that returned none has to end the test
    // here.
    ASSERT_TRUE(rs);
    EXPECT_EQ(platform::CStr(rs->Fields()["name"].Value()), Database());
    EXPECT_EQ(platform::CLng(rs->Fields()["flags"].Value()), 1);
    // Checked last on purpose. The check at the start shows that the visit opened, and this one
    // shows that running the query has not recorded an error either.
    EXPECT_EQ(visit->ErrorCode(), ShutDownReasonNone);
}

// Rows inserted with defaults only take the values the system relies on.
TEST_F(SiteSchemaTest, RowsOfDefaultsTakeTheDefinedValues) {
    struct Case {
        const char* table;
        // Pasted into the SELECT as it stands, so it may hold expressions as well as column names,
        // as "guid IS NULL" does.
        const char* columns;
        // The values joined by commas, in the order of the columns above. An empty text shows as
        // nothing between two commas, so "1,,," is a 1 followed by three empty texts.
        const char* expected;
    };
    // Complements the schema comparison by looking at stored values instead of the reported
    // defaults. A date declared without seconds comes back in full, as validfrom in usergroup
    // shows. In accountproportion both defaults are declared as 0.00, but the DOUBLE reads back as
    // 0 and the DECIMAL as 0.00.
    const Case cases[] = {
        {"feature", "navigationstyle, redirecttype, redirectlinktype, blankcontent", "LOnavlink,302,-1,-1"},
        {"navigation", "flyoutlevels, xmlmappriority, xmlmapchangefreq", "1,0.5,weekly"},
        {"security", "created, passwordchanged", "1001-01-01 00:00:00,1000-01-01 00:00:00"},
        {"usergroup", "validfrom, validuntil", "1000-01-01 00:00:00,3000-01-01 00:00:00"},
        {"groupguestipaddress", "ipaddress", "0"},
        {"layoutelement", "zone1join, zone9join, usecelldims", "1,1,-1"},
        {"email", "adddefaultparentparams", "-1"},
        {"regularexpression", "matchcount, description, pattern, testinput", "1,,,"},
        {"textembed", "major, minor", "-1,-1"},
        {"eventwakeup", "protocol, port, guid IS NULL, dataxml", "http://,80,1,"},
        {"searchlog", "created", "1000-01-01 00:00:00"},
        {"accountproportion", "proportion, threshold", "0,0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string table = Database() + "." + c.table;
        // With both lists empty the server fills the whole row from the defaults and assigns the
        // AUTO_INCREMENT id itself. This works just for tables in which NOT NULL columns have a
        // default, so a table like taskstatus could not be added to the cases.
        SiteDatabaseFixture::Admin().Exec("INSERT INTO " + table + "() VALUES()");
        // CONCAT_WS puts the comma between its arguments and leaves out those that are NULL, while
        // empty texts are kept. A nullable column would therefore vanish from the result without a
        // trace, which is why guid is asked for as "guid IS NULL" and shows as 1.
        std::string concat = std::string("CONCAT_WS(',', ") + c.columns + ")";
        // The query has no WHERE and expects the inserted row to be the only one in the table. A
        // mismatch does not stop the test, so the row is still deleted below.
        EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT " + concat + " FROM " + table), c.expected);
        // Returns the table to the empty state that HoldsOnlyTheOneRowOfSiteFlags checks for.
        SiteDatabaseFixture::Admin().Exec("DELETE FROM " + table);
    }
}

// The statements after CREATE DATABASE, in their order: which tables are made with IF NOT EXISTS,
// which name wq_<siteid>.<table> themselves, and the one row of site flags as step 48.
TEST(SiteSchemaStatementsTest, FollowTheDefinedOrder) {
    // clang-format off
    const std::vector<std::string> expected = {
        "CREATE TABLE attribute(", "CREATE TABLE cache(", "CREATE TABLE cacheattribute(",
        "CREATE TABLE cachegrantpermission(", "CREATE TABLE cachesetting(", "CREATE TABLE componentbank(",
        "CREATE TABLE controlgroup(", "CREATE TABLE css(", "CREATE TABLE cssdependancy(",
        "CREATE TABLE directurl(", "CREATE TABLE domain(", "CREATE TABLE domaingroup(", "CREATE TABLE email(",
        "CREATE TABLE emailevent(", "CREATE TABLE event(", "CREATE TABLE eventpart(",
        "CREATE TABLE wq_17.eventpartproperty(", "CREATE TABLE wq_17.eventpartpropertyvalue(",
        "CREATE TABLE wq_17.eventdelay(", "CREATE TABLE wq_17.eventwakeup(", "CREATE TABLE feature(",
        "CREATE TABLE featurecache(", "CREATE TABLE featuretemplate(", "CREATE TABLE grantpermission(",
        "CREATE TABLE group_table(", "CREATE TABLE groupaccesscode(", "CREATE TABLE accesscodeaccount(",
        "CREATE TABLE image(", "CREATE TABLE joingroup_table(", "CREATE TABLE layoutelement(",
        "CREATE TABLE elementpermission(", "CREATE TABLE layoutzone(",
        "CREATE TABLE IF NOT EXISTS wq_17.layoutzonenavlevel(", "CREATE TABLE navigation(",
        "CREATE TABLE override(", "CREATE TABLE IF NOT EXISTS wq_17.performanceblock(",
        "CREATE TABLE IF NOT EXISTS wq_17.featureperformanceday(",
        "CREATE TABLE IF NOT EXISTS wq_17.userperformanceday(", "CREATE TABLE permission(",
        "CREATE TABLE removedfeature(", "CREATE TABLE security(", "CREATE TABLE wq_17.featuresetting(",
        "CREATE TABLE wq_17.featurenamevalue(", "CREATE TABLE setting(", "CREATE TABLE settingcountry(",
        "CREATE TABLE siteflags(", "INSERT INTO siteflags() VALUES();", "CREATE TABLE tag(",
        "CREATE TABLE tagdependancy(", "CREATE TABLE tempassign(", "CREATE TABLE template(",
        "CREATE TABLE text(", "CREATE TABLE uniquenumber(", "CREATE TABLE usergroup(",
        "CREATE TABLE userlock(", "CREATE TABLE featureinterest(", "CREATE TABLE contentupdate(",
        "CREATE TABLE updatenotification(", "CREATE TABLE referal(", "CREATE TABLE groupguestipaddress(",
        "CREATE TABLE wq_17.textcache(", "CREATE TABLE IF NOT EXISTS wq_17.searchlog(",
        "CREATE TABLE IF NOT EXISTS wq_17.taskstatus(", "CREATE TABLE IF NOT EXISTS wq_17.plaintext(",
        "CREATE TABLE IF NOT EXISTS wq_17.accountproportion(", "CREATE TABLE IF NOT EXISTS wq_17.textembed(",
        "CREATE TABLE IF NOT EXISTS wq_17.textembedproperty(",
        "CREATE TABLE IF NOT EXISTS wq_17.regularexpression(", "CREATE TABLE IF NOT EXISTS wq_17.htmlcache(",
        "CREATE TABLE IF NOT EXISTS wq_17.logintoken(", "CREATE TABLE IF NOT EXISTS wq_17.passwordreset(",
    };
    // clang-format on
    const auto statements = SiteSchema::CreationStatements(17);
    // Has to hold before the loop, which reads both lists with the same index. There are 71
    // entries, namely 70 tables and the insert into siteflags.
    ASSERT_EQ(statements.size(), expected.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // The list starts with step 2, because CREATE DATABASE is step 1 and not part of it. Index
        // 0 is therefore step 2, and index 46, the insert into siteflags, is step 48, matching the
        // step numbers in the definitions at the top.
        SCOPED_TRACE("step " + std::to_string(i + 2));
        // Only the beginning is compared, since the columns are covered by the schema test. The
        // opening bracket belongs to the text: without it "CREATE TABLE cache" would also accept
        // cacheattribute or cachesetting. A lost IF NOT EXISTS or database name fails too, because
        // it comes before that bracket.
        EXPECT_THAT(statements[i].sql, StartsWith(expected[i]));
        // The flag has to agree with the text. It is expected to be set exactly where the expected
        // beginning names the database wq_17 itself, and to be clear for statements that rely on
        // the selected database, including the insert of step 48.
        EXPECT_EQ(statements[i].qualified, expected[i].find("wq_17.") != std::string::npos);
    }
}

// Over a database of the id that exists already: CREATE DATABASE fails and is reported, the
// plain CREATE TABLE of an existing table fails, IF NOT EXISTS leaves an existing table alone,
// and every other statement still runs.
TEST(SiteSchemaStatementsTest, OverAnExistingDatabaseTheRemainingStatementsStillRun) {
    // A fixed id of its own for this test, which builds, changes and drops the database under that
    // name itself.
    constexpr long kSite = 91008;
    const std::string d = "wq_" + std::to_string(kSite);
    SiteDatabaseFixture::CreateMasterDatabase();
    // Clears what a run that broke off before its last lines may have left behind. Without it the
    // CREATE DATABASE below could fail on a leftover, and old tables could be counted as new ones.
    SiteDatabaseFixture::DropDatabase(d);
    SiteDatabaseFixture::Admin().Exec("CREATE DATABASE " + d);
    // One table for each of the two ways of creating. feature is made by a plain CREATE TABLE,
    // which fails on an existing table, and htmlcache with IF NOT EXISTS, which skips it. The
    // single column named old marks them, so a replaced table can be recognised later.
    SiteDatabaseFixture::Admin().Exec("CREATE TABLE " + d + ".feature(old INT)");
    SiteDatabaseFixture::Admin().Exec("CREATE TABLE " + d + ".htmlcache(old INT)");
    {
        // Lives in a block of its own, so the visit goes out of scope before the probe looks at
        // the result.
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->Sites()->CreateSiteDatabase(kSite);
        // The failure has to be visible to the caller as a shut down visit, even though the checks
        // below show that the remaining statements were carried out.
        EXPECT_TRUE(visit->IsShutDown());
    }
    SchemaProbe probe;
    // Two of the 70 tables were there before, so 68 have been created. As feature is already step
    // 22, a run that stopped at the first failure would leave far fewer.
    EXPECT_THAT(probe.Tables(d), SizeIs(70));
    for (const char* table : {"feature", "htmlcache"}) {
        // Expects exactly one column, given as name, type, default and nullability. It is still
        // the column made above, so neither statement replaced the table or added columns to it.
        EXPECT_THAT(probe.Columns(d, table), ElementsAre("old|int(11)|NULL|YES")) << table;
    }
    // The insert is step 48 and comes after the failing step 22, so its row shows that data
    // statements run on as well. A count of 1 also shows that it ran once.
    EXPECT_EQ(SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM " + d + ".siteflags"), "1");
    // The checks above do not stop the test when they fail, so these two lines are reached in that
    // case too. An exception would skip them, which is what the drop at the beginning provides
    // for.
    SiteDatabaseFixture::DropDatabase(d);
    SiteDatabaseFixture::DropMasterDatabase();
}

// The characters a text column holds, read from the definitions above: the column found by its whole name (not a
// longer one it begins, not a key's column list), a size in brackets, no limit for other types, and an error for a
// name that is no column.
TEST(SiteSchemaColumnLimitsTest, ComeFromTheColumnsOwnDefinition) {
    struct Case {
        const char* table;
        const char* column;
        // The number of characters, where 0 stands for a column without a limit, such as the INT
        // userid or the BOOL section.
        long limit;
    };
    // username is the telling case: its index is declared as username(15), so a search that ended
    // up in the key list would give 15 instead of 50. The others cover different sizes and the two
    // types without one.
    const Case cases[] = {
        {"security", "username", 50}, {"security", "address1", 100}, {"security", "password", 255},
        {"security", "userid", 0},    {"feature", "featurename", 255}, {"feature", "foldername", 50},
        {"feature", "section", 0},    {"group_table", "groupname", 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SiteSchema::TextColumnLimit(c.table, c.column), c.limit) << c.table << "." << c.column;
    }
    // Four names that come close to being columns of security: the beginning of userid and
    // username, the name of an index, the first word of the primary key clause, and the empty
    // text, which a plain substring search would find anywhere. They have to throw, because
    // returning 0 would mean a column without a limit.
    for (const char* column : {"user", "username_idx", "PRIMARY", ""}) {
        EXPECT_THROW(SiteSchema::TextColumnLimit("security", column), Error) << column;
    }
    // The column name is a real one in other tables, such as attribute, so the error has to come
    // from the unknown table.
    EXPECT_THROW(SiteSchema::TextColumnLimit("nosuchtable", "name"), Error);
}

} // namespace
} // namespace wq::test
