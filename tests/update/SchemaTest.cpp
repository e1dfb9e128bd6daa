// The schema primitives and text helpers of the update component.

#include "UpdateTestSupport.h"

#include <gmock/gmock.h>

#include "platform/automation/Error.h"
#include "update/Schema.h"

namespace wq::test {
namespace {

using namespace wq::update;
using ::testing::ElementsAre;

// Runs the schema primitives against a live database server, on one scratch table that the fixture
// drops and rebuilds around a test. Changes go through `schema`, which works on the newest visit,
// while `admin` plants data and reads it back and `probe` reports the resulting columns and
// indexes. The helper tests at the end need no database: they check text and number conversion,
// the order of steps and additions, and the reading of recordset fields.
constexpr const char* kDb = "wq_updschematest";

class SchemaTest : public MasterTest {
protected:
    void SetUp() override {
        MasterTest::SetUp();
        // A run that was killed leaves the database behind, and the plain CREATE would then fail.
        admin->Exec(std::string("DROP DATABASE IF EXISTS ") + kDb);
        admin->Exec(std::string("CREATE DATABASE ") + kDb);
        admin->Exec(std::string("CREATE TABLE ") + kDb +
                    ".money(id INT NOT NULL, amount FLOAT NOT NULL DEFAULT 0, rate DOUBLE NOT NULL DEFAULT 0, "
                    "note VARCHAR(20) NOT NULL DEFAULT '', PRIMARY KEY(id))");
        // The amounts and rates are sums of powers of two (2.75 = 2 + 1/2 + 1/4), so FLOAT holds
        // them exactly and the tests can compare converted values as text.
        admin->Exec(std::string("INSERT INTO ") + kDb + ".money VALUES(1, 1.5, 0.25, 'a'), (2, 2.75, 1.125, 'b')");
        visits.push_back(NewVisit());
        schema = std::make_unique<Schema>(visits.back().get());
    }
    void TearDown() override {
        // Goes first because it holds a bare pointer to a visit that the base class may release in
        // its own TearDown.
        schema.reset();
        admin->Exec(std::string("DROP DATABASE IF EXISTS ") + kDb);
        MasterTest::TearDown();
    }
    // One text per column as name|type|default|nullable, in table order, so back() is the column
    // added last.
    std::vector<std::string> Columns() { return probe.Columns(kDb, "money"); }
    std::unique_ptr<Schema> schema;
};

TEST_F(SchemaTest, QuestionsAnswerExactly) {
    EXPECT_TRUE(schema->TableExists(kDb, "money"));
    EXPECT_FALSE(schema->TableExists(kDb, "nomoney"));
    EXPECT_TRUE(schema->ColumnExists(kDb, "money", "amount"));
    // Names are compared exactly, case included, although the server itself would accept Amount
    // for amount in a statement.
    EXPECT_FALSE(schema->ColumnExists(kDb, "money", "Amount"));
    EXPECT_FALSE(schema->ColumnExists(kDb, "money", "amoun"));
    EXPECT_TRUE(schema->IndexExists(kDb, "money", "PRIMARY"));
    EXPECT_FALSE(schema->IndexExists(kDb, "money", "note_idx"));
}

TEST_F(SchemaTest, ChangesAreMadeOnceAndOnlyWhenNeeded) {
    // The second pass meets the column and index of the first; without a look before the change
    // the server would refuse the duplicate names.
    for (int run = 0; run < 2; ++run) {
        schema->AddColumnIfMissing(kDb, "money", "flag", "BOOL DEFAULT -1 NOT NULL");
        schema->AddIndexIfMissing(kDb, "money", "note_idx", "note(5)");
    }
    EXPECT_EQ(Columns().back(), "flag|tinyint(1)|-1|NO");
    EXPECT_EQ(probe.Index(kDb, "money", "note_idx"), "note(5)");
    EXPECT_THROW(schema->AddColumn(kDb, "money", "flag", "BOOL"), Error);

    // The failure shut the visit down; a new one goes on.
    visits.push_back(NewVisit());
    schema = std::make_unique<Schema>(visits.back().get());
    for (int run = 0; run < 2; ++run) {
        schema->DropIndexIfPresent(kDb, "money", "note_idx");
    }
    EXPECT_FALSE(schema->IndexExists(kDb, "money", "note_idx"));
}

TEST_F(SchemaTest, FloatColumnsBecomeDoubleWithTheirValues) {
    const auto before = Columns();
    schema->ConvertFloatColumnToDouble(kDb, "money", "rate");    // already DOUBLE
    schema->ConvertFloatColumnToDouble(kDb, "money", "missing"); // not there
    EXPECT_EQ(Columns(), before);

    schema->ConvertFloatColumnToDouble(kDb, "money", "amount");
    // amount has moved to the end: its values pass through a new column that takes over the name
    // once the old one is dropped. Code that relies on column positions would see the change.
    EXPECT_THAT(Columns(), ElementsAre("id|int(11)|<none>|NO", "rate|double|0|NO", "note|varchar(20)|''|NO",
                                       "amount|double|0|NO"));
    EXPECT_THAT(admin->Rows(std::string("SELECT id, amount FROM ") + kDb + ".money ORDER BY id"),
                ElementsAre("1|1.5", "2|2.75"));
    schema->ConvertFloatColumnToDouble(kDb, "money", "amount");
    EXPECT_EQ(Columns().back(), "amount|double|0|NO");
}

// A conversion stopped after each of its statements (a killed run) is finished by the next one
// with every value kept.
TEST_F(SchemaTest, AStoppedFloatConversionIsFinishedByTheNextRun) {
    const std::string t = std::string(kDb) + ".money";
    struct Case {
        const char* stoppedAfter;
        std::vector<std::string> done;
    };
    // Each list extends the one before it by a statement. After the first, double_temp holds zeros
    // and the copy must still be made; after the third, double_temp is the sole holder of the
    // values and may only be renamed. The cast to BINARY copies a float by its printed digits, so
    // 0.1 would arrive as 0.1 and not as 0.10000000149.
    const std::vector<Case> cases = {
        {"the new column", {"ALTER TABLE " + t + " ADD COLUMN double_temp DOUBLE DEFAULT 0 NOT NULL"}},
        {"the copy",
         {"ALTER TABLE " + t + " ADD COLUMN double_temp DOUBLE DEFAULT 0 NOT NULL",
          "UPDATE " + t + " SET double_temp = CAST(amount AS BINARY)"}},
        {"the drop",
         {"ALTER TABLE " + t + " ADD COLUMN double_temp DOUBLE DEFAULT 0 NOT NULL",
          "UPDATE " + t + " SET double_temp = CAST(amount AS BINARY)", "ALTER TABLE " + t + " DROP COLUMN amount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stoppedAfter);
        // gtest has run SetUp once before the body; calling it again rebuilds the table with its
        // FLOAT amount and two rows.
        SetUp();
        for (const std::string& sql : c.done) {
            admin->Exec(sql);
        }
        schema->ConvertFloatColumnToDouble(kDb, "money", "amount");
        EXPECT_THAT(Columns(), ElementsAre("id|int(11)|<none>|NO", "rate|double|0|NO", "note|varchar(20)|''|NO",
                                           "amount|double|0|NO"));
        EXPECT_THAT(admin->Rows("SELECT id, amount FROM " + t + " ORDER BY id"), ElementsAre("1|1.5", "2|2.75"));
        TearDown();
    }
    // gtest still calls TearDown after the body, so it is given a fixture to take down.
    SetUp();
}

TEST_F(SchemaTest, MoneyColumnsBecomeDecimal) {
    const auto before = Columns();
    schema->ModifyColumnToMoney(kDb, "money", "missing");
    EXPECT_EQ(Columns(), before);
    schema->ModifyColumnToMoney(kDb, "money", "amount");
    EXPECT_EQ(Columns()[1], "amount|decimal(17,2)|0.00|NO");
    EXPECT_THAT(admin->Rows(std::string("SELECT amount FROM ") + kDb + ".money ORDER BY id"),
                ElementsAre("1.50", "2.75"));
}

TEST_F(SchemaTest, QuestionsOnAMissingTableRaise) {
    // A missing column answers false, but a missing table raises, so callers unsure of the table
    // ask TableExists first.
    EXPECT_THROW(schema->ColumnExists(kDb, "nomoney", "amount"), Error);
}

TEST_F(SchemaTest, EscapedTextsComeBackAsTheyWere) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"it's", "it''s"},
        {"a\\b", "a\\\\b"},
        {"one\r\ntwo", "one\\r\\ntwo"},
        {"'\\\r\n", "''\\\\\\r\\n"},
        {"\\'); DROP TABLE money; --", "\\\\''); DROP TABLE money; --"},
        {"lone\ncr\r", "lone\ncr\r"},
    };
    // A quote or backslash is doubled and a CR LF pair becomes the four characters \r\n, while a
    // lone CR or LF passes unchanged. The server turns the escapes back into the original text.
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeSqlText(c.text), c.escaped) << c.text;
        schema->Execute(std::string("UPDATE ") + kDb + ".money SET note = '" + EscapeSqlText(c.text) +
                        "' WHERE id = 1;");
        // note holds 20 characters and the server cuts longer text: the 25 characters of the DROP
        // TABLE case come back as the first 20.
        EXPECT_EQ(admin->Scalar(std::string("SELECT note FROM ") + kDb + ".money WHERE id = 1"),
                  std::string(c.text).substr(0, 20))
            << c.text;
    }
    EXPECT_TRUE(schema->TableExists(kDb, "money"));
}

