#pragma once
// The site tree. Loading one site, and the site databases: creating the database of a new site
// and copying one site database whole into another. The other members come with the sites
// subsystem.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Site;

class Sites : public Manager {
public:
    // A site object for the id; its row is read on first use.
    virtual std::shared_ptr<Site> GetSite(long siteId);
    // siteid and parentsiteid of every site not in a background transaction.
    virtual std::shared_ptr<platform::Recordset> GetSiteListRs(bool includeDeleted, bool includeHardDeleted);

    // ---- site databases (all statements run on the current site's connection)
    // Creates wq_<siteId> with every table of a site and the one row of site flags. Nothing is
    // tested between the statements: a failing one is reported (and shuts the visit down) and
    // the rest still run.
    virtual void CreateSiteDatabase(long siteId);
    // Creates a database and copies every table of wq_<sourceSiteId> into it with the structure
    // the server reports and all rows, ids included; the page-output cache "htmlcache" stays
    // empty. Copy mode makes wq_<targetSiteId>. Temporary mode (targetSiteId unused) picks the
    // first free id by TemporarySiteId and blanks the installation webmaster's user name and
    // password in the copy. As in the creation, a failing statement is reported (and shuts the
    // visit down) and the rest of the copy still runs. Returns the id of the database made.
    virtual long CopySiteDatabase(long sourceSiteId, long targetSiteId, bool useTemporaryId);
    // Copies every row and column of wq_<sourceSiteId>.<tableName> into the existing table of the
    // same name in wq_<targetSiteId>.
    virtual void CopySiteTableRows(long sourceSiteId, long targetSiteId, std::string_view tableName);

    // The id of the n-th temporary database for the moment: day, hour, minute and second with two
    // digits each, read as a number, followed by n (5 March 09:07:03 and n 0 give 50907030).
    // Raises 6 (overflow) when the id does not fit a Long.
    static long TemporarySiteId(platform::Date now, long n);

    // Removes the users and groups of template sites (comes with the users subsystem).
    virtual void PurgeTemplateUsers();
};

} // namespace wq
