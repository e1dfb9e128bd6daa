// The process-wide stylesheet store: base files parsed once and handed out as copies, parsed again when
// the file changes; compiled stylesheets reused by their text, 128 kept; one compiled stylesheet shared
// by transforms on several threads; reuse off giving the same output from fresh work; the output of a source
// transformed before handed out again as a copy, only for the same source and stylesheet and only from
// stylesheets whose output depends on nothing else, and the texts of transforms to text kept the same way. And the
// XPath literal that carries any text into an expression.

#include "platform/xml/StylesheetCache.h"

#include "platform/automation/Error.h"
#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/LightTree.h"
#include "platform/xml/XPathLiteral.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wq::platform {
namespace {

using ::testing::HasSubstr;

const char* const kXslNs = "http://www.w3.org/1999/XSL/Transform";

std::string Stylesheet(std::string_view body) {
    return std::string("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"") + kXslNs + "\">" + std::string(body) +
           "</xsl:stylesheet>";
}

XmlDocumentPtr Load(std::string_view text) {
    auto doc = XmlDocument::Create();
    EXPECT_TRUE(doc->loadXML(text)) << doc->parseError().reason;
    return doc;
}

void Write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class StylesheetCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.Reuse(true);
        cache.Clear();
    }
    void TearDown() override {
        cache.Reuse(true);
        cache.Clear();
    }
    StylesheetCache& cache = StylesheetCache::Instance();
    const wq::test::TempFolder folder;
};

TEST(XPathLiteral, CarriesAnyTextIntoAnExpression) {
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"plain", "'plain'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "concat(\"it's \", '\"', \"x\", '\"')"},
        {"\"'", "concat('\"', \"'\")"},
        {"a'b\"c'd", "concat(\"a'b\", '\"', \"c'd\")"},
        {"</Field>]|//*[1", "'</Field>]|//*[1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string literal = XPathLiteral(c.text);
        EXPECT_EQ(literal, c.literal);
        // The literal selects exactly the element holding that text.
        auto doc = XmlDocument::Create();
        auto root = doc->appendChild(doc->createElement("r"));
        root->appendChild(doc->createElement("v"))->text("other");
        auto wanted = root->appendChild(doc->createElement("v"));
        wanted->setAttribute("Id", c.text);
        const auto found = doc->selectNodes("r/v[@Id=" + literal + "]");
        ASSERT_EQ(found.length(), 1);
        EXPECT_EQ(found.item(0), wanted);
    }
}

TEST_F(StylesheetCacheTest, BaseFileIsParsedOnceAndHandedOutAsCopies) {
    const auto path = folder.Path() / "Query.xsl";
    Write(path, Stylesheet("<xsl:template name=\"ProcessLink\"/>"));
    const long before = cache.Statistics().baseParses;

    auto first = cache.LoadBase(path.string());
    // The copy is the caller's: changing it leaves the next copy untouched.
    auto extra = first->createElement("xsl:template");
    extra->setAttribute("name", "Mine");
    first->documentElement()->appendChild(extra);
    auto second = cache.LoadBase(path.string());
    EXPECT_EQ(second->documentElement()->selectNodes("xsl:template").length(), 1);
    EXPECT_TRUE(second->documentElement()->selectSingleNode("xsl:template[@name='ProcessLink']"));
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.Statistics().baseParses - before, 1);
}

TEST_F(StylesheetCacheTest, AChangedBaseFileIsParsedAgain) {
    const auto path = folder.Path() / "Query.xsl";
    Write(path, Stylesheet("<xsl:template name=\"A\"/>"));
    auto name = [&] {
        return *cache.LoadBase(path.string())->selectSingleNode("//xsl:template")->getAttribute("name");
    };
    const long before = cache.Statistics().baseParses;
    EXPECT_EQ(name(), "A");

    // Same size, later modification time.
    Write(path, Stylesheet("<xsl:template name=\"B\"/>"));
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(name(), "B");
    // Another size.
    Write(path, Stylesheet("<xsl:template name=\"CC\"/>"));
    EXPECT_EQ(name(), "CC");
    // Replaced by another file (another inode), with its time set back to the old one.
    const auto time = std::filesystem::last_write_time(path);
    const auto other = folder.Path() / "new.xsl";
    Write(other, Stylesheet("<xsl:template name=\"DD\"/>"));
    std::filesystem::last_write_time(other, time);
    std::filesystem::rename(other, path);
    EXPECT_EQ(name(), "DD");
    EXPECT_EQ(name(), "DD");
    EXPECT_EQ(cache.Statistics().baseParses - before, 4);
}