TEST(SchemaHelpersTest, TextAndNumberHelpers) {
    const std::pair<long, const char*> letters[] = {{0, ""},    {1, "A"},   {25, "Y"},   {26, "Z"},
                                                    {27, "ZA"}, {52, "ZZ"}, {53, "ZZA"}, {-1, ""}};
    // A Z stands for each full 26 and any rest adds one more letter: 53 = 26 + 26 + 1 is ZZA.
    // Spreadsheet numbering differs, as 27 is AA there.
    for (const auto& [n, expected] : letters) {
        EXPECT_EQ(ColumnLetters(n), expected) << n;
    }

    // The default (99) for anything that is not a number with some text.
    const std::pair<platform::Variant, long> numbers[] = {
        {platform::Variant("12"), 12},   {platform::Variant(" 7 "), 7},  {platform::Variant("-40"), -40},
        {platform::Variant(3.6), 4},     {platform::Variant(2.5), 2},    {platform::Variant(true), -1},
        {platform::Variant(""), 99},     {platform::Variant("   "), 99}, {platform::Variant("abc"), 99},
        {platform::Variant::Null(), 99}, {platform::Variant(), 99},
    };
    // Text is read with its outer spaces ignored, 3.6 rounds to 4 but the tie 2.5 goes to 2, and
    // true counts as -1.
    for (const auto& [value, expected] : numbers) {
        EXPECT_EQ(ToLongOr(value, 99), expected) << value.TypeName();
    }

    // The ampersand entity stays encoded, so text that was escaped twice does not turn into
    // brackets.
    EXPECT_EQ(HtmlAngleDecode("&lt;b&gt;bold&lt;/b&gt; &amp;lt;"), "<b>bold</b> &amp;lt;");
    EXPECT_EQ(HtmlAngleDecode("&amp;gt;&lt;"), "&amp;gt;<");

    EXPECT_EQ(GetStandardComponentIds()[3], 0);
    EXPECT_EQ(GetStandardComponentIds()[13], 4100);
}

