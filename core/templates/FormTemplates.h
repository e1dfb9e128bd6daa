#pragma once
// The query-definition service of a visit (form templates): one object per visit, made and configured by the
// features manager. It makes the site tables that hold query definitions, the formtemplate row of a new query
// feature, hands out formTemplate objects and placed instances, and issues and checks the hashes that guard the
// values an Ajax request sends back (a listener id, a parameter string).
//
// The hashes: HMAC-SHA-256, under the installation's key of its own (32 random bytes in $WQ_AJAX_KEY_FILE, else
// keys/ajax.key under the installation root; 0600, made on first use), over the UTF-8 of the site's id in decimal,
// a fixed marker and the value; its first 16 bytes in standard Base64 (24 characters). Listener and parameter
// hashes of one text are the same. A Verify takes only the Base64 of 16 bytes, compares in constant time, and is
// False whenever no MAC could be made. In a URL a hash travels URL-encoded.
//
// The rest of the template service (template removal, the first detail fields) comes with the templates and views
// service and raises the not-built error until then.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateField.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/formTemplate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class Crypto;

namespace platform {
class Recordset;
}

class FormTemplates : public Manager {
public:
    // Deletes the form template of the feature.
    virtual void DeleteTemplate(long featureId) {
        (void)featureId;
        RaiseNotBuilt("FormTemplates", "DeleteTemplate");
    }
    // A new formTemplate of the feature; nothing is read here.
    virtual std::shared_ptr<formTemplate> GetFormTemplate(long formTemplateId);
    // Creates the twelve query definition tables in wq_<siteId> when missing (each statement names that database,
    // whichever site the visit is bound to); a database error is reported by DB and shuts the visit down.
    virtual void CreateTables(long siteId);
    // The formtemplate row of a new query feature, with every column at its default.
    virtual void InsertTemplateRow(long siteId, long featureId);
    // The placed instance of the id, as the instance service of the visit's features manager gives it.
    virtual std::shared_ptr<FormTemplateInstance> GetFormTemplateInstance(long instanceId);
    // The first detail of a query field (an empty field when there is none).
    virtual std::shared_ptr<FormTemplateField> GetFirstDetailField(long queryFieldId) {
        (void)queryFieldId;
        RaiseNotBuilt("FormTemplates", "GetFirstDetailField");
    }

    // Whether the site has a query feature (a feature in the folder "formtemplate"); worked out at the first read
    // and kept for the object's life.
    bool Installed();

    // Members without effect, kept for the callers that still name them: 0, "" and nothing.
    long UpdateTemplateInstanceXml2(long featureId, long templateInstanceType, long baseId, std::string_view xml);
    std::string GetXmlString();
    std::shared_ptr<platform::Recordset> GetFieldFormatRs3(long featureId);

    // ---- Ajax hashes
    std::string GetAjaxListenerHash(std::string_view listenerId);
    std::string GetAjaxParamHash(std::string_view params);
    // The hash of the value ("" when no MAC could be made); the crypto object is not used (the hash is keyed).
    std::string GetAjaxHash(Crypto* crypto, std::string_view value);
    bool VerifyAjaxListenerHash(std::string_view listenerId, std::string_view hash);
    bool VerifyAjaxParamHash(std::string_view params, std::string_view hash);

    bool IsBuilt(std::string_view member) const override {
        return member != "DeleteTemplate" && member != "GetFirstDetailField";
    }

private:
    // The 16 bytes of the value's MAC under the visit's site; nothing when OpenSSL could not make one.
    std::optional<std::string> AjaxMac(std::string_view value);
    bool VerifyAjaxHash(std::string_view value, std::string_view hash);

    std::optional<bool> installed_;
};

} // namespace wq
