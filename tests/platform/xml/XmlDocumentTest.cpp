/*
 * Checks XmlDocument and its nodes: parsing, whitespace, serialising, attributes, tree edits,
 * typed values, selection properties, locking and the walk by XmlNodeRef. Most tests parse a
 * literal or build a tree with the create and append calls, change it, and compare the result of
 * xml() with exact text; several load that text again, so that writer and parser are held to each
 * other. Tests of lifetime drop or reload a document while they hold some of its nodes, then read
 * and even reinsert those nodes. Tests that need files keep them in a TempFolder of their own.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/xml/XmlNodeList.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wq::platform {
namespace {

// A failed parse is recorded with its reason, but the document is returned all the same, so a test
// that goes on would find documentElement() null. Texts that are meant to fail are given to
// loadXML directly instead.
XmlDocumentPtr Load(std::string_view text) {
    auto doc = XmlDocument::Create();
    EXPECT_TRUE(doc->loadXML(text)) << doc->parseError().reason;
    return doc;
}

using wq::test::TempFolder;

TEST(XmlNamespaces, AnElementListsItsOwnDeclarationsInOrder) {
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r xmlns='urn:d' a='1' xmlns:p='urn:p'><p:c xmlns:q='urn:q'/></r>"));
    using Declarations = std::vector<std::pair<std::string, std::string>>;
    // The pairs hold the attribute name as written and the namespace. The plain attribute a is
    // left out, the child does not repeat what it inherits, and the document node has none.
    EXPECT_EQ(doc->documentElement()->NamespaceDeclarations(),
              (Declarations{{"xmlns", "urn:d"}, {"xmlns:p", "urn:p"}}));
    EXPECT_EQ(doc->documentElement()->firstChild()->NamespaceDeclarations(), (Declarations{{"xmlns:q", "urn:q"}}));
    EXPECT_EQ(doc->NamespaceDeclarations(), Declarations{});
}

TEST(XmlWhitespace, WhitespaceOnlyTextIsDroppedOnLoadUnlessPreserved) {
    // Four children are left under root: a, empty, p and q, as the line breaks between them are
    // dropped. The element in keeps its blank because it inherits preserve from q, while out
    // switches back to default and loses its own.
    auto doc = Load("<root>\n  <a>  x y  </a>\n  <empty>\n    \n  </empty>\n"
                    "  <p xml:space=\"preserve\">  </p>\n"
                    "  <q xml:space=\"preserve\"><in> </in><out xml:space=\"default\"> </out></q>\n</root>");
    auto root = doc->documentElement();
    ASSERT_EQ(root->childNodes().length(), 4);
    auto a = root->firstChild();
    EXPECT_EQ(a->nodeName(), "a");
    ASSERT_TRUE(a->firstChild());
    EXPECT_EQ(a->firstChild()->nodeType(), NODE_TEXT); // "the first child is the text"
    EXPECT_EQ(a->text(), "x y");                       // trimmed: read from a loaded document
    EXPECT_EQ(a->firstChild()->text(), "x y");
    EXPECT_FALSE(root->selectSingleNode("empty")->hasChildNodes());
    auto p = root->selectSingleNode("p");
    ASSERT_TRUE(p->firstChild());
    // Under preserve the two blanks pass both steps: they are not dropped at load, and text() does
    // not trim them.
    EXPECT_EQ(p->text(), "  ");
    EXPECT_EQ(root->selectSingleNode("q/in")->text(), " ");
    EXPECT_FALSE(root->selectSingleNode("q/out")->hasChildNodes());
    EXPECT_FALSE(Load("<settings>\n\t\r\n</settings>")->documentElement()->hasChildNodes());
}

TEST(XmlWhitespace, XslTextKeepsItsBlanks) {
    auto doc = Load("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                    "  <xsl:template match=\"/\"><xsl:text> </xsl:text></xsl:template>\n</xsl:stylesheet>");
    // The two firstChild() steps reach xsl:text only because the indentation before xsl:template
    // is dropped. The blank inside xsl:text must stay, since it is what a transform would write
    // out.
    auto text = doc->documentElement()->firstChild()->firstChild();
    EXPECT_TRUE(text->hasChildNodes());
}

TEST(XmlWhitespace, BuiltTextIsReturnedAsSetAndLoadedTextIsTrimmedOutsidePreserve) {
    auto doc = XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("root"));
    auto e = root->appendChild(doc->createElement("Prefix"));
    e->text(" a ");
    EXPECT_EQ(e->text(), " a ");

    // With xml:space written out, the blanks come back after a load; without it the value would
    // return as a, like the plain case below. Code whose blanks matter has to set the attribute
    // before it saves.
    e->setAttribute("xml:space", "preserve");
    auto reloaded = Load(doc->xml());
    EXPECT_EQ(reloaded->selectSingleNode("root/Prefix")->text(), " a ");
    auto plain = Load("<r><s> a </s></r>");
    EXPECT_EQ(plain->selectSingleNode("r/s")->text(), "a");
    EXPECT_EQ(plain->text(), "a");
}

TEST(XmlWhitespace, NodeValueIsTheUntrimmedDataOfTextLikeNodesAndNullForElements) {
    auto doc = Load("<r a=' x '><s> a </s><c><![CDATA[ b  ]]></c><!-- n --></r>");
    auto r = doc->selectSingleNode("r");
    // An element and a document have no data of their own. They give nullopt, which a caller can
    // tell from the empty string of a text node that holds nothing.
    EXPECT_EQ(r->nodeValue(), std::nullopt);
    EXPECT_EQ(doc->nodeValue(), std::nullopt);
    EXPECT_EQ(r->selectSingleNode("s")->firstChild()->nodeValue(), " a ");
    EXPECT_EQ(r->selectSingleNode("s")->text(), "a"); // text trims what a load brought
    EXPECT_EQ(r->selectSingleNode("c")->firstChild()->nodeValue(), " b  ");
    EXPECT_EQ(r->lastChild()->nodeValue(), " n ");
    EXPECT_EQ(r->attributes().item(0)->nodeValue(), " x ");
}

TEST(XmlParse, ErrorsAreReportedWithReasonAndLine) {
    struct Case {
        const char* text;
        long line;
    };
    const Case cases[] = {
        {"", 0},       {"just text", 1}, {"<a>", 1},         {"<a>\n<b>\n</a>", 3}, {"<a x='1' x='2'/>", 1},
        {"<p:a/>", 1}, {"<a/><b/>", 1},  {"<a>\x01</a>", 1}, {"<a>\xC3</a>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The document has content beforehand, so the checks below show that a failed load also
        // clears the old tree: no document element and an empty xml().
        auto doc = Load("<old/>");
        EXPECT_FALSE(doc->loadXML(c.text));
        EXPECT_NE(doc->parseError().errorCode, 0);
        EXPECT_FALSE(doc->parseError().reason.empty());
        if (c.line > 0) {
            EXPECT_EQ(doc->parseError().line, c.line);
        }
        EXPECT_EQ(doc->documentElement(), nullptr);
        EXPECT_EQ(doc->xml(), "");
    }
    auto doc = XmlDocument::Create();
    // A load that succeeds wipes the error of the one before it, so parseError() speaks of the
    // latest load only.
    EXPECT_FALSE(doc->loadXML("<a>"));
    EXPECT_TRUE(doc->loadXML("<a/>"));
    EXPECT_EQ(doc->parseError().errorCode, 0);
    EXPECT_EQ(doc->parseError().reason, "");
}

TEST(XmlParse, OutsideEntitiesAndDtdsAreNeverLoaded) {
    TempFolder dir;
    const std::string secret = dir.Put("secret.txt", "TOPSECRET");
    const std::string dtd = dir.Put("x.dtd", "<!ENTITY e 'FROMDTD'>");
    auto doc = XmlDocument::Create();
    // Refusing the text and loading it without the entity are both accepted. What must not happen
    // is that the content of the file reaches the tree, so that is checked only when the load
    // succeeds.
    const bool ok = doc->loadXML("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>");
    if (ok) {
        EXPECT_EQ(doc->documentElement()->xml().find("TOPSECRET"), std::string::npos);
    }
    // Here e is declared nowhere but in the DTD file, so its text could come only from reading
    // that file.
    const bool ok2 = doc->loadXML("<!DOCTYPE a SYSTEM \"file://" + dtd + "\"><a>&e;</a>");
    if (ok2) {
        EXPECT_EQ(doc->xml().find("FROMDTD"), std::string::npos);
    }
}

TEST(XmlParse, EntitiesThatExpandPastTheLimitAreRefused) {
    // Nested entities, each ten of the one before (the classic billion laughs), and one large entity referenced
    // many times: small documents that stand for gigabytes of text.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
    // Each level refers ten times to the one below: l1 is 10 copies of lol, l2 is 100, and l9 is
    // 10^9, about 3 GB of text from less than a kilobyte.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><a>&l9;</a>";
    // 50,000 characters referenced 2,000 times would make 100 million, from a document of about 60
    // KB and with no nesting at all. A limit on depth alone would not stop it.
    std::string wide = "<!DOCTYPE a [<!ENTITY big \"" + std::string(50000, 'x') + "\">]><a>";
    for (int i = 0; i < 2000; ++i)
        wide += "&big;";
    wide += "</a>";
    // 300 values of 50,000 characters are 15 million, so expansion inside attributes has to count
    // as well. The numbered names keep the attributes distinct; a repeated name would fail the
    // load for another reason.
    std::string inAttribute = "<!DOCTYPE a [<!ENTITY big \"" + std::string(50000, 'x') + "\">]><a";
    for (int i = 0; i < 300; ++i)
        inAttribute += " v" + std::to_string(i) + "=\"&big;\"";
    inAttribute += "/>";
    for (const std::string* text : {&laughs, &wide, &inAttribute}) {
        auto doc = XmlDocument::Create();
        EXPECT_FALSE(doc->loadXML(*text));
        EXPECT_NE(doc->parseError().errorCode, 0);
        EXPECT_EQ(doc->documentElement(), nullptr);
    }

    // An entity used in moderation is read as its text.
    std::string some = "<!DOCTYPE a [<!ENTITY co \"Wendquill Ltd\">]><a t=\"&co;\">";
    for (int i = 0; i < 1000; ++i)
        some += "&co;";
    some += "</a>";
    auto doc = Load(some);
    // The entity has 13 characters and is referenced 1,000 times in the element.
    EXPECT_EQ(doc->documentElement()->text().size(), 13000u);
    EXPECT_EQ(doc->documentElement()->getAttribute("t"), "Wendquill Ltd");
}

TEST(XmlParse, LoadXmlIgnoresTheDeclaredEncodingAndLoadHonoursIt) {
    // The string is UTF-8 whatever its declaration says, so C3 A9 stays one character, e acute.
    // Taken as ISO-8859-1, the same two bytes would be read as two characters.
    auto doc = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>");
    EXPECT_EQ(doc->documentElement()->text(), "\xC3\xA9");

    TempFolder dir;
    // In a file the declaration counts: the single byte E9 is e acute in ISO-8859-1 and is
    // returned as the UTF-8 pair C3 A9.
    dir.Put("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
    auto fromFile = XmlDocument::Create();
    // load() has to accept a backslash before the file name and find the file that was put in the
    // folder.
    const std::string windowsPath = dir.Path().string() + "\\latin.xml";
    ASSERT_TRUE(fromFile->load(windowsPath)) << fromFile->parseError().reason;
    EXPECT_EQ(fromFile->documentElement()->text(), "\xC3\xA9");

    // A missing file is reported like a parse failure, by the return value and parseError() and
    // not by an exception. The tree from the load before it is cleared as well.
    EXPECT_FALSE(fromFile->load(dir.Path().string() + "/missing.xml"));
    EXPECT_EQ(fromFile->parseError().errorCode, -2146697210);
    EXPECT_EQ(fromFile->documentElement(), nullptr);
}

TEST(XmlSerialise, MsxmlForms) {
    auto doc = XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("Root"));
    auto e = root->appendChild(doc->createElement("e"));
    auto t = root->appendChild(doc->createElement("t"));
    t->text("1 < 2 & 3 > 0 \"q\" 'a'");
    auto a = root->appendChild(doc->createElement("a"));
    a->setAttribute("v", "a&b<c>\"d'");
    // A CDATA section ends at the first ]]>, so it cannot hold one. The output closes the section
    // after ]] and opens another for the rest, and the two read together give the value that was
    // set.
    auto c = root->appendChild(doc->createCDATASection("x]]>y<&"));
    // Control characters that XML 1.0 does not allow are dropped, while tab and LF are allowed and
    // stay.
    root->appendChild(doc->createTextNode("ctl\x01\x08\x0B\x1F tab\tlf\ncr end"));
    EXPECT_EQ(e->xml(), "<e/>");
    // Text and attribute values escape different characters: the greater-than sign is escaped in
    // text but left alone in an attribute, and the double quote is the other way round.
    EXPECT_EQ(t->xml(), "<t>1 &lt; 2 &amp; 3 &gt; 0 \"q\" 'a'</t>");
    EXPECT_EQ(a->xml(), "<a v=\"a&amp;b&lt;c>&quot;d'\"/>");
    EXPECT_EQ(c->xml(), "<![CDATA[x]]]]><![CDATA[>y<&]]>");
    EXPECT_EQ(root->lastChild()->text(), "ctl tab\tlf\ncr end");
    EXPECT_EQ(doc->xml().substr(0, 6), "<Root>");
    // The text of a document ends in CRLF, which the text of a single element does not.
    EXPECT_EQ(doc->xml().substr(doc->xml().size() - 2), "\r\n");

    // Whatever the setters were given, the document parses again to the same content.
    t->text("bad \xFF\xC3 utf8");
    auto again = Load(doc->xml());
    EXPECT_EQ(again->documentElement()->xml(), root->xml());
    EXPECT_EQ(again->selectSingleNode("Root/a")->getAttribute("v"), "a&b<c>\"d'");
    // Each malformed byte becomes a U+FFFD of its own, EF BF BD in UTF-8, so FF C3 turns into two
    // of them.
    EXPECT_EQ(again->selectSingleNode("Root/t")->text(), "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8");
}

// Line breaks and tabs survive writing and loading again: a parser turns a CR in text into LF, and CR, LF and tab
// in an attribute value into spaces, so those are written as character references.
TEST(XmlSerialise, LineBreaksAndTabsSurviveWritingAndLoading) {
    auto doc = XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("r"));
    root->setAttribute("v", "a\r\nb\tc\nd");
    root->text("x\r\ny\rz\tend");
    // In the text only the CR needs a reference, since a parser leaves LF and tab as they are
    // there.
    EXPECT_EQ(root->xml(), "<r v=\"a&#13;&#10;b&#9;c&#10;d\">x&#13;\ny&#13;z\tend</r>");
    auto again = Load(doc->xml());
    EXPECT_EQ(again->documentElement()->getAttribute("v"), "a\r\nb\tc\nd");
    EXPECT_EQ(again->documentElement()->text(), "x\r\ny\rz\tend");
    EXPECT_EQ(again->xml(), doc->xml());
}

TEST(XmlSerialise, DeclarationOnlyWhenLoadedWithOne) {
    // The declaration is written without the encoding it was loaded with. Each top-level node
    // here, a leading comment too, is followed by CRLF.
    EXPECT_EQ(Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a><b/></a>")->xml(),
              "<?xml version=\"1.0\"?>\r\n<a><b/></a>\r\n");
    EXPECT_EQ(Load("<!-- c --><a/>")->xml(), "<!-- c -->\r\n<a/>\r\n");
    auto built = XmlDocument::Create();
    built->appendChild(built->createElement("x"));
    EXPECT_EQ(built->xml(), "<x/>\r\n");

    TempFolder dir;
    auto doc = Load("<?xml version=\"1.0\"?><a>\xC3\xA9</a>");
    // save() is given a backslash and load() a slash, and both must reach the same file.
    const std::string path = dir.Path().string() + "\\saved.xml";
    doc->save(path);
    auto back = XmlDocument::Create();
    ASSERT_TRUE(back->load(dir.Path().string() + "/saved.xml"));
    EXPECT_EQ(back->xml(), doc->xml());
    // Where load() returns false for a path it cannot open, save() raises.
    EXPECT_THROW(doc->save(dir.Path().string() + "/no/such/folder/x.xml"), Error);
}

// A save killed midway leaves the old file or the whole new one, and a private temporary that the next save of
// the same file removes.
TEST(XmlSerialise, ASaveKilledMidwayLeavesAWholeFileAndATemporaryTheNextSaveRemoves) {
    TempFolder dir;
    auto doc = XmlDocument::Create();
    auto root = doc->createElement("root");
    doc->appendChild(root);
    // 2,000 items of 1,000 characters make a file of about 2 MB, so that writing it takes long
    // enough for a kill to land in the middle.
    for (int i = 0; i < 2000; ++i) {
        auto item = doc->createElement("item");
        item->text(std::string(1000, static_cast<char>('a' + i % 26)));
        root->appendChild(item);
    }
    const std::string path = dir.At("data.xml");
    // This save runs to its end, so a whole data.xml is in place before the first kill.
    doc->save(path);
    const std::set<std::string> known = {"data.xml"};
    const auto left = wq::test::KillWhileWriting(dir.Path(), known, [&] { doc->save(path); });
    // If nothing was left behind, no save was interrupted and the checks below would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(left.empty()) << "no kill came in the middle of a save";
    wq::test::ExpectPrivate(dir.Path(), left);
    auto back = XmlDocument::Create();
    ASSERT_TRUE(back->load(path)) << back->parseError().reason;
    // The interrupted saves write the same 2,000 items as the first one, so this count holds
    // whichever of the two files is in place.
    EXPECT_EQ(back->documentElement()->childNodes().length(), 2000);

    // known holds data.xml alone. An empty result therefore means that the leftovers are gone and
    // that this save has added no other file.
    doc->save(path);
    EXPECT_THAT(wq::test::NewNames(dir.Path(), known), ::testing::IsEmpty());
}

TEST(XmlAttributes, OrderAbsenceAndValueForms) {
    auto doc = XmlDocument::Create();
    auto e = doc->appendChild(doc->createElement("e"));
    e->setAttribute("b", "1");
    e->setAttribute("a", "2");
    e->setAttribute("c", "3");
    e->setAttribute("a", "again"); // keeps its place
    e->setAttribute("empty", "");
    e->setAttribute("yes", true);
    e->setAttribute("no", false);
    e->setAttribute("n", -42);
    e->setAttribute("l", 2147483647L);
    // This is 2^53 + 1, which a double cannot hold: a value passed through floating point would
    // come out changed. Booleans are written as True and False, with a capital.
    e->setAttribute("big", 9007199254740993LL);
    EXPECT_EQ(e->xml(), "<e b=\"1\" a=\"again\" c=\"3\" empty=\"\" yes=\"True\" no=\"False\" n=\"-42\" "
                        "l=\"2147483647\" big=\"9007199254740993\"/>");
    // An attribute set to an empty string is present and only a missing one gives nullopt, so a
    // test for absence must look at the optional and not at the length.
    EXPECT_EQ(e->getAttribute("empty"), std::optional<std::string>(""));
    EXPECT_EQ(e->getAttribute("missing"), std::nullopt);
    e->removeAttribute("a");
    // Removing an attribute that is not there is no error and changes nothing.
    e->removeAttribute("missing");
    EXPECT_EQ(e->getAttribute("a"), std::nullopt);
    std::string names;
    // A node of another kind would add a question mark where the expected string has a comma.
    for (const auto& attribute : e->attributes())
        names += attribute->nodeName() + (attribute->nodeType() == NODE_ATTRIBUTE ? "," : "?");
    EXPECT_EQ(names, "b,c,empty,yes,no,n,l,big,");
    EXPECT_THROW(e->setAttribute("not a name", "x"), Error);

    auto loaded = Load("<e z='1' xml:space='preserve' xmlns:p='urn:p' p:q='2'/>");
    auto root = loaded->documentElement();
    EXPECT_EQ(root->getAttribute("xml:space"), "preserve");
    EXPECT_EQ(root->getAttribute("p:q"), "2");
    EXPECT_EQ(root->getAttribute("xmlns:p"), "urn:p");
    root->setAttribute("z", "3");
    // The namespace declaration is written ahead of the other attributes, though the source has it
    // third. Changing z does not move it.
    EXPECT_EQ(root->xml(), "<e xmlns:p=\"urn:p\" z=\"3\" xml:space=\"preserve\" p:q=\"2\"/>");
}

// Attribute names are checked and found by their qualified name, ASCII names and others alike; values are cleaned
// as text is, and a value with nothing to clean is kept byte for byte.
TEST(XmlAttributes, NamesAreCheckedAndFoundAndValuesCleaned) {
    auto doc = Load("<e xmlns:p='urn:p' p:q='1' q='2'/>");
    auto e = doc->documentElement();
    struct Name {
        const char* name;
        bool valid;
    };
    // A colon needs a name on both sides of it, so p:n passes while a: and :a are refused. Digits,
    // the hyphen and the dot may follow the first character but cannot be it.
    for (const Name& c : std::vector<Name>{{"a", true},
                                           {"_a.b-c9", true},
                                           {"Z", true},
                                           {"\xC3\xA9t\xC3\xA9", true},
                                           {"p:n", true},
                                           {"u:n", true}, // an undeclared prefix stays part of the name
                                           {"1a", false},
                                           {"-a", false},
                                           {".a", false},
                                           {"a b", false},
                                           {"", false},
                                           {"a:", false},
                                           {":a", false},
                                           {"a<", false}}) {
        SCOPED_TRACE(c.name);
        if (c.valid) {
            e->setAttribute(c.name, "v");
            EXPECT_EQ(e->getAttribute(c.name), "v");
        } else {
            EXPECT_THROW(e->setAttribute(c.name, "v"), Error);
        }
    }
    // p:q and q are two attributes with the same local part, so a lookup has to compare the whole
    // name. p: is only the start of a name, and pxq differs from p:q in nothing but the colon;
    // neither may match.
    EXPECT_EQ(e->getAttribute("p:q"), "1");
    EXPECT_EQ(e->getAttribute("q"), "2");
    EXPECT_EQ(e->getAttribute("p:"), std::nullopt);
    EXPECT_EQ(e->getAttribute("pxq"), std::nullopt);
    e->setAttribute("p:q", "3");
    EXPECT_EQ(e->getAttribute("p:q"), "3");
    EXPECT_EQ(e->getAttribute("q"), "2");
    EXPECT_EQ(doc->getElementsByTagName("e").length(), 1);

    // An attribute that the document type makes an ID is one also when set by code, as is xml:id.
    auto typed = Load("<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED>]><r><e/><e/></r>");
    // The parser never saw these values, so id() can find them only if setAttribute registers them
    // as IDs at the moment they are set.
    typed->selectSingleNode("r/e[1]")->setAttribute("key", "k1");
    typed->selectSingleNode("r/e[2]")->setAttribute("xml:id", "k2");
    ASSERT_NE(typed->selectSingleNode("id('k1')"), nullptr);
    EXPECT_EQ(typed->selectSingleNode("id('k1')")->getAttribute("key"), "k1");
    ASSERT_NE(typed->selectSingleNode("id('k2')"), nullptr);
    EXPECT_EQ(typed->selectSingleNode("id('k2')")->getAttribute("xml:id"), "k2");

    struct Value {
        std::string given, kept;
    };
    // Malformed bytes are replaced, but characters that XML does not allow are removed. EF BF BE
    // and EF BF BF are well-formed UTF-8 for U+FFFE and U+FFFF, so they belong to the second kind
    // and leave just the two blanks around them.
    for (const Value& c :
         std::vector<Value>{{"plain text & <more>", "plain text & <more>"},
                            {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
                            {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                            {"ctl\x01\x1F end", "ctl end"},
                            {"bad \xFF\xC3 utf8", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8"},
                            {"no \xEF\xBF\xBE\xEF\xBF\xBF nonchars", "no  nonchars"},
                            {"", ""}}) {
        SCOPED_TRACE(c.given);
        e->setAttribute("v", c.given);
        EXPECT_EQ(e->getAttribute("v"), c.kept);
        // The same input goes through createTextNode, to hold text and attribute values to one set
        // of rules.
        auto text = doc->createTextNode(c.given);
        EXPECT_EQ(text->nodeValue(), c.kept);
    }
}

// appendElement, appendText and appendCDATASection build the tree that appendChild of createElement, createTextNode
// and createCDATASection builds, with the same checks: names with and without a prefix, at the top of a document and
// below it, empty and unclean text, a section holding "]]>".
TEST(XmlTree, AppendElementAndTextBuildWhatAppendChildBuilds) {
    // Builds one and the same tree by either route: with direct it uses the append calls,
    // otherwise create followed by appendChild. The helpers add, text and cdata hide the choice,
    // so the steps below are shared and a difference in the result can come only from the route.
    auto built = [](bool direct) {
        auto doc = XmlDocument::Create();
        auto add = [&](const XmlNodePtr& parent, std::string_view name) {
            return direct ? parent->appendElement(name) : parent->appendChild(doc->createElement(name));
        };
        auto text = [&](const XmlNodePtr& parent, std::string_view value) {
            if (direct)
                parent->appendText(value);
            else
                parent->appendChild(doc->createTextNode(value));
        };
        auto cdata = [&](const XmlNodePtr& parent, std::string_view value) {
            if (direct)
                parent->appendCDATASection(value);
            else
                parent->appendChild(doc->createCDATASection(value));
        };
        XmlNodePtr root = direct ? doc->appendElement("r") : doc->appendChild(doc->createElement("r"));
        // p must be bound before p:c is added further down, as the selection at the end finds that
        // element by its namespace under another prefix, q.
        root->setAttribute("xmlns:p", "urn:p");
        auto a = add(root, "a");
        a->setAttribute("n", 1L);
        text(a, "one & <two>");
        text(a, "");
        // Empty text still adds a text node. That is why this element is written with a start and
        // an end tag, while d, which has no child, is written in the short form.
        text(add(root, "empty"), "");
        text(add(root, "b"), "ctl\x01 bad\xFF end");
        add(add(root, "p:c"), "d");
        const XmlNodePtr section = add(root, "s");
        cdata(section, "x]]>y\x01 & <z>");
        cdata(section, "");
        text(root, "tail");
        // A refused name must leave nothing behind: the expected text goes from tail straight to
        // the end of r.
        EXPECT_THROW(add(root, "1bad"), Error);
        EXPECT_THROW(add(root, "a b"), Error);
        // A document takes one element at its top and no character data, and the direct calls have
        // to refuse a second element, text and a section by themselves.
        if (direct) {
            EXPECT_THROW(doc->appendElement("second"), Error);
            EXPECT_THROW(doc->appendText("top"), Error);
            EXPECT_THROW(doc->appendCDATASection("top"), Error);
        }
        EXPECT_EQ(section->text(), "x]]>y & <z>");
        doc->setProperty("SelectionNamespaces", "xmlns:q='urn:p'");
        EXPECT_EQ(doc->selectNodes("r/q:c/d").length(), 1);
        EXPECT_EQ(doc->selectSingleNode("r/a")->text(), "one & <two>");
        return doc->xml();
    };
    EXPECT_EQ(built(true), built(false));
    // The line above holds the two routes to each other; this one holds them to fixed text, so
    // that a mistake shared by both would show.
    EXPECT_EQ(built(true), "<r xmlns:p=\"urn:p\"><a n=\"1\">one &amp; &lt;two&gt;</a><empty></empty>"
                           "<b>ctl bad\xEF\xBF\xBD end</b><p:c><d/></p:c>"
                           "<s><![CDATA[x]]]]><![CDATA[>y & <z>]]><![CDATA[]]></s>tail</r>\r\n");
}

TEST(XmlTree, InsertRemoveReplaceCloneAndNavigate) {
    auto doc = Load("<r><a/><b><c/></b></r>");
    auto r = doc->documentElement();
    EXPECT_EQ(r->parentNode(), doc);
    EXPECT_EQ(r->parentNode()->nodeType(), NODE_DOCUMENT);
    EXPECT_EQ(r->ownerDocument(), doc);
    EXPECT_EQ(doc->ownerDocument(), nullptr);
    auto a = r->firstChild();
    auto b = r->lastChild();
    EXPECT_EQ(a->nextSibling(), b);
    EXPECT_EQ(b->previousSibling(), a);
    EXPECT_EQ(r->selectSingleNode("a"), a); // one object per node

    auto x = doc->createElement("x");
    EXPECT_EQ(x->parentNode(), nullptr);
    r->insertBefore(x, b);
    // A null reference node means that the new node goes last.
    r->insertBefore(doc->createElement("end"), nullptr);
    EXPECT_EQ(r->xml(), "<r><a/><x/><b><c/></b><end/></r>");

    auto removed = r->removeChild(b);
    EXPECT_EQ(removed->parentNode(), nullptr);
    EXPECT_EQ(removed->xml(), "<b><c/></b>");
    // The new node comes first in the call and the node it replaces is returned. b takes the place
    // of a, ahead of x.
    auto replaced = r->replaceChild(removed, a);
    EXPECT_EQ(replaced, a);
    EXPECT_EQ(r->xml(), "<r><b><c/></b><x/><end/></r>");

    auto deep = r->cloneNode(true);
    auto shallow = r->cloneNode(false);
    EXPECT_EQ(deep->xml(), r->xml());
    EXPECT_EQ(shallow->xml(), "<r/>");
    EXPECT_EQ(deep->parentNode(), nullptr);

    // removed is the b that is a child of r again, so this call would close a loop. None of the
    // four refused calls changes the tree, as the text of r at the end of the test shows.
    EXPECT_THROW(removed->appendChild(r), Error);                     // an ancestor under its descendant
    EXPECT_THROW(r->removeChild(a), Error);                           // not a child any more
    EXPECT_THROW(doc->appendChild(doc->createElement("two")), Error); // one top-level element
    EXPECT_THROW(r->insertBefore(doc->createElement("y"), a), Error); // reference not a child

    // Text set replaces every child; adjacent text nodes are never merged.
    auto t = r->selectSingleNode("x");
    t->appendChild(doc->createTextNode("one"));
    t->appendChild(doc->createTextNode("two"));
    EXPECT_EQ(t->childNodes().length(), 2);
    t->text("only");
    EXPECT_EQ(t->childNodes().length(), 1);
    // Setting empty text leaves no child at all, whereas appendText with an empty string adds an
    // empty text node.
    t->text("");
    EXPECT_FALSE(t->hasChildNodes());

    // The document element itself can be replaced.
    auto newRoot = doc->createElement("n");
    // r leaves the document with its whole subtree, and the variable keeps it readable.
    doc->replaceChild(newRoot, r);
    EXPECT_EQ(doc->xml(), "<n/>\r\n");
    EXPECT_EQ(r->xml(), "<r><b><c/></b><x/><end/></r>");
}

TEST(XmlTree, GetElementsByTagNameInDocumentOrderAtAnyDepth) {
    auto doc = Load("<r><s n='1'><s n='2'/></s><t><s n='3'><u><s n='4'/></u></s></t></r>");
    std::string order;
    // A match inside another match comes right after the outer one, so the order is that of the
    // start tags: 1, 2, 3, 4.
    for (const auto& s : doc->getElementsByTagName("s"))
        order += *s->getAttribute("n");
    EXPECT_EQ(order, "1234");
    // Asked of t, the search covers only what lies below it: 3 and the nested 4.
    EXPECT_EQ(doc->documentElement()->selectSingleNode("t")->getElementsByTagName("s").length(), 2);
    // The star matches each element once: r, four s, t and u make seven.
    EXPECT_EQ(doc->getElementsByTagName("*").length(), 7);
}

TEST(XmlTree, NodesOutliveTheirDocumentAndRemovedTrees) {
    XmlNodePtr kept;
    XmlNodePtr grandChild;
    {
        auto doc = Load("<r><a><b><c>text</c></b></a></r>");
        kept = doc->documentElement()->firstChild();
        grandChild = doc->selectSingleNode("//c");
        // The subtree is cut loose before the reload, so it belongs to neither the old content nor
        // the new. After the block ends, only kept and grandChild still hold it.
        doc->documentElement()->removeChild(kept);
        doc->loadXML("<other/>"); // old content stays with the nodes still held
    }
    kept.reset(); // only a descendant holds the removed tree now
    EXPECT_EQ(grandChild->text(), "text");
    EXPECT_EQ(grandChild->parentNode()->parentNode()->nodeName(), "a");
    // The variable doc is gone, yet the node still leads to its document, and that document has
    // the content of its latest load.
    auto owner = grandChild->ownerDocument();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->documentElement()->nodeName(), "other");
    // A node from the removed tree can go back in: c is taken from under b and joins the new root.
    owner->documentElement()->appendChild(grandChild);
    EXPECT_EQ(owner->xml(), "<other><c>text</c></other>\r\n");
}

TEST(XmlTree, NodesMoveBetweenDocuments) {
    auto defaults = Load("<settings><setting name='a'/><setting name='b'/></settings>");
    auto component = Load("<settings xmlns:p='urn:p'><p:own/></settings>");
    auto first = component->documentElement()->firstChild();
    // first stays the reference throughout, so each copy lands just ahead of p:own and a comes
    // before b. Cloning leaves the originals in defaults, which the next step needs.
    for (const auto& s : defaults->documentElement()->childNodes())
        component->documentElement()->insertBefore(s->cloneNode(true), first);
    EXPECT_EQ(component->documentElement()->xml(),
              "<settings xmlns:p=\"urn:p\"><setting name=\"a\"/><setting name=\"b\"/><p:own/></settings>");

    // With no clone, appendChild moves the node itself: defaults loses it and its ownerDocument()
    // becomes the other document.
    auto moved = defaults->documentElement()->firstChild();
    auto other = XmlDocument::Create();
    other->appendChild(other->createElement("x"))->appendChild(moved);
    EXPECT_EQ(moved->ownerDocument(), other);
    EXPECT_EQ(defaults->documentElement()->xml(), "<settings><setting name=\"b\"/></settings>");
    EXPECT_EQ(other->documentElement()->xml(), "<x><setting name=\"a\"/></x>");

    // A namespaced node keeps its binding when it leaves the tree that declared it.
    auto own = component->selectSingleNode("//*[local-name()='own']");
    defaults.reset();
    auto taken = component->documentElement()->removeChild(own);
    component->loadXML("<gone/>");
    // p was declared on the settings element, which the reload has discarded. The declaration
    // therefore has to appear on the node itself, or its text would not parse.
    EXPECT_EQ(taken->xml(), "<p:own xmlns:p=\"urn:p\"/>");

    // Straight from one tree into another document, whose source then goes away.
    auto source = Load("<r xmlns:p='urn:p' xml:space='preserve'><p:a p:k='1'><p:b xml:space='default'/></p:a></r>");
    auto target = Load("<t xmlns:p='urn:p'/>");
    // The target binds p to the same namespace, so no second declaration is written. The xml:space
    // of the old parent stays behind, while the one on p:b moves along with it.
    target->documentElement()->appendChild(source->selectSingleNode("r/*"));
    source.reset();
    EXPECT_EQ(target->documentElement()->xml(),
              "<t xmlns:p=\"urn:p\"><p:a p:k=\"1\"><p:b xml:space=\"default\"/></p:a></t>");
}

TEST(XmlTree, CreateNodeAndPrefixedCreateElementTakeTheirNamespace) {
    auto doc = Load("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
    auto root = doc->documentElement();
    auto byNode = doc->createNode(NODE_ELEMENT, "xsl:template", "http://www.w3.org/1999/XSL/Transform");
    EXPECT_EQ(byNode->xml(), "<xsl:template xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
    root->appendChild(byNode);
    // On its own the element had to declare xsl; under a root that already binds the prefix, the
    // declaration is left out.
    EXPECT_EQ(byNode->xml(), "<xsl:template/>");
    // createElement takes no namespace, so the prefix has to be resolved from the document. The
    // union below, which selects by namespace, counts two only if that worked.
    root->appendChild(doc->createElement("xsl:variable"));
    doc->setProperty("SelectionNamespaces", "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'");
    EXPECT_EQ(root->selectNodes("xsl:template | xsl:variable").length(), 2);
    auto other = doc->createNode(NODE_ELEMENT, "q:thing", "urn:q");
    root->appendChild(other);
    // Nothing above this element binds q, so here the declaration stays even after insertion.
    EXPECT_EQ(other->xml(), "<q:thing xmlns:q=\"urn:q\"/>");
    EXPECT_THROW(doc->createNode(NODE_TEXT, "x", ""), Error);
}

// A namespace name holding "&" is that name, not its escaped form: it selects, writes back as it was read, and
// loads again.
TEST(XmlParse, NamespaceNamesWithAnAmpersandKeepTheirValue) {
    const std::string text = "<x:r xmlns:x=\"urn:a&amp;b\" xmlns=\"&amp;\"><x:a/><b/></x:r>";
    auto doc = Load(text);
    EXPECT_EQ(doc->xml(), text + "\r\n");
    // In this property the ampersand is written bare, while the document text has it escaped. Both
    // stand for the same name, so the union finds an element for each prefix.
    doc->setProperty("SelectionNamespaces", "xmlns:p='urn:a&b' xmlns:d='&'");
    EXPECT_EQ(doc->documentElement()->selectNodes("p:a | d:b").length(), 2);
    EXPECT_EQ(Load(doc->xml())->xml(), text + "\r\n");
}

TEST(XmlBase64, BytesRoundTripThroughTextWithoutLineBreaks) {
    Bytes bytes;
    // The counter is an int because an 8-bit one would wrap after 255 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    auto doc = XmlDocument::Create();
    auto b64 = doc->appendChild(doc->createElement("b64"));
    // The type must be set before the bytes: an element without one refuses them, as the untyped
    // case at the end shows.
    b64->dataType("bin.base64");
    EXPECT_EQ(b64->dataType(), "bin.base64");
    b64->nodeTypedValue(Variant(bytes));
    EXPECT_EQ(b64->text(), Base64::Encode(std::span<const std::uint8_t>(bytes)));
    // 256 bytes become 344 characters, well beyond the 76 at which MIME encoders wrap a line, so a
    // break would show here.
    EXPECT_EQ(b64->text().find('\n'), std::string::npos);
    EXPECT_EQ(b64->nodeTypedValue().AsBytes(), bytes);
    // rfind from position 0 works as a test of how the text starts. The type is written as an
    // attribute together with the namespace declaration it needs, and AAECAwQF is the encoding of
    // bytes 0 to 5.
    EXPECT_EQ(
        b64->xml().rfind("<b64 xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">AAECAwQF", 0), 0U);

    auto wrapped = Load("<b64 xmlns:dt='urn:schemas-microsoft-com:datatypes' dt:dt='bin.base64'>\n"
                        "  aGVs\r\n  bG8=\n</b64>");
    // Blanks and line breaks inside the value are skipped, so the two pieces decode as one run of
    // five bytes.
    EXPECT_EQ(wrapped->documentElement()->nodeTypedValue().AsBytes(), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    auto untyped = doc->createElement("plain");
    untyped->text("abc");
    EXPECT_EQ(untyped->nodeTypedValue().AsString(), "abc");
    EXPECT_THROW(untyped->nodeTypedValue(Variant(bytes)), Error);
    EXPECT_THROW(untyped->dataType("dateTime"), Error);
}

TEST(XmlProperties, SelectionNamespacesAndUnknownNames) {
    auto doc = Load("<r xmlns='urn:d' xmlns:b='urn:b'><x/><b:y/></r>");
    doc->setProperty("SelectionNamespaces", "xmlns:d='urn:d'  xmlns:bb=\"urn:b\"");
    EXPECT_EQ(doc->selectNodes("/d:r/d:x | //bb:y").length(), 2);
    // A name without a prefix means no namespace in XPath, while r is in urn:d, so nothing
    // matches. That is an empty result; a prefix not bound by the property, like b below, raises
    // even though the document declares it.
    EXPECT_EQ(doc->selectSingleNode("/r"), nullptr);
    EXPECT_THROW(doc->selectSingleNode("//b:y"), Error); // prefix not bound for selection
    doc->setProperty("SelectionLanguage", "XPath");
    // A declaration with no value raises, as does a property name that is not known.
    EXPECT_THROW(doc->setProperty("SelectionNamespaces", "xmlns:d"), Error);
    EXPECT_THROW(doc->setProperty("NoSuchProperty", "x"), Error);
}

} // namespace
} // namespace wq::platform

namespace wq::platform {
namespace {

// Run under AddressSanitizer: every way a held node can leave its tree, and nodes nobody inserts.
TEST(XmlTree, HeldNodesSurviveEveryWayOfLeavingTheTree) {
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r a='1' xml:space='preserve'><x>one</x><y><z>two</z></y></r>"));
    auto root = doc->documentElement();
    // The attribute is held while its element gives it up, and must then give its value and its
    // text with no element behind it.
    auto attribute = root->attributes().item(0);
    root->removeAttribute("a");
    EXPECT_EQ(attribute->text(), "1");
    EXPECT_EQ(attribute->xml(), "a=\"1\"");

    // Setting text on the parent replaces its children, so this node is left without a parent but
    // keeps its own content.
    auto text = root->firstChild()->firstChild();
    root->firstChild()->text("replaced");
    EXPECT_EQ(text->text(), "one");
    EXPECT_EQ(text->parentNode(), nullptr);

    auto z = doc->selectSingleNode("//z");
    auto other = XmlDocument::Create();
    // The target has content before the transform, so its output replaces a tree that old still
    // points into.
    ASSERT_TRUE(other->loadXML("<out><old/></out>"));
    auto old = other->documentElement()->firstChild();
    auto xsl = XmlDocument::Create();
    ASSERT_TRUE(xsl->loadXML("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                             "<xsl:template match='/'><new/></xsl:template></xsl:stylesheet>"));
    doc->transformNodeToObject(xsl, other);
    EXPECT_EQ(other->xml(), "<new/>\r\n");
    EXPECT_EQ(old->xml(), "<old/>");
    ASSERT_TRUE(doc->loadXML("<fresh><kept/></fresh>"));
    EXPECT_EQ(z->text(), "two"); // out of every tree now, with its old ancestors
    EXPECT_EQ(z->parentNode()->parentNode()->nodeName(), "r");

    for (int i = 0; i < 100; ++i) {
        auto loose = doc->createElement("loose");
        loose->appendChild(doc->createTextNode("never inserted"));
        loose->setAttribute("i", i);
        auto copy = doc->documentElement()->cloneNode(true);
        // At the end of each round copy is released before loose, which still points into that
        // tree, so the tree has to last until loose is gone too.
        copy->appendChild(loose);
    }
    auto list = doc->documentElement()->childNodes();
    // From here on only the nodes in the list, and others still held, keep the document alive, and
    // it must still be reachable from them.
    doc.reset();
    root.reset();
    EXPECT_EQ(list.item(0)->nodeName(), "kept");
    EXPECT_EQ(list.item(0)->ownerDocument()->documentElement()->nodeName(), "fresh");
}

// A locked document, as readers of a kept transform output are lent one: every way of changing its tree raises and
// leaves it as it was, while reading, XPath with its namespace bindings, and what is made from it outside its tree
// (created and cloned nodes, a copy of the whole document) stay free.
TEST(XmlLockedTree, EveryChangeOfTheTreeIsRefused) {
    auto doc = Load("<r a=\"1\"><f n=\"x\">text<a href=\"h\">link</a></f><p:e xmlns:p=\"urn:p\"/></r>");
    // The binding has to be set before the lock, since setting it afterwards is one of the refused
    // changes below.
    doc->setProperty("SelectionNamespaces", "xmlns:q='urn:p'");
    const std::string before = doc->xml();
    doc->LockTree();
    EXPECT_TRUE(doc->TreeLocked());
    auto other = Load("<o/>");
    auto identity = Load("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:template match=\"/\"><t/></xsl:template></xsl:stylesheet>");
    const TempFolder folder;
    const std::string file = (folder.Path() / "in.xml").string();
    // The file exists and parses, so without the lock load() would succeed; a missing file would
    // merely return false. The temporary stream closes at the end of the statement, which puts the
    // content on disk before it is needed.
    std::ofstream(file) << "<x/>";
    auto r = doc->documentElement();
    auto f = r->firstChild();
    auto text = f->firstChild();
    auto link = f->lastChild();
    auto attribute = r->attributes().item(0);
    // Each change is wrapped in a function so that it runs inside EXPECT_THROW. The nodes above
    // are captured by reference and used again from case to case, which works because no change
    // takes hold.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"appendChild", [&] { r->appendChild(doc->createElement("n")); }},
        {"insertBefore", [&] { f->insertBefore(doc->createTextNode("t"), text); }},
        {"removeChild", [&] { r->removeChild(f); }},
        {"replaceChild", [&] { r->replaceChild(doc->createElement("n"), f); }},
        {"a second child of the document", [&] { doc->appendChild(doc->createElement("n")); }},
        {"appendElement", [&] { r->appendElement("n"); }},
        {"appendElement with a prefix", [&] { r->appendElement("q:n"); }},
        {"appendText", [&] { f->appendText("more"); }},
        {"appendCDATASection", [&] { f->appendCDATASection("more"); }},
        {"text of an element", [&] { f->text("new"); }},
        {"text of a text node", [&] { text->text("new"); }},
        {"text of an attribute", [&] { attribute->text("2"); }},
        {"an attribute's value", [&] { r->setAttribute("a", "2"); }},
        {"a new attribute", [&] { link->setAttribute("b", 1L); }},
        {"a namespace declaration", [&] { r->setAttribute("xmlns:s", "urn:s"); }},
        {"removeAttribute", [&] { r->removeAttribute("a"); }},
        {"dataType", [&] { f->dataType("bin.base64"); }},
        {"nodeTypedValue", [&] { f->nodeTypedValue(Variant(std::string("v"))); }},
        {"a node moved into another document", [&] { other->documentElement()->appendChild(link); }},
        {"loadXML", [&] { doc->loadXML("<x/>"); }},
        {"load", [&] { doc->load(file); }},
        {"SelectionNamespaces", [&] { doc->setProperty("SelectionNamespaces", "xmlns:z='urn:z'"); }},
        {"ReplaceContent", [&] { doc->ReplaceContent(*other); }},
        {"a transform's output", [&] { other->transformNodeToObject(identity, doc); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.change(), Error);
        // Compared after each case and not once at the end, so that a change that slips through is
        // reported under its own name.
        EXPECT_EQ(doc->xml(), before);
    }
    // Two cases would have written to this document or taken link into it; the refusal leaves the
    // unlocked side as it was, too.
    EXPECT_EQ(other->xml(), "<o/>\r\n");
    // The binding from before the lock still works, so the refused one for z has not replaced it.
    EXPECT_TRUE(doc->selectSingleNode("r/q:e"));
    EXPECT_EQ(f->text(), "textlink");

    // Outside the tree: a clone and created nodes are the caller's own, and a copy of the document is writable.
    auto clone = link->cloneNode(true);
    auto span = doc->createElement("span");
    span->setAttribute("style", "s");
    // The link text goes from the clone into span, and then span into the clone. All of it happens
    // among loose nodes, though they were made from a locked document.
    span->appendChild(clone->removeChild(clone->firstChild()));
    clone->appendChild(span);
    EXPECT_EQ(clone->xml(), "<a href=\"h\"><span style=\"s\">link</span></a>");
    // cloneNode returns a plain node pointer, and the cast gives back the document. The lock is
    // not copied: the change to a is accepted here and leaves the source as it was.
    auto copy = std::static_pointer_cast<XmlDocument>(doc->cloneNode(true));
    EXPECT_FALSE(copy->TreeLocked());
    copy->documentElement()->setAttribute("a", "2");
    EXPECT_THAT(copy->xml(), ::testing::HasSubstr("a=\"2\""));
    EXPECT_EQ(doc->xml(), before);
}

// A walk by XmlNodeRef reads what the node objects read, node for node: kinds, names (prefixed ones too), attributes
// (namespace declarations, escaped and empty values, absent ones), `text` (trimmed as the loaded document's) and
// `xml`; its node objects are the ones held.
TEST(XmlNodeRef, ReadsWhatTheNodeObjectsRead) {
    auto doc =
        Load("<r a=\"1\" xmlns:p=\"urn:p\"><f n=\"x &amp; &quot;y&quot;\" e=\"\">text &lt;&#13;<a href=\"h\">link</a>"
             "<![CDATA[c<]]><!--note--></f><p:e p:k=\"v\"/><f n=\"two\"/></r>");
    const std::vector<std::string> names = {"a", "n", "e", "href", "p:k", "k", "xmlns:p", "xmlns", "missing"};
    // Walks the node objects and the refs side by side and compares them at each node. It is a
    // std::function captured by reference so that it can call itself for the children.
    std::function<void(const XmlNodePtr&, XmlNodeRef)> same = [&](const XmlNodePtr& node, XmlNodeRef ref) {
        ASSERT_TRUE(ref);
        SCOPED_TRACE(node->xml());
        EXPECT_EQ(ref.nodeType(), node->nodeType());
        // Text, comment and document nodes have a nodeName() too, yet IsElement() must be false
        // for them even when given that very name.
        EXPECT_EQ(ref.IsElement(node->nodeName()), node->nodeType() == NODE_ELEMENT);
        EXPECT_FALSE(ref.IsElement("other"));
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::optional<std::string> value = node->getAttribute(name);
            EXPECT_EQ(ref.getAttribute(name), value);
            // For an absent attribute the comparison is with an empty string and must still fail.
            // This keeps a missing attribute apart from e, which is present and empty.
            EXPECT_EQ(ref.AttributeIs(name, value.value_or("")), value.has_value());
            // One character more than the value must not match, so equality of the first part is
            // not enough.
            EXPECT_FALSE(ref.AttributeIs(name, value.value_or("") + "!"));
        }
        EXPECT_EQ(ref.text(), node->text());
        // AppendXml adds to the string it is given, so the word put there first has to survive.
        std::string xml = "before";
        ref.AppendXml(xml);
        EXPECT_EQ(xml, "before" + node->xml());
        EXPECT_EQ(ref.Node(), node);
        XmlNodeRef child = ref.firstChild();
        // Both sides step together. When the node objects run out, the ref has to be empty as
        // well, which the check after the loop covers.
        for (XmlNodePtr c = node->firstChild(); c; c = c->nextSibling(), child = child.nextSibling())
            same(c, child);
        EXPECT_FALSE(child);
    };
    same(doc, doc->Ref());
    const XmlNodePtr f = doc->selectSingleNode("r/f");
    EXPECT_EQ(f->getAttribute("n"), "x & \"y\"");
    EXPECT_EQ(f->getAttribute("e"), "");
    // The text of the link and of the CDATA section is joined to the first text node, while the
    // comment adds nothing.
    EXPECT_EQ(f->Ref().text(), "text <\rlinkc<");
    // a value of more than one node (an entity of the document's type in it) is read whole
    const auto typed = Load("<!DOCTYPE r [<!ENTITY e \"v\">]><r a=\"x&e;y\"/>");
    EXPECT_EQ(typed->documentElement()->getAttribute("a"), "xvy");
    EXPECT_TRUE(typed->documentElement()->Ref().AttributeIs("a", "xvy"));
    // An empty ref may still be asked for its text, first child and node. It gives an empty
    // string, another empty ref and null, so a walk can step past its end.
    EXPECT_FALSE(XmlNodeRef());
    EXPECT_EQ(XmlNodeRef().text(), "");
    EXPECT_FALSE(XmlNodeRef().firstChild());
    EXPECT_EQ(XmlNodeRef().Node(), nullptr);
    // An attribute has no next sibling; the step gives an empty ref, whose node is null.
    EXPECT_EQ(doc->documentElement()->attributes().item(0)->Ref().nextSibling().Node(), nullptr);
}

} // namespace
} // namespace wq::platform
