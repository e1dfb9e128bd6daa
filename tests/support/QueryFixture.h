// The root site of InstanceFixtureTest (the set-up's root site with its "Customers" form) with what the query engine
// runs over, made once per suite through the managers a user's pages go through:
// - "Departments" (text Name) and "Categories" (text Name, formlink Department): the two filter levels;
// - "Products": text Name, integer Stock, currency Price, date Added, ddloption Colour, username Owner and formlink
//   Category; its records saved through the record save (UpdateWithDictionary), owned by users 0 and 1;
// - "Orders": formlink Product (filter levels 1 Category and 2 Department) and multiformlink Extras, both to Products;
// - the query "Products query" inserted as a page (Features.InsertFeature2, 1200): one table group over Products
//   with the output fields Name (sorted ASC), Stock, Price, Added, Colour, Owner and Category, written through
//   formTemplate.CreateTableGroup, QueryTableGroup and QueryMasterField (each field row from the INSERT of
//   formTemplate.CreateMasterField until the views service builds it);
// - a text page placing an instance of the query (the instance service's CreateInstance).
//
// Tests may add query fields, groups and instances of their own (AddQueryField, AddQuery); the site lives as long
// as the suite.
//
//   TEST_F(QueryFixtureTest, ...) {
//       auto visit = QueryVisit();
//       auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPageWithInstanceId(instance, "", false);
//   }
#pragma once

#include "tests/core/templates/InstanceFixture.h"

#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryMasterField.h"
#include "core/templates/QueryTableGroup.h"
#include "core/templates/formTemplate.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

class QueryFixtureTest : public InstanceFixtureTest {
protected:
    static void SetUpTestSuite() {
        InstanceFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty()) {
            return;
        }
        try {
            MakeQuerySite();
        } catch (const std::exception& e) {
            setUpFailure = std::string("the query site was not made: ") + e.what();
        }
    }
    static void TearDownTestSuite() {
        products = orders = categories = departments = query = queryGroup = queryTable = page = text = instance = 0;
        productRecords.clear();
        orderRecords.clear();
        categoryRecords.clear();
        departmentRecords.clear();
        queryFields.clear();
        InstanceFixtureTest::TearDownTestSuite();
    }
    void SetUp() override {
        InstanceFixtureTest::SetUp();
        ASSERT_GT(instance, 0) << SiteDatabaseFixture::ErrorReports();
    }

    static ScopedVisit QueryVisit() { return InstanceVisit(); }
    static FormTemplates& Templates(wq::Visit& visit) { return *visit.Features()->FormTemplates(); }

    // A new query page with one table group over the form (its group and table through *group and *table).
    static long AddQuery(wq::Visit& visit, const std::string& name, long formId, long* group = nullptr,
                         long* table = nullptr) {
        const long id = InsertQuery(visit, name);
        if (id < 1) {
            return 0;
        }
        auto tableGroup = Templates(visit).GetFormTemplate(id)->CreateTableGroup();
        tableGroup->Sequence(1);
        tableGroup->Update();
        const long tableId = tableGroup->CreateTable(QuerySrcTableTypeForm, formId, 1);
        if (group) {
            *group = tableGroup->GroupId();
        }
        if (table) {
            *table = tableId;
        }
        return visit.IsShutDown() ? 0 : id;
    }
    // An output field of the query fed by the source field of the group's table (the row from CreateMasterField's
    // INSERT, its settings through QueryMasterField.Update); `set` may change more before the update. Its id.
    static long AddQueryField(wq::Visit& visit, long queryId, long groupId, long tableId, long srcFieldId,
                              const std::string& title, long sequence,
                              const std::function<void(QueryMasterField&)>& set = {},
                              long subType = QuerySrcFieldSubType_Default) {
        auto db = visit.SiteDB();
        if (db->ExecuteQuery("INSERT INTO formtemplatefield(featureid) VALUES(" + N(queryId) + ");") < 1) {
            return 0;
        }
        const long fieldId = static_cast<long>(db->GetLastInsertId());
        auto field = Templates(visit).GetFormTemplate(queryId)->GetMasterField(fieldId);
        field->Title(title);
        field->Sequence(sequence);
        field->Show(true);
        field->OutputType(QueryFieldOutputTypeDefault);
        if (set) {
            set(*field);
        }
        field->Update();
        Templates(visit).GetFormTemplate(queryId)->GetTableGroup(groupId)->CreateFieldSrc2(fieldId, tableId, srcFieldId,
                                                                                           subType);
        return visit.IsShutDown() ? 0 : fieldId;
    }

    static inline long departments = 0, departmentName = 0;
    static inline long categories = 0, categoryName = 0, categoryDepartment = 0;
    static inline long products = 0, productName = 0, productStock = 0, productPrice = 0, productAdded = 0,
                       productColour = 0, productOwner = 0, productCategory = 0;
    static inline long orders = 0, orderProduct = 0, orderExtras = 0;
    static inline std::vector<long> departmentRecords, categoryRecords, productRecords, orderRecords;
    // The query over Products: its group, its table, its fields by title ("Name", "Stock", ...).
    static inline long query = 0, queryGroup = 0, queryTable = 0;
    static inline std::map<std::string, long> queryFields;
    // The text page placing the query, its main text and the instance.
    static inline long page = 0, text = 0, instance = 0;

    // The products' values as saved: name, stock, price, added, colour, owner user, category record index.
    struct Product {
        const char* name;
        const char* stock;
        const char* price;
        const char* added;
        const char* colour;
        long owner;
        int category;
    };
    static constexpr Product kProducts[] = {
        {"Spade", "12", "19.99", "2026-03-01", "1", 0, 0}, {"Rake", "0", "7.50", "2026-01-15", "2", 1, 0},
        {"Wok", "5", "32.00", "2026-02-10", "1", 1, 1},    {"Kettle", "40", "24.95", "2025-12-24", "3", 0, 1},
        {"Trowel", "7", "4.25", "2026-03-20", "2", 1, 0},
    };

