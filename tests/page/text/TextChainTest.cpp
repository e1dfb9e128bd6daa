// The formatter chain without a site: the embed-tag pattern (entities, captions, the escape in options, majors by
// alternation), the scan that copies the text between tags byte for byte (also after multi-byte characters) and
// the kinds that vanish or stay as written, a child formatter that sees every tag first, the parameter object, the
// facade's style-cache marker, buttons, parameter arrays, query-field elements and the paging figures.

#include "core/templates/PageData.h"
#include "page/text/EmbedParam.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::ElementsAre;
using wq::test::ErrorNumberOf;

// A page bound to a consumer double without a visit: enough for every kind that reads no stored data.
struct Bound {
    // Declared before the page, so the consumer is built first and destroyed last; the page that
    // Begin ties to it does not outlive it.
    std::shared_ptr<test::ConsumerDouble> consumer = std::make_shared<test::ConsumerDouble>();
    WqClass page;
    // The query is put on the request before Begin, so the page starts with it in place.
    // FormatStandardText later hands this string on as the parent parameters.
    explicit Bound(const std::string& query = {}) {
        consumer->context->Request().SetQueryString(query);
        page.Begin(consumer, nullptr, WqPageConsumerWebPage);
    }
    TextFormatter& Facade() { return page.TextFormatterObject(); }
    // Formats under text id 0 with a fresh, empty parameter object, so one call passes no
    // parameters on to the next.
    std::string Format(std::string_view text) {
        EmbedParam param;
        return Facade().FormatWithStandardFormatter(0, text, param);
    }
};

// Writes each match as major|minor|options. A tag without options leaves the third part empty, as
// in "12|3|", and a caption does not show up at all.
std::vector<std::string> Groups(const platform::MatchCollection& matches) {
    std::vector<std::string> found;
    for (const platform::Match& m : matches) {
        found.push_back(m.SubMatchText(0) + "|" + m.SubMatchText(1) + "|" + m.SubMatchText(2));
    }
    return found;
}

TEST(TextChainTest, TheEmbedPatternFindsTagsWithEntitiesCaptionsAndEscapedOptions) {
    Bound bound;
    TextFormatter& facade = bound.Facade();
    // Entity-written brackets open and close a tag just as real ones do. The options end at the
    // colon, so "/opt:caption" gives "opt".
    EXPECT_THAT(Groups(facade.GetEmbedTags("a &lt;#Embed.12.3/opt:caption#&gt; b <#Embed.12.3#>")),
                ElementsAre("12|3|opt", "12|3|"));
    // The pattern hands the escape on undecoded. Turning &#35; back into "#" is a separate step,
    // done by ExpandOptionString.
    EXPECT_THAT(Groups(facade.GetEmbedTags("<#Embed.12.7/a=b&#35;c:Title#>")), ElementsAre("12|7|a=b&#35;c"));
    // a bare "#" ends the tag: here nothing closes it
    EXPECT_THAT(Groups(facade.GetEmbedTags("<#Embed.12.7/a#b#>")), ElementsAre());
    EXPECT_THAT(Groups(facade.GetEmbedTags("<#embed.12.7#>")), ElementsAre()); // case-sensitive
    // An alternative has to match the whole major: 47 and 14 both contain a 4, yet "4|7" picks
    // just 4 and 7.
    EXPECT_THAT(Groups(facade.GetEmbedTagsByMajor("<#Embed.4.1#><#Embed.7.2#><#Embed.47.3#><#Embed.14.4#>", "4|7")),
                ElementsAre("4|1|", "7|2|"));
    // This exact expression for any number is accepted beside lists of numbers, although other
    // groups such as "(4)" are refused below.
    EXPECT_THAT(Groups(facade.GetEmbedTagsByMajor("<#Embed.4.1#><#Embed.7.2#>", R"(\d+)")),
                ElementsAre("4|1|", "7|2|"));
    // The list of majors is checked before it is used: an empty list, an empty alternative at the
    // end or in the middle, a group, a wildcard and a bare \d each raise error 5 instead of
    // running as a pattern.
    for (const char* bad : {"", "4|", "(4)", ".*", "4||7", "\\d"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorNumberOf([&] { facade.GetEmbedTagsByMajor("<#Embed.4.1#>", bad); }), 5);
    }
}

