// The navigation texts of a form's records: the SQL value of the form's navigation field or expression, the rebuild
// of the stored texts (in one statement, or record by record when the owner's user name takes part), and the editing
// of the navigation expression.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DbTransaction.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

} // namespace

void wqForm::UpdateNavigationFieldData(long replyId) {
    EnsureLoaded();
    // A feature without a form row has no record table whose texts could be rebuilt.
    if (featureId_ < 1 || !utility_ || utility_->IsShutDown()) {
        return;
    }
    const std::string table = RecordTable();
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto forms = utility_->Features()->Forms();

    // The value the text is made of, and whether it needs the owner's row of the user table.
    std::string value = "replyid";
    bool userJoin = false;
    if (navigationFieldType_ != FormFieldExpressionFormNavigationField) {
        if (navigationFieldId_ > 0) {
            auto rs = GetFormFieldRs(navigationFieldId_);
            if (!rs) {
                return;
            }
            const std::string type = rs->Eof() ? std::string() : Common::GetFieldStr(rs->Fields()["type"]);
            const std::string column = "field_" + std::to_string(navigationFieldId_);
            if (type == "username") {
                userJoin = true;
                value = "security.username";
            } else if (type == "file" || type == "image") {
                value = wqForms::GetFileNameSql(column);
            } else if (wqForms::IsFixedColumnFieldType(type)) {
                value = type;
            } else if (!type.empty() && type != "recordid") {
                value = column;
            }
        }
    } else {
        const std::string expression =
            forms->FormFieldExpressions()->GetFormFieldExpression(navigationExpressionId_)->GetSql(userJoin);
        if (!expression.empty()) {
            value = expression;
        }
    }
    if (utility_->IsShutDown()) {
        return;
    }

    const std::string onlyRecord = replyId > 0 ? "WHERE replyid=" + std::to_string(replyId) + " " : std::string();
    if (userJoin) {
        auto rs =
            db->RunQuery("SELECT security.username, replyid, " + value + " AS navigationfieldvalue FROM " + table +
                         " LEFT JOIN security ON security.userid = " + table + ".userid " + onlyRecord + ";");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            if (db->ExecuteQuery("UPDATE " + table + " SET navigationfield='" +
                                 Common::SqlEscape(rs->Fields()["navigationfieldvalue"].Value()) + "' WHERE replyid=" +
                                 std::to_string(platform::CLng(rs->Fields()["replyid"].Value())) + ";") < 0) {
                return;
            }
        }
        if (!rs) {
            return;
        }
    } else if (db->ExecuteQuery("UPDATE " + table + " SET navigationfield = " + value + " " + onlyRecord + ";") < 0) {
        return;
    }
    db->ExecuteQuery("UPDATE " + table + " SET navigationfield = replyid WHERE navigationfield='';");
}

void wqForm::UpdateNavigationFieldFormFieldExpressionByXml(std::string_view xml) {
    EnsureLoaded();
    // The document is read before anything is made for it.
    auto doc = platform::XmlDocument::Create();
    if (!doc->loadXML(xml) || !doc->documentElement() || doc->documentElement()->nodeName() != "FormFieldExpression") {
        forms::RaiseInvalid(kClassName, "The navigation expression document is not a FormFieldExpression: " +
                                            doc->parseError().reason);
    }
    const std::string feature = forms::IdText(featureId_, kClassName, "Form feature");
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto expressions = utility_->Features()->Forms()->FormFieldExpressions();
    // A new expression, its id in the form row and its parts stand or fall together: a part that fails its checks
    // leaves no expression behind.
    DbTransaction transaction(db, utility_);
    std::shared_ptr<FormFieldExpression> expression;
    if (navigationExpressionId_ != 0) {
        expression = expressions->GetFormFieldExpression(navigationExpressionId_);
    } else {
        expression = expressions->CreateFormFieldExpression();
        if (!expression || db->ExecuteQuery("UPDATE form SET navigationfieldformfieldexpressionid=" +
                                            std::to_string(expression->FormFieldExpressionId()) +
                                            " WHERE formfeatureid=" + feature + ";") < 0) {
            return;
        }
    }
    expression->UpdateWithXml(xml);
    if (transaction.Commit()) {
        navigationExpressionId_ = expression->FormFieldExpressionId();
    }
}

bool wqForm::UsesFieldInNavigation(long formFieldId) {
    EnsureLoaded();
    if (navigationFieldType_ == FormFieldFormNavigationField) {
        return formFieldId == navigationFieldId_;
    }
    return utility_->Features()
        ->Forms()
        ->FormFieldExpressions()
        ->GetFormFieldExpression(navigationExpressionId_)
        ->UsesField(formFieldId);
}

void wqForm::UpdateNavigationFieldDataForField(long formFieldId) {
    if (UsesFieldInNavigation(formFieldId)) {
        UpdateNavigationFieldData(0);
    }
}

} // namespace wq
