// The form object: its configuration, the lazy read of the form row with the properties that mirror it, writing the
// row back (with the move of the record folder between the site's two file locations), the form's field rows and
// field objects, and the record look-ups by hash.
#include "core/forms/wqForm.h"

#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileManagement.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// Holds one form's settings in memory between a lazy read and an explicit write. Property getters
// and setters go through EnsureLoaded, which fills the members from the row once; Update writes
// them back, moves the record folder if its location changed, and then has the navigation texts
// rebuilt. Field look-ups run a fresh query on each call, while record look-ups are handed to the
// forms service with the held feature id. That id doubles as a state: it drops to 0 when the load
// finds no row, and the members that test it then refuse or do nothing.
constexpr std::string_view kClassName = "wqForm";

// True is written as -1; the load reads it back through CBool, which takes any number but 0 as
// true.
const char* BoolSql(bool value) {
    return value ? "-1" : "0";
}

} // namespace

// ---------------------------------------------------------------- the form row

void wqForm::Configure(IUtility* utility, long featureId) {
    utility_ = utility;
    featureId_ = featureId;
    // Makes the next property access read the row of the new id instead of answering from the
    // former one.
    loaded_ = false;
}

void wqForm::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    auto rs = forms::SiteDbOf(utility_, kClassName)
                  ->RunQuery("SELECT * FROM form WHERE formfeatureid=" + std::to_string(featureId_) + ";");
    if (!rs) {
        // loaded_ stays false here, so the members are not taken for the row's values and a later
        // call would try the read again.
        return; // reported, and the visit is over
    }
    if (!rs->Eof()) {
        auto& fields = rs->Fields();
        navigationFieldType_ = platform::CLng(fields["formnavigationfieldtype"].Value());
        navigationFieldId_ = platform::CLng(fields["navigationfieldformfieldid"].Value());
        navigationExpressionId_ = platform::CLng(fields["navigationfieldformfieldexpressionid"].Value());
        recreateUserIdForSaveAs_ = platform::CBool(fields["recreateuseridforsaveas"].Value());
        secureFiles_ = platform::CBool(fields["securefiles"].Value());
        // Remembers the setting as the row has it, so that Update can tell a real change from a
        // setter called with the same value.
        storedSecureFiles_ = secureFiles_;
    } else {
        // No row: the zero id is what makes Update return early, RecordTable raise and GetField
        // answer nullptr.
        featureId_ = 0;
    }
    loaded_ = true;
}

long wqForm::FormNavigationFieldTypeAsLong() {
    EnsureLoaded();
    return navigationFieldType_;
}

void wqForm::FormNavigationFieldTypeAsLong(long value) {
    // Each setter loads before it assigns. Otherwise the first later read would overwrite the new
    // value with the row's, and Update, which writes all five columns, would lose it.
    EnsureLoaded();
    navigationFieldType_ = value;
}

FormNavigationFieldTypeEnum wqForm::FormNavigationFieldType() {
    EnsureLoaded();
    // The cast does not check the stored number, so one that matches no enumerator comes through
    // unchanged.
    return static_cast<FormNavigationFieldTypeEnum>(navigationFieldType_);
}

void wqForm::FormNavigationFieldType(FormNavigationFieldTypeEnum value) {
    EnsureLoaded();
    navigationFieldType_ = value;
}

long wqForm::NavigationFieldFormFieldId() {
    EnsureLoaded();
    return navigationFieldId_;
}

void wqForm::NavigationFieldFormFieldId(long value) {
    EnsureLoaded();
    navigationFieldId_ = value;
}

long wqForm::NavigationFieldFormFieldExpressionId() {
    EnsureLoaded();
    return navigationExpressionId_;
}

void wqForm::NavigationFieldFormFieldExpressionId(long value) {
    EnsureLoaded();
    navigationExpressionId_ = value;
}

bool wqForm::RecreateUserIdForSaveAs() {
    EnsureLoaded();
    return recreateUserIdForSaveAs_;
}