TEST(TextChainTest, TheScanCopiesTheTextAndReplacesEachTagByItsKind) {
    Bound bound;
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // A tag either vanishes or comes back exactly as written, entity brackets and escapes
    // included. The minor counts as well as the major: 33.0 stays and 33.1 goes. Numbers are
    // compared by value but copied as text, so 0034.01 is kept with its zeros while 0047.0
    // vanishes like 47.0. The multi-byte row has characters of two, three and four bytes around
    // the tags; a scan that mixed character and byte positions would cut them or shift the copied
    // pieces.
    const Case cases[] = {
        {"no tag", "<p>plain &amp; simple</p>", "<p>plain &amp; simple</p>"},
        {"empty", "", ""},
        {"a tag alone", "<#Embed.47.1#>", ""},
        {"adjacent tags", "a<#Embed.34.1#><#Embed.40.2#>b", "a<#Embed.34.1#><#Embed.40.2#>b"},
        {"escaped brackets", "&lt;#Embed.99.1#&gt;x", "x"},
        {"a caption is part of the tag", "[<#Embed.33.0:who is it#>]", "[<#Embed.33.0:who is it#>]"},
        {"options with the escape", "<#Embed.34.1/x&#35;y#>", "<#Embed.34.1/x&#35;y#>"},
        {"majors outside the table", "1<#Embed.47.0#>2<#Embed.99.0#>3<#Embed.1.0#>4", "1234"},
        {"minors outside their range", "<#Embed.19.4#><#Embed.25.3#><#Embed.33.1#><#Embed.29.6#>", ""},
        {"the pass-through kinds stay as written",
         "<#Embed.25.0#>|<#Embed.25.2#>|<#Embed.33.0#>|<#Embed.34.9#>|&lt;#Embed.40.1/k#&gt;|<#Embed.29.2#>",
         "<#Embed.25.0#>|<#Embed.25.2#>|<#Embed.33.0#>|<#Embed.34.9#>|&lt;#Embed.40.1/k#&gt;|<#Embed.29.2#>"},
        {"multi-byte text around tags", "\xc3\xa9t\xc3\xa9 <#Embed.47.0#>\xe2\x82\xac<#Embed.34.1#>\xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac<#Embed.34.1#>\xf0\x9f\x98\x80"},
        {"leading zeros", "<#Embed.0034.01#><#Embed.0047.0#>", "<#Embed.0034.01#>"},
    };
    // One page serves all rows, so a row also shows that the tags of the rows before it left
    // nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bound.Format(c.text), c.expected);
    }
}

TEST(TextChainTest, AMajorOrMinorPastThirtyTwoBitsRaisesOverflow) {
    Bound bound;
    // 4294967296 is 2 to the power of 32 and would wrap to major 0 if it were cut to 32 bits; the
    // error keeps such a tag from passing as another kind.
    EXPECT_EQ(ErrorNumberOf([&] { bound.Format("<#Embed.4294967296.0#>"); }), 6);
    // One more than the largest signed 32-bit number, the first value that has to fail. The
    // largest itself, 2147483647, is accepted at the end of this test.
    EXPECT_EQ(ErrorNumberOf([&] { bound.Format("<#Embed.2147483648.0#>"); }), 6);
    // The minor has the same limit, also under a major that is known.
    EXPECT_EQ(ErrorNumberOf([&] { bound.Format("<#Embed.25.99999999999#>"); }), 6);
    EXPECT_EQ(bound.Format("<#Embed.2147483647.0#>"), ""); // the largest major is simply unknown
}

