// Placed query instances on the root site: the entity's lazy load (a missing row, every column, the writable
// properties, the view rule, the parent-value criteria), the instance service's rows, readers and link parameters
// (by the statements they send), the style sheets of an instance's output, deletion with everything hanging off an
// instance (a failed statement half-way leaving every row), the removal of a page's instances with the page, and
// copies.

#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/templates/formTemplate.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests act through a visit's service and mostly arrange and check through Admin() with plain SQL
// on tables qualified by Db(), so a stored row is judged apart from the service's own reading of
// it.
class InstancesTest : public InstanceFixtureTest {
protected:
    // Reads from the recordset's current position to its end, so a recordset can be passed once. A
    // null recordset gives an empty list, just as one without rows does; IsEmpty cannot tell the
    // two apart. The strings are copies, which lets callers pass the get() of a temporary pointer.
    static std::vector<std::string> Column(platform::Recordset* rs, const char* column) {
        std::vector<std::string> values;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            values.push_back(Common::GetFieldStr(rs->Fields()[column]));
        }
        return values;
    }
};

TEST_F(InstancesTest, AnIdWithoutARowLoadsAsAnEmptyInstance) {
    auto visit = InstanceVisit();
    auto instance = Instances(*visit).GetInstance(987654);
    // Must come before any other property is read: until the load happens, the id is the one that
    // was asked for.
    EXPECT_EQ(instance->InstanceId(), 987654) << "nothing read yet";
    // This read triggers the load. No row is found, so the type becomes -1 and the id drops from
    // 987654 to 0, which the next check sees.
    EXPECT_EQ(instance->InstanceType(), -1);
    EXPECT_EQ(instance->InstanceId(), 0);
    EXPECT_EQ(instance->Flow(), "") << "the table's defaults do not apply";
    EXPECT_EQ(instance->MaxRecords(), 0);
    EXPECT_EQ(instance->CacheTtl(), 0);
    EXPECT_EQ(instance->FormTemplateId(), 0);
    StatementLog log(Admin());
    // With the id now 0 there is nothing to delete, and the call must send no DELETE at all rather
    // than one that matches no row.
    instance->Delete();
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    // A missing row is an ordinary result, not an error that shuts the visit down.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(InstancesTest, ARowLoadsOnceAndTheWritablePropertiesChangeOnlyTheCopyInMemory) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Loaded");
    const long query = InsertQuery(*visit, "Loaded query");
    const long id = AddInstance(*visit, page, QueryInstanceTypeTextEmbed, MainText(page), query);
    ASSERT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
    // Neighbouring numeric columns mostly get different values, so a property that reads the wrong
    // column tends to show. applyparameterstring is left out on purpose of the later check: it
    // keeps what CreateInstance stored.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET name = 'N', view = '12', minrows = 2, cols = 3, pagesize = 4, flow = "
                 "'horizontal', searchview = -4, recordstoreturn = 5, firstrecordtoreturn = 6, "
                 "applyinitialparameterstring = -1, surroundtype = 1, pagerposition = 2, surround = 7, emailfieldid = "
                 "8, addqxxtolinks = -1, standalonetriggered = 0, logsearchdetails = -1, paramstrtype = 1, enableajax "
                 "= -1, ajaxchannels = 'c1', ajaxinitialrecords = 0, ajaxhoverblockms = 9, ajaxhideonmouseout = -1, "
                 "maxrecords = 10, minrecords = 11, shownocriteriatext = -1, recurse = 2, initialrecordstype = 1, "
                 "initialajaxcalltype = 1, initialajaxcallelementid = 'el', cachettl = 12 WHERE "
                 "formtemplateinstanceid = " +
                 N(id));
    auto instance = Instances(*visit).GetInstance(id);
    // Each of the three setters writes the opposite of what the row holds (0, -1 and 1). If a
    // setter did not load first, the load at the next read would put the row's value back over it.
    instance->StandaloneTriggered(true); // loads first
    instance->LogSearchDetails(false);
    instance->ParamStrType(0);
    // The row changes after the load, so reading 'N' afterwards shows that the instance keeps its
    // first copy.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET name = 'changed' WHERE formtemplateinstanceid = " + N(id));
    EXPECT_EQ(instance->Name(), "N") << "never reloaded";
    EXPECT_EQ(instance->FeatureId(), page);
    EXPECT_EQ(instance->View(), "12");
    EXPECT_EQ(instance->ViewType(), 12);
    // Three properties in one number: 2 * 100 + 3 * 10 + 4 = 234. Each value is a single digit, so
    // a swap of two of them changes the sum.
    EXPECT_EQ(instance->MinRows() * 100 + instance->Cols() * 10 + instance->PageSize(), 234);
    EXPECT_EQ(instance->Flow(), "horizontal");
    EXPECT_EQ(instance->FormTemplateId(), query);
    EXPECT_EQ(instance->SearchView(), -4);
    EXPECT_EQ(instance->RecordsToReturn(), 5);
    EXPECT_EQ(instance->FirstRecordToReturn(), 6);
    EXPECT_FALSE(instance->ApplyParameterString()) << "CreateInstance stores 0";
    EXPECT_TRUE(instance->ApplyInitialParameterString());
    EXPECT_EQ(instance->SurroundType(), 1);
    EXPECT_EQ(instance->PagerPosition(), 2);
    EXPECT_EQ(instance->Surround(), 7);
    EXPECT_EQ(instance->EmailFieldId(), 8);
    EXPECT_TRUE(instance->AddQxXToLinks());
    EXPECT_EQ(instance->InstanceType(), QueryInstanceTypeTextEmbed);
    EXPECT_EQ(instance->BaseId(), MainText(page));
    EXPECT_TRUE(instance->StandaloneTriggered());
    EXPECT_FALSE(instance->LogSearchDetails());
    EXPECT_EQ(instance->ParamStrType(), 0);
    EXPECT_TRUE(instance->EnableAjax());
    EXPECT_EQ(instance->AjaxChannels(), "c1");
    EXPECT_FALSE(instance->AjaxInitialRecords());
    // Two names for one column: both must give the stored 0.
    EXPECT_EQ(instance->ShowInitialRecords(), instance->AjaxInitialRecords());
    EXPECT_EQ(instance->AjaxHoverBlockMs(), 9);
    EXPECT_TRUE(instance->AjaxHideOnMouseout());
    EXPECT_EQ(instance->MaxRecords(), 10);
    EXPECT_EQ(instance->MinRecords(), 11);
    EXPECT_TRUE(instance->ShowNoCriteriaText());
    EXPECT_EQ(instance->Recurse(), 2);
    EXPECT_EQ(instance->InitialRecType(), 1);
    EXPECT_EQ(instance->InitialAjaxCallType(), 1);
    EXPECT_EQ(instance->InitialAjaxCallElementId(), "el");
    EXPECT_EQ(instance->CacheTtl(), 12);
    // The setter put true in memory, yet the row still has the 0 from the UPDATE. A caller that
    // wants the change stored cannot rely on the setter.
    EXPECT_EQ(InstanceColumn(id, "standalonetriggered"), "0") << "nothing written back";
}

