#include "core/forms/FormFieldExpressions.h"

#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormTypes.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"

namespace wq {

namespace {
constexpr std::string_view kClassName = "FormFieldExpressions";
}

std::shared_ptr<FormFieldExpression> FormFieldExpressions::CreateExpression() {
    auto db = forms::SiteDbOf(Utility(), kClassName);
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("formfieldexpressiontype", StringConcatenationFormFieldExpression);
    const auto id = builder->ExecuteSiteInsert(*db, "formfieldexpression");
    if (id < 1) {
        return nullptr;
    }
    return GetExpression(static_cast<long>(id));
}

std::shared_ptr<FormFieldExpression> FormFieldExpressions::GetExpression(long expressionId) {
    auto expression = std::make_shared<FormFieldExpression>();
    expression->Configure(Utility(), expressionId);
    return expression;
}

void FormFieldExpressions::DeleteFieldReferences(long formFieldId) {
    forms::SiteDbOf(Utility(), kClassName)
        ->ExecuteQuery("DELETE FROM formfieldexpressionfield WHERE formfieldid = " + std::to_string(formFieldId) + ";");
}

std::shared_ptr<FormFieldExpression> FormFieldExpressions::CopyExpression(long sourceExpressionId,
                                                                          long newFormFeatureId) {
    auto db = forms::SiteDbOf(Utility(), kClassName);
    auto copy = CreateExpression();
    if (!copy || Utility()->IsShutDown()) {
        return nullptr;
    }
    Databases::RowCopyOptions options;
    options.tablePrefix = "ffef";
    options.overrides = {{"formfieldexpressionid", std::to_string(copy->FormFieldExpressionId())},
                         {"formfeatureid", std::to_string(newFormFeatureId)},
                         {"formfieldid", "ff.formfieldid"}};
    Utility()->DataBases()->CopyTableRows(
        "formfieldexpressionfield ffef INNER JOIN formfield ff ON ffef.formfieldid = ff.copiedformfieldid",
        "formfieldexpressionfield",
        "ffef.formfieldexpressionid = " + std::to_string(sourceExpressionId) +
            " AND ff.featureid = " + std::to_string(newFormFeatureId),
        db.get(), options);
    return copy;
}

} // namespace wq