// A child that owns major 44 and hands everything else to its parent.
class ChildFormatter : public ITextFormatter {
public:
    // Not owned. The test sets it before the first call and keeps the parent alive for as long as
    // the child formats.
    StandardTextFormatter* parent = nullptr;
    // The tags in the order they arrive, each with the id of the text it stood in.
    std::vector<std::string> seen;
    // The parent does the scanning and copying. Passing this as the last argument makes it call
    // back the child's ExpandTag for each tag it finds.
    std::string FormatText(long textId, std::string_view text, EmbedParam& param) override {
        return parent->ExpandEmbedTags(textId, text, param, this);
    }
    // Records the tag before deciding about it, so the list also holds tags that the parent turns
    // into nothing. Submatch 0 is the major and submatch 1 the minor, both as text, so "044" would
    // not count as the child's own.
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& param) override {
        seen.push_back(match.Value() + "@" + std::to_string(textId));
        if (match.SubMatchText(0) == "44") {
            return "[local " + match.SubMatchText(1) + " " + param.ParentParamStr() + "]";
        }
        // The parent's answer is returned unchanged, so a kept or vanished tag looks the same as
        // it would without a child.
        return static_cast<IParentTextFormatter&>(*parent).ExpandTag(textId, match, param);
    }
    // Nothing to release here: the test that made the parent also shuts it down.
    void ShutDown() override {}
};

TEST(TextChainTest, AChildSeesEveryTagFirstAndGetsTheParentsOutputForTheRest) {
    Bound bound;
    StandardTextFormatter parent;
    // A formatter used without the facade has to be tied to its page before it formats, and is
    // shut down by hand at the end.
    parent.Configure(bound.page);
    ChildFormatter child;
    child.parent = &parent;
    EmbedParam param("p=1");
    // 44.2 becomes the child's text with its minor and the parent string, 34.5 returns as written,
    // and 47.9 vanishes, which leaves "c" and "d" side by side.
    EXPECT_EQ(child.FormatText(7, "a<#Embed.44.2#>b<#Embed.34.5#>c<#Embed.47.9#>d", param),
              "a[local 2 p=1]b<#Embed.34.5#>cd");
    EXPECT_THAT(child.seen, ElementsAre("<#Embed.44.2#>@7", "<#Embed.34.5#>@7", "<#Embed.47.9#>@7"));
    // Alone, the standard formatter does not know major 44: it vanishes.
    EXPECT_EQ(static_cast<ITextFormatter&>(parent).FormatText(0, "x<#Embed.44.2#>y", param), "xy");
    parent.ShutDown();
}

// A child whose tag of major 44 formats a text of its own with the same parent, and then still sees the tags after.
class NestingChild : public ChildFormatter {
public:
    // Enters the same parent again while that parent is still in the middle of scanning the outer
    // text.
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& param) override {
        if (match.SubMatchText(0) == "44") {
            seen.push_back("nested");
            // FormatText names no child, so the inner tag 34.0 goes straight to the parent and
            // does not appear in the seen list.
            return "{" + static_cast<ITextFormatter&>(*parent).FormatText(0, "in<#Embed.34.0#>", param) + "}";
        }
        // The qualified name calls the base version directly. An unqualified call would come back
        // to this override without end.
        return ChildFormatter::ExpandTag(textId, match, param);
    }
};

TEST(TextChainTest, ATextFormattedWhileATagExpandsLeavesTheChildInPlace) {
    Bound bound;
    StandardTextFormatter parent;
    parent.Configure(bound.page);
    NestingChild child;
    child.parent = &parent;
    EmbedParam param;
    // The output alone cannot prove the point, since the parent keeps 40.1 as written whether or
    // not the child was asked. The seen list below decides it.
    EXPECT_EQ(child.FormatText(1, "a<#Embed.44.1#>b<#Embed.40.1#>", param), "a{in<#Embed.34.0#>}b<#Embed.40.1#>");
    // the tag after the nested text still reached the child
    EXPECT_THAT(child.seen, ElementsAre("nested", "<#Embed.40.1#>@1"));
    parent.ShutDown();
}

