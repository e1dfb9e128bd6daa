// Embed markers, the synchronisation of a text's embed rows (copies of foreign rows, nested local
// contents, stale rows, the View Page rule for foreign markers), the property dictionary and
// options encodings, the editor's update with panel pairing, and the editor's documents. Query and
// form fields come from doubles of the form-template and forms managers.

#include "tests/core/texts/TextsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/forms/wqForms.h"
#include "core/styles/Permissions.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/TextEmbeds.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each override returns a public member. A test can change a member between two calls, and the
// code under test sees the new value at its next call. The primitive type matters most: it decides
// whether an update encodes options or writes a row.
class FieldDouble : public FormTemplateField {
public:
    long PrimitiveType() override { return primitiveType; }
    std::string FormDataType() override { return dataType; }
    long SrcFieldTargetQueryFeatureId() override { return targetQuery; }
    bool Show() override { return true; }
    long QueryFieldId() override { return id; }
    std::string BestTitle() override { return title; }
    long primitiveType = 0;
    std::string dataType;
    long targetQuery = 0;
    long id = 0;
    std::string title;
};

// The field list starts empty; the editor document test fills it to get entries in an option list.
class TemplateDouble : public formTemplate {
public:
    std::vector<std::shared_ptr<FormTemplateField>> GetFirstDetailFieldColl() override { return fields; }
    std::vector<std::shared_ptr<FormTemplateField>> fields;
};

// Both lookups ignore the id, so whatever minor number a test uses leads to the same field and
// template. The members keep their concrete double types so that tests can set values the
// interfaces only let one read.
class FormTemplatesDouble : public FormTemplates {
public:
    std::shared_ptr<FormTemplateField> GetFirstDetailField(long) override { return field; }
    std::shared_ptr<formTemplate> GetFormTemplate(long) override { return templ; }
    std::shared_ptr<FieldDouble> field = std::make_shared<FieldDouble>();
    std::shared_ptr<TemplateDouble> templ = std::make_shared<TemplateDouble>();
};

class FormFieldDouble : public wqFormField {
public:
    std::string FieldType() override { return type; }
    std::string type;
};

// Hands out one field for every id, as the template double does; a test sets its type before
// asking for a document.
class FormsDouble : public wqForms {
public:
    std::shared_ptr<wqFormField> GetField2(long) override { return field; }
    std::shared_ptr<FormFieldDouble> field = std::make_shared<FormFieldDouble>();
};

// Replaces only the two managers that the embed code asks about fields; everything else comes from
// the recording base class.
class EmbedFeatures : public RecordingFeatures {
public:
    // The type needs its namespace here, because inside this class the plain name means the
    // method.
    Service<wq::FormTemplates> FormTemplates() override { return templates; }
    Service<wqForms> Forms() override { return forms; }
    std::shared_ptr<FormTemplatesDouble> templates = std::make_shared<FormTemplatesDouble>();
    std::shared_ptr<FormsDouble> forms = std::make_shared<FormsDouble>();
};

// Grants "View Page" on the listed features to everybody.
class ViewPagePermissions : public Permissions {
public:
    // The unnamed argument is ignored, so a grant holds for whoever is asked about. Nothing is
    // written for a feature that is not listed, and the missing key then counts as a refusal.
    void FillPermissionDict(platform::Dictionary& dictionary, std::string_view, long featureId,
                            long componentId) override {
        for (long granted : viewable) {
            if (granted == featureId) {
                // For feature 12 and component 2 the key reads "12-2-View Page".
                dictionary.Set(
                    platform::Variant(std::to_string(featureId) + "-" + std::to_string(componentId) + "-View Page"),
                    platform::Variant(true));
            }
        }
    }
    // Empty at first, so a test that wants a foreign marker copied by permission must list the
    // feature.
    std::vector<long> viewable;
};

