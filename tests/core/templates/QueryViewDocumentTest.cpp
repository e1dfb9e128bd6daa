// A view's document written back on the root site: the document of each view type sent back unchanged changes no
// row; edited roles, literals, the template and a vCard's setting are stored; a document that is no view document
// or lacks a role it must have returns false with nothing written; hostile values are refused or stored escaped.
// Then the copy of a sale view with its renumbered field embeds, and the sale-view text fields of a text kept in step
// with its embeds, the characters around and between them kept exactly.
#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/QueryDefinitionRows.h"

#include "core/features/Feature.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helpers set up views and read them back with plain SQL on the admin connection, so what they
// report does not depend on the view code under test. Document and Send are the two ways into that
// code: one asks a view for its XML, the other hands XML to it and returns its verdict. A typical
// test stores roles, takes the document, edits it, sends it and compares the rows.
class QueryViewDocumentTest : public InstanceFixtureTest {
protected:
    static long InsertView(wq::Visit& visit, long componentId, const std::string& name) {
        // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which does
        // not compile in a function that returns one. After a failure the test goes on with the
        // bad id.
        const long id = visit.Features()->InsertFeature2(componentId, name, 0, 0, false);
        EXPECT_GT(id, 0) << SiteDatabaseFixture::ErrorReports();
        return id;
    }
    static void ShowTemplate(long viewId, long templateId) {
        // An UPDATE is enough because inserting the feature has already made the view row. For a
        // view without such a row it would change nothing and report nothing.
        Admin().Exec("UPDATE " + Db() + ".formtemplateview SET formtemplatefeatureid = " + N(templateId) +
                     " WHERE formtemplateviewfeatureid = " + N(viewId));
    }
    static void AddRole(long viewId, long role, long fieldId, const std::string& text = "", double value = 0) {
        // Empty text is stored as NULL, not as an empty string, so Roles shows "NULL" for such a
        // row. A literal is a role with field -1 and its text.
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                     "formtemplatefieldid, text, float_value) VALUES(" +
                     N(viewId) + ", " + N(role) + ", " + N(fieldId) + ", " +
                     (text.empty() ? "NULL" : "'" + Common::SqlEscape(platform::Variant(text)) + "'") + ", " +
                     std::to_string(value) + ")");
    }
    // Everything a view document writes: the view row, each role row with its id, and the version setting.
    static std::vector<std::string> Rows(long viewId) {
        // The view row always comes first, as type and template, and tests read it alone as
        // Rows(view)[0].
        std::vector<std::string> rows = {
            Admin().Scalar("SELECT CONCAT(formtemplateviewtype, ':', formtemplatefeatureid) FROM " + Db() +
                           ".formtemplateview WHERE formtemplateviewfeatureid = " + N(viewId))};
        // The row id is included so that deleting a role and inserting it again with equal values
        // still counts as a change. HEX compares the text byte for byte, and IFNULL keeps its
        // column, because CONCAT_WS skips NULL arguments.
        for (const std::string& row :
             Admin().Rows("SELECT CONCAT_WS('|', formtemplateviewfieldid, formtemplateviewfieldtype, "
                          "formtemplatefieldid, IFNULL(HEX(text), 'NULL'), float_value) FROM " +
                          Db() + ".formtemplateviewfield WHERE formtemplateviewfeatureid = " + N(viewId) +
                          " ORDER BY formtemplateviewfieldid")) {
            rows.push_back(row);
        }
        // MAX over no rows gives NULL, so a missing setting reads "-" and stays distinct from a
        // stored 0.
        rows.push_back("setting " + Admin().Scalar("SELECT IFNULL(MAX(integer_value), '-') FROM " + Db() +
                                                   ".featuresetting WHERE type = 9 AND featureid = " + N(viewId)));
        return rows;
    }
    // The roles of the view as "role:field:text".
    static std::vector<std::string> Roles(long viewId) {
        // Ids are left out, so the expected values can be written down, but they still order the
        // rows within one role. IFNULL is needed because CONCAT with a NULL argument is NULL as a
        // whole.
        return Admin().Rows("SELECT CONCAT(formtemplateviewfieldtype, ':', formtemplatefieldid, ':', IFNULL(text, "
                            "'NULL')) FROM " +
                            Db() + ".formtemplateviewfield WHERE formtemplateviewfeatureid = " + N(viewId) +
                            " ORDER BY formtemplateviewfieldtype, formtemplateviewfieldid");
    }
    static std::string Document(wq::Visit& visit, long viewId) {
        // Only the root element is serialised, so the edits and comparisons deal with the view's
        // markup alone.
        return visit.Features()->FormTemplateViews()->GetView(viewId)->GetXmlDom()->documentElement()->xml();
    }
    static bool Send(wq::Visit& visit, long viewId, const std::string& xml) {
        return visit.Features()->FormTemplateViews()->GetView(viewId)->UpdateWithXmlString(xml);
    }
    // The document with `from` replaced by `to` once.
    static std::string Edited(std::string xml, const std::string& from, const std::string& to) {
        // The search is for exact text, so callers depend on the order and spacing of attributes
        // in the serialised document. If the text is missing the test fails with it printed, and
        // the document comes back unedited; without that check a case could pass with nothing
        // changed.
        const auto at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? xml : xml.replace(at, from.size(), to);
    }
};

