// The light tree stands in for the XmlNode builders: the same calls made on a light tree and on a DOM give the same
// tree, node for node (the same `xml`, the same text nodes, the same key of a kept transform output, so that the
// output kept for one is handed to the other without a transform), with the builders' cleaning of hostile text,
// attributes set again in their first place and set after children, empty values and texts, and elements made of a
// shape; trees that differ anywhere have keys of their own, and a tree made again by the same calls finds the output
// kept for it; its refusals are the builders'.

#include "platform/xml/LightTree.h"

#include "platform/automation/Error.h"
#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/StylesheetCache.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace wq::platform {
namespace {

// One builder script run on both: node 0 is the document, every element made gets the next number.
struct Builder {
    LightTree tree;
    XmlDocumentPtr dom = XmlDocument::Create();
    std::vector<LightTree::Node> light{LightTree::kDocument};
    std::vector<XmlNodePtr> nodes{dom};

    std::size_t Element(std::size_t parent, std::string_view name) {
        light.push_back(tree.AppendElement(light[parent], name));
        nodes.push_back(parent == 0 ? dom->appendChild(dom->createElement(name)) : nodes[parent]->appendElement(name));
        return light.size() - 1;
    }
    void Text(std::size_t element, std::string_view text) {
        tree.AppendText(light[element], text);
        nodes[element]->appendText(text);
    }
    void Attribute(std::size_t element, std::string_view name, std::string_view value) {
        tree.SetAttribute(light[element], name, value);
        nodes[element]->setAttribute(name, value);
    }
    void Attribute(std::size_t element, std::string_view name, long value) {
        tree.SetAttribute(light[element], name, value);
        nodes[element]->setAttribute(name, value);
    }
};

const std::vector<std::string>& HostileTexts() {
    static const std::vector<std::string> texts = {
        "",
        "plain",
        "<b>bold</b> & \"quoted\" 'single'",
        "a\x01"
        "b\x1f"
        "c\x7f"
        "d\te\rf\ng",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac \xf0\x9f\x98\x80",
        "bad \xff\xfe bytes \xc3",
        "]]> &amp; &#13; </Field>",
        "  leading and trailing  ",
        std::string("nul\0inside", 10),
    };
    return texts;
}

// The record document's shape: a root with Records, records whose ParameterString is set after their fields, and
// titles and totals after the records.
void RecordDocument(Builder& b, std::mt19937& random) {
    const auto& texts = HostileTexts();
    auto text = [&] { return texts[random() % texts.size()]; };
    const std::size_t root = b.Element(0, "FormTemplate");
    const std::size_t records = b.Element(root, "Records");
    b.Attribute(root, "QxXString", text());
    for (int r = 0; r < 4; ++r) {
        const std::size_t record = b.Element(records, "Record");
        for (int f = 0; f < 3; ++f) {
            const std::size_t field = b.Element(record, "Field");
            b.Attribute(field, "Show", static_cast<long>(f % 2));
            b.Attribute(field, "FormTemplateFieldId", static_cast<long>(100 + f));
            b.Attribute(field, "Type", f == 0 ? "text" : "currency");
            if (random() % 2)
                b.Attribute(field, "unformatted", text());
            switch (random() % 4) {
            case 0:
                break; // no value
            case 1:
                b.Text(field, text());
                break;
            case 2: // two text nodes in a row stay two
                b.Text(field, text());
                b.Text(field, text());
                break;
            default: {
                const std::size_t params = b.Element(field, "ImpParams");
                const std::size_t param = b.Element(params, "ImpParam");
                b.Attribute(param, "Value", text());
            }
            }
            if (random() % 3 == 0)
                b.Attribute(field, "LinkParam", text()); // after the value
        }
        b.Attribute(record, "ParameterString", text());
        if (random() % 2)
            b.Attribute(record, "ParameterString", text()); // set again: keeps its place and takes the new value
    }
    const std::size_t titles = b.Element(root, "Titles");
    b.Text(b.Element(titles, "Title"), text());
    b.Element(root, "Totals");
    b.Attribute(root, "QxXString", text()); // an early attribute replaced at the end
}

class LightTreeTest : public ::testing::Test {
protected:
    void SetUp() override { cache.Clear(); }
    void TearDown() override { cache.Clear(); }
    StylesheetCache& cache = StylesheetCache::Instance();
    std::shared_ptr<const CompiledStylesheet> copy = [] {
        auto stylesheet = XmlDocument::Create();
        EXPECT_TRUE(
            stylesheet->loadXML(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                                R"(<xsl:template match="/"><xsl:copy-of select="/"/></xsl:template>)"
                                R"(</xsl:stylesheet>)"));
        return StylesheetCache::Instance().Compile(stylesheet);
    }();
};

TEST_F(LightTreeTest, MakesTheTreeTheBuildersMakeAndTheSameKey) {
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Builder b;
        RecordDocument(b, random);
        const auto made = b.tree.ToDocument();
        ASSERT_EQ(made->xml(), b.dom->xml());
        // Node for node: as many text nodes, and the same of each element.
        EXPECT_EQ(made->selectNodes("//text()").length(), b.dom->selectNodes("//text()").length());
        EXPECT_EQ(made->selectNodes("//@*").length(), b.dom->selectNodes("//@*").length());
        // The DOM it makes is the builders' node for node: the output kept for the one serves the other (either
        // first) without a transform; and the tree's own key finds the output kept for it.
        const long before = cache.Statistics().transforms;
        auto builders = std::static_pointer_cast<XmlDocument>(b.dom->cloneNode(true));
        auto ownDom = b.tree.ToDocument();
        cache.Transform(copy, round % 2 == 0 ? builders : ownDom);
        cache.Transform(copy, round % 2 == 0 ? ownDom : builders);
        EXPECT_EQ(ownDom->xml(), builders->xml());
        EXPECT_EQ(cache.Statistics().transforms - before, 1);
        const XmlDocumentPtr output = cache.TransformTree(copy, b.tree, round % 4 == 0);
        EXPECT_EQ(cache.TransformTree(copy, b.tree, round % 4 != 0)->xml(), output->xml());
        EXPECT_EQ(cache.Statistics().transforms - before, 2);
        EXPECT_EQ(output->xml(), b.dom->xml());
    }
}