// Tests insert rows through the admin connection, run the embed code through a visit, and read the
// tables back through the admin connection. The expectations therefore rest on what was stored,
// not on what the code reports.
class TextEmbedsTest : public TextsTest {
protected:
    // Creates new doubles on each call. The two members are null before the first call and point
    // to different objects after a second one, so doubles have to be configured after the visit
    // they belong to is opened.
    ScopedVisit EmbedVisit() {
        ScopedVisit visit = SiteDatabaseFixture::SiteVisit(kSite);
        embedFeatures = std::make_shared<EmbedFeatures>();
        features = embedFeatures;
        // The factory holds its own shared pointer to the double and returns that same object each
        // time, so settings a test makes later through the member still reach the visit.
        visit->SetFeaturesFactory([f = embedFeatures] { return f; });
        permissions = std::make_shared<ViewPagePermissions>();
        visit->SetPermissionsFactory([p = permissions] { return p; });
        return visit;
    }
    static std::shared_ptr<TextEmbeds> EmbedsOf(ScopedVisit& visit) { return TextsOf(visit)->TextEmbeds(); }
    // The id is given rather than generated, so that a test can write markers for it beforehand.
    // The default major and minor match the 14.3 that the marker helper writes.
    static void AddEmbed(long embedId, long textId, long major = 14, long minor = 3) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(" +
                     std::to_string(embedId) + ", " + std::to_string(textId) + ", " + std::to_string(major) + ", " +
                     std::to_string(minor) + ")");
    }
    // The literal goes into the statement as it stands: strings bring their own quotes, as in
    // "'A'", true is -1, and NULL is possible. The column has to fit the value type: integer_value
    // for 0 and 1, string_value for 2, double_value for 3, longstring_value for 4.
    static void AddProperty(long embedId, long type, long valueType, const std::string& column,
                            const std::string& literal) {
        Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, " + column +
                     ") VALUES(" + std::to_string(embedId) + ", " + std::to_string(type) + ", " +
                     std::to_string(valueType) + ", " + literal + ")");
    }
    // Marker(7) gives &lt;#Embed.14.3/[wqEmbedId7]x#&gt;. The 14.3 is fixed, even for a row with
    // other numbers, as the rewriting tests are about the id.
    static std::string Marker(long embedId, const std::string& rest = "x") {
        return "&lt;#Embed.14.3/[wqEmbedId" + std::to_string(embedId) + "]" + rest + "#&gt;";
    }
    // Returns the root element, the form in which the update methods take the editor's post.
    static platform::XmlNodePtr Posted(const std::string& xml) {
        auto doc = platform::XmlDocument::Create();
        EXPECT_TRUE(doc->loadXML(xml));
        return doc->documentElement();
    }
    // Ids come in ascending order, joined by commas without spaces, and an empty string means that
    // there are no rows. Tests rely on this: std::stol reads the first id and the part after the
    // last comma is the highest.
    static std::string EmbedIds(long textId) {
        std::string joined;
        for (const auto& row : Admin().Rows("SELECT embedid FROM " + Db() + ".textembed WHERE textid = " +
                                            std::to_string(textId) + " ORDER BY embedid")) {
            joined += (joined.empty() ? "" : ",") + row;
        }
        return joined;
    }

    std::shared_ptr<EmbedFeatures> embedFeatures;
    std::shared_ptr<ViewPagePermissions> permissions;
};

TEST_F(TextEmbedsTest, TheMarkerGivesTheEmbedIdAndTheOtherOptions) {
    struct Case {
        const char* options;
        long id;
        const char* other;
    };
    // A marker without digits is no marker: "[wqEmbedId]x" gives 0 and comes back whole as other
    // options. Text with a line break gives 0 too, but leaves the output argument alone.
    const Case cases[] = {
        {"[wqEmbedId12]abc", 12, "abc"}, {"abc", 0, "abc"}, {"[wqEmbedId]x", 0, "[wqEmbedId]x"}, {"", 0, ""},
        {"a\nb", 0, "unchanged"},
    };
    auto visit = EmbedVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Preset so that an untouched argument can be told from one set to an empty string, as the
        // last two cases require.
        std::string other = "unchanged";
        EXPECT_EQ(EmbedsOf(visit)->GetEmbedIdFromOptions(c.options, &other), c.id);
        EXPECT_EQ(other, c.other);
    }
    // At least one digit is required, and the digits are the first capture group.
    EXPECT_EQ(TextEmbeds::GetEmbedMarkerExp(), R"(\[wqEmbedId(\d+)\])");
}

TEST_F(TextEmbedsTest, RowQueriesOrderByMinorOnlyForOneMajorAndAnyMinor) {
    // The higher minor goes in first, so that insertion order cannot pass for sorting.
    AddEmbed(300, pageText, 14, 9);
    AddEmbed(301, pageText, 14, 2);
    AddEmbed(302, sectionText, 15, 5);
    auto visit = EmbedVisit();
    // The texts are given as a comma-separated list and -1 means any minor. Row 302 is in a listed
    // text but drops out because its major is 15.
    auto rs = EmbedsOf(visit)->GetTextEmbedsRs(std::to_string(pageText) + "," + std::to_string(sectionText), 14, -1);
    std::vector<long> minors;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        minors.push_back(platform::CLng(rs->Fields()["minor"].Value()));
    }
    EXPECT_THAT(minors, ElementsAre(2, 9));
    // Now the major is left open and the minor alone picks the row.
    rs = EmbedsOf(visit)->GetTextEmbedsRs(std::to_string(sectionText), -1, 5);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(platform::CLng(rs->Fields()["embedid"].Value()), 302);
}

