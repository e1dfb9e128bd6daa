// The actions that keep part properties: the record update by a regular expression (its settings in the part's
// data XML, the record rewritten and the next part seeing the new value, deleted with its part), the properties'
// editor elements (defaults, empty texts, refused numbers storing nothing, hostile texts escaped), the lookup's
// password never shown and kept when not sent, and the status text's cut and LinkedIn body.
#include "tests/core/events/EventsFixture.h"

#include "core/events/EventActions.h"
#include "core/events/wqEventsConfigUtils.h"
#include "platform/crypto/DataProtection.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/HttpStandIn.h"
#include "core/features/FeatureTypes.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/request/installation/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds one parsing helper to the shared events fixture. The settings tests write through a part or
// its config utils and read back through another way in, such as a getter or plain SQL, so a value
// that was only held in memory would not pass.
class EventActionsTest : public EventsTest {
protected:
    // Parses a literal and returns its root element. EXPECT is used because gtest's ASSERT macros
    // cannot stand in a function that returns a value, so a malformed literal marks the test
    // failed and prints the text. The callers use the node after the local document pointer is
    // gone, so a node has to stay usable without it.
    static platform::XmlNodePtr Element(const std::string& xml) {
        auto dom = platform::XmlDocument::Create();
        EXPECT_TRUE(dom->loadXML(xml)) << xml;
        return dom->documentElement();
    }
};

TEST_F(EventActionsTest, TheRecordUpdateRewritesTheFieldAndTheNextPartSeesIt) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Rewritten");
    const long slug = AddField(*visit, c.form, "text", "Slug");
    // The update gets sequence 1 and the condition added further down sequence 2, both at the top
    // level. That order lets the condition see what the update wrote.
    const long action = AddPart(*visit, c.event, 0, ActionEventPartType, ActionType_TableRecUD_RegEx, 1);
    ASSERT_GT(action, 0);
    auto part = visit->Events()->GetEventPart(action);
    // The first data document makes the expression; the editor sends it back with the settings.
    auto dom = part->GetDataDom();
    ASSERT_TRUE(dom);
    // A missing attribute becomes an empty string, which the next line turns into a clear failure.
    // The id is joined into SQL below, where an empty one would leave a broken statement.
    const std::string regExId = dom->documentElement()->selectSingleNode("EventPart/RegEx")->getAttribute("RegExId").value_or("");
    ASSERT_NE(regExId, "");
    // The expression is set straight in its row, which exists only since GetDataDom made it. With
    // a space as pattern and a dash as replacement, "Ada Lovelace" becomes "Ada-Lovelace".
    Admin().Exec("UPDATE " + Db() + ".regularexpression SET pattern = ' ', replacestr = '-', global = -1 WHERE regexid = " +
                 regExId);
    // Property 0 names the field that is read and property 1 the field that is written. The
    // element carries no RegEx settings, and the rewrite checked below shows that the row set by
    // SQL is still in force after this call.
    part->UpdateWithDataEl(Element("<Data><EventPart EventPartId=\"" + N(action) + "\"><Properties><Property "
                                   "propertytype=\"0\">" + N(c.name) + "</Property><Property propertytype=\"1\">" +
                                   N(slug) + "</Property><Property propertytype=\"3\">2</Property></Properties>"
                                   "</EventPart></Data>"));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // A number that is none is refused and changes nothing.
    EXPECT_EQ(ErrorNumberOf([&] {
                  // The first property here is a good number and the second is not. An update that
                  // wrote as it read would store the 7 before it came to the "x", so this order
                  // tests that the element is refused as a whole.
                  part->UpdateWithDataEl(Element("<Data><EventPart EventPartId=\"" + N(action) + "\"><Properties>"
                                                 "<Property propertytype=\"0\">7</Property><Property propertytype="
                                                 "\"1\">x</Property></Properties></EventPart></Data>"));
              }),
              13);
    auto utils = visit->Events()->GetEventsConfigUtils();
    // Still the name field from the accepted update, not the 7 of the refused one.
    EXPECT_EQ(utils->GetLongProperty(action, 0), c.name);
    EXPECT_EQ(utils->GetLongProperty(action, 1), slug);
    // The next part reads the rewritten value.
    AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 2, slug, "=/Ada-Lovelace");
    // The condition is the newest part at this moment, so its id is the highest. This must run
    // before the mail action below adds a part of its own.
    const long seen = std::stol(Admin().Scalar("SELECT MAX(eventpartid) FROM " + Db() + ".eventpart"));
    // The mail hangs below the condition, so its arrival proves that the condition held.
    AddMailAction(*visit, c, seen, 1, "rewritten");
    // The record is added without a Slug, so a value in that field can only come from the action.
    const long record = AddRecord(*visit, c.form, {{c.name, "Ada Lovelace"}});
    auto event = visit->Events()->GetEvent(c.event);
    // The fire data names the record the walk works on, so it has to be set before Fire.
    event->SetFormRecordChangeFireVars(c.form, record, true);
    // In this visit the walk runs inside the call: the column and the mail are checked with no
    // background pass in between. The web visits of the firing tests store a wake-up row instead.
    event->Fire();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(RecordColumn(c.form, record, "field_" + N(slug)), "Ada-Lovelace");
    EXPECT_EQ(Subjects(sink.WaitForMessages(1)), "rewritten");
    // The expression goes with its part.
    visit->Events()->DeleteAction(action);
    EXPECT_EQ(Count(Db() + ".regularexpression WHERE regexid = " + regExId), 0);
    EXPECT_EQ(Count(Db() + ".eventpartproperty WHERE eventpartid = " + N(action)), 0);
}