TEST_F(LightTreeTest, TreesThatDifferGetTheirOwnOutput) {
    // Pairs the key must tell apart: split text, an attribute's place, an empty value against none, where a name ends,
    // text or attribute, nesting.
    const std::vector<std::pair<std::function<void(Builder&)>, std::function<void(Builder&)>>> pairs = {
        {[](Builder& b) { b.Text(b.Element(0, "r"), "ab"); },
         [](Builder& b) {
             const auto r = b.Element(0, "r");
             b.Text(r, "a");
             b.Text(r, "b");
         }},
        {[](Builder& b) {
             const auto r = b.Element(0, "r");
             b.Attribute(r, "a", "1");
             b.Attribute(r, "b", "2");
         },
         [](Builder& b) {
             const auto r = b.Element(0, "r");
             b.Attribute(r, "b", "2");
             b.Attribute(r, "a", "1");
         }},
        {[](Builder& b) { b.Attribute(b.Element(0, "r"), "a", ""); }, [](Builder& b) { b.Element(0, "r"); }},
        {[](Builder& b) { b.Attribute(b.Element(0, "r"), "ab", "c"); },
         [](Builder& b) { b.Attribute(b.Element(0, "r"), "a", "bc"); }},
        {[](Builder& b) { b.Text(b.Element(b.Element(0, "r"), "a"), "1"); },
         [](Builder& b) { b.Attribute(b.Element(b.Element(0, "r"), "a"), "a", "1"); }},
        // Trees too large to be kept under their bytes whole, which differ only at their end.
        {[](Builder& b) { b.Text(b.Element(0, "r"), std::string(100000, 'x') + "1"); },
         [](Builder& b) { b.Text(b.Element(0, "r"), std::string(100000, 'x') + "2"); }},
        {[](Builder& b) { b.Text(b.Element(0, "r"), ""); }, [](Builder& b) { b.Element(0, "r"); }},
        {[](Builder& b) { b.Element(b.Element(b.Element(0, "r"), "a"), "b"); },
         [](Builder& b) {
             const auto r = b.Element(0, "r");
             b.Element(r, "a");
             b.Element(r, "b");
         }},
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        Builder first, second;
        pairs[i].first(first);
        pairs[i].second(second);
        cache.Clear(); // a tree of an earlier pair may be one of these
        const long before = cache.Statistics().transforms;
        EXPECT_EQ(cache.TransformTree(copy, first.tree, true)->xml(), first.dom->xml());
        EXPECT_EQ(cache.TransformTree(copy, second.tree, true)->xml(), second.dom->xml());
        EXPECT_EQ(cache.Statistics().transforms - before, 2);
    }
}