TEST_F(TextEmbedsTest, ACopiedTextGetsRowsOfItsOwnForTheMarkersOfItsSource) {
    AddEmbed(7, pageText);
    // Numbers other than the default let the test find the copy of this row by its major further
    // down.
    AddEmbed(9, pageText, 17, 4);
    AddProperty(7, 8, 1, "integer_value", "-1");
    AddProperty(9, 0, 2, "string_value", "'LIKE'");
    // Source id 7 occurs twice in the text and once in the unpublished text, and id 9 in the text
    // and the previous text. Each must still lead to a single new row, shared by all three
    // columns. The copiedtextid names the text whose rows may be taken over.
    const long copy = AddText(section, 5, "a" + Marker(7) + "b" + Marker(9, "") + Marker(7),
                              "copiedtextid = " + std::to_string(pageText) + ", previoustext = '" + Marker(9, "") +
                                  "', unpublishedtext = '" + Marker(7) + "'");
    auto visit = EmbedVisit();
    EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(copy), 0);

    const std::string ids = EmbedIds(copy);
    // Stops the test here if the copies are missing, since std::stol below would throw on an empty
    // result.
    ASSERT_EQ(Count("textembed WHERE textid = " + std::to_string(copy)), 2);
    // The new ids are not known in advance, so they are looked up by the major that was copied
    // along.
    const long first = std::stol(Admin().Scalar(
        "SELECT embedid FROM " + Db() + ".textembed WHERE textid = " + std::to_string(copy) + " AND major = 14"));
    const long second = std::stol(Admin().Scalar(
        "SELECT embedid FROM " + Db() + ".textembed WHERE textid = " + std::to_string(copy) + " AND major = 17"));
    // Both occurrences of id 7 now carry the same new id, and the text around the markers is
    // unchanged.
    EXPECT_EQ(TextColumn(copy, "text"), "a" + Marker(first) + "b" + Marker(second, "") + Marker(first));
    EXPECT_EQ(TextColumn(copy, "previoustext"), Marker(second, ""));
    EXPECT_EQ(TextColumn(copy, "unpublishedtext"), Marker(first));
    EXPECT_EQ(Count("textembedproperty WHERE embedid = " + std::to_string(first) + " AND propertytype = 8"), 1);
    EXPECT_EQ(Admin().Scalar("SELECT string_value FROM " + Db() +
                             ".textembedproperty WHERE embedid = " + std::to_string(second)),
              "LIKE");
    // The rows were copied, not moved: the source keeps its own.
    EXPECT_EQ(EmbedIds(pageText), "7,9");
    // A second run finds the text's own rows and changes nothing.
    EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(copy), 0);
    EXPECT_EQ(EmbedIds(copy), ids);
}

TEST_F(TextEmbedsTest, AForeignMarkerIsCopiedOnlyFromAPageTheSavingUserMayView) {
    // The test declares no copy relation between the two texts, so only the permission on the page
    // that owns row 40 can justify copying it.
    AddEmbed(40, sectionText);
    AddProperty(40, 8, 1, "integer_value", "-1");
    Admin().Exec("UPDATE " + Db() + ".text SET text = '" + Marker(40) + "' WHERE textid = " + std::to_string(pageText));
    {
        SCOPED_TRACE("the user may not view the section");
        auto visit = EmbedVisit();
        EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(pageText), 5);
        EXPECT_EQ(EmbedIds(pageText), "");
        // A refused marker stays in the text, but its id becomes 0, so it no longer points to the
        // foreign row.
        EXPECT_EQ(TextColumn(pageText, "text"), Marker(0));
    }
    // The first block has rewritten the marker to id 0, so the original has to be put back before
    // the second try.
    Admin().Exec("UPDATE " + Db() + ".text SET text = '" + Marker(40) + "' WHERE textid = " + std::to_string(pageText));
    {
        SCOPED_TRACE("the user may view the section");
        auto visit = EmbedVisit();
        // Set after the visit is opened, because opening it replaces the permissions object.
        permissions->viewable = {section};
        EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(pageText), 5);
        const std::string ids = EmbedIds(pageText);
        // Must not be empty, or std::stol in the next check would throw.
        ASSERT_NE(ids, "");
        EXPECT_EQ(TextColumn(pageText, "text"), Marker(std::stol(ids)));
    }
    EXPECT_EQ(EmbedIds(sectionText), "40");
}

