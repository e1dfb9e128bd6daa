#include "platform/ado/Recordset.h"

#include "platform/ado/Connection.h"
#include "tests/platform/ado/ScratchDatabase.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wq::platform {
namespace {

using wq::test::ErrorNumberOf;

// The values of one column over the visible rows, from the first row on, as text.
std::vector<std::string> Column(Recordset& rs, std::string_view name) {
    std::vector<std::string> out;
    if (rs.RecordCount() == 0)
        return out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const Variant& v = rs.Fields()[name].Value();
        out.push_back(v.IsNull() ? "Null" : v.IsString() ? v.AsString() : std::to_string(v.AsLong()));
    }
    return out;
}

using Names = std::vector<std::string>;

// Rows read from the server, so that Sort, Filter and Find work on real column kinds.
class RecordsetTest : public test::ScratchDatabaseTest {
protected:
    void SetUp() override {
        ScratchDatabaseTest::SetUp();
        connection->Execute("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20), price DECIMAL(10,2), "
                            "born DATE, grp INT)");
        connection->Execute("INSERT INTO p VALUES (1, 'banana', 2.50, '2001-05-01', 2), "
                            "(2, 'Apple', 10.00, '1999-12-31', 1), (3, 'cherry', 7.25, NULL, 2), "
                            "(4, 'apricot', NULL, '2010-01-01', 1), (5, 'date', 2.50, '2001-05-01', 3)");
        rs = connection->Execute("SELECT * FROM p ORDER BY id");
    }
    std::shared_ptr<Recordset> rs;
};

TEST_F(RecordsetTest, MovesAndPositions) {
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields()["id"].Value().AsLong(), 5);
    EXPECT_EQ(rs->AbsolutePosition(), 5);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields()["id"].Value().AsLong(), 4);
    rs->MoveFirst();
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof());
    EXPECT_FALSE(rs->Eof());
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()["id"].Value(); }), 3021);
    EXPECT_EQ(ErrorNumberOf([&] { rs->MovePrevious(); }), 3021);
    rs->AbsolutePosition(3);
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "cherry");
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()["name"].Value(Variant("x")); }), 3251); // read-only

    auto empty = connection->Execute("SELECT * FROM p WHERE id > 99");
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->Bof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(empty->Fields().Count(), 5);

    // Find gives the field of a name, any case, as Item does, and nothing for a name the rows do not have.
    rs->MoveFirst();
    for (const char* name : {"name", "NAME", "Name"}) {
        SCOPED_TRACE(name);
        Field* found = rs->Fields().Find(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &rs->Fields()["name"]);
        EXPECT_EQ(found->Value().AsString(), "banana");
    }
    EXPECT_EQ(rs->Fields().Find("nam"), nullptr);
    EXPECT_EQ(rs->Fields().Find(""), nullptr);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields().Find("grp")->Value().AsLong(), 1); // a field found before reads the current row
}

TEST_F(RecordsetTest, SortsByOneOrMoreColumns) {
    const struct {
        const char* sort;
        Names ids;
    } cases[] = {
        {"name", {"2", "4", "1", "3", "5"}}, // texts without regard to case
        {"name DESC", {"5", "3", "1", "4", "2"}},
        {"price ASC, id DESC", {"4", "5", "1", "3", "2"}}, // Null first, ties by the second key
        {"grp desc, [name]", {"5", "1", "3", "2", "4"}},
        {"born, id", {"3", "2", "1", "5", "4"}},
        {"", {"1", "2", "3", "4", "5"}}, // the original order again
    };
    for (const auto& c : cases) {
        rs->Sort(c.sort);
        EXPECT_EQ(rs->Sort(), c.sort);
        EXPECT_EQ(rs->AbsolutePosition(), 1) << c.sort;
        EXPECT_EQ(Column(*rs, "id"), c.ids) << c.sort;
    }
    EXPECT_EQ(ErrorNumberOf([&] { rs->Sort("nope"); }), 3265);
    EXPECT_EQ(ErrorNumberOf([&] { rs->Sort("name sideways"); }), 3001);
}