// The dispatchers' order: the additions join the first ascending run of the step functions, before
// the function of their threshold, and a selection takes the thresholds above the version.
TEST(SchemaHelpersTest, AdditionsJoinTheFirstRunBeforeTheirThresholdsFunction) {
    struct Step {
        double threshold;
        const char* name;
    };
    const std::vector<Step> steps = {{1.1, "f1.1"}, {1.3, "f1.3"}, {1.2, "g1.2"}, {1.4, "g1.4"}};
    auto addition = [](double threshold, const char* name) {
        return SchemaAddition{threshold, SchemaAddition::Kind::Column, "t", name, "INT"};
    };
    const std::vector<SchemaAddition> additions = {addition(1.0, "a1.0"), addition(1.1, "a1.1"), addition(1.2, "a1.2"),
                                                   addition(1.5, "a1.5")};
    auto order = [&](const StepSelection& selection) {
        std::vector<std::string> names;
        InThresholdOrder(
            steps, additions, selection, [&](const Step& step) { names.push_back(step.name); },
            [&](const SchemaAddition& a) { names.push_back(std::string(a.name)); });
        return names;
    };
    // a1.2 waits for f1.3, the first function of the run at or above it; a1.5 has none there and
    // so closes the first run, ahead of g1.2.
    EXPECT_THAT(order(StepSelection{0}), ElementsAre("a1.0", "a1.1", "f1.1", "a1.2", "f1.3", "a1.5", "g1.2", "g1.4"));
    // The version itself is excluded: at 1.1 both a1.1 and f1.1 are taken as done.
    EXPECT_THAT(order(StepSelection{1.1}), ElementsAre("a1.2", "f1.3", "a1.5", "g1.2", "g1.4"));
    EXPECT_THAT(order(StepSelection::At(1.2)), ElementsAre("a1.2", "g1.2"));
    EXPECT_THAT(order(StepSelection{1.5}), ElementsAre());
}

TEST(SchemaHelpersTest, FieldTextReadsNullAndFailuresAsEmpty) {
    platform::Recordset rs;
    rs.Fields().Append("name", platform::adVarChar, 20);
    rs.Fields().Append("count", platform::adInteger);
    rs.Open();
    rs.AddNew({platform::Variant::Null(), platform::Variant(5L)});
    EXPECT_EQ(FieldText(rs.Fields()["name"]), "");
    EXPECT_EQ(FieldText(rs.Fields()["count"]), "5");
    rs.MoveNext(); // at EOF reading raises, which reads as empty
    EXPECT_EQ(FieldText(rs.Fields()["count"]), "");
}

} // namespace
} // namespace wq::test