TEST_F(TextEmbedsTest, StaleRowsGoWithTheirPropertiesWhileNestedLocalContentKeepsItsRows) {
    AddEmbed(50, pageText, 45, page); // panel, referred to by the text
    AddEmbed(51, pageText);           // nested in the panel's local content
    AddEmbed(52, pageText);           // referred to only with literal angle brackets
    AddEmbed(53, pageText);           // referred to by nothing
    AddEmbed(60, sectionText);        // a foreign row nested in the local content
    // Markers inside a stored long string count as references of the text as well: 51 is the
    // text's own row and stays, while 60 is foreign and must be copied.
    AddProperty(50, 15, 4, "longstring_value", "'" + Marker(51) + Marker(60) + "'");
    AddProperty(52, 1, 1, "integer_value", "-1");
    AddProperty(53, 1, 1, "integer_value", "-1");
    // The copiedtextid permits copying row 60 from the section's text. Marker 50 has escaped
    // brackets and counts as a reference; marker 52 has literal ones and does not, so its row
    // becomes stale.
    Admin().Exec("UPDATE " + Db() + ".text SET copiedtextid = " + std::to_string(sectionText) +
                 ", text = '&lt;#Embed." + "45." + std::to_string(page) +
                 "/[wqEmbedId50]#&gt;<#Embed.14.3/[wqEmbedId52]#>' WHERE textid = " + std::to_string(pageText));
    auto visit = EmbedVisit();
    EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(pageText), 0);
    const std::string ids = EmbedIds(pageText);
    EXPECT_THAT(ids, HasSubstr("50,51"));
    EXPECT_THAT(ids, Not(HasSubstr("52")));
    EXPECT_THAT(ids, Not(HasSubstr("53")));
    EXPECT_EQ(Count("textembedproperty WHERE embedid IN(52,53)"), 0);
    // The copy of row 60 has the highest id and so comes last in the list: a list of "50,51,61"
    // would give "61".
    const std::string nestedCopy = ids.substr(ids.rfind(',') + 1);
    // Only the foreign id inside the local content is replaced; marker 51 keeps its number.
    EXPECT_EQ(Admin().Scalar("SELECT longstring_value FROM " + Db() + ".textembedproperty WHERE embedid = 50"),
              Marker(51) + Marker(std::stol(nestedCopy)));

    // A text without marked tags loses all its rows.
    Admin().Exec("UPDATE " + Db() + ".text SET text = 'plain' WHERE textid = " + std::to_string(pageText));
    // Row 51 goes too: it was held only by the local content of row 50, which nothing refers to
    // any more.
    EmbedsOf(visit)->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(pageText), 0);
    EXPECT_EQ(EmbedIds(pageText), "");
    EXPECT_EQ(Count("textembedproperty WHERE embedid = 50"), 0);
}

// A property can hold the id of a placed query instance. Copying the embed row must then copy the
// instance, and deleting the row must delete it, or two texts would share one instance or an
// instance would be left without an owner.
TEST_F(TextEmbedsTest, CopiesAndStaleRowsTakeTheirPlacedQueryInstancesAlong) {
    AddEmbed(110, sectionText, 12, 1); // foreign, its instance 44 is copied
    AddProperty(110, 5, 0, "integer_value", "44");
    AddEmbed(111, pageText, 12, 2); // stale, its instance 33 is deleted
    AddProperty(111, 5, 0, "integer_value", "33");
    // The text refers to the foreign row 110 and not to its own row 111, so a single run has to do
    // one copy and one deletion.
    Admin().Exec("UPDATE " + Db() + ".text SET copiedtextid = " + std::to_string(sectionText) +
                 ", text = '&lt;#Embed.12.1/[wqEmbedId110]#&gt;' WHERE textid = " + std::to_string(pageText));
    // This visit comes with the features object whose instances double records its calls, which
    // the checks below read.
    auto visit = TemplateVisit();
    TextsOf(visit)->TextEmbeds()->SyncTextEmbeds(*TextsOf(visit)->GetTextByTextId(pageText), 0);
    const std::string copy = EmbedIds(pageText);
    // ElementsAre also fixes the order: the copy comes first, then the deletion. The new instance
    // is tied to the page and to the text that receives the row.
    EXPECT_THAT(templateFeatures->instances->calls,
                ElementsAre("Copy 44 " + std::to_string(page) + " 2 " + std::to_string(pageText), "DeleteList 33"));
    // The copied property names the new instance, 544, and no longer the source's 44.
    EXPECT_EQ(Admin().Scalar("SELECT integer_value FROM " + Db() + ".textembedproperty WHERE embedid = " + copy),
              "544");
    EXPECT_EQ(Count("textembedproperty WHERE embedid = 111"), 0);
}