TEST_F(RecordsetTest, FiltersByCriteria) {
    const struct {
        const char* filter;
        Names ids;
    } cases[] = {
        {"name = 'apple'", {"2"}},
        {"name <> 'apple'", {"1", "3", "4", "5"}},
        {"price >= 7.25", {"2", "3"}},
        {"price < '5'", {"1", "5"}},
        {"name LIKE 'ap*'", {"2", "4"}},
        {"name LIKE '%rr%'", {"3"}},
        {"name like '*e'", {"2", "5"}},
        {"born = #2001-05-01#", {"1", "5"}},
        {"born > #12/31/1999#", {"1", "4", "5"}},
        {"price = Null", {"4"}},
        {"born <> NULL", {"1", "2", "4", "5"}},
        {"grp = 2 AND price > 3", {"3"}},
        {"grp = 1 OR name = 'date'", {"2", "4", "5"}},
        {"grp = 3 OR grp = 2 AND price < 5", {"1", "5"}}, // AND binds first
        {"(grp = 1 OR grp = 2) AND price > 5", {"2", "3"}},
        {"name = 'it''s'", {}},
    };
    for (const auto& c : cases) {
        rs->Filter(Variant(c.filter));
        EXPECT_EQ(Column(*rs, "id"), c.ids) << c.filter;
        EXPECT_EQ(rs->RecordCount(), static_cast<long>(c.ids.size())) << c.filter;
    }
    // Filter and Sort together; adFilterNone clears.
    rs->Filter(Variant("grp <> 3"));
    rs->Sort("price DESC");
    EXPECT_EQ(Column(*rs, "id"), (Names{"2", "3", "1", "4"}));
    rs->Filter(Variant(static_cast<long>(adFilterNone)));
    EXPECT_EQ(Column(*rs, "id"), (Names{"2", "3", "1", "5", "4"}));
    for (const char* bad : {"name", "name = ", "name = 'open", "name ~ 1", "(grp = 1", "price = 1 AND"})
        EXPECT_EQ(ErrorNumberOf([&] { rs->Filter(Variant(bad)); }), 3001) << bad;
    EXPECT_EQ(ErrorNumberOf([&] { rs->Filter(Variant("nope = 1")); }), 3265);
}

TEST_F(RecordsetTest, FindsForwardAndBackward) {
    rs->Find("grp = 2");
    EXPECT_EQ(rs->Fields()["id"].Value().AsLong(), 1); // the current row counts
    rs->Find("grp = 2", 1);
    EXPECT_EQ(rs->Fields()["id"].Value().AsLong(), 3);
    rs->Find("grp = 2", 1);
    EXPECT_TRUE(rs->Eof());
    rs->MoveLast();
    rs->Find("name LIKE 'a*'", 0, adSearchBackward);
    EXPECT_EQ(rs->Fields()["id"].Value().AsLong(), 4);
    rs->Find("price > 100", 0, adSearchBackward);
    EXPECT_TRUE(rs->Bof());
}

TEST_F(RecordsetTest, ClonesAreIndependentCursorsOverTheSameRows) {
    rs->Sort("name");
    rs->MoveNext();
    auto clone = rs->Clone();
    EXPECT_EQ(clone->AbsolutePosition(), 1);
    EXPECT_EQ(clone->Fields()["name"].Value().AsString(), "Apple");
    clone->MoveLast();
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "apricot");
    rs->Close();
    EXPECT_EQ(clone->Fields()["name"].Value().AsString(), "date");
    EXPECT_EQ(ErrorNumberOf([&] { rs->MoveFirst(); }), 3704);
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields().Count(); }), 3704);
}

