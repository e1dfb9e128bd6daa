#pragma once
// The test stand-in of a visitor's form post page, which is no part of this system: the body of pages of component
// 900, calling only the members such a page calls, with every right and check they keep.
//
// GET: the form's custom edit form text (its sub-feature 1 text, published) inside a <form method="post"> the body
// writes; the text holds the inputs (named Field_<id>) and each field's major-23 embed tag, which admits the field to
// the save and is shown as nothing. POST, only for a user with "Submit Records" on the form (else 403 and nothing
// written): a new record (CreateRecord3 with the request's referer and addresses) and the posted values saved
// (UpdateWithRequestForm, moderator fields excluded, this form submitting) in one transaction, then its temporary
// files applied and its changes reported (which fires the form's events, after the commit), then 303 to the page's
// own address.

#include <string>

namespace wq::page {
class WqClass;
}

namespace wq::test {

std::string FormStandInPage(page::WqClass& page);
// Registers the page body for component 900 (PageHelper::RegisterMainBody).
void RegisterFormStandIn();

} // namespace wq::test
