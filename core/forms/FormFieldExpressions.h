#pragma once
// The service of computed field expressions (a form's navigation text built from several fields), handed out by
// wqForms.FormFieldExpressions: it makes, fetches, copies and cleans up expressions. Statements run on the visit's
// site database; a failed one is reported and ends the visit (the member then gives nullptr or does nothing).

#include "core/common/Manager.h"

#include <memory>

namespace wq {

class FormFieldExpression;

class FormFieldExpressions : public Manager {
public:
    // A new formfieldexpression row of the concatenation kind and its expression; nullptr when the insert failed.
    std::shared_ptr<FormFieldExpression> CreateExpression();
    std::shared_ptr<FormFieldExpression> CreateFormFieldExpression() { return CreateExpression(); }
    // The expression of the id, configured and not read (nothing is checked).
    std::shared_ptr<FormFieldExpression> GetExpression(long expressionId);
    std::shared_ptr<FormFieldExpression> GetFormFieldExpression(long expressionId) {
        return GetExpression(expressionId);
    }
    // Removes the parts that take the field (its form removes it).
    void DeleteFieldReferences(long formFieldId);
    void DeleteFieldParts(long formFieldId) { DeleteFieldReferences(formFieldId); }
    // A new expression for the copy of a form: the source's parts whose fields have copies in the new form
    // (formfield.copiedformfieldid), each taking its copy's field; parts of fields without a copy are left out.
    // nullptr when the new expression could not be made.
    std::shared_ptr<FormFieldExpression> CopyExpression(long sourceExpressionId, long newFormFeatureId);
};

} // namespace wq