TEST(TextChainTest, ExpandOptionStringTurnsTheEscapesBack) {
    // Just the two characters that have a meaning inside a tag are decoded, "#" and ":". Other
    // entities, such as &#36; and &amp;, stay for the browser.
    EXPECT_EQ(StandardTextFormatter::ExpandOptionString("a&#35;b&#58;c&#35;&#58;&#36;&amp;"), "a#b:c#:&#36;&amp;");
    // An escape counts only as a whole with its semicolon: this string begins with "&#35" and ends
    // with "58;", but holds neither entity.
    EXPECT_EQ(StandardTextFormatter::ExpandOptionString("&#3558;"), "&#3558;");
}

TEST(TextChainTest, TheParameterObjectGivesTheStringOfEachKindAndInstance) {
    EmbedParam param("parent");
    param.FormRecordParamStr("record");
    // With no instance strings read yet, an instance number falls back to the parent string.
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 5), "parent"); // before ConfigureInstParams
    const auto document = platform::XmlDocument::Create();
    ASSERT_TRUE(document->loadXML(
        R"(<Record InstParamStr5="a=1" InstParamStr2="" InstParamStrX="no" instparamstr3="no" InstParamStr07="b=2"/>)"));
    // Reads the attributes of the root element. The number after InstParamStr is taken by value,
    // so "07" serves instance 7; a name ending in a letter gives no instance.
    param.ConfigureInstParams(*document->documentElement());
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 5), "a=1");
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 7), "b=2");
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 2), "parent"); // an empty entry
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 3), "parent"); // the name is case-sensitive
    EXPECT_EQ(param.GetParamStr(ParamStrTypeParent, 0), "parent");
    // The record string is the same for every instance: the entry "a=1" for instance 5 replaces
    // the parent string and leaves this one alone.
    EXPECT_EQ(param.GetParamStr(ParamStrTypeFormRecord, 5), "record");
    // A kind that is neither parent nor form record gives an empty string and no error.
    EXPECT_EQ(param.GetParamStr(2, 5), "");
}

TEST(TextChainTest, FormatStandardText2TakesRowsOfKindsOrAPlainParentString) {
    // A double of the standard formatter that shows the parameter strings it was handed.
    struct Showing : StandardTextFormatter {
        std::string FormatText(long, std::string_view text, EmbedParam& param) override {
            return std::string(text) + "|" + param.ParentParamStr() + "|" + param.FormRecordParamStr();
        }
    };
    struct Factory : FormatterFactory {
        // The facade gets its standard formatter from here, so its calls end in the double, whose
        // output reads text|parent|record.
        std::shared_ptr<StandardTextFormatter> NewStandardTextFormatter() override {
            return std::make_shared<Showing>();
        }
    };
    Bound bound("q=1");
    // Set before the first formatting call, so that each result below comes from the double.
    bound.Facade().SetFormatterFactory(std::make_shared<Factory>());
    using platform::Variant;
    using platform::VariantArray;
    // Each row is a pair of kind and string: 1 fills the record string and 0 the parent string.
    // The row of kind 5 is skipped, and of two rows with one kind the later wins, so "y" gives way
    // to "later".
    const Variant rows(VariantArray{
        Variant(VariantArray{Variant(1), Variant("x")}), Variant(VariantArray{Variant(0), Variant("y")}),
        Variant(VariantArray{Variant(5), Variant("ignored")}), Variant(VariantArray{Variant(0), Variant("later")})});
    EXPECT_EQ(bound.Facade().FormatStandardText2("t", rows), "t|later|x");
    EXPECT_EQ(bound.Facade().FormatStandardText2("t", Variant("plain")), "t|plain|");
    // A single value that is no array becomes the parent string, a number by way of its text.
    EXPECT_EQ(bound.Facade().FormatStandardText2("t", Variant(12)), "t|12|");
    // Without a parameter argument the parent string is the request's query, here the one given to
    // Bound.
    EXPECT_EQ(bound.Facade().FormatStandardText("t"), "t|q=1|");
}