void wqForm::RecreateUserIdForSaveAs(bool value) {
    EnsureLoaded();
    recreateUserIdForSaveAs_ = value;
}

bool wqForm::SecureFiles() {
    EnsureLoaded();
    return secureFiles_;
}

void wqForm::SecureFiles(bool value) {
    EnsureLoaded();
    secureFiles_ = value;
}

std::string wqForm::RecordTable() {
    // Loading first matters: a configured id of 12 without a form row becomes 0 here, and IdText
    // then raises 5 instead of giving "form_12".
    EnsureLoaded();
    return "form_" + forms::IdText(featureId_, kClassName, "Form feature");
}

void wqForm::Update() {
    EnsureLoaded();
    // A feature without a form row has nothing to write and no record table to rebuild.
    if (featureId_ < 1 || !utility_ || utility_->IsShutDown()) {
        return;
    }
    auto db = forms::SiteDbOf(utility_, kClassName);
    const std::string feature = std::to_string(featureId_);
    {
        // The block limits the transaction to the row and the folder move, so it is closed before
        // the navigation texts are rebuilt.
        DbTransaction transaction(db, utility_);
        if (db->ExecuteQuery("UPDATE form SET formnavigationfieldtype=" + std::to_string(navigationFieldType_) +
                             ", navigationfieldformfieldid=" + std::to_string(navigationFieldId_) +
                             ", navigationfieldformfieldexpressionid=" + std::to_string(navigationExpressionId_) +
                             ", recreateuseridforsaveas=" + BoolSql(recreateUserIdForSaveAs_) +
                             ", securefiles=" + BoolSql(secureFiles_) + " WHERE formfeatureid=" + feature + ";") < 0) {
            // A negative result means the statement failed; leaving without Commit drops the
            // transaction, and neither the folder nor the texts are touched.
            return;
        }
        if (secureFiles_ != storedSecureFiles_) {
            // The folder moves inside the transaction: a move that fails raises, and the row is rolled back.
            auto files = utility_->FileManagement();
            const std::string folder = feature + "/records";
            if (secureFiles_) {
                files->GetSiteFolder(folder);
            } else {
                files->GetSecureSiteFolder(folder);
            }
            // The commit comes last because a database rollback does not undo a file move. When it
            // fails, the move has to be reversed by the opposite call.
            if (!transaction.Commit()) {
                // The row stayed as it was: the folder goes back where the row says it is.
                if (secureFiles_) {
                    files->GetSecureSiteFolder(folder);
                } else {
                    files->GetSiteFolder(folder);
                }
                return;
            }
            // Set only after the commit. After any earlier exit the two flags still differ, so the
            // next Update tries the move again.
            storedSecureFiles_ = secureFiles_;
        } else if (!transaction.Commit()) {
            return;
        }
    }
    // 0 stands for every record. This runs even when no setting changed, so a plain Update also
    // refreshes the texts.
    UpdateNavigationFieldData(0);
}

// ---------------------------------------------------------------- records

std::shared_ptr<wqFormRecord> wqForm::GetRecord2(long recordId) {
    // Passes the id as held: if nothing has loaded the form yet, this is the configured id,
    // whether or not it has a row.
    return utility_->Features()->Forms()->GetRecord(featureId_, recordId);
}

std::shared_ptr<wqFormRecord> wqForm::CreateRecord2(long creationUserId, std::string_view creationReferer,
                                                    std::string_view creationIp, std::string_view creationPageReferer,
                                                    long baseRecordId) {
    return CreateRecord3(creationUserId, creationReferer, creationIp, creationPageReferer, baseRecordId, "");
}

// ---------------------------------------------------------------- fields

