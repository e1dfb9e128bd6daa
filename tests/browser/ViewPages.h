// The pages of a list view over a form of records, made on a site through the managers a user's pages go through:
// - the form "Products" (feature life cycle) with the fields Title (text, the navigation field), Price (currency)
//   and Added (date), made by form editing (wqForm.SaveFieldXml), and its records by CreateRecord3 with their values
//   saved through UpdateWithDictionary;
// - the query "Products query" (a query page) with one table group over the form and the output fields Title
//   (sorted ASC, linking to the detail page with the record's id), Price and Added;
// - a list-view feature (component 5900) over the query with Title in the title role;
// - the list page (a text page placing the query in the list view, 20 a page, the pager above and below), the
//   detail page (the query's custom view, one record a page, the template's record text) and the CSV page (the
//   query's CSV view, every record).
// The values of the records come from ViewRecordValues, so that a test can tell what each page must show.
#pragma once

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryMasterField.h"
#include "core/templates/QueryTableGroup.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wq::test::view {

// The values of one record as posted: title, price and the date it was added.
struct RecordValues {
    std::string title, price, added;
};

// The records 1..count: "Item <n>" (zero-padded to the width of count), a price of n * 1.25 and a day of 2026 from
// 1 January on. Record 7 has a comma, a double quote and a line break in its title, record 12 markup; records 5, 25
// and 45 end in the word "heron", which no other title holds.
inline std::vector<RecordValues> ViewRecordValues(int count) {
    const int width = static_cast<int>(std::to_string(count).size());
    std::vector<RecordValues> records;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int n = 1; n <= count; ++n) {
        char number[16], price[32], added[32];
        std::snprintf(number, sizeof number, "%0*d", width, n);
        std::snprintf(price, sizeof price, "%d.%02d", n * 125 / 100, n * 125 % 100);
        int day = (n - 1) % 365, month = 0;
        while (day >= kMonthDays[month]) {
            day -= kMonthDays[month++];
        }
        std::snprintf(added, sizeof added, "2026-%02d-%02d", month + 1, day + 1);
        std::string title = std::string("Item ") + number;
        if (n == 7) {
            title += ", the \"quoted\" one\nand its second line";
        } else if (n == 12) {
            title += " <b>bold</b>";
        } else if (n % 20 == 5) {
            title += " heron";
        }
        records.push_back({title, price, added});
    }
    return records;
}

struct ViewPages {
    long form = 0, titleField = 0, priceField = 0, addedField = 0;
    long query = 0, titleColumn = 0, priceColumn = 0, addedColumn = 0;
    long listView = 0;
    long listPage = 0, detailPage = 0, csvPage = 0;
    long listInstance = 0, detailInstance = 0, csvInstance = 0;
    std::vector<long> records; // in the order of ViewRecordValues
};

