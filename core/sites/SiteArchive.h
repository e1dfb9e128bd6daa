#pragma once
// What the site export and the site import share: the places of a site that an archive carries, and the two ways a
// background run of theirs ends early.

#include "platform/automation/Error.h"

#include <filesystem>
#include <system_error>

namespace wq {

// A folder of a site packed into an archive, by its name at the archive's root.
struct SiteArchiveFolder {
    const char* archiveName;
    const char* folder; // below the installation root, followed by the site id
};
inline constexpr SiteArchiveFolder kSiteArchiveFolders[] = {
    {"web", "/wwwroot/sites/"},
    {"secure", "/sites_secure/"},
    {"SitePreview", "/wwwroot/v/images/SitePreview/"},
};

// A column of a site table that holds secrets as protected text (the installation's data protection). An archive
// carries them as they are stored, never in clear; the import empties each one that does not open under this
// installation's key (made under another one), or deletes its row where a row cannot stand without its secret, and
// reports the features whose secrets must be entered again.
struct SiteArchiveSecret {
    const char* table;
    const char* column;
    const char* condition;     // the rows whose column is a secret ("" for every row)
    const char* rowColumns;    // the columns that name a row (with the secret's old value), comma-separated
    const char* featureColumn; // the row's feature: a column, or an expression ("<database>" names the site's)
    bool deleteRow;            // the row goes rather than keeping an empty secret
    // When set, the column holds an XML element and the secret is this attribute of it (the row is then deleted or
    // kept whole: an attribute is never cut out of the text).
    const char* xmlAttribute = "";
};
inline constexpr const char* kOAuthTokenFeature =
    "(SELECT c.featureid FROM <database>.oauthconsumer c WHERE c.consumerid = <database>.oauthtoken.consumerid)";
// An event part property's feature is its event's (a temporary part has none).
inline constexpr const char* kEventPropertyFeature =
    "(SELECT e.featureid FROM <database>.eventpartproperty p INNER JOIN <database>.eventpart ep ON ep.eventpartid = "
    "p.eventpartid INNER JOIN <database>.event e ON e.eventid = ep.eventid WHERE p.propertyid = "
    "<database>.eventpartpropertyvalue.propertyid)";
inline constexpr const char* kEventWakeUpFeature =
    "(SELECT e.featureid FROM <database>.event e WHERE e.eventid = <database>.eventwakeup.eventid)";
inline constexpr SiteArchiveSecret kSiteArchiveSecrets[] = {
    // The lookup URL rows have no key of their own: every column names the row.
    {"externallookupfeedurl", "password", "", "featureid,sequence,url,username", "featureid", false},
    // A signature parameter's key.
    {"externallookupfeedparam", "textvalue", "type = 3", "paramid", "featureid", false},
    // An OAuth consumer's secret.
    {"oauthconsumer", "secret", "", "consumerid", "featureid", false},
    // An OAuth token cannot sign without its value and secret: the row goes (its user obtains the token again).
    // Its feature is its consumer's.
    {"oauthtoken", "token", "", "tokenid", kOAuthTokenFeature, true},
    {"oauthtoken", "secret", "", "tokenid", kOAuthTokenFeature, true},
    // An event action's stored password (the lookup action's): the only protected text property values hold.
    {"eventpartpropertyvalue", "text", "valuetype = 0", "propertyid,valuetype", kEventPropertyFeature, false},
    // A pending wake-up of a log-in event carries its password in its fire data: the wake-up cannot run without it.
    {"eventwakeup", "dataxml", "", "guid,eventid,eventpartid", kEventWakeUpFeature, true, "password"},
};

// A failed statement has been reported and has ended the visit: the run stops there (its trap cleans up).
inline void StopWhenVisitEnded(bool stopped) {
    if (stopped) {
        throw Error(ErrorNumber::InternalError, "Sites", "a statement failed and ended the visit");
    }
}

// Removes the file or folder, if any; a failure leaves it.
inline void RemoveQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace wq