TEST_F(LightTreeTest, CleansAByteWhereverItStandsInALongText) {
    // Clean text is told from the rest a word at a time: a byte to drop or replace at any place of a word, and bytes
    // that are clean next to the word's bounds, are cleaned as the builders clean them.
    const std::vector<std::string> bytes = {
        std::string(1, '\0'), "\x01", "\x1f", "\t", "\n", "\r", " ", "\x7f", "\x80", "\xff", "\xc3\xbc", "\xc3"};
    for (const std::string& byte : bytes) {
        for (std::size_t at = 0; at < 19; ++at) {
            SCOPED_TRACE(testing::Message()
                         << "byte " << static_cast<int>(static_cast<unsigned char>(byte[0])) << " at " << at);
            std::string text(19, 'x');
            text.replace(at, 1, byte);
            Builder b;
            const auto r = b.Element(0, "r");
            b.Attribute(r, "a", text);
            b.Text(r, text);
            EXPECT_EQ(b.tree.GetAttribute(b.light[r], "a"), b.nodes[r]->getAttribute("a"));
            EXPECT_EQ(b.tree.ToDocument()->xml(), b.dom->xml());
            // Appended as it stands only when the cleaning keeps it as it is; else nothing is appended.
            LightTree asItStands;
            const auto root = asItStands.AppendElement(LightTree::kDocument, "r");
            const bool clean = asItStands.AppendCleanText(root, text);
            EXPECT_EQ(clean, b.nodes[r]->text() == text);
            EXPECT_EQ(asItStands.ToDocument()->documentElement()->text(), clean ? text : "");
        }
    }
}

TEST_F(LightTreeTest, ATreeTakesTheRoomOfTheTreeBeforeItEmpty) {
    // A tree made after others on the thread (and beside one) holds only what it was given.
    const auto small = [](LightTree& tree) {
        const auto r = tree.AppendElement(LightTree::kDocument, "r");
        tree.SetAttribute(r, "a", "1");
        tree.AppendText(r, "t");
    };
    std::string fresh;
    {
        LightTree tree;
        small(tree);
        tree.KeyBytes(fresh);
    }
    {
        Builder big;
        std::mt19937 random(3);
        RecordDocument(big, random);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LightTree outer;
        LightTree inner;
        small(outer);
        small(inner);
        for (const LightTree* tree : {&outer, &inner}) {
            std::string key;
            tree->KeyBytes(key);
            EXPECT_EQ(key, fresh);
            EXPECT_EQ(tree->ToDocument()->xml(), "<r a=\"1\">t</r>\r\n");
            EXPECT_EQ(tree->GetAttribute(1, "a"), "1");
        }
    }
}

TEST_F(LightTreeTest, RefusesWhatTheBuildersRefuse) {
    LightTree tree;
    EXPECT_THROW(tree.AppendText(LightTree::kDocument, "x"), Error);
    EXPECT_THROW(tree.SetAttribute(LightTree::kDocument, "a", "1"), Error);
    EXPECT_THROW(tree.AppendElement(LightTree::kDocument, "p:r"), Error);
    EXPECT_THROW(tree.AppendElement(LightTree::kDocument, "1r"), Error);
    const auto root = tree.AppendElement(LightTree::kDocument, "r");
    EXPECT_THROW(tree.AppendElement(LightTree::kDocument, "second"), Error);
    EXPECT_THROW(tree.SetAttribute(root, "a b", "1"), Error);
    tree.SetAttribute(root, "a", "x\x01y");
    EXPECT_EQ(tree.GetAttribute(root, "a"), "xy");
    EXPECT_EQ(tree.GetAttribute(root, "b"), std::nullopt);
    EXPECT_EQ(tree.ToDocument()->xml(), "<r a=\"xy\"/>\r\n");
    // Nothing: an empty document, as the builders leave one before the root.
    EXPECT_EQ(LightTree().ToDocument()->xml(), "");
}