namespace detail {

inline std::string N(long value) {
    return std::to_string(value);
}

inline void Require(Visit& visit, bool made, const std::string& what) {
    if (!made || visit.IsShutDown()) {
        throw std::runtime_error(what + " was not made (see the installation's errors folder)");
    }
}

inline void Exec(Visit& visit, const std::string& statement) {
    Require(visit, visit.SiteDB()->ExecuteQuery(statement) >= 0, "the statement " + statement);
}

inline long AddField(Visit& visit, long formId, const std::string& type, const std::string& prompt) {
    auto form = visit.Features()->Forms()->GetForm(formId);
    const long id = form->SaveFieldXml(0, "<Field Type=\"" + type +
                                              "\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\">"
                                              "<Prompt>" +
                                              prompt + "</Prompt></Field>");
    Require(visit, id > 0, "the field " + prompt);
    return id;
}

inline long AddRecord(Visit& visit, long formId, const std::vector<std::pair<long, std::string>>& values) {
    auto forms = visit.Features()->Forms();
    auto record = forms->GetForm(formId)->CreateRecord3(0, "", "127.0.0.1", "", 0, "127.0.0.1");
    Require(visit, record != nullptr, "a record");
    platform::Dictionary posted;
    for (const auto& [fieldId, value] : values) {
        posted.Set(platform::Variant("Field_" + N(fieldId)), platform::Variant(value));
        posted.Set(platform::Variant("Field_" + N(fieldId) + "_Present"), platform::Variant("1"));
    }
    record->UpdateWithDictionary(posted, false, 0);
    Require(visit, true, "the record " + N(record->replyId()));
    return record->replyId();
}

// An output field of the query fed by the form's field; `set` changes its settings before they are written.
inline long AddColumn(Visit& visit, long queryId, long groupId, long tableId, long srcFieldId, const std::string& title,
                      long sequence, const std::function<void(QueryMasterField&)>& set) {
    Exec(visit, "INSERT INTO formtemplatefield(featureid) VALUES(" + N(queryId) + ");");
    const long fieldId = static_cast<long>(visit.SiteDB()->GetLastInsertId());
    auto templates = visit.Features()->FormTemplates();
    auto field = templates->GetFormTemplate(queryId)->GetMasterField(fieldId);
    field->Title(title);
    field->Sequence(sequence);
    field->Show(true);
    field->OutputType(QueryFieldOutputTypeDefault);
    if (set) {
        set(*field);
    }
    field->Update();
    templates->GetFormTemplate(queryId)->GetTableGroup(groupId)->CreateFieldSrc2(fieldId, tableId, srcFieldId,
                                                                                 QuerySrcFieldSubType_Default);
    Require(visit, fieldId > 0, "the query field " + title);
    return fieldId;
}

// A text page whose main text places the query in an instance of the given view settings; its instance id.
inline long PlaceQuery(Visit& visit, long pageId, long queryId, const std::string& settings) {
    auto features = visit.Features();
    const long text = features->Texts()->GetTextIdByFeatureId(pageId, 0);
    auto instance = features->FormTemplateInstances()->CreateInstance(QueryInstanceTypeTextEmbed, pageId, text, false);
    Require(visit, instance != nullptr, "the instance on page " + N(pageId));
    const long id = instance->InstanceId();
    Exec(visit, "UPDATE formtemplateinstance SET formtemplateid = " + N(queryId) + ", " + settings +
                    " WHERE formtemplateinstanceid = " + N(id) + ";");
    auto body = features->Texts()->GetOrCreateTextByFeatureId(pageId, 0, "", "");
    Require(visit, body->UpdateCurrentText2("<div class=\"products\"><#Embed.12." + N(id) + "#></div>", 0) == "Updated",
            "the text of page " + N(pageId));
    return id;
}

} // namespace detail