TEST_F(QueryViewDocumentTest, EachViewTypesDocumentComesBackAsSent) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Round trip");
    // A role is its number, its field id, its literal text and its float value, in the order
    // AddRole takes them.
    struct Case {
        long component;
        std::vector<std::tuple<long, long, std::string, double>> roles;
    };
    // The first 3100 case has three rows of role 22 with different floats, so both the order and
    // the values of a repeated role must survive. The second has no roles at all, and sending its
    // document back must not create any.
    const Case cases[] = {
        {1100, {{0, 11, "", 0}, {2, -1, "A 'literal' <title>", 0}, {28, 12, "", 0}}},
        {2100, {{2, 13, "", 0}}},
        {3100, {{22, 7, "", 1.5}, {22, 8, "", 0}, {22, 9, "", 2}, {23, -1, "now", 0}}},
        {3100, {}},
        {4600, {{2, 14, "", 0}, {89, 15, "", 0}}},
        {5800, {{58, 16, "", 0}, {88, -1, "x", 0}}},
        {5900, {{93, 17, "", 0}}},
        {2300, {{9, 18, "", 0}}},
        {2600, {{3, 19, "", 0}}},
        {2700, {{13, 20, "", 0}, {25, -1, "_blank", 0}}},
        {2800, {{14, 21, "", 0}}},
        {3600, {{24, 22, "", 0}}},
        {3900, {{17, 23, "", 0}}},
        {4300, {{25, 24, "", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // The number of roles is part of the name so that the two 3100 views are called
        // differently, "Round trip 3100 4" and "Round trip 3100 0".
        const long view = InsertView(*visit, c.component, "Round trip " + N(c.component) + " " + N(c.roles.size()));
        ShowTemplate(view, query);
        for (const auto& [role, field, text, value] : c.roles) {
            AddRole(view, role, field, text, value);
        }
        // A value other than 0 is stored, so a save that reset the version to 0 would show.
        if (c.component == 5800) {
            visit->Features()->SetStandardLongSetting_WithSiteId(site, view, FeatureSettingTypeVersion, 3);
        }
        // The snapshot is taken before the document is built, so a write made while reading the
        // view would be caught too.
        const auto before = Rows(view);
        const std::string document = Document(*visit, view);
        EXPECT_TRUE(Send(*visit, view, document)) << SiteDatabaseFixture::ErrorReports();
        // Since the ids are compared as well, an unchanged role must keep its very row, and a NULL
        // text must not become an empty string.
        EXPECT_EQ(Rows(view), before);
        EXPECT_EQ(Document(*visit, view), document);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryViewDocumentTest, EditedRolesTemplateAndSettingAreStored) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Edited");
    const long other = InsertQuery(*visit, "Edited elsewhere");
    // A sale view: a named role becomes a literal, another a field.
    const long sale = InsertView(*visit, 1100, "Edited sale");
    ShowTemplate(sale, query);
    AddRole(sale, 2, 11);
    std::string xml = Document(*visit, sale);
    // The title role stands in two places, as an attribute of its own and as a Field element. Both
    // are edited to -1, and the literal goes into the Field's content. This search cannot hit the
    // Field, where the name is a value and not an attribute.
    xml = Edited(xml, "TitleFormTemplateFieldId=\"11\"", "TitleFormTemplateFieldId=\"-1\"");
    xml = Edited(xml, "<Field type=\"2\" name=\"TitleFormTemplateFieldId\" queryfieldids=\"11\"/>",
                 "<Field type=\"2\" name=\"TitleFormTemplateFieldId\" queryfieldids=\"-1\">Sale &amp; more</Field>");
    // Price is changed in its attribute alone, which must be enough to store role 0 with field 21.
    xml = Edited(xml, "PriceFormTemplateFieldId=\"0\"", "PriceFormTemplateFieldId=\"21\"");
    ASSERT_TRUE(Send(*visit, sale, xml)) << SiteDatabaseFixture::ErrorReports();
    // The ampersand arrives unescaped. The price role's text is an empty string here, not the NULL
    // that AddRole would have left.
    EXPECT_THAT(Roles(sale), ElementsAre("0:21:", "2:-1:Sale & more"));
    // A search view: three targets become two, and it shows another template now.
    const long search = InsertView(*visit, 3100, "Edited search");
    ShowTemplate(search, query);
    for (const long field : {7, 8, 9}) {
        AddRole(search, 22, field);
    }
    const std::string s = N(search);
    // This document is written by hand and names only fields 8 and 5 for role 22, so 7 and 9 must
    // go. A float that is no number must not stop the save. Role 23 gives its field in the
    // attribute instead of a QueryField element.
    ASSERT_TRUE(Send(*visit, search,
                     "<FormTemplateView FormTemplateViewFeatureId=\"" + s + "\" FormTemplateFeatureId=\"" + N(other) +
                         "\"><Field type=\"22\"><QueryField FieldId=\"8\" FloatValue=\"0.5\"/><QueryField "
                         "FieldId=\"5\" FloatValue=\"x\"/></Field><Field type=\"23\" queryfieldids=\"4\"/>"
                         "</FormTemplateView>"))
        << SiteDatabaseFixture::ErrorReports();
    // Within role 22 the rows are ordered by id, so 8 before 5 shows that they were stored in the
    // order of the document.
    EXPECT_THAT(Roles(search), ElementsAre("22:8:", "22:5:", "23:4:"));
    EXPECT_EQ(
        Admin().Scalar("SELECT float_value FROM " + Db() +
                       ".formtemplateviewfield WHERE formtemplatefieldid = 8 AND formtemplateviewfeatureid = " + s),
        "0.5");
    // The view's type stays 6 while its template changes to the other query.
    EXPECT_EQ(Rows(search)[0], "6:" + N(other));
    // A vCard view's version setting.
    const long card = InsertView(*visit, 5800, "Edited card");
    // A new card's document already carries the setting as 0, which gives the edit something to
    // replace.
    ASSERT_TRUE(
        Send(*visit, card,
             Edited(Document(*visit, card), "<Setting type=\"9\">0</Setting>", "<Setting type=\"9\">4</Setting>")));
    EXPECT_EQ(visit->Features()->GetStandardLongSetting(card, FeatureSettingTypeVersion), 4);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryViewDocumentTest, ABadDocumentWritesNothing) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Refused");
    // The search documents below name this other template, so a save that wrote the view row
    // before noticing the fault would show in Rows.
    const long other = InsertQuery(*visit, "Refused elsewhere");
    const long search = InsertView(*visit, 3100, "Refused search");
    const long card = InsertView(*visit, 5800, "Refused card");
    for (const long view : {search, card}) {
        ShowTemplate(view, query);
    }
    // With a role already stored, a save that cleared the old roles before refusing would show as
    // well.
    AddRole(search, 22, 7);
    const std::string s = N(search), o = N(other);
    struct Case {
        long view;
        std::string xml;
    };
    // The edited documents are all read while this table is built, before any case is sent. In the
    // last case the page's own id is put into the document, so that the refusal cannot be due to a
    // mismatched id.
    const Case cases[] = {
        {search, "not a document"},
        {search, "<FormTemplateView FormTemplateFeatureId=\"" + o + "\"><Field type=\"22\">"},
        {search, "<Other FormTemplateFeatureId=\"" + o + "\"/>"},
        // The search target role's Field is missing; then the date target's.
        {search, "<FormTemplateView FormTemplateFeatureId=\"" + o +
                     "\"><Field type=\"23\" queryfieldids=\"4\"/>"
                     "</FormTemplateView>"},
        {search, "<FormTemplateView FormTemplateFeatureId=\"" + o +
                     "\"><Field type=\"22\"><QueryField FieldId=\"9\""
                     "/></Field></FormTemplateView>"},
        // A vCard document without its setting.
        {card, Edited(Document(*visit, card), "<Setting type=\"9\">0</Setting>", "")},
        {card, Edited(Document(*visit, card), "<Field type=\"58\" queryfieldids=\"0\"/>", "")},
        // A page that is no view, sent a search view's document.
        {query, Edited(Document(*visit, search), "FormTemplateViewFeatureId=\"" + s + "\"",
                       "FormTemplateViewFeatureId=\"" + N(query) + "\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The rows are read again for each case because the cases belong to different views.
        const auto before = Rows(c.view);
        EXPECT_FALSE(Send(*visit, c.view, c.xml));
        EXPECT_EQ(Rows(c.view), before);
    }
    // A refusal is an ordinary false result and must not shut the visit down.
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryViewDocumentTest, HostileValuesAreRefusedOrStoredEscaped) {
    auto visit = InstanceVisit();
    const long list = InsertView(*visit, 5900, "Hostile list");
    const std::string l = N(list);
    // Each value is sent twice in one document, as the field id in an attribute and as the literal
    // in the element, so one case covers both readings.
    struct Case {
        std::string value; // as it stands in the document (XML-escaped where it must be)
        std::string field; // the field id stored from the value
        std::string text;  // the literal stored from the value
    };
    const std::string hundred(100, 'x');
    // Text that is no number gives field 0, as does one of thirty digits, while -5 is kept. The
    // carriage return is written as a character reference because an XML parser turns a raw one
    // into a line feed. The last value has 102 characters and is stored as its first 100.
    const Case cases[] = {
        {"'", "0", "'"},
        {"&quot;", "0", "\""},
        {"\\", "0", "\\"},
        {"%", "0", "%"},
        {"_", "0", "_"},
        {"&lt;", "0", "<"},
        {"&lt;/script&gt;", "0", "</script>"},
        {"a&#13;b", "0", "a\rb"},
        {"a&#10;b", "0", "a\nb"},
        {"123456789012345678901234567890", "0", "123456789012345678901234567890"},
        {"-5", "-5", "-5"},
        {"", "0", ""},
        {hundred + "yz", "0", hundred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The same view is used throughout, so each save must replace the role 2 row left by the
        // case before.
        ASSERT_TRUE(Send(*visit, list,
                         "<FormTemplateView FormTemplateFeatureId=\"0\"><Field type=\"2\" queryfieldids=\"" + c.value +
                             "\">" + c.value + "</Field><Field type=\"93\" queryfieldids=\"1\"/></FormTemplateView>"))
            << SiteDatabaseFixture::ErrorReports();
        // Field and text are read by separate queries, so the literal comes back alone, without
        // separators that could be mistaken for part of it.
        EXPECT_EQ(Admin().Scalar("SELECT formtemplatefieldid FROM " + Db() +
                                 ".formtemplateviewfield WHERE formtemplateviewfieldtype = 2 AND "
                                 "formtemplateviewfeatureid = " +
                                 l),
                  c.field);
        EXPECT_EQ(Admin().Scalar("SELECT text FROM " + Db() +
                                 ".formtemplateviewfield WHERE formtemplateviewfieldtype = 2 AND "
                                 "formtemplateviewfeatureid = " +
                                 l),
                  c.text);
    }
    // A NUL is no XML: refused.
    const char withNul[] = "<FormTemplateView><Field type=\"2\">a\0b</Field></FormTemplateView>";
    // The length is passed because a string built from the pointer alone would end at the NUL.
    // sizeof counts the inner NUL and the closing one, and the 1 takes off the latter.
    EXPECT_FALSE(Send(*visit, list, std::string(withNul, sizeof withNul - 1)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryViewDocumentTest, ASaleViewsTextKeepsItsFieldRows) {
    auto visit = InstanceVisit();
    const long sale = InsertView(*visit, 1100, "Fields sale");
    auto texts = visit->Features()->Texts();
    const long textId = texts->GetOrCreateTextByFeatureId2(sale, 1, "", "", "", SaleViewTextType)->textId();
    // Everything below is keyed on this id, so the test stops here without one.
    ASSERT_GT(textId, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string t = N(textId);
    // The rows are queried anew at each call. Ordering by id puts the field created first at the
    // front.
    auto fields = [&] {
        return Admin().Rows("SELECT CONCAT(fieldid, ':', name) FROM " + Db() +
                            ".saleviewtextfield WHERE textid = " + t + " ORDER BY fieldid");
    };
    // Both versions are written straight to the table before the text is fetched and its fields
    // updated. The text is then read back because the update replaces the number in a new field's
    // embed with the id of its row.
    auto save = [&](const std::string& current, const std::string& previous) {
        Admin().Exec("UPDATE " + Db() + ".text SET text = '" + Common::SqlEscape(platform::Variant(current)) +
                     "', previoustext = '" + Common::SqlEscape(platform::Variant(previous)) + "' WHERE textid = " + t);
        visit->Features()->FormTemplateViews()->UpdateSaleViewTextFields(*texts->GetTextByTextId(textId));
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        return Admin().Scalar("SELECT text FROM " + Db() + ".text WHERE textid = " + t);
    };
    // Two new fields (minor 0, and one that is no 32-bit number), one character between them, text around.
    const std::string saved = save(" <p>Pick: <#Embed.32.0/Colour#>,<#Embed.32.99999999999/Size$3#>!</p>\n", "");
    const auto rows = fields();
    // The count is asserted because the next lines index both rows. The part before the colon is
    // the id.
    ASSERT_EQ(rows.size(), 2u);
    const std::string colour = rows[0].substr(0, rows[0].find(':'));
    const std::string size = rows[1].substr(0, rows[1].find(':'));
    EXPECT_THAT(rows, ElementsAre(colour + ":Colour", size + ":Size$3"));
    EXPECT_EQ(saved, " <p>Pick: <#Embed.32." + colour + "/Colour#>,<#Embed.32." + size + "/Size$3#>!</p>\n");
    // A renamed field keeps its row; a field gone from the text but in the previous version keeps its row.
    save("<#Embed.32." + colour + "/Hue#>", saved);
    // Colour's row has the same id with the new name. Size is missing from the current text, but
    // the version passed as previous still holds its embed.
    EXPECT_THAT(fields(), ElementsAre(colour + ":Hue", size + ":Size$3"));
    // Gone from both: its row goes. No tag at all: only the previous version protects rows.
    save("<#Embed.32." + colour + "/Hue#>", "<#Embed.32." + colour + "/Hue#>");
    // The previous version no longer names Size either, so nothing protects its row.
    EXPECT_THAT(fields(), ElementsAre(colour + ":Hue"));
    save("plain", "plain");
    EXPECT_THAT(fields(), IsEmpty());
    // A name over 50 characters is cut; quotes reach SQL escaped.
    save("<#Embed.32.0/" + std::string(60, 'n') + "'\\#>", "");
    // The name has 60 letters before the quote and backslash, so these fall outside the 50 that
    // are stored. They are still in the text, which is written back with the new id.
    ASSERT_THAT(fields(), ::testing::SizeIs(1));
    EXPECT_EQ(fields()[0].substr(fields()[0].find(':') + 1), std::string(50, 'n'));
}

TEST_F(QueryViewDocumentTest, ACopiedSaleViewHasItsRolesAndRenumberedEmbeds) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Copied");
    const long sale = InsertView(*visit, 1100, "Copied sale");
    ShowTemplate(sale, query);
    // One role is a field with NULL text and the other a literal, so the copy must carry over both
    // forms.
    AddRole(sale, 0, 11);
    AddRole(sale, 2, -1, "Title", 3);
    auto texts = visit->Features()->Texts();
    auto views = visit->Features()->FormTemplateViews();
    const long sourceText = texts->GetOrCreateTextByFeatureId2(sale, 1, "", "", "", SaleViewTextType)->textId();
    Admin().Exec("UPDATE " + Db() + ".text SET text = 'a <#Embed.32.0/Colour#> b' WHERE textid = " + N(sourceText));
    // This gives the source's embed a real id in place of 0. That id is read next, to be compared
    // with the copy's.
    views->UpdateSaleViewTextFields(*texts->GetTextByTextId(sourceText));
    const std::string old =
        Admin().Scalar("SELECT fieldid FROM " + Db() + ".saleviewtextfield WHERE featureid = " + N(sale));

    // The copy's feature with its text, as the feature copy makes them before it copies the view.
    const long copy = InsertView(*visit, 1100, "Copied sale copy");
    // InsertView has already made a view row. With it deleted, the row checked below can only come
    // from CopyView.
    Admin().Exec("DELETE FROM " + Db() + ".formtemplateview WHERE formtemplateviewfeatureid = " + N(copy));
    const long copyText = texts->GetOrCreateTextByFeatureId2(copy, 1, "", "", "", SaleViewTextType)->textId();
    // The copy's text still carries the id of the source's field, which is the state the
    // renumbering has to start from.
    Admin().Exec("UPDATE " + Db() + ".text SET text = 'a <#Embed.32." + old +
                 "/Colour#> b' WHERE textid = " + N(copyText));
    views->CopyView(sale, copy);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Rows(copy)[0], "0:" + N(query));
    EXPECT_THAT(Roles(copy), ElementsAre("0:11:NULL", "2:-1:Title"));
    // The row is looked up by the copy's feature and text as well as by name, so the source's own
    // Colour row cannot be found instead.
    const std::string renumbered =
        Admin().Scalar("SELECT fieldid FROM " + Db() + ".saleviewtextfield WHERE featureid = " + N(copy) +
                       " AND textid = " + N(copyText) + " AND name = 'Colour'");
    EXPECT_NE(renumbered, old);
    // Only the number inside the embed changes; the characters around it stay.
    EXPECT_EQ(Admin().Scalar("SELECT text FROM " + Db() + ".text WHERE textid = " + N(copyText)),
              "a <#Embed.32." + renumbered + "/Colour#> b");

    // A copy whose feature has no text: the view rows, no text fields.
    const long bare = InsertView(*visit, 1100, "Copied sale bare");
    Admin().Exec("DELETE FROM " + Db() + ".formtemplateview WHERE formtemplateviewfeatureid = " + N(bare));
    Admin().Exec("DELETE FROM " + Db() + ".text WHERE featureid = " + N(bare)); // the installed texts
    views->CopyView(sale, bare);
    // The missing text must not keep the roles from being copied.
    EXPECT_THAT(Roles(bare), ElementsAre("0:11:NULL", "2:-1:Title"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".saleviewtextfield WHERE featureid = " + N(bare)), "0");
}

TEST_F(QueryViewDocumentTest, AFeatureCopyOfASaleViewCopiesItsViewAndRenumbersItsEmbeds) {
    auto visit = InstanceVisit();
    const long query = InsertQuery(*visit, "Copied page");
    const long sale = InsertView(*visit, 1100, "Copied sale page");
    ShowTemplate(sale, query);
    AddRole(sale, 0, 11);
    auto texts = visit->Features()->Texts();
    const long sourceText = texts->GetOrCreateTextByFeatureId2(sale, 1, "", "", "", SaleViewTextType)->textId();
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<#Embed.32.0/Colour#>' WHERE textid = " + N(sourceText));
    visit->Features()->FormTemplateViews()->UpdateSaleViewTextFields(*texts->GetTextByTextId(sourceText));
    const std::string old =
        Admin().Scalar("SELECT fieldid FROM " + Db() + ".saleviewtextfield WHERE featureid = " + N(sale));
    // CopyFeature2 is given navigation ids, not feature ids, so the page's entry and its parent
    // are looked up first. Passing the page's own parent puts the copy beside the original.
    const long nav =
        std::stol(Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + N(sale)));
    const long parent =
        std::stol(Admin().Scalar("SELECT parentid FROM " + Db() + ".navigation WHERE navigationid = " + N(nav)));
    // No call to CopyView follows: the feature copy itself must bring along the view row, the
    // roles and the text fields.
    const long copy = visit->Features()->CopyFeature2(nav, parent, 0, "withdata", false);
    ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Rows(copy)[0], "0:" + N(query));
    EXPECT_THAT(Roles(copy), ElementsAre("0:11:NULL"));
    // The copy may have several texts, so the one wanted is picked by subfeature 1, the same
    // number the source text was created with.
    const std::string copyText =
        Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " + N(copy) + " AND subfeatureid = 1");
    // No name is needed in this query because the text holds a single embed.
    const std::string renumbered =
        Admin().Scalar("SELECT fieldid FROM " + Db() + ".saleviewtextfield WHERE featureid = " + N(copy) +
                       " AND textid = " + copyText);
    // A new id shows that the copy has a field row of its own, and the text below must refer to
    // that row and not to the source's.
    EXPECT_NE(renumbered, old);
    EXPECT_EQ(Admin().Scalar("SELECT text FROM " + Db() + ".text WHERE textid = " + copyText),
              "<#Embed.32." + renumbered + "/Colour#>");
}

} // namespace
} // namespace wq::test