// The view rule the page and the instance service share.
struct ViewOnly : FormTemplateInstance {
    // Stands in for the loaded column, so ViewType can be tried on any text without a row or a
    // visit.
    std::string view;
    std::string View() override { return view; }
};

TEST_F(InstancesTest, TheViewTextGivesTheViewType) {
    // A whole number counts as itself, with blanks around it ignored. The words csv and custom
    // match in lower case only, hence -2 for "csv" but -1 for "CSV". Everything else gives -1,
    // including empty text and a number too long for a long, which must not throw or wrap.
    const std::pair<const char*, long> cases[] = {
        {"12", 12},    {"-1", -1},    {"-2", -2},     {" 7 ", 7},
        {"table", -1}, {"csv", -2},   {"custom", -3}, {"CSV", -1},
        {"Table", -1}, {"query", -1}, {"", -1},       {"123456789012345678901234567890", -1},
    };
    for (const auto& [view, type] : cases) {
        SCOPED_TRACE(view);
        ViewOnly instance;
        instance.view = view;
        EXPECT_EQ(instance.ViewType(), type);
    }
}

TEST_F(InstancesTest, TheParentValueFieldsAreThoseOfTheInstancesOwnCriteria) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Parent values");
    const long a = AddInstance(*visit, page, 2, MainText(page));
    const long b = AddInstance(*visit, page, 2, MainText(page));
    Admin().Exec("INSERT INTO " + Db() + ".formtemplatefield(featureid, title) VALUES(1, 'f1'), (1, 'f2'), (1, 'f3')");
    // The three fields come from one INSERT and have consecutive ids, so the highest id less 2 is
    // the first of them: f is 'f1', f + 1 is 'f2' and f + 2 is 'f3'.
    const long f = std::stol(Admin().Scalar("SELECT MAX(formtemplatefieldid) - 2 FROM " + Db() + ".formtemplatefield"));
    // Of the five rows just the first passes: value type 1, criteria type 0, instance a and an
    // existing field. Each of the others misses one of these: f + 1 has criteria type 1, f + 2 has
    // value type 0, the next belongs to b, and field 999999 has no row.
    Admin().Exec("INSERT INTO " + Db() +
                 ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, valuetype, criteriatype) "
                 "VALUES(" +
                 N(a) + ", " + N(f) + ", 1, 0), (" + N(a) + ", " + N(f + 1) + ", 1, 1), (" + N(a) + ", " + N(f + 2) +
                 ", 0, 0), (" + N(b) + ", " + N(f + 2) + ", 1, 0), (" + N(a) + ", 999999, 1, 0)");
    EXPECT_EQ(Instances(*visit).GetInstance(a)->GetParentValueFieldIdList(), N(f))
        << "not the initial criteria, another value type, another instance's or a field that is gone";
    // An id without a row gives an empty list, not an error.
    EXPECT_EQ(Instances(*visit).GetInstance(987654)->GetParentValueFieldIdList(), "");
}

