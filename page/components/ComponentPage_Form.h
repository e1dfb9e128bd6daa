#pragma once
// The component page object of a form (component 900). A form has no page class of its own (its page body comes
// from the page helper); this object only answers for a field's own html, which it has none of.

#include <string>

namespace wq {
class wqFormField;
}

namespace wq::page {

class ComponentPage_Form {
public:
    // "" for every field, on a custom surface or not.
    std::string GetFieldHtml(wqFormField& field, bool forCustomSurface) const;
};

} // namespace wq::page