private:
    static void Require(bool made, const std::string& what) {
        if (!made) {
            throw std::runtime_error(what + " was not made: " + SiteDatabaseFixture::ErrorReports());
        }
    }
    static long Linked(wq::Visit& visit, long formId, const char* type, const char* prompt, long targetForm) {
        return AddField(visit, formId, type, prompt, [&](wqFormField& f) { f.SetTargetFormFeatureId(targetForm); });
    }

    static void MakeQuerySite() {
        auto visit = QueryVisit();
        departments = InsertForm(*visit, "Departments");
        departmentName = AddField(*visit, departments, "text", "Name");
        Require(departmentName > 0, "the departments form");
        UseAsNavigationField(*visit, departments, departmentName);
        for (const char* name : {"Garden", "Kitchen"}) {
            departmentRecords.push_back(AddRecord(*visit, departments, {{departmentName, name}}));
        }
        categories = InsertForm(*visit, "Categories");
        categoryName = AddField(*visit, categories, "text", "Name");
        categoryDepartment = Linked(*visit, categories, "formlink", "Department", departments);
        Require(categoryDepartment > 0, "the categories form");
        UseAsNavigationField(*visit, categories, categoryName);
        categoryRecords.push_back(
            AddRecord(*visit, categories, {{categoryName, "Tools"}, {categoryDepartment, N(departmentRecords[0])}}));
        categoryRecords.push_back(
            AddRecord(*visit, categories, {{categoryName, "Pans"}, {categoryDepartment, N(departmentRecords[1])}}));

        products = InsertForm(*visit, "Products");
        productName = AddField(*visit, products, "text", "Name");
        productStock = AddField(*visit, products, "integer", "Stock");
        productPrice = AddField(*visit, products, "currency", "Price");
        productAdded = AddField(*visit, products, "date", "Added");
        productColour = AddField(*visit, products, "ddloption", "Colour");
        productOwner = AddField(*visit, products, "username", "Owner");
        productCategory = Linked(*visit, products, "formlink", "Category", categories);
        Require(productCategory > 0, "the products form");
        UseAsNavigationField(*visit, products, productName);
        for (const Product& p : kProducts) {
            productRecords.push_back(AddRecord(*visit, products,
                                               {{productName, p.name},
                                                {productStock, p.stock},
                                                {productPrice, p.price},
                                                {productAdded, p.added},
                                                {productColour, p.colour},
                                                {productCategory, N(categoryRecords[p.category])}},
                                               p.owner));
            Require(productRecords.back() > 0, std::string("the product ") + p.name);
        }

        orders = InsertForm(*visit, "Orders");
        orderProduct = Linked(*visit, orders, "formlink", "Product", products);
        orderExtras = Linked(*visit, orders, "multiformlink", "Extras", products);
        Require(orderExtras > 0, "the orders form");
        // Level 1 narrows the products by category, level 2 the categories by department.
        Admin().Exec("INSERT INTO " + Db() +
                     ".formlinkfilter(formfieldid, level, filterformfieldid, prompt, defaultoptiontext) VALUES(" +
                     N(orderProduct) + ", 1, " + N(productCategory) + ", 'Category', 'any'), (" + N(orderProduct) +
                     ", 2, " + N(categoryDepartment) + ", 'Department', 'any')");
        const std::string product = N(products) + "_";
        orderRecords.push_back(
            AddRecord(*visit, orders,
                      {{orderProduct, N(productRecords[0])},
                       {orderExtras, product + N(productRecords[1]) + "," + product + N(productRecords[4])}}));
        orderRecords.push_back(AddRecord(*visit, orders, {{orderProduct, N(productRecords[2])}}));
        Require(orderRecords.back() > 0, "the orders");

        query = AddQuery(*visit, "Products query", products, &queryGroup, &queryTable);
        Require(query > 0 && queryTable > 0, "the query");
        const std::pair<const char*, long> fields[] = {
            {"Name", productName},     {"Stock", productStock}, {"Price", productPrice},       {"Added", productAdded},
            {"Colour", productColour}, {"Owner", productOwner}, {"Category", productCategory},
        };
        long sequence = 0;
        for (const auto& [title, source] : fields) {
            queryFields[title] =
                AddQueryField(*visit, query, queryGroup, queryTable, source, title, ++sequence,
                              [&](QueryMasterField& f) { f.Sort(std::string_view(title) == "Name" ? "ASC" : ""); });
            Require(queryFields[title] > 0, std::string("the query field ") + title);
        }

        page = InsertPage(*visit, "Products page");
        text = page > 0 ? MainText(page) : 0;
        instance = AddInstance(*visit, page, QueryInstanceTypeTextEmbed, text, query);
        Require(instance > 0, "the instance");
    }
};

} // namespace wq::test