TEST_F(StylesheetCacheTest, AMissingOrBrokenBaseFileRaises) {
    const auto path = folder.Path() / "Query.xsl";
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse);
        cache.Reuse(reuse);
        std::filesystem::remove(path);
        try {
            cache.LoadBase(path.string());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 5);
            EXPECT_THAT(e.Description(), HasSubstr("Query.xsl"));
        }
        Write(path, "<xsl:stylesheet");
        EXPECT_THROW(cache.LoadBase(path.string()), Error);
        // Mended, it loads; broken again, it raises again instead of serving the old copy.
        Write(path, Stylesheet(""));
        EXPECT_TRUE(cache.LoadBase(path.string())->documentElement());
        Write(path, "<broken");
        EXPECT_THROW(cache.LoadBase(path.string()), Error);
    }
}

TEST_F(StylesheetCacheTest, AStylesheetTextIsCompiledOnceAndTheLastUsed128AreKept) {
    auto xsl = [](int n) {
        return Load(Stylesheet("<xsl:template match=\"/\"><o>" + std::to_string(n) + "</o></xsl:template>"));
    };
    const long before = cache.Statistics().compiles;
    auto a = cache.Compile(xsl(0));
    EXPECT_EQ(cache.Compile(xsl(0)), a); // another document, the same text
    EXPECT_EQ(cache.Statistics().compiles - before, 1);

    for (int n = 1; n < static_cast<int>(StylesheetCache::kCapacity); ++n)
        cache.Compile(xsl(n));
    EXPECT_EQ(cache.Statistics().compiles - before, 128);
    EXPECT_EQ(cache.Compile(xsl(0)), a); // used now: the oldest is 1
    cache.Compile(xsl(128));             // one over: 1 goes
    EXPECT_EQ(cache.Statistics().compiles - before, 129);
    EXPECT_EQ(cache.Compile(xsl(0)), a);
    cache.Compile(xsl(127));
    EXPECT_EQ(cache.Statistics().compiles - before, 129);
    cache.Compile(xsl(1));
    EXPECT_EQ(cache.Statistics().compiles - before, 130);

    EXPECT_THROW(cache.Compile(Load(Stylesheet("<xsl:template match=\"[[\"/>"))), Error);
    EXPECT_THROW(cache.Compile(nullptr), Error);
}

// An extension of a base file is built and compiled once per key and file as it is: another key, a changed file
// or reuse off build it again; a failed build keeps nothing.
TEST_F(StylesheetCacheTest, AnExtensionIsCompiledOncePerKeyAndBaseFile) {
    const auto path = folder.Path() / "Query.xsl";
    const auto base = [](std::string_view prefix) {
        return Stylesheet(R"(<xsl:output method="text"/><xsl:template match="/">)" + std::string(prefix) +
                          R"(<xsl:call-template name="Added"/></xsl:template>)");
    };
    Write(path, base("o:"));
    int builds = 0;
    auto extended = [&](const std::string& key) {
        return cache.CompileExtended(path.string(), key, [&](XmlDocument& base) {
            ++builds;
            auto added = base.createNode(1, "xsl:template", kXslNs);
            added->setAttribute("name", "Added");
            added->text(key);
            base.documentElement()->appendChild(added);
        });
    };
    auto output = [&](const std::shared_ptr<const CompiledStylesheet>& compiled) {
        return Load("<r/>")->transformNode(*compiled);
    };
    const long before = cache.Statistics().compiles;

    auto first = extended("one");
    EXPECT_EQ(output(first), "o:one");
    EXPECT_EQ(extended("one"), first);
    EXPECT_EQ(output(extended("two")), "o:two");
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(cache.Statistics().compiles - before, 2);

    // The base file edited (another size): built on the new file.
    Write(path, base("pp:"));
    EXPECT_EQ(output(extended("one")), "pp:one");
    EXPECT_EQ(output(extended("one")), "pp:one");
    EXPECT_EQ(builds, 3);

    // A build that raises keeps nothing: the next call builds again.
    EXPECT_THROW(cache.CompileExtended(path.string(), "broken",
                                       [](XmlDocument& base) {
                                           auto added = base.createNode(1, "xsl:template", kXslNs);
                                           added->setAttribute("name", "Added");
                                           added->appendChild(base.createNode(1, "xsl:value-of", kXslNs));
                                           base.documentElement()->appendChild(added);
                                       }),
                 Error);
    int again = 0;
    EXPECT_THROW(cache.CompileExtended(path.string(), "broken",
                                       [&](XmlDocument&) {
                                           ++again;
                                           throw Error(ErrorNumber::InvalidProcedureCall, "test", "no");
                                       }),
                 Error);
    EXPECT_EQ(again, 1);

    cache.Reuse(false);
    EXPECT_EQ(output(extended("one")), "pp:one");
    EXPECT_EQ(output(extended("one")), "pp:one");
    EXPECT_EQ(builds, 5);

    std::filesystem::remove(path);
    cache.Reuse(true);
    EXPECT_THROW(extended("one"), Error);
}