// Positions of a fixed list of names are found once for the rows: clones share them (one list, same address), a
// second list of the same names is a list of its own, and a name the rows lack reads as an unknown field.
TEST_F(RecordsetTest, PositionsOfANameListAreSharedByClones) {
    static constexpr std::string_view kNames[] = {"NAME", "grp", "missing", "Id"};
    static constexpr std::string_view kOther[] = {"id"};
    static constexpr std::string_view kThreads[] = {"price"};
    const std::vector<std::size_t>& positions = rs->Fields().Positions(kNames);
    EXPECT_EQ(positions, (std::vector<std::size_t>{1, 4, std::size_t(-1), 0}));
    auto clone = rs->Clone();
    EXPECT_EQ(&clone->Fields().Positions(kNames), &positions);
    EXPECT_EQ(clone->Fields().Positions(kOther), (std::vector<std::size_t>{0}));
    rs->MoveNext();
    EXPECT_EQ(rs->Fields()[positions[0]].Value().AsString(), "Apple");
    EXPECT_EQ(clone->Fields()[positions[0]].Value().AsString(), "banana");
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()[positions[2]].Value(); }), 3265);

    // clones read from several threads at once (as the requests of a kept read do) all get the one list
    std::vector<const std::vector<std::size_t>*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = &rs->Clone()->Fields().Positions(kThreads); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* list : seen)
        EXPECT_EQ(list, seen[0]);
    EXPECT_EQ(*seen[0], (std::vector<std::size_t>{2}));

    // other rows of the same names in another order have positions of their own
    auto swapped = connection->Execute("SELECT grp, id, name FROM p ORDER BY id");
    EXPECT_EQ(swapped->Fields().Positions(kNames), (std::vector<std::size_t>{2, 0, std::size_t(-1), 1}));

    // a record set still being built finds them afresh from its appended fields
    Recordset built;
    built.Fields().Append("grp", adInteger);
    EXPECT_EQ(built.Fields().Positions(kNames),
              (std::vector<std::size_t>{std::size_t(-1), 0, std::size_t(-1), std::size_t(-1)}));
}

// A value derived from loaded rows is made once for them, from every row whatever the caller's cursor, sort or
// filter, and shared by every cursor over them, also from several threads at once; other rows, even of the same
// statement, and rows built in memory (which may still change) get a value of their own at every call.
TEST_F(RecordsetTest, AValueDerivedFromLoadedRowsIsMadeOnceAndSharedByTheirCursors) {
    static const char kNames = 0, kCount = 0;
    long made = 0;
    auto names = [&](Recordset& rows) {
        ++made;
        auto list = std::make_shared<std::vector<std::string>>();
        for (; !rows.Eof(); rows.MoveNext())
            list->push_back(rows.Fields()["name"].Value().AsString());
        return list;
    };
    const Names all = {"banana", "Apple", "cherry", "apricot", "date"};
    rs->Filter(Variant("grp = 2"));
    rs->Sort("name DESC");
    rs->MoveNext();
    const auto first = rs->Derived<std::vector<std::string>>(&kNames, names);
    EXPECT_EQ(*first, all);
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "banana") << "the caller's cursor stays where it was";
    auto clone = rs->Clone();
    EXPECT_EQ(clone->Derived<std::vector<std::string>>(&kNames, names), first);
    EXPECT_EQ(made, 1);
    // another tag derives another value from the same rows
    const auto count =
        rs->Derived<long>(&kCount, [](Recordset& rows) { return std::make_shared<long>(rows.RecordCount()); });
    EXPECT_EQ(*count, 5);
    EXPECT_EQ(rs->Derived<std::vector<std::string>>(&kNames, names), first);

    std::vector<std::shared_ptr<const std::vector<std::string>>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = rs->Clone()->Derived<std::vector<std::string>>(&kNames, names); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& value : seen)
        EXPECT_EQ(value, first);
    EXPECT_EQ(made, 1);

    // the same statement read again gives rows of their own, and so a value of its own
    connection->Execute("UPDATE p SET name = 'fig' WHERE id = 5");
    auto again = connection->Execute("SELECT * FROM p ORDER BY id");
    const auto fresh = again->Derived<std::vector<std::string>>(&kNames, names);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(fresh->back(), "fig");
    EXPECT_EQ(first->back(), "date");

    Recordset built;
    built.Fields().Append("name", adVarChar, 20);
    built.Open();
    built.AddNew({Variant("one")});
    EXPECT_EQ(*built.Derived<std::vector<std::string>>(&kNames, names), Names{"one"});
    built.AddNew({Variant("two")});
    EXPECT_EQ(*built.Derived<std::vector<std::string>>(&kNames, names), (Names{"one", "two"}));
    EXPECT_EQ(made, 4);

    rs->Close();
    EXPECT_EQ(ErrorNumberOf([&] { rs->Derived<std::vector<std::string>>(&kNames, names); }), 3704);
}

