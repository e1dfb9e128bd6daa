/*
 * Creates a site's two view tables, one with a row per view feature and one with the roles that
 * template fields play in it.
 */
#include "core/templates/FormTemplateViews.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

#include <string>

namespace wq {

void FormTemplateViews::CreateTables(long siteId) {
    // Without a locator or a site database the method ends quietly and creates nothing.
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // Site 12 gives "wq_12.", which names the target database in each statement instead of relying
    // on the connection's current one.
    const std::string database = "wq_" + std::to_string(siteId) + ".";
    // An existing table is left as it is, so a column added here reaches only new sites.
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "formtemplateview (formtemplateviewfeatureid INT DEFAULT 0 NOT NULL, formtemplateviewtype INT "
                     "DEFAULT 0 NOT NULL, formtemplatefeatureid INT DEFAULT 0 NOT NULL, PRIMARY "
                     "KEY(formtemplateviewfeatureid));");
    // The last three columns are those the schema upgrade adds to the table of an existing site.
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "formtemplateviewfield (formtemplateviewfieldid INT AUTO_INCREMENT, formtemplateviewfeatureid INT "
                     "DEFAULT 0 NOT NULL, formtemplatefieldid INT DEFAULT 0 NOT NULL, formtemplateviewfieldtype INT "
                     "DEFAULT 0 NOT NULL, text VARCHAR(100), float_value FLOAT DEFAULT 0 NOT NULL, hideitemifnooptions "
                     "BOOL DEFAULT 0 NOT NULL, displaytype INT DEFAULT 0 NOT NULL, datamodtype INT DEFAULT 0 NOT NULL, "
                     "PRIMARY KEY(formtemplateviewfieldid));");
}

} // namespace wq
