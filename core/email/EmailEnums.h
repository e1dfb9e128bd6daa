#pragma once
// The numbers of the e-mail subsystem: embed-tag types (the major of an E-Embed tag), formatter types, the option
// lists of the embed-option document, the formatters' configure modes, the embed kinds and the e-mail event types.

namespace wq {

enum EmailEmbedTagType : long {
    NewSiteEmailEmbedTag = 1,
    BaseUserGroupEmailEmbedTag = 2,
    WebPageEmailCurrentUserTag = 3,
    WebPageEmailPageTag = 4,
    ForumPostingEmailEmbedTag = 5,
    SiteSuspendedOwnerEmbedTag = 6,
    SiteSuspendedSiteEmbedTag = 7,
    UpstreamSiteSupendedResellerEmbedTag = 8,
    AccountWarningOwnerEmbedTag = 9,
    AccountWarningAccountEmbedTag = 10,
    FormRecordQueryEmbedTag = 12,
    FormRecordFieldTag = 13,
    WebPageEmailPageLinkTag = 14,
    FormRecordFieldLinkParamTag = 15,
    LoginPasswordResetEmbedTag = 16,
    OrderEmailEmbedTag = 17,
    OrderPaymentEmailEmbedTag = 18,
};

enum IEF2Type : long {
    AccountWarningIEF2 = 0,
    SiteSuspendedEF2 = 1,
    UpstreamSiteSuspendedEF2 = 2,
    WebPageEF2 = 3,
    FormRecordChangeEF2 = 4,
    LoginPasswordResetEF2 = 5,
    OrderEF2 = 6,
    OrderPaymentEF2 = 7,
    NewSiteEF2 = 8,
    ForumPostingEF2 = 9,
};

enum EmailEmbedOptionType : long {
    ToEmailEmbedOptions = 0,
    FromEmailEmbedOptions = 1,
    TextEmailEmbedOptions = 2,
};

enum EmailFormatterConfigureMode : long {
    EmailFormatterFormatMode = 0,
    EmailFormatterEditMode = 1,
};

enum EmailEmbedType : long {
    StandardEmailEmbed = 0,
    NewSiteEmailEmbed = 1,
    StandardEmailEmbedUserGroup = 2,
    StandardEmailEmbedCurrentUser = 3,
    StandardEmailEmbedCurrentPage = 4,
    ForumPostingEmailEmbedPosting = 5,
};

enum EmailEventType : long {
    StandardEmailEvent = 0,
    FormRecordChangeEmailEvent = 1,
    PostOrderPaymentEmailEvent = 2,
    TextContentApprovalEmailEvent = 3,
    NewSiteEmailEvent = 4,
    ForumPostingEmailEvent = 5,
    BaseEmailEvent = 6,
    SiteSuspendedEmailEvent = 7,
    UpstreamSiteSupendedEmailEvent = 8,
    AccountWarningEmailEvent = 9,
    WorldPayUnavailableEmailEvent = 10,
    WebPageEmailEvent = 11,
};

} // namespace wq
