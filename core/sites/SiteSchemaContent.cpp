// Site tables of texts, layout, e-mail, events, caches and statistics.
#include "core/sites/SiteSchema.h"

#include <array>

namespace wq {

namespace {

// Each entry pairs a table name with the text that goes between the brackets of its CREATE TABLE.
// Adjacent string pieces are joined by the compiler with nothing between them, so a piece followed
// by another column must end in its own comma and space. The 24 must equal the number of entries:
// one entry more does not compile, while one fewer compiles and leaves an empty name and column
// list at the end. A VARCHAR length is also the limit for typed text: VARCHAR(50) for the name in
// email means 50 characters, while LONGTEXT carries no number.
constexpr std::array<SiteSchema::TableDefinition, 24> kContentTables{{
    {"text",
     "textid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
     "editpermission VARCHAR(50) NOT NULL DEFAULT '', text LONGTEXT, subfeatureid INT NOT NULL DEFAULT 0, "
     "previoustext LONGTEXT, lastupdateddate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
     "lastupdateduserid INT NOT NULL DEFAULT 0, copiedtextid INT NOT NULL DEFAULT 0, "
     "publishpermission VARCHAR(50) NOT NULL DEFAULT '', lockedbyuserid INT NOT NULL DEFAULT 0, "
     "unpublishedtext LONGTEXT, awaitingapproval BOOL NOT NULL DEFAULT 0, "
     "approvalrequestemailsetting VARCHAR(50) NOT NULL DEFAULT '', texttype MEDIUMINT NOT NULL DEFAULT 0, "
     "publishfuturepermission VARCHAR(50) NOT NULL DEFAULT '', PRIMARY KEY(textid), INDEX featureid_idx(featureid)"},
    {"textcache", "type INT NOT NULL DEFAULT 0, ref1 INT NOT NULL DEFAULT 0, ref2 INT NOT NULL DEFAULT 0, "
                  "ref3 INT NOT NULL DEFAULT 0, checksum VARCHAR(15) NOT NULL DEFAULT '', "
                  "text LONGTEXT NOT NULL DEFAULT '', INDEX type_idx(type), INDEX ref1_idx(ref1), "
                  "INDEX ref2_idx(ref2), INDEX ref3_idx(ref3)"},
    {"textembed", "embedid INT AUTO_INCREMENT, textid INT NOT NULL DEFAULT 0, major INT NOT NULL DEFAULT -1, "
                  "minor INT NOT NULL DEFAULT -1, PRIMARY KEY(embedid), INDEX textid_idx(textid), "
                  "INDEX major_idx(major)"},
    {"textembedproperty", "embedid INT NOT NULL DEFAULT 0, propertytype INT NOT NULL DEFAULT 0, "
                          "valuetype INT NOT NULL DEFAULT 0, integer_value INT NOT NULL DEFAULT 0, "
                          "string_value VARCHAR(255) NOT NULL DEFAULT '', double_value DOUBLE NOT NULL DEFAULT 0, "
                          "longstring_value LONGTEXT, PRIMARY KEY(embedid, propertytype)"},
    {"regularexpression",
     "regexid INT AUTO_INCREMENT, title VARCHAR(255) NOT NULL DEFAULT '', description LONGTEXT NOT NULL DEFAULT '', "
     "pattern LONGTEXT NOT NULL DEFAULT '', patternlen INT NOT NULL DEFAULT 0, ignorecase BOOL NOT NULL DEFAULT 0, "
     "global BOOL NOT NULL DEFAULT 0, multiline BOOL NOT NULL DEFAULT 0, returntype INT NOT NULL DEFAULT 0, "
     "matchcount INT NOT NULL DEFAULT 1, replacestr VARCHAR(255) NOT NULL DEFAULT '', "
     "replacestrlen INT NOT NULL DEFAULT 0, testinput LONGTEXT NOT NULL DEFAULT '', PRIMARY KEY(regexid)"},
    {"directurl", "type MEDIUMINT NOT NULL DEFAULT 0, intval1 INT NOT NULL DEFAULT 0, intval2 INT NOT NULL DEFAULT 0, "
                  "directurl VARCHAR(255) NOT NULL DEFAULT '', sequence INT NOT NULL DEFAULT 0, "
                  "INDEX directurl_idx(directurl(15)), INDEX intval1_idx(intval1)"},
    {"image", "imageid INT NOT NULL AUTO_INCREMENT, image VARCHAR(255) NOT NULL DEFAULT '', "
              "alt VARCHAR(255) NOT NULL DEFAULT '', href VARCHAR(255) NOT NULL DEFAULT '', "
              "newwindow BOOL NOT NULL DEFAULT 0, featureid INT NOT NULL DEFAULT 0, "
              "editpermission VARCHAR(50) NOT NULL DEFAULT '', title VARCHAR(255) NOT NULL DEFAULT '', "
              "PRIMARY KEY(imageid)"},
    {"layoutelement",
     "elementid INT NOT NULL AUTO_INCREMENT, name VARCHAR(50) NOT NULL DEFAULT '', featureid INT NOT NULL DEFAULT 0, "
     "sequence INT NOT NULL DEFAULT 0, position VARCHAR(50) NOT NULL DEFAULT '', width VARCHAR(50) NOT NULL DEFAULT "
     "'', "
     "height VARCHAR(50) NOT NULL DEFAULT '', row1height VARCHAR(50) NOT NULL DEFAULT '', "
     "row2height VARCHAR(50) NOT NULL DEFAULT '', row3height VARCHAR(50) NOT NULL DEFAULT '', "
     "column1width VARCHAR(50) NOT NULL DEFAULT '', column2width VARCHAR(50) NOT NULL DEFAULT '', "
     "column3width VARCHAR(50) NOT NULL DEFAULT '', zone1join MEDIUMINT NOT NULL DEFAULT 1, "
     "zone2join MEDIUMINT NOT NULL DEFAULT 1, zone3join MEDIUMINT NOT NULL DEFAULT 1, "
     "zone4join MEDIUMINT NOT NULL DEFAULT 1, zone5join MEDIUMINT NOT NULL DEFAULT 1, "
     "zone6join MEDIUMINT NOT NULL DEFAULT 1, zone7join MEDIUMINT NOT NULL DEFAULT 1, "
     "zone8join MEDIUMINT NOT NULL DEFAULT 1, zone9join MEDIUMINT NOT NULL DEFAULT 1, "
     "usecelldims BOOL NOT NULL DEFAULT -1, showtype INT NOT NULL DEFAULT 0, PRIMARY KEY(elementid)"},
    {"elementpermission",
     "elementid INT NOT NULL DEFAULT 0, groupid INT NOT NULL DEFAULT 0, PRIMARY KEY(elementid, groupid)"},
    {"layoutzone",
     "zoneid INT NOT NULL AUTO_INCREMENT, elementid INT NOT NULL DEFAULT 0, zone INT NOT NULL DEFAULT 0, "
     "zonetype VARCHAR(50) NOT NULL DEFAULT '', startshowdelay DOUBLE NOT NULL DEFAULT 0, "
     "startfadein DOUBLE NOT NULL DEFAULT 0, starthidedelay DOUBLE NOT NULL DEFAULT 0, "
     "startfadeout DOUBLE NOT NULL DEFAULT 0, textid INT NOT NULL DEFAULT 0, imageid INT NOT NULL DEFAULT 0, "
     "navdivider VARCHAR(50) NOT NULL DEFAULT '', navdirection VARCHAR(50) NOT NULL DEFAULT '', "
     "navdepth INT NOT NULL DEFAULT 0, navroot INT NOT NULL DEFAULT 0, navoffset INT NOT NULL DEFAULT 0, "
     "flyoutcssid INT NOT NULL DEFAULT 0, flyoutjs LONGTEXT, previoustypes INT NOT NULL DEFAULT 0, "
     "inlinechildnav BOOL NOT NULL DEFAULT 0, PRIMARY KEY(zoneid)"},
    {"layoutzonenavlevel", "zoneid INT NOT NULL DEFAULT 0, level INT NOT NULL DEFAULT 0, "
                           "direction INT NOT NULL DEFAULT 0, PRIMARY KEY(zoneid, level)"},
    {"email", "emailid INT NOT NULL AUTO_INCREMENT, name VARCHAR(50) NOT NULL DEFAULT '', "
              "emaileventid INT NOT NULL DEFAULT 0, fromlist LONGTEXT, tolist LONGTEXT, cclist LONGTEXT, "
              "bcclist LONGTEXT, subject LONGTEXT, message LONGTEXT, showfooterlink BOOL NOT NULL DEFAULT 0, "
              "ishtml BOOL NOT NULL DEFAULT 0, personalized BOOL NOT NULL DEFAULT 0, "
              "adddefaultparentparams BOOL NOT NULL DEFAULT -1, PRIMARY KEY(emailid)"},
    {"emailevent", "emaileventid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
                   "name VARCHAR(50) NOT NULL DEFAULT '', editpermission VARCHAR(50) NOT NULL DEFAULT '', "
                   "emaileventtype MEDIUMINT NOT NULL DEFAULT 0, PRIMARY KEY(emaileventid)"},
    {"event", "eventid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
              "eventtype MEDIUMINT NOT NULL DEFAULT 0, name VARCHAR(255) NOT NULL DEFAULT '', "
              "PRIMARY KEY(eventid), INDEX featureid(featureid)"},
    {"eventpart", "eventpartid INT NOT NULL AUTO_INCREMENT, parentid INT NOT NULL DEFAULT 0, "
                  "eventid INT NOT NULL DEFAULT 0, eventparttype MEDIUMINT NOT NULL DEFAULT 0, "
                  "subtype MEDIUMINT NOT NULL DEFAULT 0, level INT NOT NULL DEFAULT 0, "
                  "ancestors VARCHAR(255) NOT NULL DEFAULT '', sequence INT NOT NULL DEFAULT 0, "
                  "name VARCHAR(255) NOT NULL DEFAULT '', integervalue INT NOT NULL DEFAULT 0, "
                  "longtextvalue LONGTEXT, copiedeventpartid INT NOT NULL DEFAULT 0, "
                  "PRIMARY KEY(eventpartid), INDEX eventid(eventid)"},
    {"eventpartproperty", "propertyid INT NOT NULL AUTO_INCREMENT, eventpartid INT NOT NULL DEFAULT 0, "
                          "propertytype INT NOT NULL DEFAULT 0, currentvaluetype INT NOT NULL DEFAULT 0, "
                          "copiedpropertyid INT NOT NULL DEFAULT 0, PRIMARY KEY(propertyid), "
                          "INDEX eventpartid_idx(eventpartid)"},
    {"eventpartpropertyvalue", "propertyid INT NOT NULL DEFAULT 0, valuetype INT NOT NULL DEFAULT 0, "
                               "text VARCHAR(255) NOT NULL DEFAULT '', integer_value INT NOT NULL DEFAULT 0, "
                               "PRIMARY KEY(propertyid, valuetype)"},
    {"eventdelay",
     "delayid INT NOT NULL AUTO_INCREMENT, delayuntiltype INT NOT NULL DEFAULT 0, "
     "delayuntildate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', delayuntilnexttype INT NOT NULL DEFAULT 0, "
     "delayuntilformfieldid INT NOT NULL DEFAULT 0, delayuntilqueryinstanceid INT NOT NULL DEFAULT 0, "
     "delayuntilqueryfieldid INT NOT NULL DEFAULT 0, adjustbytype INT NOT NULL DEFAULT 0, "
     "adjustbytimespan VARCHAR(35) NOT NULL DEFAULT '', adjustbyformfieldid INT NOT NULL DEFAULT 0, "
     "adjustbyqueryinstanceid INT NOT NULL DEFAULT 0, adjustbyqueryfieldid INT NOT NULL DEFAULT 0, "
     "subtractadjustby BOOL NOT NULL DEFAULT 0, copieddelayid INT NOT NULL DEFAULT 0, PRIMARY KEY(delayid)"},
    {"eventwakeup",
     "guid VARCHAR(32), protocol VARCHAR(20) NOT NULL DEFAULT 'http://', domain VARCHAR(255) NOT NULL DEFAULT '', "
     "port INT NOT NULL DEFAULT 80, eventid INT NOT NULL DEFAULT 0, eventpartid INT NOT NULL DEFAULT 0, "
     "dataxml LONGTEXT NOT NULL DEFAULT '', userid INT NOT NULL DEFAULT 0, userip VARCHAR(45) NOT NULL DEFAULT '', "
     "keydataid1 INT NOT NULL DEFAULT 0, keydataid2 INT NOT NULL DEFAULT 0, "
     "created DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', INDEX guid_idx(guid(15)), "
     "INDEX keydataid1_idx(keydataid1), INDEX keydataid2_idx(keydataid2)"},
    {"htmlcache",
     "featureid INT NOT NULL DEFAULT 0, queryinstanceid INT NOT NULL DEFAULT 0, startpoint INT NOT NULL DEFAULT 0, "
     "parentparamhash VARCHAR(32) NOT NULL DEFAULT '', querycookiehash VARCHAR(32) NOT NULL DEFAULT '', "
     "userid INT NOT NULL DEFAULT 0, usergrouphash VARCHAR(32) NOT NULL DEFAULT '', quirkstype INT NOT NULL DEFAULT 0, "
     "ietype INT NOT NULL DEFAULT 0, ielt9type INT NOT NULL DEFAULT 0, filename VARCHAR(100), "
     "expirydate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', loggedintype INT NOT NULL DEFAULT 0, "
     "associateid INT NOT NULL DEFAULT 0, PRIMARY KEY(featureid, queryinstanceid, filename), "
     "INDEX expirydate_idx(expirydate)"},
    {"searchlog", "searchlogid INT AUTO_INCREMENT, userid INT NOT NULL DEFAULT 0, featureid INT NOT NULL DEFAULT 0, "
                  "subfeatureid INT NOT NULL DEFAULT 0, resultcount INT NOT NULL DEFAULT 0, "
                  "searchlink VARCHAR(255) NOT NULL DEFAULT '', searchstring VARCHAR(255) NOT NULL DEFAULT '', "
                  "created DATETIME NOT NULL DEFAULT '1000-01-01', clientip VARCHAR(255) NOT NULL DEFAULT '', "
                  "serverip VARCHAR(255) NOT NULL DEFAULT '', sitereferer VARCHAR(255) NOT NULL DEFAULT '', "
                  "pagereferer VARCHAR(255) NOT NULL DEFAULT '', PRIMARY KEY(searchlogid), INDEX userid_idx(userid), "
                  "INDEX featureid_idx(featureid), INDEX resultcount_idx(resultcount), INDEX created_idx(created), "
                  "INDEX searchstring_idx(searchstring(10))"},
    {"performanceblock",
     "blockid INT AUTO_INCREMENT, datefrom DATETIME NOT NULL, dateto DATETIME NOT NULL, "
     "pageroute VARCHAR(255) NOT NULL, type INT NOT NULL, locked BOOL NOT NULL, PRIMARY KEY(blockid), "
     "INDEX datefrom_idx(datefrom), INDEX dateto_idx(dateto), INDEX pageroute_idx(pageroute(20))"},
    {"featureperformanceday",
     "hitday DATETIME NOT NULL, pageroute VARCHAR(255) NOT NULL, navigationid INT NOT NULL, linktext VARCHAR(50), "
     "linkquerystring VARCHAR(255), hitcount INT NOT NULL, INDEX hitday_idx(hitday), "
     "INDEX pageroute_idx(pageroute(20)), INDEX navigationid_idx(navigationid)"},
    {"userperformanceday",
     "hitday DATETIME NOT NULL, pageroute VARCHAR(255) NOT NULL, navigationid INT NOT NULL, linktext VARCHAR(50), "
     "linkquerystring VARCHAR(255), hitcount INT NOT NULL, userid INT NOT NULL, INDEX hitday_idx(hitday), "
     "INDEX pageroute_idx(pageroute(20)), INDEX navigationid_idx(navigationid), INDEX userid_idx(userid)"},
}};

} // namespace

// Returns a view of the constant array, not a copy. The array lives as long as the program, so a
// caller may keep the span and the string views in it, and has nothing to free. The data is a
// compile-time constant, so it is ready even for code that runs while other static objects are
// still being set up. Entries come out in the order of the array, text first and
// userperformanceday last.
std::span<const SiteSchema::TableDefinition> SiteSchema::ContentTables() {
    // The span takes its length from the array type, here 24, so a table added above reaches every
    // caller of this method with no change on this line. Composite keys in these definitions
    // decide which rows may repeat: textembedproperty allows one row for an embedid and
    // propertytype together, so embed 7 can hold types 1 and 2, but a second row for 7 and 1 is
    // refused by the server. An index such as directurl(15) covers only the first 15 characters,
    // and longer values that share them are told apart by reading the rows.
    return kContentTables;
}

} // namespace wq
