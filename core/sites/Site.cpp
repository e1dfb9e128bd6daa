#include "core/sites/Site.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

void Site::Configure(IUtility* utility, long siteId) {
    Manager::Configure(utility);
    siteId_ = siteId;
}

void Site::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    auto* utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto rs =
        db ? db->RunQuery("SELECT * FROM wq_wendquill.site WHERE siteid=" + std::to_string(siteId_) + ";") : nullptr;
    if (!rs || rs->Eof()) {
        siteId_ = 0;
        return;
    }
    auto& fields = rs->Fields();
    siteManagerFeatureId_ = platform::CLng(fields["sitemanagerfeatureid"].Value());
    logonFeatureId_ = platform::CLng(fields["logonfeatureid"].Value());
    defaultFeatureId_ = platform::CLng(fields["defaultfeatureid"].Value());
    parentSiteId_ = platform::CLng(fields["parentsiteid"].Value());
    siteStarted_ = platform::CBool(fields["sitestarted"].Value());
    rs->Close();
}

long Site::SiteId() {
    Load();
    return siteId_;
}

bool Site::SiteStarted() {
    Load();
    return siteStarted_;
}

long Site::SiteManagerFeatureId() {
    Load();
    return siteManagerFeatureId_;
}

long Site::DefaultFeatureId() {
    Load();
    return defaultFeatureId_ >= 1 ? defaultFeatureId_ : logonFeatureId_;
}

long Site::ParentSiteId() {
    Load();
    return parentSiteId_;
}

} // namespace wq