inline ViewPages MakeViewPages(Visit& visit, const std::vector<RecordValues>& values) {
    using namespace detail;
    ViewPages pages;
    auto features = visit.Features();
    pages.form = features->InsertFeature2(FormComponent, "Products", 0, 0, false);
    Require(visit, pages.form > 0, "the form");
    pages.titleField = AddField(visit, pages.form, "text", "Title");
    pages.priceField = AddField(visit, pages.form, "currency", "Price");
    pages.addedField = AddField(visit, pages.form, "date", "Added");
    {
        auto form = features->Forms()->GetForm(pages.form);
        form->NavigationFieldFormFieldId(pages.titleField);
        form->Update();
    }
    for (const RecordValues& record : values) {
        pages.records.push_back(AddRecord(
            visit, pages.form,
            {{pages.titleField, record.title}, {pages.priceField, record.price}, {pages.addedField, record.added}}));
    }

    pages.detailPage = features->InsertFeature2(SecurePageComponent, "Product", 0, 0, false);
    Require(visit, pages.detailPage > 0, "the detail page");

    pages.query = features->InsertFeature2(FormTemplateComponent, "Products query", 0, 0, false);
    Require(visit, pages.query > 0, "the query");
    auto group = features->FormTemplates()->GetFormTemplate(pages.query)->CreateTableGroup();
    group->Sequence(1);
    group->Update();
    const long table = group->CreateTable(QuerySrcTableTypeForm, pages.form, 1);
    Require(visit, table > 0, "the query's table");
    const long groupId = group->GroupId();
    pages.titleColumn =
        AddColumn(visit, pages.query, groupId, table, pages.titleField, "Title", 1, [&](QueryMasterField& f) {
            f.Sort("ASC");
            f.LinkType(HoverOrLinkTypePage);
            f.LinkTarget(N(pages.detailPage));
            f.AddAllLinkParams(true); // the record's own parameter: its id
        });
    pages.priceColumn = AddColumn(visit, pages.query, groupId, table, pages.priceField, "Price", 2, {});
    pages.addedColumn = AddColumn(visit, pages.query, groupId, table, pages.addedField, "Added", 3, {});
    // the query's record text, shown by its custom view on the detail page
    auto record = features->Texts()->GetOrCreateTextByFeatureId(pages.query, 1, "", "");
    Require(visit,
            record->UpdateCurrentText2("<div class=\"product\"><h2><#Embed.14." + N(pages.titleColumn) +
                                           "#></h2><p>Price <#Embed.14." + N(pages.priceColumn) +
                                           "#>, added <#Embed.14." + N(pages.addedColumn) + "#></p></div>",
                                       0) == "Updated",
            "the query's record text");

    pages.listView = features->InsertFeature2(5900, "Products list", 0, 0, false);
    Require(visit, pages.listView > 0, "the list view");
    Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(pages.query) +
                    " WHERE formtemplateviewfeatureid = " + N(pages.listView) + ";");
    Exec(visit,
         "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, formtemplatefieldid) "
         "VALUES(" +
             N(pages.listView) + ", " + N(FormTemplateViewTitleField) + ", " + N(pages.titleColumn) + ");");

    pages.listPage = features->InsertFeature2(SecurePageComponent, "Products", 0, 0, false);
    Require(visit, pages.listPage > 0, "the list page");
    pages.listInstance = PlaceQuery(visit, pages.listPage, pages.query,
                                    "view = '" + N(pages.listView) +
                                        "', pagesize = 20, pagerposition = " + N(PagerPositionTopAndBottom) +
                                        ", cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    pages.detailInstance =
        PlaceQuery(visit, pages.detailPage, pages.query,
                   "view = 'custom', pagesize = 1, applyparameterstring = -1, cachettl = 0, ajaxinitialrecords = -1, "
                   "initialrecordstype = 0");
    pages.csvPage = features->InsertFeature2(SecurePageComponent, "Products CSV", 0, 0, false);
    Require(visit, pages.csvPage > 0, "the CSV page");
    pages.csvInstance = PlaceQuery(visit, pages.csvPage, pages.query,
                                   "view = 'csv', pagesize = 0, cachettl = 0, ajaxinitialrecords = -1, "
                                   "initialrecordstype = 0");
    return pages;
}

// The search over the list view's query: a search view feature (component 3100) over the query, searching its title
// column, whose form is the simple one (its installed text 1); and the search page, a text page placing a second
// instance of the query in the list view (20 a page, the pager below) tied to that search view.
struct SearchPages {
    long searchView = 0, searchPage = 0, searchInstance = 0;
};

