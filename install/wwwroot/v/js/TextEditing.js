// The text editor's entry points, which the edit menus of a page call: edit a text (or an
// abstract), ask for a text's approval, approve it or refuse it. The text editor comes later;
// until then these do nothing.

// Opens text `textId` of feature `featureId` in the editor; `mode` 0 edits the published text,
// 1 the unpublished one, 3 an abstract; `refresh` reloads the page after saving.
function wqEditText2(featureId, textId, mode, refresh) {}

function RequestApproval(featureId, textId) {}

function Approve(featureId, textId) {}

// `canEdit` tells whether the refusing user may also edit the text.
function Disapprove(featureId, textId, canEdit) {}