TEST_F(TextEmbedsTest, ThePropertyDictionaryIsTypedByValueTypeAndCanBeRestrictedToItsText) {
    AddEmbed(5, pageText);
    // Stored as -2 rather than -1 to show that a boolean is true for a number other than -1 as
    // well.
    AddProperty(5, 1, 1, "integer_value", "-2");
    AddProperty(5, 4, 0, "integer_value", "7");
    AddProperty(5, 9, 3, "double_value", "12.5");
    AddProperty(5, 17, 2, "string_value", "'A'");
    // A NULL long string still has an entry, which reads as an empty string.
    AddProperty(5, 15, 4, "longstring_value", "NULL");
    // Value type 7 has no reading, so this property is left out: six rows are stored and five are
    // counted.
    AddProperty(5, 30, 7, "integer_value", "1");
    auto visit = EmbedVisit();
    auto dict = EmbedsOf(visit)->GetEmbedPropertyDict(5);
    EXPECT_EQ(dict.Count(), 5);
    // Entries are keyed by property type, as a long in a Variant.
    EXPECT_TRUE(platform::CBool(dict.Item(platform::Variant(1L))));
    EXPECT_EQ(platform::CLng(dict.Item(platform::Variant(4L))), 7);
    EXPECT_DOUBLE_EQ(platform::CDbl(dict.Item(platform::Variant(9L))), 12.5);
    EXPECT_EQ(platform::CStr(dict.Item(platform::Variant(17L))), "A");
    EXPECT_EQ(platform::CStr(dict.Item(platform::Variant(15L))), "");
    // Naming a text that does not own the row gives an empty dictionary instead of an error, so
    // another text's values are not revealed.
    EXPECT_EQ(EmbedsOf(visit)->GetEmbedPropertyDict(5, sectionText).Count(), 0);
    EXPECT_EQ(EmbedsOf(visit)->GetEmbedPropertyDict(5, pageText).Count(), 5);
    // The id can also come from the marker in the options; without a marker the dictionary is
    // empty.
    EXPECT_EQ(EmbedsOf(visit)->GetEmbedPropertyDictFromOptions("[wqEmbedId5]x").Count(), 5);
    EXPECT_EQ(EmbedsOf(visit)->GetEmbedPropertyDictFromOptions("x").Count(), 0);
    // Here the row is found by its text, major and minor, with no id given.
    EXPECT_EQ(EmbedsOf(visit)->GetEmbedPropertyDictByType(pageText, 14, 3).Count(), 5);
}

TEST_F(TextEmbedsTest, OptionsEncodingsReadBack) {
    auto visit = EmbedVisit();
    auto embeds = EmbedsOf(visit);
    // The part before the dot is the flag and the part after it the number, with p as its decimal
    // sign because the dot is already the separator. So "1.12p5" reads as property 8 true and
    // property 9 equal to 12.5.
    auto query = embeds->GetQueryFieldEmbedOptionsDict("1.12p5", 4);
    EXPECT_EQ(query.Count(), 2);
    EXPECT_TRUE(platform::CBool(query.Item(platform::Variant(8L))));
    EXPECT_DOUBLE_EQ(platform::CDbl(query.Item(platform::Variant(9L))), 12.5);
    // The second argument decides what is read: for 1, the same text gives one entry instead of
    // two.
    EXPECT_EQ(embeds->GetQueryFieldEmbedOptionsDict("1.12p5", 1).Count(), 1);
    // Without a dot there is only the flag, and text that does not fit the encoding gives an empty
    // dictionary.
    EXPECT_FALSE(platform::CBool(embeds->GetQueryFieldEmbedOptionsDict("0", 4).Item(platform::Variant(8L))));
    EXPECT_EQ(embeds->GetQueryFieldEmbedOptionsDict("abc", 4).Count(), 0);
    // The parts fill properties 3, 4 and 5 in order, and a part that is absent reads as 0: "1.2"
    // gives 1, 2 and 0.
    auto form = embeds->GetFormFieldEmbedOptionsDict("1.2");
    EXPECT_EQ(platform::CLng(form.Item(platform::Variant(3L))), 1);
    EXPECT_EQ(platform::CLng(form.Item(platform::Variant(4L))), 2);
    EXPECT_EQ(platform::CLng(form.Item(platform::Variant(5L))), 0);
    EXPECT_EQ(embeds->GetFormFieldEmbedOptionsDict("x").Count(), 0);
}

