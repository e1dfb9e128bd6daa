// The installation's webmaster login: saving a new name checks it against the users of every site, and a new
// name or password is written into each site's copy of the login. These members of Installation ask the users and
// sites managers, so they live with the users rather than in the request layer.
#include "core/request/installation/Installation.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Sites.h"
#include "core/users/Users.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

long Installation::Update() {
    Load();
    if (webmasterUsername_ != savedWebmasterUsername_) {
        auto users = Utility()->Users();
        if (!users->UserNameIsUnique(0, webmasterUsername_, true)) {
            return 1;
        }
    }
    Save();
    return 0;
}

void Installation::UpdateSiteWebmasterLogins() {
    // Without an earlier name there is no row to rewrite: an empty name would match every
    // account whose user name is empty.
    if (savedWebmasterUsername_.empty()) {
        return;
    }
    const std::string newName = Common::SqlEscape(webmasterUsername_);
    const std::string newHash = Common::SqlEscape(webmasterPassword_);
    const std::string oldName = Common::SqlEscape(savedWebmasterUsername_);
    auto rs = Utility()->Sites()->GetSiteListRs(false, false);
    const auto db = rs ? SiteDb(Utility()) : nullptr;
    if (!db) {
        RaiseNotSaved("webmaster login of the sites");
    }
    // A new password ends the webmaster's remember-me log-ins in every site. An old-form hash replaced at a
    // log-in is the same password (and no token was made while the hash had that form).
    const bool passwordChanged = webmasterPassword_ != savedWebmasterPassword_ && !savedWebmasterPassword_.empty() &&
                                 !Common::IsLegacyPasswordHash(savedWebmasterPassword_);
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string site = "wq_" + std::to_string(platform::CLng(rs->Fields()["siteid"].Value()));
        // The first failure ends the request; the sites after it are not touched.
        if (db->ExecuteQuery("UPDATE " + site + ".security SET username = '" + newName + "', password = '" + newHash +
                             "' WHERE username = '" + oldName + "';") < 0 ||
            (passwordChanged &&
             db->ExecuteQuery("DELETE t FROM " + site + ".logintoken t INNER JOIN " + site +
                              ".security s ON s.userid = t.userid WHERE s.username = '" + newName + "';") < 0)) {
            RaiseNotSaved("webmaster login of site " + site);
        }
    }
    rs->Close();
}

} // namespace wq
