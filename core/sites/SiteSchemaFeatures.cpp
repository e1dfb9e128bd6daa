// Site tables of features, navigation and the three property sets (style, settings, permissions).
#include "core/sites/SiteSchema.h"

#include <array>

namespace wq {

namespace {

// The property sets hang together by plain id columns, with no foreign key to guard them. The tag,
// setting and grantpermission tables each carry a templateid and an overrideid, attribute reaches
// them through its tagid, and the cacheattribute, cachesetting and cachegrantpermission tables tie
// a cacheid to single entries. Code that deletes a row must therefore clear the rows that point at
// it itself. BOOL is a signed TINYINT in MySQL, so blankcontent with its default of -1 stores -1:
// a test for non-zero finds it, a test for = 1 does not.
constexpr std::array<SiteSchema::TableDefinition, 31> kFeatureTables{{
    {"feature", "featureid INT NOT NULL AUTO_INCREMENT, featurename VARCHAR(255) DEFAULT NULL, "
                "componentfile VARCHAR(50) DEFAULT NULL, componentid INT NOT NULL DEFAULT 0, "
                "creationdate DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
                "lastupdated DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', suspended BOOL NOT NULL DEFAULT 0, "
                "configured BOOL NOT NULL DEFAULT 0, mandatory BOOL NOT NULL DEFAULT 0, "
                "layoutcomponent BOOL NOT NULL DEFAULT 0, foldername VARCHAR(50) DEFAULT NULL, "
                "servername VARCHAR(255) NOT NULL DEFAULT '', standalone BOOL NOT NULL DEFAULT 0, "
                "section BOOL NOT NULL DEFAULT 0, abstracttextid INT NOT NULL DEFAULT 0, "
                "redirecturl VARCHAR(255) NOT NULL DEFAULT '', redirecttype INT NOT NULL DEFAULT 302, "
                "redirectlinktype INT NOT NULL DEFAULT -1, navigationstyle VARCHAR(50) NOT NULL DEFAULT 'LOnavlink', "
                "deadlink BOOL NOT NULL DEFAULT 0, hidden BOOL NOT NULL DEFAULT 0, widget BOOL NOT NULL DEFAULT 0, "
                "keywords VARCHAR(255) NOT NULL DEFAULT '', settingcacheid INT NOT NULL DEFAULT 0, "
                "blankcontent BOOL NOT NULL DEFAULT -1, inlinechildnav BOOL NOT NULL DEFAULT 0, "
                "permissioncacheid INT NOT NULL DEFAULT 0, stylecacheid INT NOT NULL DEFAULT 0, "
                "PRIMARY KEY(featureid), INDEX componentid_idx(componentid), "
                "INDEX permissioncacheid_idx(permissioncacheid)"},
    {"navigation", "navigationid INT NOT NULL AUTO_INCREMENT, parentid INT NOT NULL DEFAULT 0, "
                   "featureid INT NOT NULL DEFAULT 0, sequence INT NOT NULL DEFAULT 0, "
                   "ancestors VARCHAR(255) NOT NULL DEFAULT '', level INT NOT NULL DEFAULT 0, "
                   "flyoutlevels INT NOT NULL DEFAULT 1, override LONGTEXT, overridedecider INT NOT NULL DEFAULT 0, "
                   "directurl VARCHAR(50) NOT NULL DEFAULT '', xmlmappriority DOUBLE NOT NULL DEFAULT 0.5, "
                   "xmlmaplastmod INT NOT NULL DEFAULT 0, xmlmapchangefreq VARCHAR(10) NOT NULL DEFAULT 'weekly', "
                   "xmlmaplastmodspec VARCHAR(100) NOT NULL DEFAULT '', xmlmapignore BOOL NOT NULL DEFAULT 0, "
                   "PRIMARY KEY(navigationid), INDEX parentid_idx(parentid), INDEX featureid_idx(featureid), "
                   "INDEX level_idx(level), INDEX sequence_idx(sequence)"},
    {"removedfeature",
     "removedfeatureid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
     "featurename VARCHAR(255) NOT NULL DEFAULT '', section BOOL NOT NULL DEFAULT 0, "
     "navigationid INT NOT NULL DEFAULT 0, sequence INT NOT NULL DEFAULT 0, userid INT NOT NULL DEFAULT 0, "
     "removetime DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
     "PRIMARY KEY(removedfeatureid), INDEX navigationid_idx(navigationid)"},
    {"featuresetting",
     "featureid INT NOT NULL DEFAULT 0, type INT NOT NULL DEFAULT 0, valuetype INT NOT NULL DEFAULT 0, "
     "integer_value INT NOT NULL DEFAULT 0, string_value VARCHAR(255) NOT NULL DEFAULT '', "
     "PRIMARY KEY(featureid, type)"},
    {"featurenamevalue",
     "featureid INT NOT NULL DEFAULT 0, type INT NOT NULL DEFAULT 0, name VARCHAR(255) NOT NULL DEFAULT '', "
     "value VARCHAR(255) NOT NULL DEFAULT '', sequence INT NOT NULL DEFAULT 0, "
     "INDEX featureid_idx(featureid), INDEX type_idx(type)"},
    {"plaintext", "featureid INT NOT NULL, subfeatureid INT NOT NULL, text LONGTEXT, "
                  "PRIMARY KEY(featureid, subfeatureid)"},
    {"taskstatus", "featureid INT NOT NULL, type INT NOT NULL, status INT NOT NULL, statustime DATETIME NOT NULL, "
                   "token VARCHAR(50), returncode INT, INDEX featureid_idx(featureid), INDEX type_idx(type)"},
    {"componentbank", "componentbankid INT NOT NULL AUTO_INCREMENT, componentid INT NOT NULL DEFAULT 0, "
                      "quantity INT NOT NULL DEFAULT 0, PRIMARY KEY(componentbankid)"},
    {"tempassign",
     "assigntype MEDIUMINT NOT NULL DEFAULT 0, assignid INT NOT NULL DEFAULT 0, ownerid INT NOT NULL DEFAULT 0"},
    {"featureinterest", "srcfeatureid INT NOT NULL DEFAULT 0, objfeatureid INT NOT NULL DEFAULT 0, "
                        "usergroupids VARCHAR(255) NOT NULL DEFAULT '', type MEDIUMINT NOT NULL DEFAULT 0, "
                        "INDEX srcfeatureid_idx(srcfeatureid), INDEX objfeatureid_idx(objfeatureid)"},
    {"contentupdate",
     "featureid INT NOT NULL DEFAULT 0, contentfeatureid INT NOT NULL DEFAULT 0, "
     "contentsubfeatureid INT NOT NULL DEFAULT 0, type MEDIUMINT NOT NULL DEFAULT 0, "
     "interesttype INT NOT NULL DEFAULT 0, updatetime DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
     "INDEX featureid_idx(featureid), INDEX contentfeatureid_idx(contentfeatureid), "
     "INDEX updatetime_idx(updatetime)"},
    {"updatenotification", "featureid INT NOT NULL DEFAULT 0, type MEDIUMINT NOT NULL DEFAULT 0, "
                           "userid INT NOT NULL DEFAULT 0, INDEX featureid_idx(featureid), INDEX userid_idx(userid)"},
    {"template", "templateid INT NOT NULL AUTO_INCREMENT, type INT NOT NULL DEFAULT 0, "
                 "componentid INT NOT NULL DEFAULT 0, notemplate BOOL NOT NULL DEFAULT 0, PRIMARY KEY(templateid)"},
    {"featuretemplate", "featuretemplateid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
                        "templateid INT NOT NULL DEFAULT 0, PRIMARY KEY(featuretemplateid)"},
    {"override", "overrideid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
                 "type INT NOT NULL DEFAULT 0, componentid INT NOT NULL DEFAULT 0, PRIMARY KEY(overrideid)"},
    {"cache", "cacheid INT NOT NULL AUTO_INCREMENT, templateid INT NOT NULL DEFAULT 0, "
              "overrideid INT NOT NULL DEFAULT 0, type INT NOT NULL DEFAULT 0, componentid INT NOT NULL DEFAULT 0, "
              "PRIMARY KEY(cacheid)"},
    {"featurecache", "featurecacheid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
                     "cacheid INT NOT NULL DEFAULT 0, PRIMARY KEY(featurecacheid), INDEX featureid_idx(featureid), "
                     "INDEX cacheid_idx(cacheid)"},
    {"cacheattribute", "cacheattributeid INT NOT NULL AUTO_INCREMENT, cacheid INT NOT NULL DEFAULT 0, "
                       "attributeid INT NOT NULL DEFAULT 0, PRIMARY KEY(cacheattributeid)"},
    {"cachesetting", "cachesettingid INT NOT NULL AUTO_INCREMENT, cacheid INT NOT NULL DEFAULT 0, "
                     "settingid INT NOT NULL DEFAULT 0, PRIMARY KEY(cachesettingid), INDEX cacheid_idx(cacheid), "
                     "INDEX settingid_idx(settingid)"},
    {"cachegrantpermission", "cachegrantpermissionid INT NOT NULL AUTO_INCREMENT, cacheid INT NOT NULL DEFAULT 0, "
                             "grantpermissionid INT NOT NULL DEFAULT 0, PRIMARY KEY(cachegrantpermissionid), "
                             "INDEX cacheid_idx(cacheid)"},
    {"attribute", "attributeid INT NOT NULL AUTO_INCREMENT, tagid INT NOT NULL DEFAULT 0, "
                  "name VARCHAR(50) NOT NULL DEFAULT '', value VARCHAR(255) NOT NULL DEFAULT '', "
                  "inherited BOOL NOT NULL DEFAULT 0, reference INT NOT NULL DEFAULT 0, "
                  "PRIMARY KEY(attributeid), INDEX tagid_idx(tagid)"},
    {"tag", "tagid INT NOT NULL AUTO_INCREMENT, templateid INT NOT NULL DEFAULT 0, "
            "overrideid INT NOT NULL DEFAULT 0, name VARCHAR(100) DEFAULT NULL, cssid INT NOT NULL DEFAULT 0, "
            "cachebuilt BOOL NOT NULL DEFAULT 0, media INT NOT NULL DEFAULT 0, subownerid INT NOT NULL DEFAULT 0, "
            "cssorder INT NOT NULL DEFAULT 0, PRIMARY KEY(tagid), INDEX cssid_idx(cssid), "
            "INDEX templateid_idx(templateid), INDEX overrideid_idx(overrideid)"},
    {"tagdependancy", "tagdependancyid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, "
                      "tagid INT NOT NULL DEFAULT 0, tagname VARCHAR(50) NOT NULL DEFAULT '', "
                      "dependanttagid INT NOT NULL DEFAULT 0, inheritsequence INT NOT NULL DEFAULT 0, "
                      "excludeinherited BOOL NOT NULL DEFAULT 0, PRIMARY KEY(tagdependancyid)"},
    {"css", "cssid INT NOT NULL AUTO_INCREMENT, cachebuilt BOOL NOT NULL DEFAULT 0, PRIMARY KEY(CSSId)"},
    {"cssdependancy", "cssdependancyid INT NOT NULL AUTO_INCREMENT, cssid INT NOT NULL DEFAULT 0, "
                      "featureid INT NOT NULL DEFAULT 0, dependantcssid INT NOT NULL DEFAULT 0, "
                      "PRIMARY KEY(cssdependancyid)"},
    {"setting", "settingid INT NOT NULL AUTO_INCREMENT, templateid INT NOT NULL DEFAULT 0, "
                "overrideid INT NOT NULL DEFAULT 0, name VARCHAR(50) NOT NULL DEFAULT '', "
                "type VARCHAR(50) NOT NULL DEFAULT '', text VARCHAR(100) NOT NULL DEFAULT '', "
                "textlen INT NOT NULL DEFAULT 0, memo LONGTEXT, integer_value INT NOT NULL DEFAULT 0, "
                "float_value DOUBLE NOT NULL DEFAULT 0, boolean BOOL NOT NULL DEFAULT 0, PRIMARY KEY(settingid)"},
    {"settingcountry", "settingid INT NOT NULL DEFAULT 0, countryid INT NOT NULL DEFAULT 0, "
                       "PRIMARY KEY(settingid, countryid), INDEX countryid_idx(countryid)"},
    {"permission", "permissionid INT NOT NULL AUTO_INCREMENT, permissionname VARCHAR(50) NOT NULL DEFAULT '', "
                   "implicit BOOL NOT NULL DEFAULT 0, PRIMARY KEY(permissionid)"},
    {"grantpermission", "grantpermissionid INT NOT NULL AUTO_INCREMENT, templateid INT NOT NULL DEFAULT 0, "
                        "overrideid INT NOT NULL DEFAULT 0, deny BOOL NOT NULL DEFAULT 0, "
                        "groupid INT NOT NULL DEFAULT 0, permissionid INT NOT NULL DEFAULT 0, "
                        "overgroupid INT NOT NULL DEFAULT 0, PRIMARY KEY(grantpermissionid)"},
    {"siteflags", "usergroupslocked INT NOT NULL DEFAULT 0, chargesystemsnapshotted BOOL NOT NULL DEFAULT 0"},
    {"uniquenumber", "id BIGINT NOT NULL AUTO_INCREMENT, PRIMARY KEY(id)"},
}};

} // namespace

// The view covers all 31 definitions in array order and stays valid for the life of the program.
// With no foreign keys between the tables, the server accepts them in any order, so the order
// matters only to code that relies on the sequence of statements. Two tables at the end differ
// from the rest: siteflags has no key, so the server does not hold it to one row, and uniquenumber
// has only its BIGINT counter, so each inserted row yields a new number and nothing else.
std::span<const SiteSchema::TableDefinition> SiteSchema::FeatureTables() {
    // The array converts to a read-only span, so callers cannot alter a definition. Changing one
    // above affects databases created afterwards; a CREATE TABLE text does nothing to a table that
    // already exists, which needs its own ALTER TABLE. The key of css is written CSSId while its
    // column is cssid, which works because MySQL compares column names without regard to case.
    return kFeatureTables;
}

} // namespace wq