TEST_F(LightTreeTest, AShapeMakesWhatItsCallsMake) {
    // A shape of long and hostile values, a name set again and an empty value, appended to many parents, with
    // attributes set after it on some of its elements (a new one, and one of the shape's, replaced on that element
    // alone): the tree its calls make on the builders, and the key of the same tree made without the shape, whose
    // strings are stored once a use.
    const std::vector<std::pair<std::string, std::string>> shapeAttributes = {
        {"Show", "1"}, {"Long", std::string(1000, 'v')}, {"Hostile", "a\x01<b>&\"\xff"}, {"Show", "0"}, {"Empty", ""}};
    Builder b;
    LightTree plain;
    auto shape = b.tree.MakeShape("Field");
    for (const auto& [name, value] : shapeAttributes)
        b.tree.SetAttribute(shape, name, value);
    const std::size_t root = b.Element(0, "Records");
    const auto plainRoot = plain.AppendElement(LightTree::kDocument, "Records");
    for (int r = 0; r < 50; ++r) {
        const auto light = b.tree.AppendElement(b.light[root], shape);
        b.light.push_back(light);
        b.nodes.push_back(b.nodes[root]->appendElement("Field"));
        const auto plainField = plain.AppendElement(plainRoot, "Field");
        for (const auto& [name, value] : shapeAttributes) {
            b.nodes.back()->setAttribute(name, value);
            plain.SetAttribute(plainField, name, value);
        }
        const std::size_t field = b.light.size() - 1;
        if (r % 3 == 0) {
            b.Attribute(field, "Long", "replaced " + std::to_string(r));
            plain.SetAttribute(plainField, "Long", "replaced " + std::to_string(r));
        }
        if (r % 2 == 0) {
            b.Attribute(field, "Value", std::to_string(r));
            plain.SetAttribute(plainField, "Value", std::to_string(r));
        }
        b.Text(field, "t");
        plain.AppendText(plainField, "t");
        EXPECT_EQ(b.tree.GetAttribute(light, "Show"), "0");
        EXPECT_EQ(b.tree.GetAttribute(light, "Hostile"), b.nodes.back()->getAttribute("Hostile"));
    }
    EXPECT_EQ(b.tree.ToDocument()->xml(), b.dom->xml());
    EXPECT_EQ(plain.ToDocument()->xml(), b.dom->xml());
    std::string shaped, unshaped;
    b.tree.KeyBytes(shaped);
    plain.KeyBytes(unshaped);
    EXPECT_EQ(shaped, unshaped);
    // A shape serves the tree that made it only; its names are checked as the builders check them.
    LightTree other;
    EXPECT_THROW(other.AppendElement(LightTree::kDocument, shape), Error);
    EXPECT_THROW(other.SetAttribute(shape, "a", "1"), Error);
    EXPECT_THROW(other.MakeShape("p:r"), Error);
    auto otherShape = other.MakeShape("r");
    EXPECT_THROW(other.SetAttribute(otherShape, "a b", "1"), Error);
    EXPECT_THROW(other.AppendElement(5, otherShape), Error);
}

TEST_F(LightTreeTest, ATreeMadeAgainByTheSameCallsFindsItsKeptOutput) {
    // What a request does: a new tree made by the same calls as the tree of an earlier request (in the storage that
    // tree gave back, or fresh beside another) is given the output kept for the first without a transform; the same
    // tree made by other calls (a shape's, or an attribute set twice) gets the same output, of its own.
    const auto build = [](LightTree& tree, bool shaped, bool setTwice) {
        const auto root = tree.AppendElement(LightTree::kDocument, "r");
        auto shape = tree.MakeShape("f");
        tree.SetAttribute(shape, "a", "1");
        for (int i = 0; i < 5; ++i) {
            const auto f = shaped ? tree.AppendElement(root, shape) : tree.AppendElement(root, "f");
            if (!shaped)
                tree.SetAttribute(f, "a", setTwice ? "0" : "1");
            if (setTwice)
                tree.SetAttribute(f, "a", "1");
            tree.AppendText(f, std::to_string(i));
        }
    };
    const long before = cache.Statistics().transforms;
    std::string first;
    {
        LightTree tree;
        build(tree, false, false);
        first = cache.TransformTree(copy, tree, true)->xml();
    }
    {
        LightTree beside;
        LightTree again;
        build(again, false, false);
        EXPECT_EQ(cache.TransformTree(copy, again, false)->xml(), first);
        LightTree fresh;
        build(fresh, false, false);
        EXPECT_EQ(cache.TransformTree(copy, fresh, true)->xml(), first);
    }
    EXPECT_EQ(cache.Statistics().transforms - before, 1);
    for (const auto& [shaped, setTwice] : {std::pair{true, false}, std::pair{false, true}}) {
        LightTree tree;
        build(tree, shaped, setTwice);
        EXPECT_EQ(cache.TransformTree(copy, tree, true)->xml(), first);
    }
}

} // namespace
} // namespace wq::platform