TEST(TextChainTest, TheStyleCacheMarkerIsReplacedInsideTagsOnly) {
    Bound bound;
    // Inside a tag the marker is replaced wherever it stands, also as part of a longer value:
    // "wqStyleCacheId-b" becomes "15-b". The same word between the tags is page text and stays.
    EXPECT_EQ(
        bound.Facade().ReplaceStyleCacheId(
            R"(<a class="x wqStyleCacheId" title="wqStyleCacheId-b">wqStyleCacheId</a><i id="wqStyleCacheId">)", 15),
        R"(<a class="x 15" title="15-b">wqStyleCacheId</a><i id="15">)");
    EXPECT_EQ(bound.Facade().ReplaceStyleCacheId("no tag: wqStyleCacheId", 3), "no tag: wqStyleCacheId");
    // Two markers without a gap are two replacements, so the result is 1 and 1, not the number
    // eleven.
    EXPECT_EQ(bound.Facade().ReplaceStyleCacheId("<p wqStyleCacheIdwqStyleCacheId>", 1), "<p 11>");
}

TEST(TextChainTest, AButtonWritesOnlyTheAttributesItIsGiven) {
    Bound bound;
    // Empty id, click and style arguments write no attribute. The two mouse handlers are written
    // even when the hover class is empty, and then clear the class while the pointer is over the
    // button.
    EXPECT_EQ(bound.Facade().GetButton("", "button", "Go", "", "btn", "", ""),
              "<input type=\"button\" value=\"Go\"  class=\"btn\" onmouseover=\"this.className='';\" "
              "onmouseout=\"this.className='btn';\"  />");
    // The id is written twice, as id and as name. The comparison is exact, double blanks included,
    // so a change in spacing fails here.
    EXPECT_EQ(bound.Facade().GetButton("b1", "submit", "Send", "go()", "c", "o", "width:2em"),
              "<input type=\"submit\" value=\"Send\" onclick=\"go()\" style=\"width:2em\"  class=\"c\" "
              "onmouseover=\"this.className='o';\" onmouseout=\"this.className='c';\" id=\"b1\" name=\"b1\"  />");
}

