// Site tables of users, groups and accounts.
#include "core/sites/SiteSchema.h"

#include <array>

namespace wq {

namespace {

// Which rows may repeat is decided here by the keys. In security the username index is not unique
// and covers 15 characters, so the server accepts two users with one name and a check must be made
// in code. In domain the name is unique. A user may have many logintoken rows but only one in
// passwordreset, where userid is a unique index, so a second request must replace or remove the
// first row. The 64 characters of tokenhash are the length of a SHA-256 written in hexadecimal: 32
// bytes at two digits each.
constexpr std::array<SiteSchema::TableDefinition, 15> kUserTables{{
    {"security",
     "userid INT NOT NULL AUTO_INCREMENT, username VARCHAR(50) NOT NULL DEFAULT '', "
     "password VARCHAR(255) NOT NULL DEFAULT '', created DATETIME NOT NULL DEFAULT '1001-01-01 00:00:00', "
     "title VARCHAR(50) NOT NULL DEFAULT '', firstname VARCHAR(50) NOT NULL DEFAULT '', "
     "lastname VARCHAR(50) NOT NULL DEFAULT '', countryid INT NOT NULL DEFAULT 0, "
     "telephone VARCHAR(50) NOT NULL DEFAULT '', company VARCHAR(50) NOT NULL DEFAULT '', "
     "position VARCHAR(50) NOT NULL DEFAULT '', address1 VARCHAR(100) NOT NULL DEFAULT '', "
     "address2 VARCHAR(100) NOT NULL DEFAULT '', town VARCHAR(100) NOT NULL DEFAULT '', "
     "county VARCHAR(100) NOT NULL DEFAULT '', postcode VARCHAR(50) NOT NULL DEFAULT '', "
     "receiveemails BOOL NOT NULL DEFAULT 0, removed BOOL NOT NULL DEFAULT 0, "
     "changepassword BOOL NOT NULL DEFAULT 0, passwordchanged DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
     "accesscodeid INT NOT NULL DEFAULT 0, validationstate INT NOT NULL DEFAULT 0, "
     "validated BOOL NOT NULL DEFAULT 0, referalid INT NOT NULL DEFAULT 0, "
     "PRIMARY KEY(userid), INDEX username_idx(username(15)), INDEX referalid_idx(referalid)"},
    {"group_table", "groupid INT NOT NULL AUTO_INCREMENT, groupname VARCHAR(50) NOT NULL DEFAULT '', "
                    "mandatory BOOL NOT NULL DEFAULT 0, displayname VARCHAR(50) NOT NULL DEFAULT '', "
                    "sequence INT NOT NULL DEFAULT 0, fixedtopgroup BOOL NOT NULL DEFAULT 0, PRIMARY KEY(groupid)"},
    {"usergroup", "usergroupid INT NOT NULL AUTO_INCREMENT, userid INT NOT NULL DEFAULT 0, "
                  "groupid INT NOT NULL DEFAULT 0, validfrom DATETIME NOT NULL DEFAULT '1000-01-01 00:00', "
                  "validuntil DATETIME NOT NULL DEFAULT '3000-01-01 00:00', PRIMARY KEY(usergroupid), "
                  "INDEX userid_idx(userid), INDEX groupid_idx(groupid)"},
    {"joingroup_table", "jointype MEDIUMINT NOT NULL DEFAULT 0, groupid INT NOT NULL DEFAULT 0, "
                        "joinid INT NOT NULL DEFAULT 0, PRIMARY KEY(jointype, groupid, joinid)"},
    {"controlgroup", "controlgroupid INT NOT NULL AUTO_INCREMENT, groupid INT NOT NULL DEFAULT 0, "
                     "overgroupid INT NOT NULL DEFAULT 0, PRIMARY KEY(controlgroupid)"},
    {"domain", "domainid INT NOT NULL AUTO_INCREMENT, domainname VARCHAR(100) NOT NULL DEFAULT '', "
               "PRIMARY KEY(domainid), UNIQUE KEY domainname (domainname)"},
    {"domaingroup", "domainid INT NOT NULL DEFAULT 0, groupid INT NOT NULL DEFAULT 0, "
                    "domaingrouptype MEDIUMINT NOT NULL DEFAULT 0, PRIMARY KEY(domainid, groupid, domaingrouptype)"},
    {"groupaccesscode", "codeid INT NOT NULL AUTO_INCREMENT, sourcegroupid INT NOT NULL DEFAULT 0, "
                        "objectgroupid INT NOT NULL DEFAULT 0, accesscode VARCHAR(50) NOT NULL DEFAULT '', "
                        "conditiontextid INT NOT NULL DEFAULT 0, rejectconditiontextid INT NOT NULL DEFAULT 0, "
                        "requireconditionagreement BOOL NOT NULL DEFAULT 0, PRIMARY KEY(codeid)"},
    {"accesscodeaccount", "codeid INT NOT NULL DEFAULT 0, currencyid INT NOT NULL DEFAULT 0, "
                          "associatepercentage DOUBLE NOT NULL DEFAULT 0, PRIMARY KEY(codeid, currencyid)"},
    {"groupguestipaddress", "groupid INT NOT NULL DEFAULT 0, ipaddress VARCHAR(15) NOT NULL DEFAULT 0, "
                            "INDEX groupid_idx(groupid), INDEX ipaddress_idx(ipaddress(15))"},
    {"userlock", "userid INT NOT NULL DEFAULT 0, locktype MEDIUMINT NOT NULL DEFAULT 0, "
                 "featureid INT NOT NULL DEFAULT 0, subfeatureid INT NOT NULL DEFAULT 0"},
    {"referal", "referalid INT NOT NULL AUTO_INCREMENT, associateid INT NOT NULL DEFAULT 0, "
                "referaltime DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', PRIMARY KEY(referalid), "
                "INDEX associateid_idx(associateid)"},
    {"accountproportion", "featureid INT NOT NULL DEFAULT 0, groupid INT NOT NULL DEFAULT 0, "
                          "proportion DOUBLE NOT NULL DEFAULT '0.00', threshold DECIMAL(17,2) NOT NULL DEFAULT '0.00', "
                          "currencyid INT NOT NULL DEFAULT 0, PRIMARY KEY(featureid, currencyid, groupid, threshold), "
                          "INDEX groupid_idx(groupid), INDEX currencyid_idx(currencyid)"},
    // Remember-me and password-reset tokens, by the SHA-256 of the token (the token itself is never stored).
    {"logintoken", "tokenhash VARCHAR(64) NOT NULL DEFAULT '', userid INT NOT NULL DEFAULT 0, "
                   "created DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
                   "expires DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
                   "lastused DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', PRIMARY KEY(tokenhash), "
                   "INDEX userid_idx(userid), INDEX expires_idx(expires)"},
    {"passwordreset", "tokenhash VARCHAR(64) NOT NULL DEFAULT '', userid INT NOT NULL DEFAULT 0, "
                      "created DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', "
                      "expires DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', PRIMARY KEY(tokenhash), "
                      "UNIQUE INDEX userid_idx(userid), INDEX expires_idx(expires)"},
}};

} // namespace

// Hands out the definitions without copying them; the span points into constant storage that
// outlives every caller. The names must be used exactly as they stand in the array. GROUP, for
// one, is a reserved word in MySQL, so a statement that wrote it unquoted in place of group_table
// would not parse.
std::span<const SiteSchema::TableDefinition> SiteSchema::UserTables() {
    // The length of 15 comes with the array type. Together with the 31 feature tables and the 24
    // content tables it makes the 70 CREATE TABLE statements of a new site, so a table added to
    // one of the three lists changes that total too. In usergroup the default dates run from the
    // year 1000 to the year 3000, so a membership written without dates counts as valid at any
    // present-day moment, and NULL never has to be handled in a date comparison.
    return kUserTables;
}

} // namespace wq