TEST(InMemoryRecordsetTest, AppendFieldsAndAddRows) {
    Recordset rs;
    rs.Fields().Append("Id", adInteger);
    rs.Fields().Append("Name", adVarChar, 50);
    rs.Fields().Append("Amount", adDouble);
    EXPECT_EQ(rs.Fields().Count(), 3);
    EXPECT_EQ(ErrorNumberOf([&] { rs.Eof(); }), 3704);
    rs.Open();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(ErrorNumberOf([&] { rs.Fields().Append("Late", adInteger); }), 3705);
    rs.AddNew({Variant(2), Variant("b"), Variant("1.5")});
    rs.AddNew({Variant(1.0), Variant(7)}); // values take the field's kind; missing ones are Null
    rs.AddNew();
    rs.Fields()["id"].Value(Variant(3));
    rs.Fields()["name"].Value(Variant("c"));
    EXPECT_EQ(rs.RecordCount(), 3);
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields()["Amount"].Value().AsDouble(), 1.5);
    rs.MoveNext();
    EXPECT_EQ(rs.Fields()["Id"].Value().AsLong(), 1);
    EXPECT_EQ(rs.Fields()["Name"].Value().AsString(), "7");
    EXPECT_TRUE(rs.Fields()["Amount"].Value().IsNull());
    EXPECT_EQ(rs.Fields()["Name"].DefinedSize(), 50);
    EXPECT_EQ(rs.Fields()["Name"].Type(), adVarChar);
    EXPECT_EQ(rs.Fields().Find("AMOUNT"), &rs.Fields()["Amount"]);
    EXPECT_EQ(rs.Fields().Find("Other"), nullptr);
    rs.Sort("Id");
    EXPECT_EQ(Column(rs, "Name"), (Names{"7", "b", "c"}));
    rs.Filter(Variant("Name > 'a'"));
    EXPECT_EQ(Column(rs, "Id"), (Names{"2", "3"}));
    rs.MoveFirst();
    EXPECT_EQ(ErrorNumberOf([&] { rs.Fields()["Id"].Value(Variant("x")); }), 13);
    EXPECT_EQ(ErrorNumberOf([&] { rs.AddNew({Variant(1), Variant(2), Variant(3), Variant(4)}); }), 3001);
}

TEST(InMemoryRecordsetTest, NumbersGivenToTextFieldsTakeTheirCStrForm) {
    Recordset rs;
    rs.Fields().Append("Text", adVarChar, 50);
    rs.Open();
    const struct {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(1e20), "1E+20"},    {Variant(1.0 / 3), "0.333333333333333"},
        {Variant(0.1 + 0.2), "0.3"}, {Variant(2.5e-10), "2.5E-10"},
        {Variant(1.5f), "1.5"},      {Variant(Currency::FromScaled(123450)), "12.345"},
    };
    for (const auto& c : cases) {
        rs.AddNew({c.value});
        EXPECT_EQ(rs.Fields()["Text"].Value().AsString(), c.text);
    }
}