std::shared_ptr<platform::Recordset> wqForm::GetFieldsRs(bool excludeModeratorFields, long cursorType,
                                                         long formFieldId) {
    // The left join keeps fields without options. A field with three options gives three rows, so
    // a caller has to watch formfieldid to see where the next field starts; its rows are sure to
    // stay together only while no two fields share a sequence number.
    std::string sql = "SELECT ff.*, ffo.formfieldoptionid, ffo.value AS optionvalue FROM formfield ff LEFT JOIN "
                      "formfieldoption ffo ON ff.formfieldid = ffo.formfieldid WHERE ff.featureid=" +
                      std::to_string(featureId_) + " ";
    if (formFieldId > 0) {
        sql += "AND ff.formfieldid=" + std::to_string(formFieldId) + " ";
    }
    if (excludeModeratorFields) {
        sql += "AND ff.moderatoronly=0 ";
    }
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql + "ORDER BY ff.sequence, ffo.sequence;", cursorType);
}

std::shared_ptr<platform::Recordset> wqForm::GetFieldRs(long cursorType) {
    (void)cursorType;
    return GetFormFieldRs(0);
}

std::shared_ptr<platform::Recordset> wqForm::GetFormFieldRs(long formFieldId) {
    std::string sql = "SELECT * FROM formfield WHERE featureid = " + std::to_string(featureId_) + " ";
    // An id below 1 adds no field filter, so 0 and negative ids both list the whole form.
    sql += formFieldId >= 1 ? "AND formfieldid=" + std::to_string(formFieldId) + ";" : std::string("ORDER BY prompt;");
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql);
}

std::shared_ptr<platform::Recordset> wqForm::GetSequencedFieldRs(bool includeModeratorFields) {
    std::string sql = "SELECT * FROM formfield WHERE featureid = " + std::to_string(featureId_) + " ";
    if (!includeModeratorFields) {
        sql += "AND moderatoronly = 0 ";
    }
    return forms::SiteDbOf(utility_, kClassName)->RunQuery(sql + "ORDER BY sequence;");
}

std::shared_ptr<wqFormField> wqForm::GetBlankField() {
    auto field = std::make_shared<wqFormField>();
    field->Configure(utility_, 0);
    return field;
}

std::shared_ptr<wqFormField> wqForm::GetField(long formFieldId) {
    EnsureLoaded();
    auto field = std::make_shared<wqFormField>();
    field->Configure(utility_, formFieldId);
    // A field of another form, or an id without a row (feature 0), is not handed out through this form.
    if (featureId_ < 1 || field->FeatureId() != featureId_) {
        return nullptr;
    }
    return field;
}

std::vector<std::shared_ptr<wqFormField>> wqForm::GetSequencedFieldColl() {
    EnsureLoaded();
    std::vector<std::shared_ptr<wqFormField>> fields;
    auto rs = forms::SiteDbOf(utility_, kClassName)
                  ->RunQuery("SELECT formfieldid FROM formfield WHERE featureid = " + std::to_string(featureId_) +
                             " ORDER BY sequence;");
    // A failed query gives no recordset and so an empty list, the same answer as for a form
    // without fields.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        // Goes through GetField so that the ownership check applies here too; a field whose row is
        // gone by then is left out, and the list holds no null entries.
        if (auto field = GetField(platform::CLng(rs->Fields()["formfieldid"].Value()))) {
            fields.push_back(std::move(field));
        }
    }
    return fields;
}

// ---------------------------------------------------------------- records by hash

long wqForm::GetRecordIdByViewHash(std::string_view viewHash) {
    // The search is limited to this form's feature id, again without loading the form first.
    return utility_->Features()->Forms()->GetRecordIdByViewHash(featureId_, viewHash);
}

long wqForm::GetRecordIdByEditHash(std::string_view editHash) {
    return utility_->Features()->Forms()->GetRecordIdByEditHash(featureId_, editHash);
}

bool wqForm::MemberIsBuilt(std::string_view member) {
    (void)member;
    // The name is not checked, so a misspelt or unknown member also answers true.
    return true;
}

} // namespace wq
