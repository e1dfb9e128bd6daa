// A form page copied with its events: the tree is made again top-down with every part's source kept, the criteria's
// fields and options, the delays, the e-mails (their field tags), the record update's fields and the delays' and
// parts' placed queries mapped to the copy.
#include "tests/core/events/EventsFixture.h"

#include "core/events/wqEventsConfigUtils.h"
#include "core/features/FeatureTypes.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Two helpers for reading rows. The test looks at the copy mainly through SQL and finds a copied
// row by the column that holds its source's id.
class EventCopyTest : public EventsTest {
protected:
    // Inserting gives a feature id while copying takes navigation ids, so this translates one into
    // the other. std::stol throws on an empty text, so a feature without a navigation row ends the
    // test.
    static long NavigationId(long featureId) {
        return std::stol(
            Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + N(featureId)));
    }
    static std::string Scalar(const std::string& sql) { return Admin().Scalar(sql); }
};

TEST_F(EventCopyTest, ACopiedFormsEventsAreMappedToTheCopy) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Original");
    const long pick = AddField(*visit, c.form, "radiooption", "Pick");
    const long option = Forms(*visit)->CreateFieldOption(pick, "One");
    auto events = visit->Events();
    // The criterion holds two references: the field in the integer value and the option's id
    // inside the text. Both have to be mapped, and the second means rewriting part of a string.
    const long criteria = AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 1, pick,
                                  "=/" + N(option));
    ASSERT_GT(criteria, 0) << SiteDatabaseFixture::ErrorReports();
    auto delay = events->CreateDelay(c.form);
    delay->AdjustByTimespan("0-0-2 0:0:0");
    delay->DelayUntilFormFieldId(c.name);
    // The settings are made on the object first and written here, before the part below refers to
    // the delay by its id.
    delay->Update();
    // Criterion, delay and mail form a chain of three levels, so the copy has to know the new id
    // of a parent before it makes the child.
    const long delayPart = AddPart(*visit, c.event, criteria, DelayEventPartType, 0, 1, delay->DelayId());
    const long mail = AddMailAction(*visit, c, delayPart, 1, "Hi " + Tag(13, c.name), "to@example.org");
    const long update = AddPart(*visit, c.event, 0, ActionEventPartType, ActionType_TableRecUD_RegEx, 2);
    auto utils = events->GetEventsConfigUtils();
    events->GetEventPart(update)->GetDataDom(); // makes the expression
    // The source and target fields differ, so a copy that mixed them up would be noticed.
    utils->SetLongProperty(update, 0, c.name);
    utils->SetLongProperty(update, 1, c.email);
    const std::string regEx = N(utils->GetLongProperty(update, 2));
    // A delay until one placed query's date, moved by another's period; a lookup whose URL a placed query gives.
    auto instances = visit->Features()->FormTemplateInstances();
    auto queried = events->CreateDelay(c.form);
    // Two placed queries of the same type on the same delay. Only their ids tell them apart, which
    // makes a copy that swaps them visible further down.
    const long until = instances->CreateInstance(QueryInstanceTypeEventDelay, c.form, queried->DelayId(), false)
                           ->InstanceId();
    const long by = instances->CreateInstance(QueryInstanceTypeEventDelay, c.form, queried->DelayId(), false)
                        ->InstanceId();
    queried->DelayUntilType(EventDelayUntilQueryField);
    queried->DelayUntilQueryInstanceId(until);
    queried->AdjustByType(EventDelayAdjustByQueryField);
    queried->AdjustByQueryInstanceId(by);
    queried->Update();
    const long queriedPart = AddPart(*visit, c.event, 0, DelayEventPartType, 0, 3, queried->DelayId());
    const long lookup = AddPart(*visit, c.event, 0, ActionEventPartType, ExternalLookupActionType, 4);
    // This query belongs to the lookup part itself, so its base id has to follow the part, not a
    // delay.
    const long urlQuery = instances->CreateInstance(QueryInstanceTypeEventPart, c.form, lookup, false)->InstanceId();
    auto url = platform::XmlDocument::Create();
    // One element gives two stored values, the placed query and the field chosen from it. The 7 is
    // not the id of a field of this form, so it must come through the copy unchanged.
    ASSERT_TRUE(url->loadXML("<Property propertytype=\"0\" currentvaluetype=\"3\" queryinstanceid=\"" +
                             N(urlQuery) + "\" queryfieldid=\"7\"/>"));
    utils->SetPropertyFromEl(lookup, url->documentElement());
    // The product is zero as soon as one of the three ids is zero.
    ASSERT_GT(until * by * urlQuery, 0);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    const long section = NavigationId(visit->Features()->InsertFeature2(SectionComponent, "Copies", 0, 0, false));
    // The form is copied without its records into the new section. The ids in the checks below are
    // looked up again from the database, starting from the copy's feature id.
    const long copy = visit->Features()->CopyFeature2(NavigationId(c.form), section, 0, "withoutdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    // Finds the copy's field by the old field's id. The filter on the feature keeps the search to
    // this copy.
    const auto newField = [&](long old) {
        return Scalar("SELECT formfieldid FROM " + Db() + ".formfield WHERE featureid = " + N(copy) +
                      " AND copiedformfieldid = " + N(old));
    };
    const std::string newEvent = Scalar("SELECT eventid FROM " + Db() + ".event WHERE featureid = " + N(copy));
    // The id is joined into each query of the lambda below, so an empty one would give broken SQL
    // instead of a useful failure.
    ASSERT_NE(newEvent, "");
    const std::string newOption = Scalar("SELECT formfieldoptionid FROM " + Db() +
                                         ".formfieldoption WHERE copiedformfieldoptionid = " + N(option));
    // Returns a column of the copied part, found by the id of its source within the new event.
    const auto part = [&](long old, const std::string& column) {
        return Scalar("SELECT " + column + " FROM " + Db() + ".eventpart WHERE eventid = " + newEvent +
                      " AND copiedeventpartid = " + N(old));
    };
    // The tree: the same places, each parent the copy of the old parent.
    EXPECT_EQ(part(criteria, "CONCAT_WS('|', parentid, level, sequence, integervalue, longtextvalue)"),
              "0|0|1|" + newField(pick) + "|=/" + newOption);
    // Both sides are read from the new event, so a parent that still pointed at the source's tree
    // would not match.
    EXPECT_EQ(part(delayPart, "parentid"), part(criteria, "eventpartid"));
    EXPECT_EQ(part(mail, "parentid"), part(delayPart, "eventpartid"));
    // The path starts with 0, lists the parts from the top down and ends with the part's own id.
    // It must hold new ids throughout.
    EXPECT_EQ(part(delayPart, "ancestors"),
              "0," + part(criteria, "eventpartid") + "," + part(delayPart, "eventpartid"));
    // The delay is a copy of its own; the e-mail a copy whose field tag names the copy's field.
    const std::string newDelay = part(delayPart, "integervalue");
    EXPECT_NE(newDelay, N(delay->DelayId()));
    // The copied delay remembers its source and keeps its timespan of two days.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', copieddelayid, adjustbytimespan) FROM " + Db() +
                     ".eventdelay WHERE delayid = " + newDelay),
              N(delay->DelayId()) + "|0-0-2 0:0:0");
    const std::string newEmail = part(mail, "integervalue");
    EXPECT_NE(newEmail, Scalar("SELECT integervalue FROM " + Db() + ".eventpart WHERE eventpartid = " + N(mail)));
    // The tag's number 13 stays and the field id after it changes.
    EXPECT_EQ(Scalar("SELECT subject FROM " + Db() + ".email WHERE emailid = " + newEmail),
              "Hi <#E-Embed.13." + newField(c.name) + "#>");
    // The record update reads and writes the copy's fields through an expression of its own.
    const long newUpdate = std::stol(part(update, "eventpartid"));
    EXPECT_EQ(N(utils->GetLongProperty(newUpdate, 0)), newField(c.name));
    EXPECT_EQ(N(utils->GetLongProperty(newUpdate, 1)), newField(c.email));
    // Being different is not enough, as a property lost in the copy would read 0 and differ too.
    // The next line rules that out.
    EXPECT_NE(N(utils->GetLongProperty(newUpdate, 2)), regEx);
    EXPECT_GT(utils->GetLongProperty(newUpdate, 2), 0);
    // The placed queries are copied with their delay and part, and what named them names the copies.
    const auto copyOf = [&](long instance) {
        return Scalar("SELECT CONCAT_WS('|', formtemplateinstanceid, type, baseid) FROM " + Db() +
                      ".formtemplateinstance WHERE featureid = " + N(copy) +
                      " AND copiedformtemplateinstanceid = " + N(instance));
    };
    const std::string newQueried = part(queriedPart, "integervalue");
    // The new id is the part before the first bar. With no copied row it would be empty, and the
    // comparison below would fail for want of a type and an owner.
    const std::string newUntil = copyOf(until).substr(0, copyOf(until).find('|'));
    const std::string newBy = copyOf(by).substr(0, copyOf(by).find('|'));
    const std::string newUrlQuery = copyOf(urlQuery).substr(0, copyOf(urlQuery).find('|'));
    // The copy keeps its type and has the new delay as its base, where the source had the old one.
    EXPECT_EQ(copyOf(until), newUntil + "|11|" + newQueried);
    EXPECT_EQ(copyOf(by), newBy + "|11|" + newQueried);
    // The delay's own two references must name the new queries, each in its own role.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', delayuntilqueryinstanceid, adjustbyqueryinstanceid) FROM " + Db() +
                     ".eventdelay WHERE delayid = " + newQueried),
              newUntil + "|" + newBy);
    const std::string newLookup = part(lookup, "eventpartid");
    EXPECT_EQ(copyOf(urlQuery), newUrlQuery + "|12|" + newLookup);
    // The two stored values of the URL property, ordered by type so that the joined text is
    // stable: the query's id is mapped, the field number 7 is kept.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(v.valuetype, ':', v.integer_value) ORDER BY v.valuetype) FROM " +
                     Db() + ".eventpartpropertyvalue v INNER JOIN " + Db() +
                     ".eventpartproperty p ON p.propertyid = v.propertyid WHERE p.eventpartid = " + newLookup +
                     " AND p.propertytype = 0 AND v.valuetype IN(2, 3)"),
              "2:" + newUrlQuery + ",3:7");
    // The source's event is untouched.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', integervalue, longtextvalue) FROM " + Db() +
                     ".eventpart WHERE eventpartid = " + N(criteria)),
              N(pick) + "|=/" + N(option));
    // Mapping must write to the copy alone, so the source's delay still names its own two queries.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', delayuntilqueryinstanceid, adjustbyqueryinstanceid) FROM " + Db() +
                     ".eventdelay WHERE delayid = " + N(queried->DelayId())),
              N(until) + "|" + N(by));
}

} // namespace
} // namespace wq::test