TEST(InMemoryRecordsetTest, DateTextsFollowTheAcceptSetOfCDate) {
    Recordset rs;
    rs.Fields().Append("When", adDBTimeStamp);
    rs.Open();
    rs.AddNew({Variant("5 Mar 2024 2:30 PM")});
    EXPECT_EQ(rs.Fields()["When"].Value().AsDate(), Date::FromParts(2024, 3, 5, 14, 30));
    rs.AddNew({Variant("1850-06-15 6:0:0")});
    EXPECT_EQ(rs.Fields()["When"].Value().AsDate(), Date::FromParts(1850, 6, 15, 6));
    for (const char* text : {"2024-03-05x", "2024-03-05 10:00 junk", "+2024-03-05", "2024-03-05T10:00:00"})
        EXPECT_EQ(ErrorNumberOf([&] { rs.AddNew({Variant(text)}); }), 13) << text;
    EXPECT_EQ(ErrorNumberOf([&] { rs.Filter(Variant("When = #2024-03-05x#")); }), 3001);
    rs.Filter(Variant("When < #3/5/2024#"));
    EXPECT_EQ(rs.RecordCount(), 1);
}

// A number given to a date field is an OLE date only within the dates' range; past it the field refuses it (6, as
// CDate does), so no later comparison works on a day number the date cannot hold.
TEST(InMemoryRecordsetTest, NumbersPastTheDateRangeAreRefusedByDateFields) {
    Recordset rs;
    rs.Fields().Append("When", adDBTimeStamp);
    rs.Open();
    rs.AddNew({Variant(45356.5)});
    EXPECT_EQ(rs.Fields()["When"].Value().AsDate(), Date::FromParts(2024, 3, 5, 12));
    for (const double number : {1e300, -1e300, 2958466.0, -657435.0, std::nan("")}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ErrorNumberOf([&] { rs.AddNew({Variant(number)}); }), ErrorNumber::Overflow);
    }
    rs.Filter(Variant("When < 77777777777777777777777777777777777777777777777777"));
    EXPECT_LE(rs.RecordCount(), 1);
}

// Criteria nest in parentheses up to a depth no real filter comes near; deeper ones are refused (3001) before the
// parser's recursion can run out of stack.
TEST(InMemoryRecordsetTest, CriteriaNestedPastTheLimitAreRefused) {
    Recordset rs;
    rs.Fields().Append("Id", adInteger);
    rs.Open();
    rs.AddNew({Variant(1)});
    const auto nested = [](int depth) {
        std::string criteria;
        for (int i = 0; i < depth; ++i) {
            criteria += "(Id = 0 OR ";
        }
        return criteria + "Id = 1" + std::string(depth, ')');
    };
    rs.Filter(Variant(nested(100)));
    EXPECT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(ErrorNumberOf([&] { rs.Filter(Variant(nested(200000))); }), 3001);
    EXPECT_EQ(ErrorNumberOf([&] { rs.Find(std::string(200000, '(') + "Id = 1"); }), 3001);
}

TEST(InMemoryRecordsetTest, DatesBeforeDayZeroSortAndFilterInTimeOrder) {
    // Before 1899-12-30 the OLE value falls as the time of day rises (-1.25 is 06:00 of
    // 1899-12-29, -1.75 its 18:00): the order must be that of time, not of the value.
    Recordset rs;
    rs.Fields().Append("Id", adInteger);
    rs.Fields().Append("When", adDBTimeStamp);
    rs.Open();
    rs.AddNew({Variant(1), Variant(Date::FromParts(1899, 12, 29, 18))});
    rs.AddNew({Variant(2), Variant(Date::FromParts(1899, 12, 29, 6))});
    rs.AddNew({Variant(3), Variant(Date::FromParts(1000, 1, 1, 12))});
    rs.Sort("When");
    EXPECT_EQ(Column(rs, "Id"), (Names{"3", "2", "1"}));
    rs.Filter(Variant("When > #1899-12-29 12:00#"));
    EXPECT_EQ(Column(rs, "Id"), (Names{"1"}));
}

} // namespace
} // namespace wq::platform