TEST_F(TextEmbedsTest, UpdatesEncodeOptionsOrWriteRows) {
    auto visit = EmbedVisit();
    auto embeds = EmbedsOf(visit);
    {
        SCOPED_TRACE("currency query field: options only");
        // The field double chooses the branch: for this type the whole setting fits into the
        // options, so no row is needed.
        embedFeatures->templates->field->primitiveType = 4;
        const auto result = embeds->UpdateEmbed2(
            pageText, 14, 3, "",
            Posted("<Properties><Property propertyid='8'><Value>1</Value></Property><Property propertyid='9'>"
                   "<Value>-2.5</Value></Property></Properties>"));
        // The second element of the result is the new options text: the flag 1, a dot, and -2.5
        // written as -2p5. The first is empty except when there is a panel to name.
        EXPECT_EQ(result[1], "1.-2p5");
        EXPECT_EQ(result[0], "");
        EXPECT_EQ(EmbedIds(pageText), "");
    }
    // Declared outside the blocks because the next one updates the row created here.
    long embedId = 0;
    {
        SCOPED_TRACE("record-link query field: a row");
        // For this type the value is kept in a property row, and the options carry the row's id.
        embedFeatures->templates->field->primitiveType = 7;
        const auto result = embeds->UpdateEmbed2(
            pageText, 14, 3, "opts",
            Posted("<Properties><Property propertyid='6'><Value>12</Value></Property></Properties>"));
        embedId = std::stol(EmbedIds(pageText));
        // The marker goes in front of the options that were passed in, which are kept.
        EXPECT_EQ(result[1], "[wqEmbedId" + std::to_string(embedId) + "]opts");
        EXPECT_EQ(
            Admin().Rows("SELECT major, minor FROM " + Db() + ".textembed WHERE embedid = " + std::to_string(embedId)),
            std::vector<std::string>{"14|3"});
        EXPECT_EQ(Admin().Rows("SELECT valuetype, integer_value FROM " + Db() +
                               ".textembedproperty WHERE embedid = " + std::to_string(embedId)),
                  std::vector<std::string>{"0|12"});
    }
    {
        SCOPED_TRACE("the same property again, and a new one");
        // The marker leads back to the same row, so property 6 changes from 12 to 13 instead of
        // appearing twice. Property 8 is added, with True stored as -1.
        embeds->UpdateEmbed2(pageText, 14, 3, "[wqEmbedId" + std::to_string(embedId) + "]opts",
                             Posted("<Properties><Property propertyid='6'><Value>13</Value></Property>"
                                    "<Property propertyid='8'><Value>True</Value></Property></Properties>"));
        EXPECT_EQ(Admin().Rows("SELECT propertytype, integer_value FROM " + Db() +
                               ".textembedproperty WHERE embedid = " + std::to_string(embedId) +
                               " ORDER BY propertytype"),
                  (std::vector<std::string>{"6|13", "8|-1"}));
    }
    {
        SCOPED_TRACE("a marker of another text");
        AddEmbed(70, sectionText);
        // Row 70 belongs to the section's text, so an update for the page's text returns empty
        // options and writes nothing to it.
        const auto result = embeds->UpdateEmbed2(
            pageText, 14, 3, "[wqEmbedId70]x",
            Posted("<Properties><Property propertyid='6'><Value>1</Value></Property></Properties>"));
        EXPECT_EQ(result[1], "");
        EXPECT_EQ(Count("textembedproperty WHERE embedid = 70"), 0);
        EXPECT_EQ(Admin().Scalar("SELECT major FROM " + Db() + ".textembed WHERE embedid = 70"), "14");
    }
    // Without a posted node the result is an empty string.
    EXPECT_EQ(embeds->UpdateEmbed(pageText, 14, 3, "x", nullptr), "");
}

