// The fields document of a form on the real server, as a table of (parameters, expected document) over text,
// drop-down, formlink (with two filter levels), multiformlink and moderator-only fields.
#include "tests/support/FormFixture.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

class FieldsDocumentTest : public FormFixtureTest {};

// The expected documents are put together from strings and compared as a whole, so the order of
// attributes, elements and fields counts, as does the form of empty elements such as <Options/>.
TEST_F(FieldsDocumentTest, TheDocumentDescribesTheFieldsAskedFor) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const long region = InsertForm(*visit, "Region");
    const long country = InsertForm(*visit, "Country");
    const long city = InsertForm(*visit, "City");
    const auto linkTo = [&](long form, std::string_view type, std::string_view prompt, long targetForm) {
        return AddField(*visit, form, type, prompt, [&](wqFormField& f) { f.SetTargetFormFeatureId(targetForm); });
    };
    // The links form a chain: Described to City, City to Country, Country to Region. The two
    // filter levels set further down follow this chain, so the forms have to exist from its far
    // end backwards.
    const long countryRegion = linkTo(country, "formlink", "Region", region);
    const long cityCountry = linkTo(city, "formlink", "Country", country);
    const long form = InsertForm(*visit, "Described");
    // The prompt holds an ampersand and angle brackets so that escaping shows in the result; the
    // default value is there to tell a filled DefaultValue from an empty one.
    const long name = AddField(*visit, form, "text", "Name & <title>", [](wqFormField& f) { f.DefaultValue("none"); });
    const long colour = AddField(*visit, form, "ddloption", "Colour");
    const long empty = AddField(*visit, form, "radiooption", "Empty");
    const long link = linkTo(form, "formlink", "City", city);
    const long tags = linkTo(form, "multiformlink", "Tags", target);
    // A field for moderators only appears in the document like the others, both in the brief and
    // in the detailed list; nothing marks it there.
    const long secret = AddField(*visit, form, "text", "Secret", [](wqFormField& f) { f.ModeratorOnly(true); });
    // The column is given -1, while the document is expected to say 1: any true value has to come
    // out in one form. The other fields show 0.
    Admin().Exec("UPDATE " + Db() + ".formfield SET restricttoownedrecords = -1 WHERE formfieldid = " + N(tags));
    // The options are inserted out of order, Green before Red, so the expected order Red, Green,
    // Blue can come only from the sequence numbers 1, 2 and 3 and not from the ids.
    Admin().Exec("INSERT INTO " + Db() + ".formfieldoption(formfieldid, value, sequence) VALUES(" + N(colour) +
                 ", 'Green', 2), (" + N(colour) + ", 'Red', 1), (" + N(colour) + ", 'Blue', 3)");
    // Option ids are given by the server, so they are looked up by value. The at(0) throws if the
    // option is missing and does not let an empty id slip into the expected text.
    const auto option = [&](const std::string& value) {
        return Admin()
            .Rows("SELECT formfieldoptionid FROM " + Db() + ".formfieldoption WHERE value = '" + value +
                  "' AND formfieldid = " + N(colour))
            .at(0);
    };
    auto described = forms->GetForm(form);
    // Level 0 filters by a field of the form the link points at, City's link to Country. Level 1
    // goes one step further, with Country's link to Region. The apostrophe in the second prompt
    // must come through unescaped.
    ASSERT_TRUE(described->SetFormLinkFilter(link, 0, cityCountry, "Country", "any country"));
    ASSERT_TRUE(described->SetFormLinkFilter(link, 1, countryRegion, "Region's", "any"));
    described->SecureFiles(true);
    // SecureFiles is changed before the form is saved, and the head expected below carries
    // SecureFiles="1" for it; the bare form at the end keeps 0.
    described->Update();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // A negative restrict leaves out the RestrictToOwnedRecords attribute, which is how the brief
    // form differs from the detailed one apart from its missing details. The prompt is pasted in
    // as it is, so callers pass it already escaped.
    const auto field = [](std::string_view type, long id, long targetForm, std::string_view prompt,
                          std::string_view details = {}, long restrict = -1) {
        return "<Field Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\" TargetFormFeatureId=\"" +
               std::to_string(targetForm) + "\"" +
               (restrict < 0 ? std::string() : " RestrictToOwnedRecords=\"" + std::to_string(restrict) + "\"") +
               "><Prompt>" + std::string(prompt) + "</Prompt>" + std::string(details) + "</Field>";
    };
    const std::string nameBrief = field("text", name, 0, "Name &amp; &lt;title&gt;");
    const std::string nameFull =
        field("text", name, 0, "Name &amp; &lt;title&gt;", "<Options/><DefaultValue>none</DefaultValue>", 0);
    const std::string colourFull =
        field("ddloption", colour, 0, "Colour",
              "<Options><Option Id=\"" + option("Red") + "\">Red</Option><Option Id=\"" + option("Green") +
                  "\">Green</Option><Option Id=\"" + option("Blue") + "\">Blue</Option></Options><DefaultValue/>",
              0);
    const std::string emptyFull = field("radiooption", empty, 0, "Empty", "<Options/><DefaultValue/>", 0);
    const std::string linkBrief = field("formlink", link, city, "City");
    // A single link without a default still writes 0_0, unlike the multiple link below, whose
    // DefaultValue is empty. The filters follow the default value, level 0 before level 1.
    const std::string linkFull =
        field("formlink", link, city, "City",
              "<Options/><DefaultValue>0_0</DefaultValue><Filters><Filter FilterFormFieldId=\"" + N(cityCountry) +
                  "\"><Prompt>Country</Prompt><Default>any country</Default></Filter><Filter FilterFormFieldId=\"" +
                  N(countryRegion) + "\"><Prompt>Region's</Prompt><Default>any</Default></Filter></Filters>",
              0);
    const std::string tagsBrief = field("multiformlink", tags, target, "Tags");
    const std::string tagsFull = field("multiformlink", tags, target, "Tags", "<Options/><DefaultValue/>", 1);
    const std::string head = "<Form FormFeatureId=\"" + N(form) +
                             "\" FormNavigationFieldType=\"0\" NavigationFieldFormFieldId=\"0\" SecureFiles=\"1\">"
                             "<FormFieldExpression><Fields/></FormFieldExpression>";
    // A fieldId of 0 asks for all fields of the form. The flags are independent, and linksOnly
    // keeps both the single and the multiple link. An id that belongs to another form gives a
    // document without fields, not an error.
    struct Case {
        const char* what;
        long fieldId;
        bool details, linksOnly;
        std::string fields;
    } const cases[] = {
        {"every field", 0, false, false,
         nameBrief + field("ddloption", colour, 0, "Colour") + field("radiooption", empty, 0, "Empty") + linkBrief +
             tagsBrief + field("text", secret, 0, "Secret")},
        {"with details", 0, true, false,
         nameFull + colourFull + emptyFull + linkFull + tagsFull +
             field("text", secret, 0, "Secret", "<Options/><DefaultValue/>", 0)},
        {"links only", 0, false, true, linkBrief + tagsBrief},
        {"links only with details", 0, true, true, linkFull + tagsFull},
        {"one field", colour, true, false, colourFull},
        {"a field of another form", cityCountry, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = described->GetFieldsDom(c.fieldId, c.details, c.linksOnly);
        EXPECT_EQ(doc->documentElement()->xml(), head + c.fields + "</Form>");
    }
    // A form without fields: its attributes and the expression only.
    auto bare = forms->GetForm(region)->GetFieldsDom();
    EXPECT_EQ(bare->documentElement()->xml(),
              "<Form FormFeatureId=\"" + N(region) +
                  "\" FormNavigationFieldType=\"0\" NavigationFieldFormFieldId=\"0\" SecureFiles=\"0\">"
                  "<FormFieldExpression><Fields/></FormFieldExpression></Form>");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