TEST_F(InstancesTest, CreateInstanceNeedsABase) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Created");
    {
        StatementLog log(Admin());
        // Zero and negative bases are both refused with a null pointer, so callers have to test
        // the result before using it. The log shows that the refusal comes before any row is
        // written.
        EXPECT_EQ(Instances(*visit).CreateInstance(2, page, 0, false), nullptr);
        EXPECT_EQ(Instances(*visit).CreateInstance(2, page, -1, false), nullptr);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    }
    auto instance = Instances(*visit).CreateInstance(4, page, 33, true);
    ASSERT_NE(instance, nullptr);
    // The flag true is stored as -1, and applyparameterstring starts as 0. CONCAT_WS skips NULL
    // columns, so a column left unset would shorten the text and fail the comparison.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS(' ', featureid, type, baseid, temp, applyparameterstring) FROM " + Db() +
                             ".formtemplateinstance WHERE formtemplateinstanceid = " + N(instance->InstanceId())),
              N(page) + " 4 33 -1 0");
    EXPECT_EQ(instance->BaseId(), 33);
}

TEST_F(InstancesTest, LinkParametersOfEachFamily) {
    auto visit = InstanceVisit();
    auto& instances = Instances(*visit);
    // This test creates no instance row: link parameters are tied to an instance by baseid alone,
    // so any unused number will do.
    const long id = 555000;
    // Each family has three types, and these methods write its first: 1 for sub queries, 12 for
    // child queries, 9 for e-mail targets. The implicit methods below add the other two.
    instances.AddInstanceSubQueryParam(id, 21, true);
    instances.AddInstanceChildQueryParam(id, 22, false);
    instances.AddInstanceEmailTargetParam(id, 23);
    // The member pointer lets one loop drive the three implicit methods, which share a signature.
    struct Case {
        void (FormTemplateInstances::*add)(long, long, long);
        long type;
        bool added;
    };
    // An implicit method takes the second and third type of its own family. It silently ignores
    // the family's first type, which has its own method, and types of other families: sub queries
    // take 4 and 5 but neither 1 nor 13.
    const Case cases[] = {
        {&FormTemplateInstances::AddImplicitSubQueryParam, 1, false},
        {&FormTemplateInstances::AddImplicitSubQueryParam, 4, true},
        {&FormTemplateInstances::AddImplicitSubQueryParam, 5, true},
        {&FormTemplateInstances::AddImplicitSubQueryParam, 13, false},
        {&FormTemplateInstances::AddImplicitChildQueryParam, 12, false},
        {&FormTemplateInstances::AddImplicitChildQueryParam, 13, true},
        {&FormTemplateInstances::AddImplicitChildQueryParam, 14, true},
        {&FormTemplateInstances::AddImplicitChildQueryParam, 10, false},
        {&FormTemplateInstances::AddImplicitEmailTargetParam, 9, false},
        {&FormTemplateInstances::AddImplicitEmailTargetParam, 10, true},
        {&FormTemplateInstances::AddImplicitEmailTargetParam, 11, true},
        {&FormTemplateInstances::AddImplicitEmailTargetParam, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new log for each case, so the check sees the statements of this one call.
        StatementLog log(Admin());
        (instances.*c.add)(id, 70 + c.type, c.type);
        if (c.added) {
            // The field id is 70 plus the type, which makes each row traceable later: type 4 gives
            // field 74, type 13 gives 83. Implicit rows store restrictbypage as 0.
            EXPECT_THAT(log.Statements("INSERT"),
                        ElementsAre("INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, "
                                    "restrictbypage) VALUES(" +
                                    N(c.type) + "," + N(id) + "," + N(70 + c.type) + ",0)"));
        } else {
            EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        }
    }
    // The true passed for field 21 is stored as -1, the same form the instance's own flags have.
    EXPECT_EQ(Admin().Scalar("SELECT restrictbypage FROM " + Db() +
                             ".formtemplatefieldlinkparam WHERE type = 1 AND "
                             "baseid = " +
                             N(id)),
              "-1");
    {
        StatementLog log(Admin());
        // Field 21 from the explicit call, then 70 + 4 and 70 + 5 from the implicit ones. The
        // refused calls for types 1 and 13 would show up here as 71 or 83.
        EXPECT_THAT(Column(instances.GetInstanceSubQueryParamRs(id).get(), "paramfieldid"),
                    ElementsAre("21", "74", "75"));
        EXPECT_THAT(Column(instances.GetInstanceChildQueryParamRs(id).get(), "type"), ElementsAre("12", "13", "14"));
        // The two LinkParam readers also return the instance id with each row, here three times
        // the same one.
        EXPECT_THAT(Column(instances.GetEmailTargetLinkParamRs(id).get(), "formtemplateinstanceid"),
                    ElementsAre(N(id), N(id), N(id)));
        EXPECT_THAT(Column(instances.GetChildQueryLinkParamRs(id).get(), "paramfieldid"),
                    ElementsAre("22", "83", "84"));
        EXPECT_THAT(Column(instances.GetInstanceEmailTargetParamRs(id).get(), "paramfieldid"),
                    ElementsAre("23", "80", "81"));
        // Five readers ran but three statements match, since the LinkParam readers send a
        // different one. The type lists must agree with those the add methods accept, or a stored
        // row would never be read back.
        EXPECT_THAT(log.Statements("SELECT type"),
                    ElementsAre("SELECT type, paramfieldid, restrictbypage FROM formtemplatefieldlinkparam WHERE type "
                                "IN(1,4,5) AND baseid = " +
                                    N(id),
                                "SELECT type, paramfieldid, restrictbypage FROM formtemplatefieldlinkparam WHERE type "
                                "IN(12,13,14) AND baseid = " +
                                    N(id),
                                "SELECT type, paramfieldid, restrictbypage FROM formtemplatefieldlinkparam WHERE type "
                                "IN(9,10,11) AND baseid = " +
                                    N(id)));
    }
    {
        StatementLog log(Admin());
        instances.DeleteInstanceSubQueryParams(id);
        instances.DeleteInstanceChildQueryParams(id);
        instances.DeleteInstanceEmailTargetParams(id);
        // Each delete names its family's three types, so clearing one family leaves the others.
        // Together they cover the nine rows added above, which is why the count below falls to 0.
        EXPECT_THAT(log.Statements("DELETE"),
                    ElementsAre("DELETE FROM formtemplatefieldlinkparam WHERE type IN(1,4,5) AND baseid = " + N(id),
                                "DELETE FROM formtemplatefieldlinkparam WHERE type IN(12,13,14) AND baseid = " + N(id),
                                "DELETE FROM formtemplatefieldlinkparam WHERE type IN(9,10,11) AND baseid = " + N(id)));
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplatefieldlinkparam WHERE baseid = " + N(id)),
              "0");
}

TEST_F(InstancesTest, TheSubQueryParametersOfInstancesByBase) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "By base");
    const long a = AddInstance(*visit, page, 4, 701);
    const long b = AddInstance(*visit, page, 4, 702);
    // Shares base 701 with instance a but has type 2, so the type filter has to keep its parameter
    // 35 out.
    const long other = AddInstance(*visit, page, 2, 701);
    auto& instances = Instances(*visit);
    // The parameter of b goes in before those of a. An answer in order of insertion would
    // therefore start with 31, while order by instance id puts it last.
    instances.AddInstanceSubQueryParam(b, 31, false);
    instances.AddInstanceSubQueryParam(a, 32, true);
    instances.AddImplicitSubQueryParam(a, 33, 5);
    // A child query parameter on a matching instance: it must stay out of the result because of
    // its own type, 12.
    instances.AddInstanceChildQueryParam(a, 34, false);
    instances.AddInstanceSubQueryParam(other, 35, false);
    // By instance, in instance order; the rows of one instance come in no set order.
    const auto both = Column(instances.GetSubQueryLinkParamRsByBaseIds("701, 702", 4).get(), "paramfieldid");
    // Has to stop the test on failure, as the lines below index into the list.
    ASSERT_EQ(both.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(both.begin(), both.begin() + 2), ::testing::UnorderedElementsAre("32", "33"));
    EXPECT_EQ(both[2], "31");
    StatementLog log(Admin());
    // The list is reduced to whole numbers before it goes into the statement. This text leaves
    // 701, so the rows of a come back and those of b, with base 702, do not.
    EXPECT_THAT(Column(instances.GetSubQueryLinkParamRsByBaseIds("701) OR (1=1", 4).get(), "paramfieldid"),
                ::testing::UnorderedElementsAre("32", "33"));
    // An empty list becomes IN (0), because IN () is not valid SQL. No instance here has base 0,
    // so the result is empty.
    EXPECT_THAT(Column(instances.GetSubQueryLinkParamRsByBaseIds("", 4).get(), "paramfieldid"), IsEmpty());
    EXPECT_THAT(log.Containing("formtemplatefieldlinkparam"),
                ElementsAre(::testing::HasSubstr("WHERE fti.baseid IN (701) AND fti.type = 4 AND ftlp.type IN(1,4,5) "
                                                 "ORDER BY fti.formtemplateinstanceid"),
                            ::testing::HasSubstr("WHERE fti.baseid IN (0) AND")));
}