TEST(TextChainTest, AQueryFieldElementShowsItsEmbedItsRichTextOrItsStyledContent) {
    struct Showing : StandardTextFormatter {
        // The braces mark what went through the formatter; a result without them was taken from
        // the xml directly.
        std::string FormatText(long, std::string_view text, EmbedParam& param) override {
            return "{" + std::string(text) + "|" + param.FormRecordParamStr() + "}";
        }
    };
    struct Factory : FormatterFactory {
        std::shared_ptr<StandardTextFormatter> NewStandardTextFormatter() override {
            return std::make_shared<Showing>();
        }
    };
    Bound bound;
    TextFormatter& facade = bound.Facade();
    facade.SetFormatterFactory(std::make_shared<Factory>());
    const auto document = platform::XmlDocument::Create();
    ASSERT_TRUE(document->loadXML(
        "<R><F1 recordparams=\"r=9\"><Embed Id=\"3\">three</Embed><Embed Id=\"0\">zero</Embed>own</F1>"
        "<F2 recordparams=\"r=2\"><RichText>&lt;b&gt;rich&lt;/b&gt;</RichText></F2>"
        "<F3><a href=\"x.wq?a=1&amp;b=&quot;2\" target=\"_top\"><RichText>linked</RichText></a></F3>"
        "<F4>line one\nline two<a href=\"y\">link</a><i>kept</i></F4></R>"));
    // Looks the element up anew at each use and returns the node of the document itself, not a
    // copy. The calls below dereference it, so the name has to exist.
    const auto field = [&](const char* name) { return document->documentElement()->selectSingleNode(name); };
    // The embed with the wanted id is shown in place of the field's own text.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F1"), 3, false, nullptr, nullptr, ""), "three");
    // No embed has id 5, so the one with id 0 steps in.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F1"), 5, false, nullptr, nullptr, ""), "zero");
    // Without embeds the element's content is shown. The line feed in the text becomes a break,
    // and child elements keep their markup.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F4"), 0, false, nullptr, nullptr, ""),
              "line one<br />line two<a href=\"y\">link</a><i>kept</i>");
    EmbedParam param;
    // The rich text is unescaped first and then formatted, with the field's recordparams as record
    // string.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F2"), 0, true, &param, nullptr, ""), "{<b>rich</b>|r=2}");
    EXPECT_EQ(param.FormRecordParamStr(), "r=2"); // the caller's object takes the record's parameters
    // The link stays around the formatted text with its attributes escaped again. A null parameter
    // object is allowed, and as F3 has no recordparams the record string is empty.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F3"), 0, true, nullptr, nullptr, ""),
              "<a href=\"x.wq?a=1&amp;b=&quot;2\" target=\"_top\">{linked|}</a>");
    // without the rich-text flag the element's xml is shown as it is
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F2"), 0, false, nullptr, nullptr, ""),
              "<RichText>&lt;b&gt;rich&lt;/b&gt;</RichText>");
    // With a style, bare text gets a span around it, while in a link the span goes inside the
    // anchor so that it reaches the link text. Other elements, here the i, are left without one.
    EXPECT_EQ(facade.GetQueryFieldElHtml(*field("F4"), 0, false, nullptr, document.get(), "color:red"),
              "<span style=\"color:red\">line one<br />line two</span><a href=\"y\"><span "
              "style=\"color:red\">link</span></a><i>kept</i>");
    // the record itself is not changed by the styled copy
    EXPECT_EQ(field("F4")->selectSingleNode("a")->xml(), "<a href=\"y\">link</a>");
}

