#pragma once
// The enumerations of the forms subsystem that its tables store and other subsystems pass in: where a record's
// navigation text comes from, the option bits, page-parameter completion and default spread of a field, the rules for
// linked records on deletion, the columns of a link row, the kinds of computed expressions and the roles of form
// mappings.

namespace wq {

// form.formnavigationfieldtype: the record's navigation text comes from one field or from an expression.
enum FormNavigationFieldTypeEnum : long {
    FormFieldFormNavigationField = 0,
    FormFieldExpressionFormNavigationField = 1,
};

// formfield.options, a bit set.
enum FormFieldOptionsEnum : long {
    FormFieldOptionAutoComplete = 1,
    FormFieldOptionAutoHide = 2,
    FormFieldOptionHideIfPageParameters = 4,
    FormFieldOptionCompleteWithPageParameters = 8,
    FormFieldOptionHashInputFormat = 16,
    FormFieldOptionUseSequence = 32,
    FormFieldOptionSelfLinkIfNoParams = 64,
};

// formfield.pageparamcompletion: when a field is completed from the page's parameters.
enum PageParamCompletionEnum : long {
    PageParamCompletionNone = 0,
    PageParamCompletionNoValue = 1,
    PageParamCompletionAlways = 2,
    PageParamCompletionIfNew = 3,
};

// formfield.pageparamtype: what completes it.
enum PageParamTypeEnum : long {
    PageParamCompletionTypeDefault = 0,
    PageParamCompletionTypeUserId = 1,
    PageParamCompletionTypeAssociateId = 2,
};

// formfield.linkoutreftype and linkinreftype: what a record's deletion does with the records it links.
enum RecordLinkDeleteTypeEnum : long {
    RecordLinkDeleteTypeOk = 0,
    RecordLinkDeleteTypeOkAndRemoveLinked = 1,
    RecordLinkDeleteTypeBlockIfLinked = 2,
};

// What a field's Update does with the existing records when the default changed: nothing, the records that still
// hold the old default, or every record.
enum DefaultValueUpdateTypeEnum : long {
    DefaultValueUpdateTypeNone = 0,
    DefaultValueUpdateTypeExistingDefaults = 1,
    DefaultValueUpdateTypeExistingRecords = 2,
};

// The columns of a formlink row that callers name by number.
enum FormLinkFieldEnum : long {
    FormLinkFieldSrcRecordId = 0,
    FormLinkFieldObjRecordId = 1,
    FormLinkFieldProductLinkPrice = 2,
    FormLinkFieldProductLinkDefault = 3,
    FormLinkFieldSequence = 4,
};

// formfieldexpression.formfieldexpressiontype; concatenation is the only kind.
enum FormFieldExpressionTypeEnum : long {
    StringConcatenationFormFieldExpression = 0,
};

// formmappingproperty.type of a form mapping (propertytype 0).
enum FormMappingFormType : long {
    FormMappingEmailMessageForm = 0,
    FormMappingEmailAttachmentForm = 1,
    FormMappingQuenlowLicenseForm = 2,
};

// formmappingproperty.type of a field mapping (propertytype 1).
enum FormMappingFieldType : long {
    FormMappingEmailToField = 0,
    FormMappingEmailFromField = 1,
    FormMappingEmailCcField = 2,
    FormMappingEmailReplyToField = 3,
    FormMappingEmailDateField = 4,
    FormMappingEmailSubjectField = 5,
    FormMappingEmailMessageField = 6,
    FormMappingEmailMessageIDField = 7,
    FormMappingEmailParentMessageIDField = 8,
    FormMappingEmailRootMessageIDField = 9,
    FormMappingEmailFileExtField = 10,
    FormMappingEmailImageField = 11,
    FormMappingEmailFileField = 12,
    FormMappingEmailMessageFormLinkField = 13,
    FormMappingEmailInReplyToMessageIDField = 14,
    FormMappingInstallationKeyField = 15,
    FormMappingStatusField = 16,
};

} // namespace wq