TEST_F(InstancesTest, TheRowReadersOfAFeaturesInstances) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Readers");
    const long a = AddInstance(*visit, page, 3, 40);
    // Differs from a in its base alone, so the readers must filter by base as well as by feature
    // and type.
    AddInstance(*visit, page, 3, 41);
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET name = 'A' WHERE formtemplateinstanceid = " + N(a));
    EXPECT_THAT(Column(Instances(*visit).GetInstanceRs(page, 3, 40).get(), "name"), ElementsAre("A"));
    EXPECT_THAT(Column(Instances(*visit).GetInstanceDetailRs(page, 3, 40).get(), "flow"), ElementsAre("vertical"));

    // The default texts' instances: the main text of a page or section, text 1 of a search feature.
    const long section = visit->Features()->InsertFeature2(SectionComponent, "Section", 0, 0, false);
    ASSERT_GT(section, 0) << SiteDatabaseFixture::ErrorReports();
    const long sectionText = MainText(section);
    const long x = AddInstance(*visit, section, 2, sectionText);
    // Sits on the same text with type 3; the default text reader must pass over it and return x.
    AddInstance(*visit, section, 3, sectionText);
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET name = 'x' WHERE formtemplateinstanceid = " + N(x));
    Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Search', 600)");
    const long search = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
    Admin().Exec("INSERT INTO " + Db() + ".text(featureid, subfeatureid, text) VALUES(" + N(search) + ", 0, ''), (" +
                 N(search) + ", 1, '')");
    const long text0 = std::stol(Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " + N(search) +
                                                " AND subfeatureid = 0"));
    // Both texts come from one INSERT, subfeature 0 first, so the ids are consecutive.
    const long text1 = text0 + 1;
    const long s0 = AddInstance(*visit, search, 2, text0);
    const long s1 = AddInstance(*visit, search, 2, text1);
    // Names each instance after its own id, so the name in the result tells s0 and s1 apart.
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET name = CONCAT('s', formtemplateinstanceid) WHERE "
                 "formtemplateinstanceid IN(" +
                 N(s0) + "," + N(s1) + ")");
    EXPECT_THAT(Column(Instances(*visit).GetFeatureDefaultTextInstanceRs(section).get(), "formtemplateinstanceid"),
                ElementsAre(N(x)));
    // For a search feature the text with subfeature 1 counts, so s1 is returned and s0, on text 0,
    // is not.
    EXPECT_THAT(Column(Instances(*visit).GetFeatureDefaultTextInstanceRs(search).get(), "name"),
                ElementsAre("s" + N(s1)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// A template whose grid style sheet has a name.
struct StyledTemplate : formTemplate {
    // The name carries the feature id, so the expected text also shows which feature the template
    // was fetched for.
    std::string CSSName() override { return "grid" + std::to_string(FeatureId()); }
};
struct StyledTemplates : FormTemplates {
    // Configures a new template on each call, so nothing carries over from one case to the next.
    std::shared_ptr<formTemplate> GetFormTemplate(long featureId) override {
        auto t = std::make_shared<StyledTemplate>();
        t->Configure(Utility().get(), featureId);
        return t;
    }
};

TEST_F(InstancesTest, TheStyleSheetsOfAnInstancesOutput) {
    auto visit = InstanceVisit();
    // The replacement has to be in place before the style sheets are asked for, as the grid name
    // comes from the templates held here.
    InstanceFeaturesOf(*visit).templates = std::make_shared<StyledTemplates>();
    const long page = InsertPage(*visit, "Styled");
    const long query = InsertQuery(*visit, "Styled query");
    const long view = InsertPage(*visit, "A view feature");
    const std::string queryStyle = N(visit->Features()->GetFeature(query)->StyleSheetId());
    const std::string viewStyle = N(visit->Features()->GetFeature(view)->StyleSheetId());
    // The grid views, "table" and "-1", give the template's sheet name followed by the query's
    // style sheet id. A view given as a feature id gives that feature's sheet alone, without the
    // query's. "csv" has no grid, so the query's sheet is left by itself.
    const struct {
        std::string view, expected;
    } cases[] = {
        {"table", "grid" + N(query) + "," + queryStyle},
        {"-1", "grid" + N(query) + "," + queryStyle},
        {N(view), viewStyle},
        {"csv", queryStyle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // A new instance for each case, with the view written to its row before the service first
        // reads it.
        const long id = AddInstance(*visit, page, 2, 1, query);
        Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET view = '" + c.view +
                     "' WHERE formtemplateinstanceid = " + N(id));
        EXPECT_EQ(Instances(*visit).GetInstanceStyleSheetIds(id), c.expected);
    }
}

TEST_F(InstancesTest, DeletingAnInstanceTakesEverythingThatHangsOffIt) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Deleted");
    const long a = AddInstance(*visit, page, 2, MainText(page));
    // A twin of a with the same page, type and base. It must keep all it has when a goes, which
    // shows that deletion works by instance id and not by base.
    const long b = AddInstance(*visit, page, 2, MainText(page));
    HangEverythingOff(a, page);
    HangEverythingOff(b, page);
    // Without this check the zeros after the deletion would prove nothing, as they would also
    // appear if nothing had been attached.
    ASSERT_EQ(WhatHangsOff(a), "1 2 5 1 1");
    Instances(*visit).GetInstance(a)->Delete();
    EXPECT_EQ(WhatHangsOff(a), "0 0 0 0 0") << "the e-mail-target parameters too";
    // The cache folder on disk goes along with the rows.
    EXPECT_FALSE(std::filesystem::exists(CacheFolder(page, a)));
    EXPECT_EQ(WhatHangsOff(b), "1 2 5 1 1");

    // Neither an empty list nor one without numbers may shut the visit down; the last check of the
    // test covers both calls.
    Instances(*visit).DeleteInstanceList("");
    Instances(*visit).DeleteInstanceList("x,y");
    {
        StatementLog log(Admin());
        // The remaining instance on this text has type 2, so asking for type 3 finds nothing and
        // sends no DELETE.
        Instances(*visit).DeleteInstancesByType(MainText(page), 3);
        EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    }
    Instances(*visit).DeleteInstancesByType(MainText(page), 2);
    EXPECT_EQ(WhatHangsOff(b), "0 0 0 0 0");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(InstancesTest, AFailedStatementHalfWayLeavesEveryRowAndFile) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Half way");
    const long a = AddInstance(*visit, page, 2, MainText(page));
    HangEverythingOff(a, page);
    // Makes MySQL raise an error on the first criteria row that is deleted, so the deletion stops
    // at that table while the rest of the instance is still to be accounted for.
    Admin().Exec("CREATE TRIGGER " + Db() + ".no_criteria_delete BEFORE DELETE ON " + Db() +
                 ".formtemplateinstancefield FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    {
        // The failure shuts down the visit it happens in, so the deletion gets a visit of its own,
        // which ends before the rows are counted.
        auto failing = InstanceVisit();
        Instances(*failing).DeleteInstance(a);
        EXPECT_TRUE(failing->IsShutDown());
    }
    // While the trigger stands, each deletion of a criteria row is refused, so it is dropped as
    // soon as the failing call is over.
    Admin().Exec("DROP TRIGGER " + Db() + ".no_criteria_delete");
    // The same counts as a complete instance has: whatever was deleted before the refused
    // statement has been rolled back.
    EXPECT_EQ(WhatHangsOff(a), "1 2 5 1 1");
    // Files cannot be rolled back, so the folder must not be removed before the statements have
    // succeeded.
    EXPECT_TRUE(std::filesystem::exists(CacheFolder(page, a)));
}

TEST_F(InstancesTest, ForeignSubQueryParametersOfAFeaturesTextInstancesGo) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Foreign");
    const long id = AddInstance(*visit, page, 2, MainText(page));
    const long other = AddInstance(*visit, page, 4, 5);
    Admin().Exec("INSERT INTO " + Db() + ".formtemplatefield(featureid, title) VALUES(501, 'own'), (502, 'foreign')");
    // The highest id less 1 is the first of the two new fields, 'own' of feature 501; own + 1 is
    // 'foreign' of feature 502.
    const long own =
        std::stol(Admin().Scalar("SELECT MAX(formtemplatefieldid) - 1 FROM " + Db() + ".formtemplatefield"));
    auto& instances = Instances(*visit);
    instances.AddInstanceSubQueryParam(id, own, false);
    instances.AddInstanceSubQueryParam(id, own + 1, false);
    instances.AddInstanceChildQueryParam(id, own + 1, false);
    instances.AddInstanceSubQueryParam(other, own + 1, false);
    // Drops the sub query parameters whose field does not belong to feature 501, for the type 2
    // instances of this page. Instance id therefore loses own + 1 and keeps own.
    instances.RemoveForeignSubQueryParams(page, 501);
    EXPECT_THAT(Column(instances.GetInstanceSubQueryParamRs(id).get(), "paramfieldid"), ElementsAre(N(own)));
    // The same foreign field as a child query parameter stays: the clean-up is limited to the sub
    // query family.
    EXPECT_THAT(Column(instances.GetInstanceChildQueryParamRs(id).get(), "paramfieldid"), ElementsAre(N(own + 1)));
    EXPECT_THAT(Column(instances.GetInstanceSubQueryParamRs(other).get(), "paramfieldid"), ElementsAre(N(own + 1)))
        << "not a text embed";
}

