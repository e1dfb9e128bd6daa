// The texts manager: texts by id and by feature, their creation and the approval list.

#include "core/texts/Texts.h"

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Recordset.h"

namespace wq {

// The embeds manager was configured with this manager's IUtility, so it is shut down and released
// before the base class shuts down.
void Texts::ShutDown() {
    ShutDownAndRelease(textEmbeds_);
    Manager::ShutDown();
}

// Gives 0 when there is no utility or no site. FindTextId refuses ids below 1, so
// GetTextIdByFeatureId then answers 0 without running a query.
long Texts::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

// Without a utility nothing is created or remembered, so the result is empty but a later call,
// once the manager is configured, can still make the object.
Service<TextEmbeds> Texts::TextEmbeds() {
    if (!textEmbeds_ && Utility()) {
        textEmbeds_ = std::make_shared<wq::TextEmbeds>();
        textEmbeds_->Configure(Utility());
    }
    return textEmbeds_;
}

// Both New... methods build a separate object on every call, so two callers asking for the same
// row do not share state. They only configure it with the keys; the public getters differ just in
// whether the site id comes from the caller or from CurrentSiteId.
std::shared_ptr<Text> Texts::NewTextByTextId(long siteId, long textId) {
    auto text = std::make_shared<Text>();
    text->ConfigureByTextId(Utility(), siteId, textId);
    return text;
}

std::shared_ptr<Text> Texts::NewTextByFeatureId(long siteId, long featureId, long subFeatureId) {
    auto text = std::make_shared<Text>();
    text->ConfigureByFeatureId(Utility(), siteId, featureId, subFeatureId);
    return text;
}

std::shared_ptr<Text> Texts::GetTextByTextId(long textId) {
    return NewTextByTextId(CurrentSiteId(), textId);
}

std::shared_ptr<Text> Texts::GetTextByFeatureId(long featureId, long subFeatureId) {
    return NewTextByFeatureId(CurrentSiteId(), featureId, subFeatureId);
}

std::shared_ptr<ISiteText> Texts::GetSiteTextByTextId(long siteId, long textId) {
    return NewTextByTextId(siteId, textId);
}

std::shared_ptr<ISiteText> Texts::GetSiteTextByFeatureId(long siteId, long featureId, long subFeatureId) {
    return NewTextByFeatureId(siteId, featureId, subFeatureId);
}

// Works on a temporary Text that is dropped after the call, so every call starts from a fresh
// object.
std::string Texts::GetTextHtmlByFeatureId(long siteId, long featureId, long subFeatureId) {
    return NewTextByFeatureId(siteId, featureId, subFeatureId)->PublishedText();
}

long Texts::GetTextIdByFeatureId(long featureId, long subFeatureId) {
    return FindTextId(CurrentSiteId(), featureId, subFeatureId);
}

// Sets no HTML column and no publishfuturepermission, unlike InsertText, so those keep whatever
// the table gives a new row. The new id goes straight into GetTextByTextId, and the returned
// object reads the row only when it is used.
std::shared_ptr<Text> Texts::CreateText(long featureId, long subFeatureId, std::string_view editPermission,
                                        std::string_view publishPermission,
                                        std::string_view approvalRequestEmailSetting, long textType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        // A Text with id 0 stands for "not created", so callers get an object they can call and
        // test through textId() instead of a null pointer.
        return GetTextByTextId(0);
    }
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("featureid", featureId);
    builder->AddStringField("editpermission", editPermission);
    builder->AddStringField("publishpermission", publishPermission);
    builder->AddLongField("subfeatureid", subFeatureId);
    builder->AddStringField("approvalrequestemailsetting", approvalRequestEmailSetting);
    builder->AddLongField("texttype", textType);
    return GetTextByTextId(static_cast<long>(builder->ExecuteSiteInsert(*db, "text")));
}

std::shared_ptr<Text> Texts::GetOrCreateTextByFeatureId(long featureId, long subFeatureId,
                                                        std::string_view editPermission,
                                                        std::string_view publishPermission,
                                                        std::string_view approvalRequestEmailSetting) {
    return GetOrCreateTextByFeatureId2(featureId, subFeatureId, editPermission, publishPermission,
                                       approvalRequestEmailSetting, 0);
}

std::shared_ptr<Text> Texts::GetOrCreateTextByFeatureId2(long featureId, long subFeatureId,
                                                         std::string_view editPermission,
                                                         std::string_view publishPermission,
                                                         std::string_view approvalRequestEmailSetting, long textType) {
    // Asking for textId() is what makes the new object look up its row. The shutdown test follows
    // that read on purpose: a 0 obtained while shutting down does not prove that the block is
    // missing, and inserting on the strength of it could add a second row for the same feature and
    // subfeature.
    auto text = GetTextByFeatureId(featureId, subFeatureId);
    if (text->textId() != 0 || (Utility() && Utility()->IsShutDown())) {
        return text;
    }
    return CreateText(featureId, subFeatureId, editPermission, publishPermission, approvalRequestEmailSetting,
                      textType);
}

// The inner joins give one row per combination of navigation entry and waiting text: a feature
// with two navigation entries and two waiting texts appears four times, and one without a
// navigation entry does not appear. The awaitingapproval flag is stored as -1 for true. The result
// is null when there is no site connection, so callers must test it.
std::shared_ptr<platform::Recordset> Texts::GetAwaitingApprovalRs() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT navigation.navigationid, navigation.ancestors, feature.featureid, "
                        "feature.featurename, text.textid, text.publishpermission FROM navigation INNER JOIN "
                        "feature ON navigation.featureid=feature.featureid INNER JOIN text ON "
                        "feature.featureid=text.featureid WHERE text.awaitingapproval=-1 ORDER BY "
                        "feature.featurename;");
}

} // namespace wq