// The walk that finds a record's field or a field's embed selects what the path name[@attribute='value'] selects.
TEST(TextChainTest, ChildElementSelectsWhatTheAttributePathSelects) {
    const auto document = platform::XmlDocument::Create();
    // The record is laid out to mislead a careless walk: a text and a comment node come first,
    // "10" and " 1" stand before "1", an Embed shares the id, one Field is nested, and two have
    // the same id.
    ASSERT_TRUE(document->loadXML("<Record>text<!-- note --><Field FieldId=\"10\" n=\"ten\"/>"
                                  "<Embed FieldId=\"1\" n=\"embed\"/><Field FieldId=\" 1\" n=\"blank\"/>"
                                  "<Field n=\"none\"><Field FieldId=\"7\" n=\"nested\"/></Field>"
                                  "<Field FieldId=\"1\" n=\"one\"/><Field FieldId=\"1\" n=\"second\"/>"
                                  "<Field FieldId=\"\" n=\"empty\"/></Record>"));
    const auto record = document->documentElement();
    struct Case {
        const char* name;
        const char* attribute;
        const char* value;
        const char* found; // the n attribute of the element found, "" for none
    };
    // The first direct child with the exact value wins: "one" and not "second", and nothing for
    // the nested 7. An empty value finds the Field whose attribute is empty, not the earlier one
    // that lacks the attribute. Element and attribute names are both case-sensitive.
    const Case cases[] = {
        {"Field", "FieldId", "1", "one"},  {"Field", "FieldId", "10", "ten"},  {"Field", "FieldId", "7", ""},
        {"Field", "FieldId", "", "empty"}, {"Embed", "FieldId", "1", "embed"}, {"Field", "FieldId", " 1", "blank"},
        {"Field", "fieldid", "1", ""},     {"field", "FieldId", "1", ""},      {"Field", "n", "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.attribute + " '" + c.value + "'");
        const auto walked = TextFormatter::ChildElement(*record, c.name, c.attribute, c.value);
        const auto selected =
            record->selectSingleNode(std::string(c.name) + "[@" + c.attribute + "='" + c.value + "']");
        // Both ways have to give the same node, or both none; equal content would not be enough.
        EXPECT_EQ(walked, selected);
        // Pins the expected element as well, so the walk and the path cannot agree on a wrong one.
        EXPECT_EQ(walked ? walked->getAttribute("n").value_or("") : "", c.found);
    }
}

TEST(TextChainTest, TheFacadeNeedsItsPageAndDropsItOnShutDown) {
    // Made without a page, so there is nothing to format with and the call raises error 91.
    TextFormatter loose;
    EXPECT_EQ(ErrorNumberOf([&] { loose.FormatStandardText("x"); }), 91);
    Bound bound;
    TextFormatter& facade = bound.Facade();
    EXPECT_EQ(&facade, &bound.page.TextFormatterObject()); // one facade per page
    facade.QueryCallStack().Push("Q1");
    EXPECT_EQ(facade.QueryCallStack().GetStackStr(), "Q1");
    // The reference stays usable after this; what is gone is the tie to the page, and the calls
    // below fail as they do on a facade that had none.
    facade.ShutDown();
    EXPECT_EQ(ErrorNumberOf([&] { facade.FormatStandardText("x"); }), 91);
    EXPECT_EQ(ErrorNumberOf([&] { facade.QueryCallStack(); }), 91);
}

TEST(TextChainTest, PagingFigures) {
    struct Case {
        // The start point counts from zero, while the first and last record and the page count
        // from one.
        long size, start, total;
        long first, last, page, pages;
    };
    // Size 10, start 20 and total 25 give first 21, last 25 (30 is cut to the total), page 20 / 10
    // + 1 = 3 and three pages. Start 9 is still page 1, with records 10 to 19. An empty result has
    // last 0, below first 1, and no pages. Page size 0 puts everything on one page. A start past
    // the end, 50 of 20, falls back to first 1 and page 1, with the total as last record.
    const Case cases[] = {
        {10, 0, 25, 1, 10, 1, 3},
        {10, 20, 25, 21, 25, 3, 3},
        {10, 9, 25, 10, 19, 1, 3},
        {10, 0, 0, 1, 0, 1, 0},
        {0, 0, 25, 1, 25, 1, 1},
        {10, 50, 20, 1, 20, 1, 2},
        {10, 10, 20, 11, 20, 2, 2},
        {3, 0, 1, 1, 1, 1, 1},
        // start points and page sizes at the end of the 32-bit range: computed without overflowing
        {10, 2147483640, 5, 1, 5, 1, 1},
        {10, 2147483647, 137, 1, 137, 1, 14},
        {2147483647, 2147483647, 137, 1, 137, 1, 1},
        {2147483647, 0, 2147483647, 1, 2147483647, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.start) + " " + std::to_string(c.total));
        PageData data;
        data.Configure(c.size, c.start, c.total);
        EXPECT_EQ(data.PageSize(), c.size);
        // The start point is returned as given, even where the figures below fall back because it
        // lies past the end.
        EXPECT_EQ(data.StartPoint(), c.start);
        EXPECT_EQ(data.TotalRecords(), c.total);
        EXPECT_EQ(data.FirstRecord(), c.first);
        EXPECT_EQ(data.LastRecord(), c.last);
        EXPECT_EQ(data.PageNumber(), c.page);
        EXPECT_EQ(data.TotalPages(), c.pages);
    }
    PageData fresh;
    // Before Configure the figures are zero, unlike those of an empty result, which has page 1 and
    // first record 1.
    EXPECT_EQ(fresh.TotalPages() + fresh.PageNumber() + fresh.FirstRecord(), 0);
}

} // namespace
} // namespace wq::page
