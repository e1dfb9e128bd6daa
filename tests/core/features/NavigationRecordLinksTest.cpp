// Links generated from the records of the views a page's text places (through doubles of the
// query engine and the direct URLs): ordinals and link ids, child parameters, deciders, direct-URL
// rewriting; the include path, the link-parameter merge, the record-parameter match and the
// permission probe; and in the document, a page listed under each of its record links and an
// include path opening one occurrence.
#include "tests/core/features/NavigationFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/DirectURLs.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the doubles were asked, in order.
struct Calls {
    std::vector<std::string> log;
    // The answer OutputPageDouble gives for any view. A test sets it before it generates links.
    std::string recordsXml;
};

// Like the other doubles, holds a plain pointer to the fixture's Calls, so it must not be used
// after the fixture is gone.
struct OutputPageDouble : QueryOutputPage {
    Calls* calls;
    explicit OutputPageDouble(Calls* c) : calls(c) {}
    void CookieString(std::string_view cookie) override { calls->log.push_back("cookie " + std::string(cookie)); }
    platform::XmlDocumentPtr GetExpandedDom3(long textId, std::string_view) override {
        calls->log.push_back("expand " + std::to_string(textId));
        auto document = platform::XmlDocument::Create();
        // Records that don't parse reach the navigation code as a null document.
        return document->loadXML(calls->recordsXml) ? document : nullptr;
    }
};
// The 70 leads on to the template: "template 70" in the log shows that the id was taken from the
// instance and not from the embed marker.
struct InstanceDouble : FormTemplateInstance {
    long FormTemplateId() override { return 70; }
};
struct TemplateDouble : formTemplate {
    Calls* calls;
    explicit TemplateDouble(Calls* c) : calls(c) {}
    std::shared_ptr<QueryOutputPage> GetOutputPageWithInstance2(FormTemplateInstance&, std::string_view params,
                                                                bool apply) override {
        // Logs the parameters as they arrive, which lets a test see whether the parent link's or
        // the caller's child parameters were used.
        calls->log.push_back("output [" + std::string(params) + "] " + (apply ? "applied" : "not applied"));
        return std::make_shared<OutputPageDouble>(calls);
    }
};
// Accepts any instance or template id, so a wrong id shows up in the log and not as a null result.
struct FormTemplatesDouble : FormTemplates {
    Calls* calls;
    explicit FormTemplatesDouble(Calls* c) : calls(c) {}
    std::shared_ptr<FormTemplateInstance> GetFormTemplateInstance(long instanceId) override {
        calls->log.push_back("instance " + std::to_string(instanceId));
        return std::make_shared<InstanceDouble>();
    }
    std::shared_ptr<formTemplate> GetFormTemplate(long formTemplateId) override {
        calls->log.push_back("template " + std::to_string(formTemplateId));
        return std::make_shared<TemplateDouble>(calls);
    }
};
struct FeaturesDouble : Features {
    std::shared_ptr<FormTemplatesDouble> formTemplates;
    explicit FeaturesDouble(Calls* c) : formTemplates(std::make_shared<FormTemplatesDouble>(c)) {}
    // The return type needs the `wq::` because inside this class the plain name FormTemplates
    // means the method.
    Service<wq::FormTemplates> FormTemplates() override { return formTemplates; }
};
struct DirectURLsDouble : DirectURLs {
    Calls* calls;
    explicit DirectURLsDouble(Calls* c) : calls(c) {}
    std::string CheckForDirectURL(std::string_view directUrl) override {
        calls->log.push_back("direct " + std::string(directUrl));
        // Knows just the addresses that begin with "about"; an empty string means there is no such
        // direct URL. The target has a query of its own, so a test can see which query ends up in
        // the link.
        return directUrl.starts_with("about") ? "42/page.wq?lost=1" : "";
    }
};