TEST_F(TextEmbedsTest, PostedValuesAreCheckedBeforeAnythingIsWritten) {
    // The row starts as 14.3 while the updates below post it as 17.4, so an unchanged major shows
    // that a refused post has not touched the row itself.
    AddEmbed(80, pageText);
    auto visit = EmbedVisit();
    auto embeds = EmbedsOf(visit);
    struct Case {
        const char* name;
        std::string properties;
        long error;
    };
    // Values of the wrong type, and a property id that is not a number, give error 13; a string of
    // 256 characters gives error 5.
    const Case cases[] = {
        {"integer", "<Property propertyid='4'><Value>4x</Value></Property>", 13},
        {"boolean", "<Property propertyid='1'><Value>maybe</Value></Property>", 13},
        {"double", "<Property propertyid='9'><Value>1.5x</Value></Property>", 13},
        {"property id", "<Property propertyid='a'><Value>1</Value></Property>", 13},
        {"long string", "<Property propertyid='17'><Value>" + std::string(256, 'x') + "</Value></Property>", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid property comes before the bad one. Writing each property as it is read would
        // leave property 6 behind, so a count of 0 shows that the whole post is checked first.
        const std::string xml =
            "<Properties><Property propertyid='6'><Value>1</Value></Property>" + c.properties + "</Properties>";
        EXPECT_EQ(ErrorNumberOf([&] { embeds->UpdateEmbed2(pageText, 17, 4, "[wqEmbedId80]", Posted(xml)); }), c.error);
        EXPECT_EQ(Count("textembedproperty WHERE embedid = 80"), 0);
        EXPECT_EQ(Admin().Scalar("SELECT major FROM " + Db() + ".textembed WHERE embedid = 80"), "14");
    }
    // Quotes reach the database as text.
    embeds->UpdateEmbed2(pageText, 17, 4, "[wqEmbedId80]",
                         Posted("<Properties><Property propertyid='0'><Value>a'b\\</Value></Property></Properties>"));
    EXPECT_EQ(Admin().Scalar("SELECT string_value FROM " + Db() + ".textembedproperty WHERE embedid = 80"), "a'b\\");
}

TEST_F(TextEmbedsTest, APanelOptionWithANewTextRenamesThePairAndNamesThePanel) {
    // The two halves of a panel share the minor and have majors 45 and 46. Row 90 already holds
    // the pairing value A; row 91, the one being edited, has none yet.
    AddEmbed(90, pageText, 46, page);
    AddProperty(90, 17, 2, "string_value", "'A'");
    AddEmbed(91, pageText, 45, page);
    auto visit = EmbedVisit();
    // The chosen option has the value A but the text Main. The old value finds the partner, and
    // the differing text is the new name for both halves, so renaming only the edited row would
    // break the pair.
    const auto result = EmbedsOf(visit)->UpdateEmbed2(
        pageText, 45, page, "[wqEmbedId91]",
        Posted("<Properties><Property propertyid='16' EditorType='0'><Value>1</Value></Property>"
               "<Property propertyid='17' EditorType='5'><Value>A</Value><Options><Option value='A'>Main</Option>"
               "</Options></Property></Properties>"));
    // The first element of the result now names the panel, with the new pairing name in the
    // middle.
    EXPECT_EQ(result[0], "Offers - Main - Title");
    EXPECT_EQ(Admin().Rows("SELECT embedid, string_value FROM " + Db() +
                           ".textembedproperty WHERE propertytype = 17 ORDER BY embedid"),
              (std::vector<std::string>{"90|Main", "91|Main"}));
}

TEST_F(TextEmbedsTest, ChoosingAnExistingPairingValueSharesTheInitialState) {
    AddEmbed(92, pageText, 46, page);
    AddProperty(92, 17, 2, "string_value", "'B'");
    // The partner starts with 0 and the post carries 1, so a change in this row can only come from
    // the update of the other half.
    AddProperty(92, 16, 0, "integer_value", "0");
    AddEmbed(93, pageText, 45, page);
    auto visit = EmbedVisit();
    // Option value and text are both B, so nothing is renamed: row 93 joins the existing pair, and
    // its posted property 16 is carried over to row 92.
    EmbedsOf(visit)->UpdateEmbed2(
        pageText, 45, page, "[wqEmbedId93]",
        Posted("<Properties><Property propertyid='16'><Value>1</Value></Property>"
               "<Property propertyid='17' EditorType='5'><Value>B</Value><Options><Option value='B'>B</Option>"
               "</Options></Property></Properties>"));
    EXPECT_EQ(Admin().Scalar("SELECT integer_value FROM " + Db() +
                             ".textembedproperty WHERE embedid = 92 AND propertytype = 16"),
              "1");
}

TEST_F(TextEmbedsTest, EditorDocumentsListTheirKindsProperties) {
    auto visit = EmbedVisit();
    auto embeds = EmbedsOf(visit);
    // A kind without properties still gives a document, whose root element is empty, so callers
    // need not expect null here.
    auto placed = embeds->GetEmbedPropertyDom(pageText, 12, 1, "");
    EXPECT_EQ(placed->documentElement()->nodeName(), "Properties");
    EXPECT_FALSE(placed->documentElement()->hasChildNodes());

    // With empty options no row is read, and the document shows the defaults.
    const std::string input = embeds->GetEmbedPropertyDom(pageText, 17, 1, "")->xml();
    EXPECT_THAT(input, HasSubstr("<Property propertyid=\"0\" EditorType=\"0\"><Value>LIKE</Value><Prompt>Operator"));
    EXPECT_THAT(input, HasSubstr("<Property propertyid=\"2\" EditorType=\"1\"><Value>False</Value>"));
    EXPECT_THAT(input, HasSubstr("<Property propertyid=\"1\" EditorType=\"1\"><Value>False</Value>"));
    AddEmbed(95, pageText, 17, 1);
    AddProperty(95, 1, 1, "integer_value", "-1");
    // A stored -1 is shown as 1, while the default appears as the word False.
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 17, 1, "[wqEmbedId95]")->xml(),
                HasSubstr("<Property propertyid=\"1\" EditorType=\"1\"><Value>1</Value>"));
    // The row of another text shows nothing of its values.
    EXPECT_THAT(embeds->GetEmbedPropertyDom(sectionText, 17, 1, "[wqEmbedId95]")->xml(),
                HasSubstr("<Property propertyid=\"1\" EditorType=\"1\"><Value>False</Value>"));

    embedFeatures->templates->field->primitiveType = 4;
    // This kind has no row: the value is read from the options text, where 12p5 turns back into
    // 12.5.
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 14, 3, "0.12p5")->xml(),
                HasSubstr("<Property propertyid=\"9\" EditorType=\"3\" validation=\"1\"><Value>12.5</Value>"));

    // For this type the editor offers a choice of fields, taken from the template double's list.
    // The entry for 0 comes first, then each field with its id as value and its title as text.
    embedFeatures->templates->field->primitiveType = 8;
    embedFeatures->templates->field->targetQuery = 77;
    auto text = std::make_shared<FieldDouble>();
    text->primitiveType = 2;
    text->id = 31;
    text->title = "Name";
    embedFeatures->templates->templ->fields = {text};
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 14, 3, "")->xml(),
                HasSubstr("<Options><Option value=\"0\">(default)</Option><Option value=\"31\">Name</Option>"));

    // This major is looked up through the forms double instead of the templates double. The second
    // part of "1.1" becomes the value of property 4.
    embedFeatures->forms->field->type = "date";
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 23, 8, "1.1")->xml(),
                HasSubstr("<Property propertyid=\"4\" EditorType=\"0\"><Value>1</Value><Prompt>Input format"));
}

