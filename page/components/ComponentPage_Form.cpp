/*
 * Answers each request for a field's html with an empty string.
 */
#include "page/components/ComponentPage_Form.h"

namespace wq::page {

std::string ComponentPage_Form::GetFieldHtml(wqFormField&, bool) const {
    return {};
}

} // namespace wq::page