inline SearchPages MakeSearchPages(Visit& visit, const ViewPages& pages) {
    using namespace detail;
    SearchPages search;
    auto features = visit.Features();
    search.searchView = features->InsertFeature2(3100, "Products search", 0, 0, false);
    Require(visit, search.searchView > 0, "the search view");
    Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(pages.query) +
                    " WHERE formtemplateviewfeatureid = " + N(search.searchView) + ";");
    Exec(visit,
         "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, formtemplatefieldid) "
         "VALUES(" +
             N(search.searchView) + ", 22, " + N(pages.titleColumn) + ");");
    // The search over the title needs its full-text index, as editing the search view makes it.
    features->FormTemplates()->GetFormTemplate(pages.query)->CheckIndexes();
    Require(visit, true, "the query's indexes");
    {
        auto feature = features->GetFeature(search.searchView);
        feature->SetSetting("InitialSearchType", "text", platform::Variant(std::string("1")));
        feature->UpdateSettings();
        Require(visit, true, "the search view's settings");
    }
    search.searchPage = features->InsertFeature2(SecurePageComponent, "Products search page", 0, 0, false);
    Require(visit, search.searchPage > 0, "the search page");
    search.searchInstance = PlaceQuery(visit, search.searchPage, pages.query,
                                       "view = '" + N(pages.listView) + "', searchview = " + N(search.searchView) +
                                           ", pagesize = 20, pagerposition = " + N(PagerPositionBottom) +
                                           ", cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    return search;
}

// A page placing the query behind its query-by-example form: the query's form text holds a criteria input of the
// title column and a Find button; the list view shows the matches, 20 a page.
struct QueryByExamplePage {
    long page = 0, instance = 0;
};