TEST_F(EventActionsTest, PropertyElementsDefaultsAndRefusedNumbers) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Properties");
    const long lookup = AddPart(*visit, c.event, 0, ActionEventPartType, ExternalLookupActionType, 1);
    auto utils = visit->Events()->GetEventsConfigUtils();
    // The part and the utils work on the same stored properties. The test writes through one and
    // reads through the other to hold them together.
    auto part = visit->Events()->GetEventPart(lookup);
    // Nothing stored yet: each property with its type and -1.
    EXPECT_EQ(part->GetPropertiesEl()->documentElement()->xml(),
              "<Properties><Property propertytype=\"0\" currentvaluetype=\"-1\"/><Property propertytype=\"1\" "
              "currentvaluetype=\"-1\"/><Property propertytype=\"2\" currentvaluetype=\"-1\"/><Property "
              "propertytype=\"3\">0</Property></Properties>");
    // One property of each kind: type 0 has a value type without a value, type 1 takes a form
    // field and carries an empty Text, type 2 is a literal password and type 3 a plain number kept
    // as the element's text.
    part->SetPropertiesEl(Element(
        "<Properties><Property propertytype=\"0\" currentvaluetype=\"4\"/><Property propertytype=\"1\" "
        "currentvaluetype=\"1\" formfieldid=\"" + N(c.name) + "\"><Text/></Property><Property propertytype=\"2\" "
        "currentvaluetype=\"0\"><Text>s3cret</Text></Property><Property propertytype=\"3\">42</Property>"
        "</Properties>"));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    bool isDefault = false;
    // Value type 4 was sent without a text, so the lookup falls back to the default given as third
    // argument and reports that through isDefault.
    EXPECT_EQ(utils->GetTextPropertyValue(lookup, 0, "", nullptr, isDefault), "");
    EXPECT_TRUE(isDefault);
    platform::Dictionary values;
    // The key is "field_" followed by the field's id, the form under which the property looks up
    // its value.
    values.Set(platform::Variant("field_" + N(c.name)), platform::Variant("Ada"));
    // The value comes from the dictionary although the element also held an empty Text: for value
    // type 1 the field decides. Without a dictionary, as in the call after the next, the same
    // property gives an empty text.
    EXPECT_EQ(utils->GetTextPropertyValue(lookup, 1, "", &values, isDefault), "Ada");
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(utils->GetTextPropertyValue(lookup, 1, "", nullptr, isDefault), "");
    EXPECT_EQ(utils->GetLongProperty(lookup, 3), 42);
    EXPECT_EQ(utils->GetLongProperty(lookup, 1), 0); // not a long property
    // The password is stored protected and never shown; sent back without it, it stays.
    const std::string stored = Admin().Scalar(
        "SELECT v.text FROM " + Db() + ".eventpartpropertyvalue v INNER JOIN " + Db() +
        ".eventpartproperty p ON p.propertyid = v.propertyid WHERE p.eventpartid = " + N(lookup) +
        " AND p.propertytype = 2");
    // Two separate claims: the column holds text in the protected form, and that text opens to the
    // password that was sent.
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(stored));
    EXPECT_EQ(platform::DataProtection().Unprotect(stored), "s3cret");
    const std::string shown = part->GetPropertiesEl()->documentElement()->xml();
    // The comparison is on serialized text, so the order of the attributes counts. The empty Text
    // sent with this property does not come back.
    EXPECT_THAT(shown, HasSubstr("<Property propertytype=\"1\" formfieldid=\"" + N(c.name) +
                                 "\" currentvaluetype=\"1\"/>"));
    // The value type alone tells the editor that a literal is set; there is no Text element, so
    // the password is not in the document.
    EXPECT_THAT(shown, HasSubstr("<Property propertytype=\"2\" currentvaluetype=\"0\"/>"));
    EXPECT_THAT(shown, HasSubstr("<Property propertytype=\"0\" currentvaluetype=\"4\"/>"));
    // Property 2 comes back just as it was shown, with its value type and no Text, which means
    // "leave it". Properties 0 and 1 change to literal texts in the same call, so keeping the
    // password must not depend on the rest being unchanged.
    part->SetPropertiesEl(Element(
        "<Properties><Property propertytype=\"0\" currentvaluetype=\"0\"><Text>https://feed.example/q</Text>"
        "</Property><Property propertytype=\"1\" currentvaluetype=\"0\"><Text>ann</Text></Property><Property "
        "propertytype=\"2\" currentvaluetype=\"0\"/><Property propertytype=\"3\">42</Property></Properties>"));
    // Compares the stored column itself, not what it unprotects to, so the row has to be the same
    // as before the editor's round trip.
    EXPECT_EQ(Admin().Scalar("SELECT v.text FROM " + Db() + ".eventpartpropertyvalue v INNER JOIN " + Db() +
                             ".eventpartproperty p ON p.propertyid = v.propertyid WHERE p.eventpartid = " +
                             N(lookup) + " AND p.propertytype = 2"),
              stored);
    // The form field row of property 1 went with its new value type; an empty Text removes a stored text.
    EXPECT_EQ(Count(Db() + ".eventpartpropertyvalue v INNER JOIN " + Db() + ".eventpartproperty p ON p.propertyid "
                    "= v.propertyid WHERE p.eventpartid = " + N(lookup) + " AND p.propertytype = 1"),
              1);
    // An empty Text element is an order to clear, unlike the absent Text that kept the password
    // above. Property 1 held "ann" until here.
    utils->SetPropertyFromEl(lookup, Element("<Property propertytype=\"1\" currentvaluetype=\"0\"><Text/></Property>"));
    EXPECT_EQ(utils->GetTextPropertyValue(lookup, 1, "", nullptr, isDefault), "");
    // Numbers that are none store nothing of their element.
    const long rows = Count(Db() + ".eventpartpropertyvalue");
    // Each element has one bad number in a different place: the property type, the value type, the
    // field id and the long value. Three of them begin with a digit, as "12abc" does, so a parser
    // that stops at the first other character would let them through.
    for (const char* xml : {"<Property propertytype=\"x\" currentvaluetype=\"0\"><Text>a</Text></Property>",
                            "<Property propertytype=\"5\" currentvaluetype=\"0 OR 1\"><Text>a</Text></Property>",
                            "<Property propertytype=\"5\" currentvaluetype=\"1\" formfieldid=\"1;DROP\"/>",
                            "<Property propertytype=\"6\">12abc</Property>"}) {
        const auto element = Element(xml);
        EXPECT_EQ(ErrorNumberOf([&] {
                      // Elements with a value type go to the setter for text properties, the last
                      // one to the setter for long properties. Both have to refuse with the same
                      // error number.
                      if (element->getAttribute("currentvaluetype")) {
                          utils->SetPropertyFromEl(lookup, element);
                      } else {
                          utils->SetLongPropertyFromEl(lookup, element);
                      }
                  }),
                  13)
            << xml;
    }
    EXPECT_EQ(Count(Db() + ".eventpartpropertyvalue"), rows);
    // The value rows hang on a property row, and that one must not be left behind either. Types 5
    // and 6 are used by the refused elements alone, so a row of theirs could come from nowhere
    // else.
    EXPECT_EQ(Count(Db() + ".eventpartproperty WHERE eventpartid = " + N(lookup) + " AND propertytype IN(5, 6)"), 0);
    // Hostile texts are stored as they are, escaped.
    for (const std::string& value : HostileValues()) {
        // The size is in bytes. An empty value is left out because an empty Text removes the
        // stored one, which is tested above.
        if (value.size() > 200 || value.empty()) {
            continue;
        }
        auto dom = platform::XmlDocument::Create();
        auto property = dom->createElement("Property");
        dom->appendChild(property);
        property->setAttribute("propertytype", "7");
        property->setAttribute("currentvaluetype", "0");
        // The helper puts the raw value into the document as text, so markup characters in it
        // cannot become elements.
        wqEventsConfigUtils::AppendTextEl(*dom, property, "Text", value);
        utils->SetPropertyFromEl(lookup, property);
        // The expected value is read back from the element, not taken from the list, so the check
        // covers the way from the element through the database and back. Property 7 is written
        // again on each turn, so a value has to replace the one before it.
        EXPECT_EQ(utils->GetTextPropertyValue(lookup, 7, "", nullptr, isDefault), property->text());
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(EventActionsTest, TheStatusCutAndTheLinkedInBody) {
    const std::string a140(140, 'a');
    // Given as its four UTF-8 bytes. Bytes, characters and UTF-16 units thus give different
    // lengths, and the cases below tell them apart.
    const std::string pile = "\xF0\x9F\x92\xA9"; // one character, two UTF-16 units
    // The limit is 140 UTF-16 units and a character is not split. After 139 letters the two-unit
    // character would end at 141, so it is dropped whole and 139 remain; after 138 it ends at
    // exactly 140 and stays. The accented letter takes two bytes but one unit, so 139 letters and
    // it fit although they are 141 bytes.
    struct Case {
        std::string status;
        std::string posted;
    } const cases[] = {
        {a140, a140},
        {a140 + "b", a140},
        {std::string(139, 'a') + pile, std::string(139, 'a')},
        {std::string(138, 'a') + pile + "b", std::string(138, 'a') + pile},
        {std::string(139, 'a') + "\xC3\xA9" + "x", std::string(139, 'a') + "\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusPostAction::CutStatus(c.status), c.posted) << c.status.size();
    }
    // The ampersand and both angle brackets are escaped, so a status holding "]]>" or a tag stays
    // plain text in the body.
    EXPECT_EQ(Action_Status_LinkedIn::GetStatusXml("Tea & <cake> ]]>"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><current-status>Tea &amp; &lt;cake&gt; ]]&gt;"
              "</current-status>");
}

TEST_F(EventActionsTest, TheLookupRequestsOnlyAUrlOnItsFeedsHost) {
    HttpStandIn standIn;
    standIn.Answer("/feed", {.status = 200, .headers = {{"Content-Type", "text/xml"}}, .body = "<r/>"});
    Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                        platform::Variant("127.0.0.1"));
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Looked up");
    const long feature = visit->Features()->InsertFeature2(ExternalLookupFeedComponent, "Feed", 0, 0, false);
    // The feed's own URL fixes the host that a lookup may ask.
    visit->Features()->DataFeeds()->GetExternalLookupFeed(feature)->AddUrl(standIn.Url("/feed"), "", "", 1);
    const long part = AddPart(*visit, c.event, 0, ActionEventPartType, ExternalLookupActionType, 1);
    auto utils = visit->Events()->GetEventsConfigUtils();
    // Takes the URL from a form field, so each case below only has to change the value in the
    // dictionary.
    utils->SetPropertyFromEl(part, Element("<Property propertytype=\"0\" currentvaluetype=\"1\" formfieldid=\"" +
                                           N(c.name) + "\"/>"));
    // Property 3 holds the feature id of the feed the action belongs to.
    utils->SetLongProperty(part, 3, feature);
    auto action = visit->Events()->GetExternalLookupAction(part);
    // The refused URLs each break one thing: another host, another scheme on the right host, a
    // user name before the right host, and no URL. The last case is the feed's own address and
    // shows that the setup does reach the server.
    struct Case {
        std::string url;
        bool runs;
    } const cases[] = {
        {"http://elsewhere.invalid/feed", false},
        {"ftp://127.0.0.1/feed", false},
        {"http://user@127.0.0.1/feed", false},
        {"", false},
        {standIn.Url("/feed"), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        platform::Dictionary values;
        values.Set(platform::Variant("field_" + N(c.name)), platform::Variant(test.url));
        const auto before = standIn.Requests().size();
        // A refused URL is passed over quietly: the error number is 0 for the refused cases as
        // well as for the one that runs.
        EXPECT_EQ(ErrorNumberOf([&] { action->Execute("", &values); }), 0) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(standIn.Requests().size() - before, test.runs ? 1u : 0u);
    }
    ASSERT_EQ(standIn.Requests().size(), 1u);
    EXPECT_EQ(standIn.Requests()[0].target, "/feed");
    // A feature of another component, or none, runs nothing.
    utils->SetLongProperty(part, 3, c.form);
    platform::Dictionary values;
    values.Set(platform::Variant("field_" + N(c.name)), platform::Variant(standIn.Url("/feed")));
    EXPECT_EQ(ErrorNumberOf([&] { action->Execute("", &values); }), 0);
    utils->SetLongProperty(part, 3, 0);
    EXPECT_EQ(ErrorNumberOf([&] { action->Execute("", &values); }), 0);
    Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW", platform::Variant(""));
}

} // namespace
} // namespace wq::test
