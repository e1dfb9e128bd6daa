/*
 * Runs XPath queries on documents parsed from literals and checks which nodes come back, in which
 * order. Show turns a node list into one comma-separated string, so a single comparison covers
 * count, order and content. The tests go from expressions that must work, through those that must
 * raise Error and runs that mix both on several documents, to lists whose nodes are removed while
 * they are walked.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/automation/Error.h"
#include "platform/xml/XmlNodeList.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::platform {
namespace {

// The expected strings below are worked out from these records: four records and six fields, with
// a second field in records 1 and 3 only.
const char* const kRecords = R"(<FormTemplate>
  <Records>
    <Record Id="1"><Field FieldId="10" Kind="fruit">Apple</Field><Field FieldId="11">x</Field></Record>
    <Record Id="2"><Field FieldId="10" Kind="fruit">Apricot</Field></Record>
    <Record Id="3"><Field FieldId="10" Kind="veg">Asparagus</Field><Field FieldId="12" Name="O'Brien">y</Field></Record>
    <Record Id="4"><Field FieldId="10" Kind="fruit">Banana</Field></Record>
  </Records>
</FormTemplate>)";

// What a node list shows: each node's Id, FieldId or text, comma-separated.
std::string Show(const XmlNodeList& list) {
    std::string out;
    for (const auto& n : list) {
        if (!out.empty())
            out += ",";
        // An Id wins over the other forms, so a record shows as its number and not as the text of
        // its fields. The value of an attribute is cut to five characters.
        if (auto id = n->getAttribute("Id"))
            out += *id;
        else if (n->nodeType() == NODE_ATTRIBUTE || n->nodeName() == "Records")
            out += n->nodeName() + "=" + n->text().substr(0, 5);
        else
            out += n->text();
    }
    return out;
}

TEST(XmlXPath, ExpressionForms) {
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML(kRecords));
    struct Case {
        const char* xpath;
        const char* expected;
    };
    // A union comes back in document order, so naming record 2 before record 1 still gives 1,2. In
    // //Record[1]/Field[last()], last() counts the two fields of record 1, hence x.
    const Case cases[] = {
        {"FormTemplate/Records/Record", "1,2,3,4"},
        {"//Record[position()=2]", "2"},
        {"//Record[position() > 1 and position() < last()]", "2,3"},
        {"//Record[last()]", "4"},
        {"//Record[1]/Field[last()]", "x"},
        {"//Field[starts-with(., 'Ap')]", "Apple,Apricot"},
        {"//Record[Field[starts-with(text(), 'As')]]", "3"},
        {"//Field[@FieldId='10'][@Kind='fruit']/..", "1,2,4"},
        {"//Record[@Id='1' or @Id='3']", "1,3"},
        {"//Field[@Kind!='fruit' and @FieldId='10']", "Asparagus"},
        {"//Field[@Name=\"O'Brien\"]", "y"},
        {"//Record[@Id='3']/Field/@FieldId", "FieldId=10,FieldId=12"},
        {"/FormTemplate/Records/Record[Field/@FieldId='12']/@Id", "Id=3"},
        {"//Nothing", ""},
        {"//Record[@Id='2'] | //Record[@Id='1']", "1,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xpath);
        EXPECT_EQ(Show(doc->selectNodes(c.xpath)), c.expected);
    }
    EXPECT_EQ(doc->selectSingleNode("//Records/..")->nodeName(), "FormTemplate");
    // Relative to a node.
    auto record = doc->selectSingleNode("//Record[@Id='3']");
    EXPECT_EQ(Show(record->selectNodes("Field")), "Asparagus,y");
    EXPECT_EQ(record->selectSingleNode("../Record[1]")->getAttribute("Id"), "1");
    // A leading // starts at the root of the document even when asked of record 3, so record 1 is
    // found first.
    EXPECT_EQ(record->selectSingleNode("//Record")->getAttribute("Id"), "1");
    EXPECT_EQ(record->selectSingleNode("Nothing"), nullptr);
}

TEST(XmlXPath, BadExpressionsRaise) {
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML(kRecords));
    // A valid path that matches nothing gives an empty list, as //Nothing does above; these must
    // raise instead. count() is well formed but yields a number, not nodes.
    for (const char* bad : {"//Record[", "//Record[@Id='1'", "", "count(//Record)", "undeclared:x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(doc->selectNodes(bad), Error);
    }
}

// Expressions one after another on one thread share what the XPath engine sets up: nothing of one (its document,
// context node, prefixes, a failure) carries over to the next.
TEST(XmlXPath, OneEvaluationLeavesNothingToTheNext) {
    auto records = XmlDocument::Create();
    ASSERT_TRUE(records->loadXML(kRecords));
    auto bound = XmlDocument::Create();
    ASSERT_TRUE(bound->loadXML("<p:r xmlns:p='urn:p'><p:i>1</p:i><p:i>2</p:i></p:r>"));
    bound->setProperty("SelectionNamespaces", "xmlns:p='urn:p'");
    auto plain = XmlDocument::Create();
    ASSERT_TRUE(plain->loadXML("<r><i>3</i></r>"));

    // The second round runs the same queries after the failures of the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Show(bound->selectNodes("/p:r/p:i[last()]")), "2");
        EXPECT_THROW(plain->selectNodes("/p:r"), Error); // the prefix was bound on the other document only
        EXPECT_EQ(Show(plain->selectNodes("//i")), "3");
        EXPECT_THROW(records->selectNodes("//Record["), Error);
        auto record = records->selectSingleNode("//Record[@Id='3']");
        EXPECT_EQ(Show(record->selectNodes("Field[position() = last()]")), "y");
        EXPECT_EQ(Show(records->selectNodes("//Record[position() > 2]")), "3,4");
        EXPECT_EQ(records->selectSingleNode("//i"), nullptr); // not the other document's
    }
}

TEST(XmlXPath, SnapshotListsCanBeWalkedEitherWayWhileRemoving) {
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML(kRecords));
    auto records = doc->selectSingleNode("//Records");
    auto fields = doc->selectNodes("//Field");
    ASSERT_EQ(fields.length(), 6);
    for (long i = fields.length() - 1; i >= 0; --i) { // backwards
        auto f = fields.item(i);
        f->parentNode()->removeChild(f);
    }
    // The list is fixed when the query runs: it still holds six nodes, while a new query finds
    // none.
    EXPECT_EQ(fields.length(), 6);
    EXPECT_EQ(fields.item(0)->text(), "Apple"); // removed nodes stay readable
    EXPECT_EQ(doc->selectNodes("//Field").length(), 0);

    auto list = records->childNodes();
    // With a live list each removal would shift the rest, and this loop would skip records.
    for (const auto& r : list) // forwards
        records->removeChild(r);
    EXPECT_FALSE(records->hasChildNodes());
    EXPECT_EQ(list.item(3)->getAttribute("Id"), "4");
    // Positions past either end give null and do not raise.
    EXPECT_EQ(list.item(4), nullptr);
    EXPECT_EQ(list.item(-1), nullptr);
    EXPECT_EQ(doc->xml(), "<FormTemplate><Records/></FormTemplate>\r\n");
}

} // namespace
} // namespace wq::platform