inline QueryByExamplePage MakeQueryByExamplePage(Visit& visit, const ViewPages& pages) {
    using namespace detail;
    QueryByExamplePage qbe;
    auto features = visit.Features();
    qbe.page = features->InsertFeature2(SecurePageComponent, "Products by title", 0, 0, false);
    Require(visit, qbe.page > 0, "the query-by-example page");
    qbe.instance = PlaceQuery(visit, qbe.page, pages.query,
                              "view = '" + N(pages.listView) +
                                  "', searchview = -4, pagesize = 20, pagerposition = " + N(PagerPositionBottom) +
                                  ", cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    auto text = features->Texts()->GetOrCreateTextByFeatureId2(pages.query, 2, "", "View Page", "", 12);
    Require(visit,
            text->UpdateCurrentText2("<p><#Embed.17." + N(pages.titleColumn) + "#></p><#Embed.18.0/Find#>", 0) ==
                "Updated",
            "the query-by-example text");
    return qbe;
}

// The same list over an external lookup feed (component 5000) whose target form is the list's form: the feed maps
// Title (its key), Price and Added of the answer's "/items/item" elements, looks in its target form first (do-lookup
// type 1) and asks `url`; the query "Products lookup query" reads the feed's table with the same three output fields;
// a list view over it; the list page places it (20 a page, the pager above and below), the query-by-example page
// behind its query-by-example form (20 a page, the pager below), whose text holds a criteria input of the title
// column and a Find button.
struct LookupPages {
    long feed = 0, titlePointer = 0, pricePointer = 0, addedPointer = 0;
    long query = 0, titleColumn = 0, priceColumn = 0, addedColumn = 0;
    long listView = 0, listPage = 0, listInstance = 0, qbePage = 0, qbeInstance = 0;
};

inline LookupPages MakeLookupPages(Visit& visit, const ViewPages& pages, const std::string& url) {
    using namespace detail;
    LookupPages lookup;
    auto features = visit.Features();
    lookup.feed = features->InsertFeature2(ExternalLookupFeedComponent, "Products lookup", 0, 0, false);
    Require(visit, lookup.feed > 0, "the lookup feed");
    const long site = visit.Site()->SiteId();
    features->SetStandardLongSetting_WithSiteId(site, lookup.feed, FeatureSetttingTypeTargetTable, pages.form);
    features->SetStandardLongSetting_WithSiteId(site, lookup.feed, FeatureSettingTypeDoLookupType, 1);
    features->SetStandardStringSetting_WithSiteId(site, lookup.feed, FeatureSettingTypeResponseRecordElXPath,
                                                  "/items/item");
    auto feed = features->DataFeeds()->GetExternalLookupFeed(lookup.feed);
    feed->AddUrl(url, "", "", 1);
    const auto map = [&](long formField, const std::string& xpath, bool key) {
        auto mapping = feed->CreateField2(0);
        mapping->FormFieldId(formField);
        mapping->ResponseXPath(xpath);
        mapping->UniqueFormField(key);
        mapping->Update();
        return mapping->DataFeedFieldId();
    };
    lookup.titlePointer = map(pages.titleField, "title", true);
    lookup.pricePointer = map(pages.priceField, "price", false);
    lookup.addedPointer = map(pages.addedField, "added", false);
    auto title = feed->CreateParam(ExternalLookupParamTypeFormField);
    title->Name("title");
    title->LongValue(pages.titleField);
    title->Sequence(1);
    title->Update();
    Require(visit, true, "the lookup's mappings");

    lookup.query = features->InsertFeature2(FormTemplateComponent, "Products lookup query", 0, 0, false);
    Require(visit, lookup.query > 0, "the lookup query");
    auto group = features->FormTemplates()->GetFormTemplate(lookup.query)->CreateTableGroup();
    group->Sequence(1);
    group->Update();
    const long table = group->CreateTable(QuerySrcTableTypeDataFeed, lookup.feed, 1);
    Require(visit, table > 0, "the lookup query's table");
    const long groupId = group->GroupId();
    lookup.titleColumn = AddColumn(visit, lookup.query, groupId, table, lookup.titlePointer, "Title", 1,
                                   [](QueryMasterField& f) { f.Sort("ASC"); });
    lookup.priceColumn = AddColumn(visit, lookup.query, groupId, table, lookup.pricePointer, "Price", 2, {});
    lookup.addedColumn = AddColumn(visit, lookup.query, groupId, table, lookup.addedPointer, "Added", 3, {});

    lookup.listView = features->InsertFeature2(5900, "Products lookup list", 0, 0, false);
    Require(visit, lookup.listView > 0, "the lookup list view");
    Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(lookup.query) +
                    " WHERE formtemplateviewfeatureid = " + N(lookup.listView) + ";");
    Exec(visit,
         "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, formtemplatefieldid) "
         "VALUES(" +
             N(lookup.listView) + ", " + N(FormTemplateViewTitleField) + ", " + N(lookup.titleColumn) + ");");
    lookup.listPage = features->InsertFeature2(SecurePageComponent, "Products looked up", 0, 0, false);
    Require(visit, lookup.listPage > 0, "the lookup list page");
    lookup.listInstance = PlaceQuery(visit, lookup.listPage, lookup.query,
                                     "view = '" + N(lookup.listView) +
                                         "', pagesize = 20, pagerposition = " + N(PagerPositionTopAndBottom) +
                                         ", cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    lookup.qbePage = features->InsertFeature2(SecurePageComponent, "Products to look up", 0, 0, false);
    Require(visit, lookup.qbePage > 0, "the lookup query-by-example page");
    lookup.qbeInstance = PlaceQuery(visit, lookup.qbePage, lookup.query,
                                    "view = '" + N(lookup.listView) +
                                        "', searchview = -4, pagesize = 20, pagerposition = " + N(PagerPositionBottom) +
                                        ", cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    auto text = features->Texts()->GetOrCreateTextByFeatureId2(lookup.query, 2, "", "View Page", "", 12);
    Require(visit,
            text->UpdateCurrentText2("<p><#Embed.17." + N(lookup.titleColumn) + "#></p><#Embed.18.0/Find#>", 0) ==
                "Updated",
            "the lookup query-by-example text");
    return lookup;
}

// The address of a page of the site: "/<feature id>/<page file>".
inline std::string PagePath(Visit& visit, long featureId) {
    auto rs = visit.SiteDB()->RunQuery(
        "SELECT componentfile FROM feature WHERE featureid = " + std::to_string(featureId) + ";");
    const std::string file = rs && !rs->Eof() ? Common::GetFieldStr(rs->Fields()["componentfile"]) : "default.wq";
    return "/" + std::to_string(featureId) + "/" + file;
}

} // namespace wq::test::view