class NavigationRecordLinksTest : public NavigationTest {
protected:
    // Both factories are replaced before the visit is handed to the test, so its services are
    // first asked for with the doubles in place. The lambdas capture the fixture, which therefore
    // has to outlive the visit.
    ScopedVisit DoubledVisit() {
        auto visit = Visit();
        visit->SetFeaturesFactory([this] { return std::make_shared<FeaturesDouble>(&calls); });
        visit->SetDirectURLsFactory([this] { return std::make_shared<DirectURLsDouble>(&calls); });
        return visit;
    }
    // A parent link of the page with navigation id 12 under the link id "5".
    static platform::XmlNodePtr ParentLink(const platform::XmlDocumentPtr& document) {
        // Builds Navigation > Link > Link and returns the inner link. The outer link and the root
        // are there to show how far a selection climbs.
        auto root = document->createElement("Navigation");
        document->appendChild(root);
        auto section = document->createElement("Link");
        root->appendChild(section);
        auto link = document->createElement("Link");
        // This id becomes the prefix of the generated ones: "5", then "_12" for the navigation id,
        // then "o1" for the first ordinal, giving "5_12o1".
        link->setAttribute("LinkId", "5");
        section->appendChild(link);
        return link;
    }
    static std::vector<std::string> ChildLinks(const platform::XmlNode& parent) {
        std::vector<std::string> rows;
        for (const auto& link : parent.selectNodes("Link")) {
            // A row reads: link id, [text], target, child parameters. A missing target leaves two
            // spaces in a row, and missing child parameters show as "-".
            std::string row = link->getAttribute("LinkId").value_or("") + " [" + link->text() + "] " +
                              link->getAttribute("Target").value_or("") + " " +
                              link->getAttribute("childparams").value_or("-");
            // Written only when the attribute exists, so "Selected=0" and no Selected at all give
            // different rows.
            for (const char* name : {"Selected", "Decider"}) {
                if (const auto value = link->getAttribute(name)) {
                    row += " " + std::string(name) + "=" + *value;
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Google Test creates a new fixture for each test, so the log starts empty and recordsXml has
    // to be set again.
    Calls calls;
};

// One record for each case: a direct URL, an ordinary address, an empty field, and rich text
// without an address.
constexpr const char* kRecords = R"(<Records>
  <Record ParameterString="form_3.replyids=1" FieldId="11"><Field><a href="../about?x=1">One</a></Field></Record>
  <Record ParameterString="form_3.replyids=2" FieldId="12"><Field><a href="../42/two.wq">Two</a></Field></Record>
  <Record ParameterString="form_3.replyids=5"><Field></Field></Record>
  <Record ParameterString="form_3.replyids=9" FieldId="13"><Field><RichText>Nine <b>bold</b></RichText></Field></Record>
</Records>)";

TEST_F(NavigationRecordLinksTest, RecordsBecomeNumberedChildLinks) {
    calls.recordsXml = kRecords;
    auto visit = DoubledVisit();
    auto document = platform::XmlDocument::Create();
    auto parent = ParentLink(document);
    // The first marker is written with entities and still recognised; its 7 is the instance that
    // gets asked. The second, Embed.11.8, places no view: the log below holds no "instance 8". The
    // parent has no childparams here, so the sixth argument goes to the view.
    visit->Navigation()->AddViewRecordLinks(*parent, "a &lt;#Embed.12.7:q&#35;1#&gt; b <#Embed.11.8:x#>", 12, 34, "",
                                            "form_3.replyids=1,2", 0, false, ExtraNavDetailTypeNone, true, {400, ""});
    // The empty record takes no ordinal; the direct URL becomes its target's head and query.
    EXPECT_THAT(ChildLinks(*parent),
                ElementsAre("5_12o1 [One] ../42/?lost=1 form_3.replyids=1",
                            "5_12o2 [Two] ../42/two.wq form_3.replyids=2", "5_12o3 [Nine bold]  form_3.replyids=9"));
    // The list is exact: one direct-URL lookup, none for "../42/two.wq", and no cookie call. The
    // lookup for "../about?x=1" drops the "../" but keeps the query. Its answer
    // "42/page.wq?lost=1" becomes "../42/?lost=1", so the link's own x=1 is gone.
    EXPECT_THAT(calls.log, ElementsAre("instance 7", "template 70", "output [form_3.replyids=1,2] applied", "expand 0",
                                       "direct about?x=1"));
    // The record links all stand for the same page, with the navigation and feature id passed in;
    // link id and child parameters tell them apart.
    for (const auto& link : parent->selectNodes("Link")) {
        EXPECT_EQ(link->getAttribute("encoded"), "1");
        EXPECT_EQ(link->getAttribute("NavigationId"), "12");
        EXPECT_EQ(link->getAttribute("FeatureId"), "34");
    }
}

TEST_F(NavigationRecordLinksTest, OneChosenDeciderStaysSelectedAndSelectsItsAncestors) {
    calls.recordsXml = kRecords;
    auto visit = DoubledVisit();
    auto document = platform::XmlDocument::Create();
    auto parent = ParentLink(document);
    // The parent's own childparams take precedence: they reach the view in place of the sixth
    // argument "ignored", as the last check confirms.
    parent->setAttribute("childparams", "form_3.replyids=1,2");
    // 12 is the chosen decider field and matches the FieldId of the second record. The false after
    // the detail type turns direct-URL rewriting off, so the first target stays "../about?x=1".
    visit->Navigation()->AddViewRecordLinks(*parent, "<#Embed.12.7:q#>", 12, 34, "form_3.replyids=6&y=2", "ignored", 12,
                                            true, ExtraNavDetailTypeNone, false, {400, ""});
    // The link parameters are added to "../42/two.wq", which has no query, but not to
    // "../about?x=1", whose query shares no name with them. The third link has no address, and
    // gets neither a target nor the two attributes.
    EXPECT_THAT(ChildLinks(*parent),
                ElementsAre("5_12o1 [One] ../about?x=1 form_3.replyids=1 Selected=0 Decider=0",
                            "5_12o2 [Two] ../42/two.wq?form_3.replyids=6&y=2 form_3.replyids=2 Selected=-1 Decider=-1",
                            "5_12o3 [Nine bold]  form_3.replyids=9"));
    // -1 stands for true. The selection climbs from the chosen record link through its parent and
    // the section, and stops below the root, which is no link.
    EXPECT_EQ(parent->getAttribute("Selected"), "-1");
    EXPECT_EQ(parent->parentNode()->getAttribute("Selected"), "-1");
    EXPECT_EQ(parent->parentNode()->parentNode()->getAttribute("Selected"), std::nullopt);
    EXPECT_THAT(calls.log, ::testing::Contains("output [form_3.replyids=1,2] applied"));
}

TEST_F(NavigationRecordLinksTest, AChildQueryParameterAttributeOfTheInstanceBecomesTheChildParameters) {
    // The view writes "childqueryparams" + instance id on a record that passes parameters to a child query.
    calls.recordsXml = R"(<Records>
  <Record ParameterString="form_3.replyids=1" childqueryparams7="form_3.replyids=1&amp;form_4.userid=2&amp;">
    <Field>One</Field></Record>
  <Record ParameterString="form_3.replyids=2" childqueryparams8="other"><Field>Two</Field></Record>
</Records>)";
    auto visit = DoubledVisit();
    auto document = platform::XmlDocument::Create();
    auto parent = ParentLink(document);
    visit->Navigation()->AddViewRecordLinks(*parent, "<#Embed.12.7:q#>", 12, 34, "", "", 0, false,
                                            ExtraNavDetailTypeNone, false, {400, ""});
    // The instance is 7, so childqueryparams7 replaces the first record's ParameterString, its
    // trailing "&" included. The second record has the attribute for instance 8 only and falls
    // back to its ParameterString.
    EXPECT_THAT(ChildLinks(*parent),
                ElementsAre("5_12o1 [One]  form_3.replyids=1&form_4.userid=2&", "5_12o2 [Two]  form_3.replyids=2"));
}

TEST_F(NavigationRecordLinksTest, MergeMatchAndIntersect) {
    struct Merge {
        const char* url;
        const char* params;
        const char* expected;
    };
    // A parameter already in the address keeps its value. The others are added if the address has
    // no query or shares a name with them: replyids=4 stays and x=1 is appended. Without a shared
    // name ("b=2" and "a=1") the address is left as it was. A trailing "&" is not doubled.
    for (const Merge& m :
         {Merge{"page.asp?form_3.replyids=4", "form_3.replyids=9&x=1", "page.asp?form_3.replyids=4&x=1"},
          Merge{"page.asp", "a=1", "page.asp?a=1"}, Merge{"page.asp?b=2", "a=1", "page.asp?b=2"},
          Merge{"p?form_1.userid=3&", "form_1.userid=4&z=9", "p?form_1.userid=3&z=9"},
          Merge{"p?form_1.userid=3", "form_1.userid=4", "p?form_1.userid=3"}}) {
        SCOPED_TRACE(m.url);
        EXPECT_EQ(Navigation::MergeLinkParams(m.url, m.params), m.expected);
    }
    auto visit = Visit();
    struct Match {
        const char* record;
        const char* inherited;
        bool expected;
    };
    // Only names found on both sides are compared, and every one of them must share an id:
    // replyids 2 agrees in the last case, but 8 against 7 for form_4 rejects the record. No shared
    // name counts as a match, while empty inherited parameters never match.
    for (const Match& m :
         {Match{"form_3.replyids=1", "", false}, Match{"form_3.replyids=1", "x=1", true},
          Match{"form_3.replyids=1", "form_3.replyids=1,2", true},
          Match{"form_3.replyids=4", "form_3.replyids=1,2", false}, Match{"a=1", "form_3.replyids=1,2", true},
          Match{"form_3.replyids=2&form_4.replyids=8", "form_3.replyids=2&form_4.replyids=7", false}}) {
        SCOPED_TRACE(std::string(m.record) + " / " + m.inherited);
        EXPECT_EQ(visit->Navigation()->RecordParamsMatch(m.record, m.inherited), m.expected);
    }
    // Whole ids are compared, so 3 is not found in "13,". The empty pieces around a comma are no
    // ids, so two such lists don't intersect.
    EXPECT_TRUE(Navigation::IdListsIntersect("1,2,3", "3"));
    EXPECT_FALSE(Navigation::IdListsIntersect("1,2,3", "13,"));
    EXPECT_FALSE(Navigation::IdListsIntersect(",", ","));
}

TEST_F(NavigationRecordLinksTest, IncludeLevelsFollowTheLinkIdPath) {
    auto visit = Visit();
    const auto levels = [&](long top, long featureId, const std::string& linkId) {
        std::vector<std::string> out;
        for (const auto& level : visit->Navigation()->GetIncludeLevels(top, featureId, linkId)) {
            // One entry per level, as navigation id / ordinal.
            out.push_back(Id(level.NavId()) + "/" + Id(level.Level()));
        }
        return out;
    };
    // The first number of a link id is looked up in the tree and brings its ancestors along, with
    // ordinal 0. In the path "_12o3_13" each later part adds one level: 12 with ordinal 3, then 13
    // with ordinal 0.
    EXPECT_THAT(levels(0, 0, Id(fNav)), ElementsAre(Id(s2Nav) + "/0", Id(fNav) + "/0"));
    EXPECT_THAT(levels(0, 0, Id(fNav) + "_12o3_13"), ElementsAre(Id(s2Nav) + "/0", Id(fNav) + "/0", "12/3", "13/0"));
    // With an empty link id, the feature id finds the page and gives the same levels.
    EXPECT_THAT(levels(0, f, ""), ElementsAre(Id(s2Nav) + "/0", Id(fNav) + "/0"));
    // Neither text without digits nor an empty link id names a page, and feature id 0 offers no
    // other start.
    EXPECT_THAT(levels(0, 0, "no digits"), ElementsAre());
    EXPECT_THAT(levels(0, 0, ""), ElementsAre());
    // The top itself, or a page not below it, gives no levels, not even those of later matches.
    EXPECT_THAT(levels(s2Nav, 0, Id(s2Nav) + "_12o3"), ElementsAre());
    EXPECT_THAT(levels(s1Nav, 0, Id(fNav) + "_12o3"), ElementsAre());
}

TEST_F(NavigationRecordLinksTest, GroupsHaveThePermissionOnThePageAskedAboutOnly) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    auto webmaster = UserOf(*visit, webmasterId);
    const auto nav = visit->Navigation();
    // The second argument lists group ids that count in addition to the user's own.
    EXPECT_TRUE(nav->UserGroupsHavePermission(member.get(), "", "View Page", a));
    // Other pages grant members "View Page"; E does not.
    EXPECT_FALSE(nav->UserGroupsHavePermission(member.get(), "", "View Page", e));
    // F's set has a row for members, but it is a deny row and so gives no permission.
    EXPECT_FALSE(nav->UserGroupsHavePermission(member.get(), "", "View Page", f));
    // The same member who was refused on E gets in once the staff group is passed along.
    EXPECT_TRUE(nav->UserGroupsHavePermission(member.get(), Id(staff), "View Page", e));
    // Passed groups are enough without a user, and a trailing comma does no harm. With no user and
    // no usable ids, as in the next two checks, the answer is no.
    EXPECT_TRUE(nav->UserGroupsHavePermission(nullptr, Id(staff) + ",", "View Page", e));
    EXPECT_FALSE(nav->UserGroupsHavePermission(nullptr, "", "View Page", a));
    EXPECT_FALSE(nav->UserGroupsHavePermission(nullptr, "x;y", "View Page", a));
    // E's set has no grant for the webmaster group; the webmaster passes regardless.
    EXPECT_TRUE(nav->UserGroupsHavePermission(webmaster.get(), "", "View Page", e));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(NavigationRecordLinksTest, APageListedUnderEachRecordLinkAndAnIncludePathOpeningOneOccurrence) {
    calls.recordsXml = R"(<Records>
  <Record ParameterString="r=1"><Field>First</Field></Record>
  <Record ParameterString="r=2"><Field>Second</Field></Record>
</Records>)";
    // The marker goes into the override of S1's navigation row, so S1 becomes the page whose text
    // places the view. It has to be written before the document is built.
    Admin().Exec("UPDATE " + Db() + ".navigation SET override = '<#Embed.12.7:q#>' WHERE navigationid = " + Id(s1Nav));
    auto visit = DoubledVisit();
    auto member = UserOf(*visit, memberId);
    // Each part of a link id is "_", the navigation id, "o" and an ordinal. Ordinary page links
    // have ordinal 0, and record links count from 1.
    const std::string s1Id = "_" + Id(s1Nav) + "o";
    auto both = visit->Navigation()->GetSiteDom2(0, 2, member.get(), "View Page", true, 0, false, false, false, false,
                                                 false, false, true, "", "", ExtraNavDetailTypeNone, "", "");
    // S1 shows its two record links first, each with the visible children A and C below it, and
    // then A and C once more directly. Hidden B is missing, and S2 stays empty because the member
    // may see none of its children.
    EXPECT_THAT(Outline(both), ElementsAre("S1", " S1#" + s1Id + "0" + s1Id + "1", "  A", "  C",
                                           " S1#" + s1Id + "0" + s1Id + "2", "  A", "  C", " A", " C", "S2", "T"));
    // Outline copes with a null document but the query below does not, so the test has to stop
    // here.
    ASSERT_TRUE(both);
    std::vector<std::string> aIds;
    for (const auto& link : both->selectNodes("//Link[@FeatureId='" + Id(a) + "']")) {
        aIds.push_back(link->getAttribute("LinkId").value_or(""));
    }
    // The path keeps the three occurrences of A apart. With S1 at navigation id 7 and A at 8 they
    // are "_7o0_7o1_8o0", "_7o0_7o2_8o0" and "_7o0_8o0".
    EXPECT_THAT(aIds, ElementsAre(s1Id + "0" + s1Id + "1_" + Id(aNav) + "o0",
                                  s1Id + "0" + s1Id + "2_" + Id(aNav) + "o0", s1Id + "0_" + Id(aNav) + "o0"));
    // One level, with the path to the second record link: only that occurrence opens.
    auto one = visit->Navigation()->GetSiteDom2(0, 1, member.get(), "View Page", false, 0, false, false, false, false,
                                                false, false, true, "", "", ExtraNavDetailTypeNone, "",
                                                Id(s1Nav) + "_" + Id(s1Nav) + "o2");
    // With S1 at 7 the include path is "7_7o2": S1 itself, then its second record link. A and C
    // appear under that link alone, neither under the first record link nor directly under S1.
    EXPECT_THAT(Outline(one), ElementsAre("S1", " S1#" + s1Id + "0" + s1Id + "1", " S1#" + s1Id + "0" + s1Id + "2",
                                          "  A", "  C", "S2", "T"));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
