#pragma once
// The enumerations of the features subsystem that other subsystems pass in and read back: the
// component ids this code tests, the typed feature settings, the task types and states of the
// task-status table and the schedule, and the kinds of name/value rows of a feature.

namespace wq {

// Catalogue ids of the components (steps of 100); only the ids the code tests are named here,
// the catalogue brings the rest.
enum ComponentIdEnum : long {
    NoSuchComponent = -100, // the component id of a feature before its row is read, and of one not found
    SiteComponent = 0,
    LoginComponent = 100,
    LayoutComponent = 300,
    SecurePageComponent = 400,
    SectionComponent = 500,
    SearchComponent = 600,
    ForumComponent = 800,
    FormComponent = 900,
    OrderProcessorComponent = 1000,
    ViewComponent = 1100,
    FormTemplateComponent = 1200,
    SiteManager2Component = 1450,
    SiteTreeComponent = 2400,
    UserDataFeedComponent = 2500,
    SprellicSearchComponent = 2900,
    OrderItemDataFeedComponent = 3300,
    OrderDataFeedComponent = 3400,
    OrderChargeDataFeedComponent = 3500,
    EmailFormLoaderComponent = 3800,
    OrderPaymentDataFeedComponent = 4000,
    DorrimetSearchComponent = 4100,
    SearchLogDataFeedComponent = 4200,
    MembershipDataFeedComponent = 4400,
    UploadComponent = 4500,
    RssViewComponent = 4600,
    CartDataFeedComponent = 4700,
    CartItemDataFeedComponent = 4800,
    AccountDataFeedComponent = 4900,
    ExternalLookupFeedComponent = 5000,
    ReferalDataFeedComponent = 5100,
    AccountPaymentDataFeedComponent = 5200,
    AccountInvoiceDataFeedComponent = 5300,
    PagerComponent = 5600,
    OAuthConsumerComponent = 5700,
    PanelComponent = 6000,
};

// The three property sets of a feature (template.type, override.type, cache.type); AllSettingTypes
// is only an argument meaning every type. Scoped, because two of its names are also classes.
enum class SettingType : long {
    AllSettingTypes = -1,
    Style = 0,
    Settings = 1,
    Permissions = 2,
};

// The typed settings of a feature: at most one integer or text value per feature and type.
enum FeatureSettingTypeEnum : long {
    FeatureSetttingTypeTargetTable = 0,
    FeatureSettingTypeRequestUrl = 1,
    FeatureSettingTypeRequestType = 2,
    FeatureSettingTypeResponseType = 3,
    FeatureSettingTypeResponseRecordElXPath = 4,
    FeatureSettingTypeResponseErrorXPath = 5,
    FeatureSettingTypeDoLookupType = 6,
    FeatureSettingTypeKey = 7,
    FeatureSettingTypeXPathDefaultNameSpace = 8,
    FeatureSettingTypeVersion = 9,
};

// Which value column of a typed setting is meant.
enum FeatureSettingValueTypeEnum : long {
    FeatureSettingIntValueType = 0,
    FeatureSettingStringValueType = 1,
};

// Task types of the task-status table and of the master schedule table.
enum FeatureTaskTypeEnum : long {
    FeatureTaskTypeBuildSiteMap = 0,
    FeatureTaskTypeLoadEmailForms = 1,
    FeatureTaskTypeLoadDorrimetBase = 2,
    FeatureTaskTypeExportSite = 3,
    FeatureTaskTypeImportSite = 4,
    FeatureTaskTypeFileManagementDeleteFile = 5,
    FeatureTaskTypeFileManagementDeleteFolder = 6,
    FeatureTaskTypeBuildRssFile = 7,
    FeatureTaskTypeEventWakeup = 8,
    FeatureTaksTypeFireEventPart = 9,
    FeatureTaskTypeExternalLookup = 10,
    FeatureTaskTypeDeletePageHits = 11,
    FeatureTaskTypeSetSiteTransOff = 12,
    FeatureTaskTypeOptimizeTable = 13,
};

// States of a task; a missing row reads as none.
enum FeatureTaskStatusEnum : long {
    FeatureTaskStatusNone = 0,
    FeatureTaskStatusRunning = 1,
    FeatureTaskStatusComplete = 2,
    FeatureTaskStatusRequested = 3,
    FeatureTaskStatusCancelled = 4,
};

// What a feature follows in another (featureinterest.type).
enum FeatureInterestTypeEnum : long {
    FeatureInterestTypeContent = 0,
    FeatureInterestTypeFormContent = 1,
};

// What a content-update row tells its feature (contentupdate.type).
enum ContentUpdateTypeEnum : long {
    ContentUpdateTypeUpdate = 0, // appeared or changed
    ContentUpdateTypeDelete = 1, // removed, or no longer visible
};

// What a provisional object is assigned as (tempassign.assigntype).
enum TempAssignTypeEnum : long {
    EventEmailTempAssignType = 0,
    FormRecordQueryInstanceTempAssignType = 1,
    EventDelayTempAssignType = 2,
    EventPartTempAssignType = 3,
    TempAssignType_QueryFieldRegEx = 4,
    ForumTempFolderTempAssignType = 5, // a forum's temporary folder of a posting being written (owner: the user)
};

// What a user asked to be told about (updatenotification.type).
enum NotificationTypeEnum : long {
    ForumPostingNotificationType = 0,
};

// Kinds of the ordered name/value rows of a feature.
enum FeatureNameValueTypeEnum : long {
    FeatureRequestParamNameValueType = 0,
    FeatureResponseErrorNameValueType = 1,
    FeatureRequestUrlNameValueType = 2,
    FeatureExtraNsNameValueType = 3,
};

} // namespace wq
