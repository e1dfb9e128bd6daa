// A record's values in readable form on the real server: the texts and stored values of each field type, the link
// fields resolved from their link rows, the record query paged by 30 fields, and the field types by column.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Both keys and items go through CStr, so a numeric and a string item with the same text compare
// equal. The map is sorted by key, which lets tests compare a whole dictionary whatever order it
// was filled in.
std::map<std::string, std::string> MapOf(const platform::Dictionary& dict) {
    std::map<std::string, std::string> map;
    for (const auto& entry : dict) {
        map[platform::CStr(entry.key)] = platform::CStr(entry.item);
    }
    return map;
}

class RecordValuesTest : public FormFixtureTest {};

TEST_F(RecordValuesTest, EachFieldTypeReadsAsTextWithItsStoredValue) {
    auto visit = FormVisit();
    // Set before the record is read: the relative image path below is expected to come back with
    // this host, port included.
    visit->DomainName("https://shop.example:8443");
    const long form = InsertForm(*visit, "Readable");
    const long text = AddField(*visit, form, "text", "Text");
    const long flag = AddField(*visit, form, "boolean", "Flag");
    const long off = AddField(*visit, form, "boolean", "Off");
    const long choice = AddField(*visit, form, "ddloption", "Choice");
    const long gone = AddField(*visit, form, "ddloption", "Gone");
    const long relative = AddField(*visit, form, "image", "Relative");
    const long absolute = AddField(*visit, form, "file", "Absolute");
    // The callback gives the link field the form it points to; the Loose field below gets none and
    // is expected to read as empty.
    const long link =
        AddField(*visit, form, "formlink", "Customer", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long many =
        AddField(*visit, form, "multiformlink", "Customers", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long loose = AddField(*visit, form, "multiformlink", "Loose");
    const long id = AddField(*visit, form, "recordid", "Id");
    const std::string t = N(target), a = N(targetRecords[0]), g = N(targetRecords[1]);
    // The single link is posted as a bare record id, the multiple one as form_record pairs joined
    // by commas. Both are expected back as pairs: with form 4 and record 9, a posted "9" reads as
    // "4_9".
    const long record = AddRecord(*visit, form, {{text, "-rl:0-"}, {link, g}, {many, t + "_" + a + "," + t + "_" + g}});
    ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
    // The doubled quotes are SQL escaping, so the stored option is Red 'n' blue.
    Admin().Exec("INSERT INTO " + Db() + ".formfieldoption(formfieldid, value, sequence) VALUES(" + N(choice) +
                 ", 'Red ''n'' blue', 1)");
    // The highest id is that of the row just inserted, so no other option may be added in between.
    const std::string option = Admin().Rows("SELECT MAX(formfieldoptionid) FROM " + Db() + ".formfieldoption").at(0);
    // These values are written straight into the columns. 987654 is meant as an option id without
    // a row: its text must be empty while _src keeps the number.
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(flag) + " = -1, field_" + N(off) + " = 0, field_" +
                 N(choice) + " = " + option + ", field_" + N(gone) + " = 987654, field_" + N(relative) +
                 " = '../files/a.png', field_" + N(absolute) +
                 " = 'http://cdn.example/b.pdf' WHERE replyid = " + N(record));

    auto values = MapOf(Forms(*visit)->GetForm(form)->GetRecordLinkValueDict(record));
    const auto f = [](long field) { return "field_" + std::to_string(field); };
    // Three record keys plus a text and a _src entry for each of the 11 fields make 25 entries.
    // For the image, _src holds the full address too, not the stored "../files/a.png".
    const std::map<std::string, std::string> expected = {
        {"formid", N(form)},
        {"replyid", N(record)},
        {"replyid_src", N(record)},
        {f(text), "-rl:0-"}, // a text that happens to be the marker stays a text
        {f(text) + "_src", "-rl:0-"},
        {f(flag), "Yes"},
        {f(flag) + "_src", "-1"},
        {f(off), "No"},
        {f(off) + "_src", "0"},
        {f(choice), "Red 'n' blue"},
        {f(choice) + "_src", option},
        {f(gone), ""},
        {f(gone) + "_src", "987654"},
        {f(relative), "https://shop.example:8443/files/a.png"},
        {f(relative) + "_src", "https://shop.example:8443/files/a.png"},
        {f(absolute), "http://cdn.example/b.pdf"},
        {f(absolute) + "_src", "http://cdn.example/b.pdf"},
        {f(link), "Grace"},
        {f(link) + "_src", t + "_" + g},
        {f(many), "Ada, Grace"},
        {f(many) + "_src", t + "_" + a + "," + t + "_" + g},
        {f(loose), ""},
        {f(loose) + "_src", ""},
        {f(id), N(record)},
        {f(id) + "_src", N(record)},
    };
    // Comparing whole maps also fails on a key too many, not just on a wrong or absent one.
    EXPECT_EQ(values, expected);

    EXPECT_THAT(MapOf(Forms(*visit)->GetForm(form)->GetFieldTypeDict()),
                testing::IsSupersetOf({Pair(f(text), "text"), Pair(f(flag), "boolean"), Pair(f(many), "multiformlink"),
                                       Pair(f(relative), "image")}));
    // One entry per field: the type dictionary has no formid or replyid keys.
    EXPECT_EQ(MapOf(Forms(*visit)->GetForm(form)->GetFieldTypeDict()).size(), 11u);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordValuesTest, ThirtyOneFieldsTakeTwoPagesAndAMissingRecordRaises) {
    auto visit = FormVisit();
    const long empty = InsertForm(*visit, "No fields");
    const long emptyRecord = AddRecord(*visit, empty);
    // Without fields the result holds formid alone; even replyid is absent.
    EXPECT_THAT(MapOf(Forms(*visit)->GetForm(empty)->GetRecordLinkValueDict(emptyRecord)),
                ElementsAre(Pair("formid", N(empty))));

    const long form = InsertForm(*visit, "Wide");
    std::map<long, std::string> posted;
    // 31 is one more than a page holds, so the last field falls on a second page.
    for (int i = 0; i < 31; ++i) {
        posted[AddField(*visit, form, "text", "F" + std::to_string(i))] = "v" + std::to_string(i);
    }
    const long record = AddRecord(*visit, form, posted);
    ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
    std::map<std::string, std::string> values;
    {
        // The log starts after the form and record are set up, so the counts cover this one read.
        StatementLog log(Admin());
        values = MapOf(Forms(*visit)->GetForm(form)->GetRecordLinkValueDict(record));
        EXPECT_EQ(log.Count("SELECT * FROM formfield"), 2u);
        EXPECT_EQ(log.Count("SELECT f.replyid"), 2u);
    }
    // 3 + 2 * 31 = 65: the record keys appear once although two pages were read. This check must
    // precede the lookups below, since operator[] adds an empty entry for an absent key.
    EXPECT_EQ(values.size(), 3u + 2u * 31u);
    for (const auto& [field, value] : posted) {
        EXPECT_EQ(values["field_" + N(field)], value);
        EXPECT_EQ(values["field_" + N(field) + "_src"], value);
    }
    EXPECT_EQ(values["replyid"], N(record));

    // The id lies well past the newest record. The error reaches the caller, and the next line
    // checks that it leaves the visit running.
    EXPECT_EQ(ErrorNumberOf([&] { Forms(*visit)->GetForm(form)->GetRecordLinkValueDict(record + 1000); }), 5);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
