#include "core/feeds/DataFeeds.h"

#include "core/common/NotBuilt.h"
#include "core/features/FeatureTypes.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

#include <string>

namespace wq {

void DataFeeds::CreateTables(long siteId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string database = "wq_" + std::to_string(siteId) + ".";
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "datafeedfield (fieldid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, fieldtype "
                     "MEDIUMINT DEFAULT 0 NOT NULL, datatype MEDIUMINT DEFAULT 0 NOT NULL, prompt VARCHAR(100) DEFAULT "
                     "'' NOT NULL, pointer INT DEFAULT 0 NOT NULL, PRIMARY KEY(fieldid), INDEX(featureid), INDEX "
                     "pointer_idx(pointer));");
    if (componentId != ExternalLookupFeedComponent) {
        return;
    }
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "externallookupfeedfield (lookupfieldid INT AUTO_INCREMENT, parentlookupfieldid INT DEFAULT 0 NOT "
                     "NULL, featureid INT DEFAULT 0 NOT NULL, formfieldid INT DEFAULT 0 NOT NULL, fieldid INT DEFAULT 0 "
                     "NOT NULL, responsexpath VARCHAR(255) DEFAULT '' NOT NULL, responsesequencexpath VARCHAR(255) "
                     "DEFAULT '' NOT NULL, createlinkedrecords BOOL DEFAULT 0 NOT NULL, uniqueformfield BOOL DEFAULT 0 "
                     "NOT NULL, responsevalueprefix VARCHAR(100) DEFAULT '' NOT NULL, responsevaluesuffix VARCHAR(100) "
                     "DEFAULT '' NOT NULL, linkonextended BOOL DEFAULT 0 NOT NULL, extendedcachecontrol BOOL DEFAULT 0 "
                     "NOT NULL, alwaysupdate BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(lookupfieldid), INDEX "
                     "parentlookupfieldid_idx(parentlookupfieldid), INDEX featureid_idx(featureid), INDEX "
                     "formfieldid_idx(formfieldid), INDEX fieldid_idx(fieldid));");
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "externallookupfeedurl (featureid INT DEFAULT 0 NOT NULL, url VARCHAR(255) DEFAULT '' NOT NULL, "
                     "username VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(50) DEFAULT '' NOT NULL, sequence INT "
                     "DEFAULT 0 NOT NULL, INDEX featureid_idx(featureid));");
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "externallookupfeedparam (paramid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name "
                     "VARCHAR(255) DEFAULT '' NOT NULL, type INT DEFAULT 0 NOT NULL, textvalue VARCHAR(255) DEFAULT '' "
                     "NOT NULL, longvalue INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, minlength INT "
                     "DEFAULT -1 NOT NULL, maxlength INT DEFAULT -1 NOT NULL, PRIMARY KEY(paramid), INDEX "
                     "featureid_idx(featureid));");
}

void DataFeeds::RunScheduledLookup(long, long) {
    RaiseNotBuilt("DataFeeds", "RunScheduledLookup");
}

} // namespace wq