TEST_F(StylesheetCacheTest, ThreadsShareOneCompiledStylesheet) {
    auto compiled = cache.Compile(Load(Stylesheet(R"X(
<xsl:template match="/"><out><xsl:for-each select="r/i"><xsl:sort select="." data-type="number"/>
<v><xsl:value-of select=". * 2"/></v></xsl:for-each></out></xsl:template>)X")));
    auto other = cache.Compile(Load(Stylesheet(R"X(
<xsl:template match="/"><out><xsl:for-each select="r/i"><xsl:sort select="." data-type="number"/>
<v><xsl:value-of select=". * 2"/></v></xsl:for-each></out></xsl:template>)X")));
    EXPECT_EQ(other, compiled);

    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 100; ++round) {
                auto doc = XmlDocument::Create();
                auto r = doc->appendChild(doc->createElement("r"));
                for (int k : {3, 1, 2})
                    r->appendChild(doc->createElement("i"))->text(std::to_string(k + t * 10 + round));
                const int base = t * 10 + round;
                const std::string expected = "<out><v>" + std::to_string(2 * (base + 1)) + "</v><v>" +
                                             std::to_string(2 * (base + 2)) + "</v><v>" +
                                             std::to_string(2 * (base + 3)) + "</v></out>\r\n";
                doc->transformNodeToObject(*compiled, doc);
                if (doc->xml() != expected)
                    ++failures[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(failures, ::testing::Each(0));
}

TEST_F(StylesheetCacheTest, ReuseOffGivesTheSameOutputFromFreshWork) {
    const auto path = folder.Path() / "Query.xsl";
    Write(path, Stylesheet(R"X(<xsl:output method="text" encoding="ISO-8859-1"/>
<xsl:template match="/">[<xsl:value-of select="r"/>]&#xE9;</xsl:template>)X"));
    auto source = Load("<r>x &amp; y</r>");
    auto run = [&] {
        auto xsl = cache.LoadBase(path.string());
        return source->transformNode(*cache.Compile(xsl));
    };
    const std::string reused = run();
    EXPECT_EQ(reused, "[x & y]\xC3\xA9");
    EXPECT_EQ(run(), reused);
    const auto on = cache.Statistics();

    cache.Reuse(false);
    EXPECT_FALSE(cache.Reuse());
    EXPECT_EQ(run(), reused);
    EXPECT_EQ(run(), reused);
    const auto off = cache.Statistics();
    EXPECT_EQ(off.baseParses - on.baseParses, 2);
    EXPECT_EQ(off.compiles - on.compiles, 2);
    // The uncompiled path gives the same.
    EXPECT_EQ(source->transformNode(cache.LoadBase(path.string())), reused);
}

// The record documents of a list page: the same records give the same document, and its output is copied out
// instead of transformed again. Anything that differs is transformed anew.
TEST_F(StylesheetCacheTest, TheOutputOfTheSameSourceIsCopiedOutAgain) {
    auto compiled = cache.Compile(Load(Stylesheet(R"X(
<xsl:template match="/"><out><xsl:for-each select="r/i"><v n="{@n}"><xsl:value-of select="."/></v>
<xsl:text> </xsl:text></xsl:for-each></out></xsl:template>)X")));
    ASSERT_TRUE(compiled->Deterministic());
    auto source = [](std::string_view second) {
        auto doc = XmlDocument::Create();
        auto r = doc->appendChild(doc->createElement("r"));
        auto one = r->appendChild(doc->createElement("i"));
        one->setAttribute("n", "1");
        one->text("a & b");
        r->appendChild(doc->createElement("i"))->setAttribute("n", second);
        return doc;
    };
    const std::string expected = "<out><v n=\"1\">a &amp; b</v> <v n=\"2\"/> </out>\r\n";
    const long before = cache.Statistics().transforms;

    auto first = source("2");
    cache.Transform(compiled, first);
    EXPECT_EQ(first->xml(), expected);
    first->documentElement()->setAttribute("changed", "1"); // the caller's own: the kept output stays

    auto again = source("2");
    cache.Transform(compiled, again);
    EXPECT_EQ(again->xml(), expected); // the blank between the elements is kept too
    EXPECT_EQ(cache.Statistics().transforms - before, 1);

    auto other = source("3"); // one attribute differs
    cache.Transform(compiled, other);
    EXPECT_THAT(other->xml(), HasSubstr("<v n=\"3\"/>"));
    EXPECT_EQ(cache.Statistics().transforms - before, 2);

    // Another stylesheet of the same text compiled anew (after Clear) keeps nothing of the first.
    cache.Clear();
    auto afresh = source("2");
    cache.Transform(cache.Compile(Load(Stylesheet(R"X(
<xsl:template match="/"><out><xsl:for-each select="r/i"><v n="{@n}"><xsl:value-of select="."/></v>
<xsl:text> </xsl:text></xsl:for-each></out></xsl:template>)X"))),
                    afresh);
    EXPECT_EQ(afresh->xml(), expected);
    EXPECT_EQ(cache.Statistics().transforms - before, 3);

    cache.Reuse(false);
    auto off = source("2");
    cache.Transform(compiled, off);
    EXPECT_EQ(off->xml(), expected);
    EXPECT_EQ(cache.Statistics().transforms - before, 4);
}

// Sources that differ only where a careless key would run them together never share a kept output: each pair
// is transformed by a stylesheet that copies the whole source, the second after the first.
TEST_F(StylesheetCacheTest, SourcesThatDifferAnywhereGetTheirOwnOutput) {
    auto compiled =
        cache.Compile(Load(Stylesheet(R"(<xsl:template match="/"><xsl:copy-of select="/"/></xsl:template>)")));
    ASSERT_TRUE(compiled->Deterministic());
    const struct {
        const char* what;
        const char* first;
        const char* second;
    } cases[] = {
        {"nesting", "<r><a><b/></a><c/></r>", "<r><a><b/><c/></a></r>"},
        {"name and text", "<r><ab>c</ab></r>", "<r><a>bc</a></r>"},
        {"attribute name and value", "<r ab=\"c\"/>", "<r a=\"bc\"/>"},
        {"attribute or child", "<r a=\"1\"/>", "<r><a>1</a></r>"},
        {"text or CDATA", "<r>x</r>", "<r><![CDATA[x]]></r>"},
        {"text or comment", "<r>x</r>", "<r><!--x--></r>"},
        {"namespace", "<r xmlns=\"urn:a\"/>", "<r xmlns=\"urn:b\"/>"},
        {"prefix", "<p:r xmlns:p=\"urn:a\"/>", "<q:r xmlns:q=\"urn:a\"/>"},
        {"attribute namespace", "<r xmlns:p=\"urn:a\" p:x=\"1\"/>", "<r xmlns:p=\"urn:b\" p:x=\"1\"/>"},
        {"processing instruction", "<r><?a bc?></r>", "<r><?ab c?></r>"},
        {"a longer text", "<r>x</r>", "<r>xx</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* text : {c.first, c.second}) {
            auto source = Load(text);
            auto fresh = XmlDocument::Create(); // what the transform gives without the store
            source->transformNodeToObject(*compiled, fresh);
            const std::string expected = fresh->xml();
            cache.Transform(compiled, source);
            EXPECT_EQ(source->xml(), expected);
        }
    }
    // With its text nodes built apart, a source is the same as one parsed whole: "a" "bc" is not "ab" "c".
    auto built = [](const char* one, const char* two) {
        auto doc = XmlDocument::Create();
        auto r = doc->appendChild(doc->createElement("r"));
        r->appendChild(doc->createTextNode(one));
        r->appendChild(doc->createTextNode(two));
        return doc;
    };
    auto split = built("a", "bc");
    cache.Transform(compiled, split);
    auto other = built("ab", "c");
    cache.Transform(compiled, other);
    EXPECT_EQ(other->documentElement()->text(), "abc");
}

// Output that may differ for the same source (ids from where nodes sit, extension functions such as the
// time of day) is transformed every time.
TEST_F(StylesheetCacheTest, StylesheetsWhoseOutputMayDifferAreRunEveryTime) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"generate-id", Stylesheet(R"(<xsl:template match="/"><o id="{generate-id(r)}"/></xsl:template>)")},
        {"an EXSLT function",
         R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" )"
         R"(xmlns:date="http://exslt.org/dates-and-times"><xsl:template match="/"><o t="{date:date-time()}"/>)"
         R"(</xsl:template></xsl:stylesheet>)"},
        {"another namespace", R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" )"
                              R"(xmlns:h="urn:h"><xsl:template match="/"><h:o/></xsl:template></xsl:stylesheet>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto compiled = cache.Compile(Load(c.text));
        EXPECT_FALSE(compiled->Deterministic());
        const long before = cache.Statistics().transforms;
        for (int round = 0; round < 2; ++round) {
            auto doc = Load("<r/>");
            cache.Transform(compiled, doc);
            EXPECT_THAT(doc->xml(), HasSubstr("o"));
        }
        EXPECT_EQ(cache.Statistics().transforms - before, 2);
    }
    EXPECT_TRUE(cache.Compile(Load(Stylesheet(R"(<xsl:template match="/"><o/></xsl:template>)")))->Deterministic());
}

TEST_F(StylesheetCacheTest, AFailedTransformLeavesTheDocumentAndKeepsNothing) {
    auto compiled = cache.Compile(Load(
        Stylesheet(R"(<xsl:template match="/"><o/><xsl:message terminate="yes">stop</xsl:message></xsl:template>)")));
    for (int round = 0; round < 2; ++round) {
        auto doc = Load("<r>1</r>");
        EXPECT_THROW(cache.Transform(compiled, doc), Error);
        EXPECT_EQ(doc->xml(), "<r>1</r>\r\n");
    }
    EXPECT_THROW(cache.Transform(nullptr, Load("<r/>")), Error);
    EXPECT_THROW(cache.Transform(compiled, nullptr), Error);
}

// A caller that only reads is lent a locked copy of the kept output instead of having it copied into its source:
// the same output, a tree that refuses changes, no transform and no new copy for a copy given back; a copy that
// is still held, or one of whose nodes is, never goes to a second reader; without a kept output the source itself
// is transformed and locked.
TEST_F(StylesheetCacheTest, ReadersAreLentLockedCopiesOfTheKeptOutput) {
    auto compiled = cache.Compile(
        Load(Stylesheet(R"(<xsl:template match="/"><out><xsl:copy-of select="r/*"/></out></xsl:template>)")));
    const std::string sourceXml = "<r><i n=\"1\">a &amp; b</i></r>\r\n";
    const std::string expected = "<out><i n=\"1\">a &amp; b</i></out>\r\n";
    const auto before = cache.Statistics();
    auto counted = [&](long transforms, long copies) {
        const auto now = cache.Statistics();
        EXPECT_EQ(now.transforms - before.transforms, transforms);
        EXPECT_EQ(now.readerCopies - before.readerCopies, copies);
    };

    // The first reader's source is transformed and becomes its copy.
    auto first = cache.TransformToRead(compiled, Load(sourceXml));
    EXPECT_EQ(first->xml(), expected);
    EXPECT_TRUE(first->TreeLocked());
    EXPECT_THROW(first->documentElement()->setAttribute("x", "1"), Error);
    // A second reader while the first holds its copy gets one of its own; its source stays as it was.
    auto source = Load(sourceXml);
    auto second = cache.TransformToRead(compiled, source);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->xml(), expected);
    EXPECT_TRUE(second->TreeLocked());
    EXPECT_EQ(source->xml(), sourceXml);
    counted(1, 1);

    // Given back, both go to the next readers without a copy; one of whose nodes is held does not.
    first.reset();
    second.reset();
    auto third = cache.TransformToRead(compiled, Load(sourceXml));
    auto fourth = cache.TransformToRead(compiled, Load(sourceXml));
    EXPECT_EQ(third->xml(), expected);
    EXPECT_EQ(fourth->xml(), expected);
    counted(1, 1);
    auto held = third->documentElement()->firstChild();
    third.reset();
    fourth.reset();
    auto fifth = cache.TransformToRead(compiled, Load(sourceXml));
    auto sixth = cache.TransformToRead(compiled, Load(sourceXml));
    counted(1, 2);
    EXPECT_NE(fifth.get(), held->ownerDocument().get());
    EXPECT_NE(sixth.get(), held->ownerDocument().get());
    EXPECT_EQ(held->xml(), "<i n=\"1\">a &amp; b</i>");

    // The in-place transform of the same source still gets its own copy of the kept output.
    auto inPlace = Load(sourceXml);
    cache.Transform(compiled, inPlace);
    EXPECT_EQ(inPlace->xml(), expected);
    EXPECT_FALSE(inPlace->TreeLocked());

    // Reuse off: the source itself, transformed and locked.
    cache.Reuse(false);
    auto own = Load(sourceXml);
    auto read = cache.TransformToRead(compiled, own);
    EXPECT_EQ(read, own);
    EXPECT_EQ(read->xml(), expected);
    EXPECT_TRUE(read->TreeLocked());
    EXPECT_THROW(cache.TransformToRead(nullptr, Load(sourceXml)), Error);
    EXPECT_THROW(cache.TransformToRead(compiled, nullptr), Error);
}

// Readers on several threads at once: each holds a copy nobody else holds while it reads it, and reads the output.
TEST_F(StylesheetCacheTest, ThreadsNeverShareALentCopy) {
    auto compiled = cache.Compile(
        Load(Stylesheet(R"(<xsl:template match="/"><out><xsl:copy-of select="r/*"/></out></xsl:template>)")));
    const std::string sourceXml = "<r><i n=\"1\">x</i><i n=\"2\">y</i></r>";
    const std::string expected = "<out><i n=\"1\">x</i><i n=\"2\">y</i></out>\r\n";
    std::mutex mutex;
    std::set<const XmlDocument*> lent;
    std::atomic<int> shared{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                auto document = cache.TransformToRead(compiled, Load(sourceXml));
                {
                    std::lock_guard lock(mutex);
                    if (!lent.insert(document.get()).second)
                        ++shared;
                }
                // Node objects come and go on the copy while it is read.
                for (auto i = document->documentElement()->firstChild(); i; i = i->nextSibling())
                    if (!i->getAttribute("n"))
                        ++wrong;
                if (document->xml() != expected)
                    ++wrong;
                std::lock_guard lock(mutex);
                lent.erase(document.get());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// A transform to text is answered with the text kept for the same source under the same stylesheet, whether the
// source's digest is handed in or taken; another source or stylesheet gets its own text, a stylesheet whose output
// may differ runs every time, the source stays as it was, and a failed transform keeps nothing.
TEST_F(StylesheetCacheTest, TheTextOfTheSameSourceUnderTheSameStylesheetIsKept) {
    auto names = cache.Compile(
        Load(Stylesheet(R"(<xsl:output method="text"/><xsl:template match="/"><xsl:for-each select="r/i">)"
                        R"(<xsl:value-of select="@n"/>;</xsl:for-each></xsl:template>)")));
    auto count = cache.Compile(
        Load(Stylesheet(R"x(<xsl:output method="text"/><xsl:template match="/">n=<xsl:value-of select="count(r/i)"/>)x"
                        R"(</xsl:template>)")));
    ASSERT_TRUE(names->Deterministic());
    const std::string sourceXml = "<r><i n=\"a\"/><i n=\"b\"/></r>";
    const long before = cache.Statistics().transforms;
    auto source = Load(sourceXml);
    EXPECT_EQ(cache.TransformToText(names, source), "a;b;");
    EXPECT_EQ(source->xml(), Load(sourceXml)->xml()) << "the source is left as it was";
    auto again = Load(sourceXml);
    EXPECT_EQ(cache.TransformToText(names, again, StylesheetCache::SourceDigest(*again)), "a;b;");
    EXPECT_EQ(cache.TransformToText(names, Load(sourceXml)), "a;b;");
    EXPECT_EQ(cache.Statistics().transforms - before, 1) << "the same source and stylesheet: the kept text";

    const struct {
        const char* what;
        std::shared_ptr<const CompiledStylesheet> stylesheet;
        const char* source;
        const char* text;
    } cases[] = {
        {"another stylesheet", count, "<r><i n=\"a\"/><i n=\"b\"/></r>", "n=2"},
        {"another attribute value", names, "<r><i n=\"a\"/><i n=\"c\"/></r>", "a;c;"},
        {"one element fewer", names, "<r><i n=\"a\"/></r>", "a;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long start = cache.Statistics().transforms;
        EXPECT_EQ(cache.TransformToText(c.stylesheet, Load(c.source)), c.text);
        EXPECT_EQ(cache.Statistics().transforms - start, 1);
    }

    auto ids = cache.Compile(Load(
        Stylesheet(R"x(<xsl:output method="text"/><xsl:template match="/"><xsl:value-of select="generate-id(r)"/>)x"
                   R"(</xsl:template>)")));
    ASSERT_FALSE(ids->Deterministic());
    const long start = cache.Statistics().transforms;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(cache.TransformToText(ids, Load(sourceXml)).empty());
    }
    EXPECT_EQ(cache.Statistics().transforms - start, 2);

    auto failing = cache.Compile(
        Load(Stylesheet(R"(<xsl:output method="text"/><xsl:template match="/">x<xsl:message terminate="yes">stop)"
                        R"(</xsl:message></xsl:template>)")));
    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(cache.TransformToText(failing, Load(sourceXml)), Error);
    }
    EXPECT_THROW(cache.TransformToText(nullptr, Load(sourceXml)), Error);
    EXPECT_THROW(cache.TransformToText(names, nullptr), Error);
}

// A source made from a light tree and a caller's step is made only where no output is kept under the tree's digest
// and the step's key: a second caller with the same tree and key gets the kept text and document without making it,
// another step key or another tree makes its own, and the outputs are those of the source as made.
TEST_F(StylesheetCacheTest, APreparedTreesSourceIsMadeOnlyWhereNoOutputIsKept) {
    auto text = cache.Compile(
        Load(Stylesheet(R"(<xsl:output method="text"/><xsl:template match="/"><xsl:for-each select="r/i">)"
                        R"(<xsl:value-of select="@n"/>=<xsl:value-of select="@p"/>;</xsl:for-each></xsl:template>)")));
    auto copy = cache.Compile(Load(Stylesheet(R"(<xsl:template match="/"><o><xsl:copy-of select="r/i"/></o>)"
                                              R"(</xsl:template>)")));
    const auto fill = [](LightTree& light, std::string_view second) {
        const auto r = light.AppendElement(LightTree::kDocument, "r");
        light.SetAttribute(light.AppendElement(r, "i"), "n", "a");
        light.SetAttribute(light.AppendElement(r, "i"), "n", second);
    };
    LightTree ab, sameAb, ac;
    fill(ab, "b");
    fill(sameAb, "b");
    fill(ac, "c");
    // The step: every i gets p, the step key's value.
    int made = 0;
    const auto outputs = [&](const LightTree& light, const std::string& step) {
        XmlDocumentPtr source;
        const std::function<XmlDocumentPtr()> make = [&] {
            if (!source) {
                ++made;
                source = light.ToDocument();
                for (const auto& i : source->selectNodes("r/i"))
                    i->setAttribute("p", step);
            }
            return source;
        };
        const std::string digest = StylesheetCache::TreeDigest(light, step);
        std::string script = cache.TransformToText(text, make, digest);
        return std::pair{script, cache.TransformToRead(copy, make, digest)->xml()};
    };
    const auto first = outputs(ab, "1");
    EXPECT_EQ(first.first, "a=1;b=1;");
    EXPECT_THAT(first.second, HasSubstr("<o><i n=\"a\" p=\"1\"/><i n=\"b\" p=\"1\"/></o>"));
    EXPECT_EQ(made, 1) << "one source for both transforms";
    EXPECT_EQ(outputs(sameAb, "1"), first);
    EXPECT_EQ(made, 1) << "the same tree and step: the kept outputs, no source made";
    EXPECT_EQ(outputs(ab, "2").first, "a=2;b=2;");
    EXPECT_EQ(outputs(ac, "1").first, "a=1;c=1;");
    EXPECT_EQ(made, 3);
    EXPECT_NE(StylesheetCache::TreeDigest(ab, "1"), StylesheetCache::SourceDigest(*ab.ToDocument()));
}

} // namespace
} // namespace wq::platform