TEST_F(InstancesTest, RemovingAPageDeletesItsInstances) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Removed");
    const long keep = InsertPage(*visit, "Kept");
    const long a = AddInstance(*visit, page, 2, MainText(page));
    const long b = AddInstance(*visit, keep, 2, MainText(keep));
    HangEverythingOff(a, page);
    // The page's removal has to reach its instances and all that is attached to them, in the same
    // way as deleting an instance directly.
    visit->Features()->RemoveFeature(page, false);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(WhatHangsOff(a), "0 0 0 0 0");
    // An instance on another page keeps its row and still names that page.
    EXPECT_EQ(InstanceColumn(b, "featureid"), N(keep));
}

TEST_F(InstancesTest, ACopyTakesTheRowAndCriteriaAndATextEmbedsQueryParameters) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Copied");
    const long source = AddInstance(*visit, page, 4, 77);
    Admin().Exec("UPDATE " + Db() +
                 ".formtemplateinstance SET name = 'src', pagesize = 25, temp = -1 WHERE "
                 "formtemplateinstanceid = " +
                 N(source));
    HangEverythingOff(source, page);
    auto& instances = Instances(*visit);
    // Type -1 keeps the source's type 4, while the base is the new 91 in each case. The query
    // parameters are copied for type 2 and left behind for the other two, including the copy that
    // keeps type 4.
    const struct {
        long type;
        std::string placed;
        long params;
    } cases[] = {{-1, "4/91", 0}, {2, "2/91", 3}, {11, "11/91", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const long copy = instances.CopyInstance(source, 800, c.type, 91);
        // A failed copy returns 0, so this stops the case before the checks below look for a row
        // that does not exist.
        ASSERT_GT(copy, source);
        // For type 2 the text is "2/91 800 src 25 -1" and then the source's id: new type, base and
        // feature, but the name, page size and temp flag of the source. The last column records
        // which instance was copied.
        EXPECT_EQ(InstanceColumn(copy, "CONCAT(type, '/', baseid, ' ', featureid, ' ', name, ' ', pagesize, ' ', "
                                       "temp, ' ', copiedformtemplateinstanceid)"),
                  c.placed + " 800 src 25 -1 " + N(source));
        // Both criteria must come across in their order. The empty applyto shows as two bars in a
        // row; a NULL would be skipped by CONCAT_WS and leave one bar, so the copy must keep empty
        // text as empty text.
        EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', formtemplatefieldid, operator, value, valuetype, applyto, "
                                 "requirevalue, saveincookie, criteriatype) FROM " +
                                 Db() + ".formtemplateinstancefield WHERE formtemplateinstanceid = " + N(copy) +
                                 " ORDER BY formtemplateinstancefieldid"),
                    ElementsAre("1|=|a|0||-1|0|0", "2|LIKE|b|1||0|0|1"));
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                                 ".formtemplatefieldlinkparam WHERE baseid = " + N(copy) + " AND type IN(1,4,12)"),
                  N(c.params));
    }
    const std::string before = Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplateinstance");
    // A source without a row gives 0, and the equal counts show that no blank instance is left
    // behind.
    EXPECT_EQ(instances.CopyInstance(987654, 800, 2, 91), 0);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".formtemplateinstance"), before);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