TEST_F(TextEmbedsTest, PanelDocumentsProposeAPairingValue) {
    auto visit = EmbedVisit();
    auto embeds = EmbedsOf(visit);
    // With no other panel rows in the text, the proposed pairing value is plain Offers. The title
    // half has both an open and a closed local content, the other half just one.
    const std::string lone = embeds->GetEmbedPropertyDom(pageText, 45, page, "")->xml();
    EXPECT_THAT(lone, HasSubstr("<Property propertyid=\"17\" EditorType=\"5\" add=\"1\"><Value>Offers</Value>"));
    EXPECT_THAT(lone, HasSubstr("<Prompt>Open Local Content</Prompt>"));
    EXPECT_THAT(lone, HasSubstr("<Prompt>Closed Local Content</Prompt>"));
    const std::string content = embeds->GetEmbedPropertyDom(pageText, 46, page, "")->xml();
    EXPECT_THAT(content, HasSubstr("<Prompt>Local Content</Prompt>"));
    EXPECT_THAT(content, Not(HasSubstr("Closed Local Content")));

    // A lone content half named Offers: a new title joins it.
    AddEmbed(96, pageText, 46, page);
    AddProperty(96, 17, 2, "string_value", "'Offers'");
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 45, page, "")->xml(), HasSubstr("add=\"1\"><Value>Offers<"));
    // A title already holds Offers: the next title gets a value of its own.
    AddEmbed(97, pageText, 45, page);
    // Rows 96 and 97 now form a complete pair. A third row with the same value could no longer be
    // matched to one partner, hence the numbered proposal below.
    AddProperty(97, 17, 2, "string_value", "'Offers'");
    EXPECT_THAT(embeds->GetEmbedPropertyDom(pageText, 45, page, "")->xml(),
                HasSubstr("add=\"1\"><Value>Offers (2)</Value>"));
}

} // namespace
} // namespace wq::test
