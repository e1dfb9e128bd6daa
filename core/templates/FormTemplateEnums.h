#pragma once
// The values stored in the query definition tables (formtemplate, formtemplatefield, queryfieldsrc,
// formtemplatefieldformat, formtemplatefieldlinkparam, formtemplateinstance, formtemplateinstancefield, querytable,
// queryindex) and handed between the form-template services, the query engine and the pages.

namespace wq {

// What a placed query instance is placed in (formtemplateinstance.type); baseid names the owner of that kind.
enum QueryInstanceTypeEnum : long {
    QueryInstanceTypeNone = -1,
    QueryInstanceTypeFormRecordChangeEmail = 1,
    QueryInstanceTypeTextEmbed = 2,
    QueryInstanceTypeNavOverride = 3,
    QueryInstanceTypeFormRecordEmbed = 4,
    QueryInstanceTypeSaleViewDesc = 5,
    QueryInstanceTypeHTMLTitleOverride = 6,
    QueryInstanceTypeHTMLEmailEmbed = 7,
    QueryInstanceTypeForumRecordEmbed = 8,
    QueryInstanceTypeFormLink = 9,
    QueryInstanceTypeFormFieldEmbed = 10,
    QueryInstanceTypeEventDelay = 11,
    QueryInstanceTypeEventPart = 12,
    QueryInstanceTypeFormFieldDefault = 13,
};

// What a query field's link or hover leads to (formtemplatefield.linktype, hovertype).
enum HoverOrLinkTypeEnum : long {
    HoverOrLinkTypePage = 0,
    HoverOrLinkTypeQueryField = 1,
    HoverOrLinkTypeNoLink = 2,
    HoverOrLinkTypeAjax = 6,
};

// How a query field's value is written out (formtemplatefield.outputtype).
enum QueryFieldOutputTypeEnum : long {
    QueryFieldOutputTypeDefault = -1,
    QueryFieldOutputTypeText = 0,
    QueryFieldOutputTypeImage = 1,
    QueryFieldOutputTypeEmail = 2,
};

// Which part of a source field feeds a query field or a join (queryfieldsrc.subtype, queryjoin.*subtype).
enum QueryFieldSrcSubTypeEnum : long {
    QuerySrcFieldSubType_Default = 0,
    QuerySrcFieldSubType_FileSize = 1,
    QuerySrcFieldSubType_FileType = 2,
};

// The extra formats of a query field (formtemplatefieldformat.formattype).
enum QueryFieldFormatTypeEnum : long {
    QueryFieldFormatWidth = 0,
    QueryFieldFormatHeight = 1,
    QueryFieldFormatSwapImage = 2,
    QueryFieldFormatAltText = 3,
    QueryFieldFormatOverlayImage = 4,
    QueryFieldFormatTitleText = 5,
    QueryFieldFormatOverlayImageDisplay = 6,
};

// Whose parameter a formtemplatefieldlinkparam row is (its type).
enum QueryLinkParamTypeEnum : long {
    QueryLinkParamTypeQueryField = 0,
    QueryLinkParamTypeSubQueryInstance = 1,
    QueryLinkParamImplicitRecordId = 2,
    QueryLinkParamImplicitUserId = 3,
    QueryLinkParamSubQueryImplicitRecordId = 4,
    QueryLinkParamSubQueryImplicitUserId = 5,
    QueryLinkParamHoverQueryField = 6,
    QueryLinkParamHoverImplicitRecordId = 7,
    QueryLinkParamHoverImplicitUserId = 8,
    QueryLinkParamEmailTargetInstance = 9,
    QueryLinkParamEmailTargetInstanceImplicitRecordId = 10,
    QueryLinkParamEmailTargetInstanceImplicitUserId = 11,
    QueryLinkParamTypeChildQuery = 12,
    QueryLinkParamTypeChildQueryImplicitRecordId = 13,
    QueryLinkParamTypeChildQueryImplicitUserId = 14,
};

// Where an instance's pager stands (formtemplateinstance.pagerposition).
enum PagerPositionEnum : long {
    PagerPositionBottom = 0,
    PagerPositionTop = 1,
    PagerPositionTopAndBottom = 2,
};

// What surrounds an instance's records (formtemplateinstance.surroundtype).
enum SurroundTypeEnum : long {
    SurroundTypeStandardPager = 0,
    SurroundTypeComponent = 1,
};

// When an instance's first records come (formtemplateinstance.initialrecordstype).
enum QI_InitialRecTypeEnum : long {
    QI_InitialRecTypeWithPage = 0,
    QI_InitialRecTypeAjax = 1,
};

// When an instance's first Ajax call is made (formtemplateinstance.initialajaxcalltype).
enum QI_InitialAjaxCallTypeEnum : long {
    QI_InitialAjaxCallAlways = 0,
    QI_InitialAjaxCallIfElement = 1,
};

// Where a criterion of an instance takes its value from (formtemplateinstancefield.valuetype).
enum QueryInstanceFieldValueTypeEnum : long {
    QueryInstanceFieldLiteralValueType = 0,
    QueryInstanceFieldParentValueType = 1,
    QueryInstanceFieldCurrentUserValueType = 2,
    QueryInstanceFieldCurrentDomainValueType = 3,
    QueryInstanceFieldAssociateValueType = 4,
    QueryInstanceFieldUserOrderIdValueType = 5,
    QueryInstanceFieldParentCookieValueType = 6,
    QueryInstanceFieldRelativeDateValueType = 7,
};

// Which requests a criterion of an instance applies to (formtemplateinstancefield.criteriatype).
enum QueryInstanceFieldCriteriaTypeEnum : long {
    QueryInstanceFieldAllCriteriaType = 0,
    QueryInstanceFieldInitialCriteriaType = 1,
};

// The kind of a query's source table (querytable.type).
enum QuerySrcTableTypeEnum : long {
    QuerySrcTableTypeDataFeed = 0,
    QuerySrcTableTypeFormLink = 1,
    QuerySrcTableTypeForm = 2,
    QuerySrcTableTypeInternal = 3,
};

// The kind of an index that query upkeep made (queryindex.indextype).
enum DBIndexTypeEnum : long {
    DBIndexTypeStandard = 0,
    DBIndexTypeFullText = 1,
};

} // namespace wq
