// Saving a record on the set-up's root site: the column value of every field type from a dictionary (Booleans,
// dates and their parts, GMT offsets, number formats, cut texts with their friendly URLs, neutralised script,
// timespans, system types left alone), one UPDATE in the general log, the navigation text after the save, one
// transaction that a failing neighbour takes back whole, the rich-text rights and group ids in and outside a web
// request, the file paths a save takes and refuses, and the change report's events through an events double.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/common/Common.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthToken.h"
#include "core/request/files/FileManagement.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

using Posted = std::vector<std::pair<std::string, std::string>>;

// Events that record each lookup and fire in one log; the features in `withEvent` have a record-change event.
struct LoggingEvent : wqEvent {
    // Shared with the test and with the other events, so the entries show the order across
    // features as well.
    std::vector<std::string>* log;
    // The feature whose event this is, which may differ from the form of the changed record. "vars
    // 9 7 3" is the event of feature 9 told about record 3 of form 7.
    long feature;
    LoggingEvent(std::vector<std::string>* l, long f) : log(l), feature(f) {}
    // Adds " new" only for a new record, so the log shows which report still saw the record as
    // new.
    void SetFormRecordChangeFireVars(long formFeatureId, long recordId, bool isNewRecord) override {
        log->push_back("vars " + std::to_string(feature) + " " + std::to_string(formFeatureId) + " " +
                       std::to_string(recordId) + (isNewRecord ? " new" : ""));
    }
    // The argument is not logged; the entry says only whose event was fired and when.
    void Fire(long) override { log->push_back("fire " + std::to_string(feature)); }
    bool IsBuilt(std::string_view) const override { return true; }
};
struct LoggingEvents : wqEvents {
    std::vector<std::string>* log;
    std::set<long> withEvent;
    LoggingEvents(std::vector<std::string>* l, std::set<long> w) : log(l), withEvent(std::move(w)) {}
    // Knows event type 1 only, and only for the listed features. For anything else it returns null
    // and logs nothing, so an entry in the log always comes from an event that was found.
    std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType) override {
        if (eventType != 1 || !withEvent.count(featureId)) {
            return nullptr;
        }
        return std::make_shared<LoggingEvent>(log, featureId);
    }
};

// Tokens owned by the user of the same number as the token, for the token fields' owner check.
struct OwnedToken : OAuthToken {
    long owner;
    // The token has no data besides its owner. Token 5 belongs to user 5, so a test picks the
    // owner simply by the number it posts.
    explicit OwnedToken(long o) : owner(o) {}
    long UserId() override { return owner; }
};
struct TokenStore : OAuth {
    // Collects the ids asked for. An empty list shows that the save decided without looking up a
    // token.
    std::vector<long>* asked;
    explicit TokenStore(std::vector<long>* a) : asked(a) {}
    std::shared_ptr<OAuthToken> GetToken(long tokenId) override {
        asked->push_back(tokenId);
        return std::make_shared<OwnedToken>(tokenId);
    }
    bool IsBuilt(std::string_view) const override { return true; }
};

// Fixture for the save tests, and the base of the suite with hostile values further down. Its
// helpers make the two ways into a save: a dictionary for a job, and a visit with a posted body
// for a web request.
class RecordSaveTest : public FormFixtureTest {
protected:
    // All values go in as text, as they would from a posted form, so every conversion the tests
    // check starts from a string.
    static platform::Dictionary Dict(const Posted& posted) {
        platform::Dictionary dictionary;
        for (const auto& [key, value] : posted) {
            dictionary.Set(platform::Variant(key), platform::Variant(value));
        }
        return dictionary;
    }
    static long WebmasterId() {
        // Expects the account to exist: without a row there is no number to convert and the call
        // throws.
        return std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    }
    // A web request of the root site posting the urlencoded body, for the user when one is given.
    static ScopedVisit WebVisit(const std::string& body, long userId = 0) {
        SiteDatabaseFixture::UseTestInstallation();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "localhost");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        context->Request().PostForm(body);
        auto visit = std::make_shared<Visit>();
        visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
        visit->OnStartPage(context);
        visit->Configure2(site);
        // With 0 the visit is left without a user and SetCurrentUser2 is not called at all, which
        // is the plain anonymous request.
        if (userId != 0) {
            visit->SetCurrentUser2(userId, "192.0.2.9");
        }
        return ScopedVisit(visit);
    }
    // Encodes every byte that is not a letter or digit. That is more than a form needs, but it
    // means no value can end its own field with & or split it with =.
    static std::string Url(const std::string& text) {
        std::string out;
        // Read as unsigned because isalnum is defined only for values that fit an unsigned char;
        // the bytes of a letter such as é would otherwise be negative where char is signed.
        for (const unsigned char c : text) {
            if (std::isalnum(c)) {
                out += static_cast<char>(c);
            } else {
                // Room for the percent sign, two hex digits and the closing null. A line feed
                // becomes %0A, the leading zero coming from the format.
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    }
    // Takes the table name and, after it, an optional condition, as in "formlink WHERE formfieldid
    // = 7"; the database name is put in front.
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
};

TEST_F(RecordSaveTest, EveryTypeIsStoredByItsConversion) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Every type");
    ASSERT_GT(form, 0) << SiteDatabaseFixture::ErrorReports();
    struct Case {
        std::string type;
        // Pasted as SQL into the field's row, such as "maxlength = 10".
        std::string assignments; // further formfield columns
        std::string before;      // the column before the save (SQL), "" for the default
        Posted posted;           // "" as a key stands for Field_<id>; a leading "_" for a companion
        // In hours: "2020-05-01 10:00" posted with an offset of 2 is stored as 08:00.
        long gmtOffset;
        // 0 reads "1,234.50" and 1 reads "1.234,50"; both are stored as 1234.50. Under format 1
        // the text "1.234" is therefore the integer 1234.
        long numericFormat;
        std::string expected;
    };
    const std::string script = "<p>Hi</p><script>alert(1)</script>";
    // Some rules to read from the rows: the posted parts win over a date text that is no date,
    // while such a text alone gives 1000-01-01. A timespan part out of its range becomes 0, so 12
    // months and 60 seconds vanish from "1-0-3 4:5:0". A Boolean without a value is cleared only
    // when "_Present" is 1. Cutting to a maxlength counts characters, so "Zoë" is three although
    // it has four bytes.
    const std::vector<Case> cases = {
        {"boolean", "", "", {{"", "on"}}, 0, 0, "-1"},
        {"boolean", "", "", {{"", "True"}}, 0, 0, "-1"},
        {"boolean", "", "", {{"", "-1"}}, 0, 0, "-1"},
        {"boolean", "", "", {{"", "1"}}, 0, 0, "-1"},
        {"boolean", "", "-1", {{"", "off"}}, 0, 0, "0"},
        {"boolean", "", "-1", {{"", "no"}}, 0, 0, "0"},
        {"boolean", "", "-1", {{"_Present", "1"}}, 0, 0, "0"},
        {"boolean", "", "-1", {{"_Present", "0"}}, 0, 0, "-1"},
        {"date",
         "",
         "",
         {{"", "31-02-2020"}, {"_Year_ID", "2020"}, {"_Month_ID", "3"}, {"_Day_ID", "4"}, {"_Hour_ID", "5"}},
         0,
         0,
         "2020-03-04 05:00:00"},
        {"date", "", "'2001-01-01'", {{"", "31-02-2020"}}, 0, 0, "1000-01-01"}, // midnight reads without its time
        {"date", "", "", {{"", "2020-05-01 10:00"}}, 2, 0, "2020-05-01 08:00:00"},
        {"currency", "", "", {{"", "1.234,50"}}, 0, 1, "1234.50"},
        {"currency", "", "", {{"", "1,234.50"}}, 0, 0, "1234.50"},
        {"currency", "", "", {{"", "123456789012345678901234567890"}}, 0, 0, "0.00"}, // beyond the range: 0
        {"integer", "", "", {{"", "1.234"}}, 0, 1, "1234"},
        {"integer", "", "7", {{"", "123456789012345678901234567890"}}, 0, 0, "0"},
        {"float", "", "", {{"", "2,5"}}, 0, 1, "2.5"},
        {"ddloption", "", "", {{"", "x"}}, 0, 0, "0"},
        {"radiooption", "", "", {{"", "12"}}, 0, 0, "12"},
        {"usergroupid", "", "", {{"", "5"}}, 0, 0, "5"},
        {"text", "maxlength = 10", "", {{"", "abcdefghijklmno"}}, 0, 0, "abcdefghij"},
        {"text", "", "", {{"", "  O'Brien \\ \"%_  "}}, 0, 0, "O'Brien \\ \"%_"},
        {"memo", "maxlength = 3", "", {{"", "Zoë says hi"}}, 0, 0, "Zoë"},
        {"memo", "", "", {{"", "a<SCRIPT>x</ script>"}}, 0, 0, "a<nothing>x</ nothing>"},
        {"text", "", "", {{"", "Ada <ada@example.org> & co"}}, 0, 0, "Ada <ada@example.org> & co"},
        {"timespan",
         "",
         "",
         {{"", "x"}, {"_y", "1"}, {"_m", "12"}, {"_d", "3"}, {"_h", "4"}, {"_min", "5"}, {"_s", "60"}},
         0,
         0,
         "1-0-3 4:5:0"},
        {"timespan", "", "", {{"", "x"}, {"_y", "-3"}}, 0, 0, "0-0-0 0:0:0"},
        {"unknowntype", "", "", {{"", "kept as text"}}, 0, 0, "kept as text"},
    };
    // Each case gets its own field and its own record on the one form, so nothing stored by an
    // earlier case can be read in a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + (c.posted.empty() ? "" : c.posted.front().second));
        // The type goes straight into the field's row, which is how a type the program does not
        // know can be tested: it is stored as text.
        const long field = FormFieldRows(*visit).Add(form, c.type, "F", c.assignments);
        ASSERT_GT(field, 0) << SiteDatabaseFixture::ErrorReports();
        const long record = AddRecord(*visit, form);
        if (!c.before.empty()) {
            // The starting value is SQL, so a date brings its own quotes and a number has none. It
            // matters where the expected result equals the column's default, as in switching a
            // Boolean off.
            Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(field) + " = " + c.before +
                         " WHERE replyid = " + N(record));
        }
        Posted posted;
        for (const auto& [key, value] : c.posted) {
            // With field 7, "" becomes "Field_7" and "_Year_ID" becomes "Field_7_Year_ID".
            posted.emplace_back("Field_" + N(field) + key, value);
        }
        Forms(*visit)
            ->GetRecord(form, record)
            ->UpdateWithDictionary2(Dict(posted), false, c.gmtOffset, c.numericFormat);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), c.expected);
        // A job has no user, so the record is marked as changed by 0.
        EXPECT_EQ(RecordColumn(form, record, "updatedby"), "0");
    }
}

TEST_F(RecordSaveTest, OneUpdateWritesTheRecordWithItsFriendlyUrlAndNavigationText) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Articles");
    const long title = AddField(*visit, form, "text", "Title", [&](wqFormField& f) { f.DirectURLFeatureId(form); });
    // The limit of 10 is shorter than the title posted below, so the stored text and the friendly
    // URL differ and can be checked apart.
    Admin().Exec("UPDATE " + Db() +
                 ".formfield SET maxlength = 10, directurlprefix = 'a/' WHERE formfieldid = " + N(title));
    const long body = AddField(*visit, form, "dhtml", "Body");
    // The record id and the update time are kept by the system. Values are posted for both to show
    // that they are ignored.
    const long recordIdField = AddField(*visit, form, "recordid", "Id");
    const long updatedField = AddField(*visit, form, "updated", "Updated");
    UseAsNavigationField(*visit, form, title);
    const long record = AddRecord(*visit, form);
    const std::string before = RecordColumn(form, record, "updated");
    // Opened after the set-up and just before the save, so that the statements looked at are those
    // of the save.
    StatementLog log(Admin());
    Forms(*visit)
        ->GetRecord(form, record)
        ->UpdateWithDictionary(Dict({{"Field_" + N(title), "Fifteen letters"},
                                     {"Field_" + N(body), "<p>Hi</p>\r\n<script>alert(1)</script><img src=\"a.png\">"},
                                     {"Field_" + N(recordIdField), "99"},
                                     {"Field_" + N(updatedField), "2000-01-01"}}),
                               false, 0);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // One statement writes the record's columns; the navigation text is rebuilt after it.
    const auto updates = log.Statements("UPDATE form_" + N(form) + " SET  userid");
    // Asserted because the next check reads the first statement, which must exist.
    ASSERT_THAT(updates, SizeIs(1));
    EXPECT_THAT(updates[0], AllOf(HasSubstr("userid = 0"), HasSubstr("updatedby = 0"),
                                  HasSubstr("WHERE replyid = " + N(record)), Not(HasSubstr("2000-01-01"))));
    // Column and navigation text both hold the first 10 characters, so the navigation text was
    // built from the stored value and not from the posted one.
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(title)), "Fifteen le");
    EXPECT_EQ(RecordColumn(form, record, "navigationfield"), "Fifteen le");
    // The URL is made from the whole title, not the cut one: "Fifteen letters" gives
    // "Fifteen-letters" behind the prefix "a/". Its row is found by the field's id and the
    // record's id.
    EXPECT_EQ(Admin().Scalar("SELECT directurl FROM " + Db() + ".directurl WHERE type = 1 AND intval1 = " + N(title) +
                             " AND intval2 = " + N(record)),
              "a/Fifteen-letters");
    // Without a request and without a user a job's text keeps every kind of content but script.
    const std::string html = RecordColumn(form, record, "field_" + N(body));
    EXPECT_THAT(html, AllOf(Not(HasSubstr("<script")), Not(HasSubstr("\r\n")), HasSubstr("<img")));
    EXPECT_NE(RecordColumn(form, record, "updated"), before);
    // The posted 99 has not moved the record to another number.
    EXPECT_EQ(RecordColumn(form, record, "replyid"), N(record));
}

TEST_F(RecordSaveTest, ANeighbourFailingInsideTheSaveLeavesRowLinksAndUrlsAsTheyWere) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Rolled back");
    const long title = AddField(*visit, form, "text", "Title", [&](wqFormField& f) { f.DirectURLFeatureId(form); });
    const long links =
        AddField(*visit, form, "multiformlink", "Customers", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long body = AddField(*visit, form, "dhtml", "Body");
    // The record starts with a title, and so with a friendly URL that the failed save could have
    // replaced.
    const long record = AddRecord(*visit, form, {{title, "Before"}, {body, "<p>same</p>"}});
    // The placed-instance service this build lacks: the form's records place instances, so the refresh raises.
    auto instances = std::make_shared<RecordingInstances>();
    // The form has to count as one that places instances, or the save would have no reason to call
    // the service; with built set to false that call is what raises the error.
    instances->everyFeature = true;
    instances->built = false;
    FeaturesOf(*visit).instances = instances;
    // Kept as one text, used for both counts and for the final lookup, so they all look at the
    // same rows.
    const std::string urls = "directurl WHERE type = 1 AND intval2 = " + N(record);
    const long urlsBefore = Count(urls);
    // The save changes three tables: the record's row, its links and its friendly URL. The error
    // must reach the caller, and the checks after it go through each of the three.
    EXPECT_EQ(ErrorNumberOf([&] {
                  Forms(*visit)
                      ->GetRecord(form, record)
                      ->UpdateWithDictionary(Dict({{"Field_" + N(title), "After"},
                                                   {"Field_" + N(links), N(target) + "_" + N(targetRecords[0])},
                                                   {"Field_" + N(body), "<p>same</p>"}}),
                                             false, 0);
              }),
              445);
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(title)), "Before");
    EXPECT_EQ(Count("formlink WHERE formfieldid = " + N(links)), 0);
    EXPECT_EQ(Count(urls), urlsBefore);
    // The number of rows alone would not show a URL renamed in place, so its text is compared too.
    EXPECT_EQ(Admin().Scalar("SELECT directurl FROM " + Db() + "." + urls + " AND intval1 = " + N(title)), "Before");
}

TEST_F(RecordSaveTest, RichTextRightsAndGroupsFollowTheRequestAndTheUser) {
    // Set in the first visit and used by the later ones, which are separate requests.
    long form = 0, body = 0, group = 0, record = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Rights");
        body = AddField(*visit, form, "dhtml", "Body");
        group = AddField(*visit, form, "usergroupid", "Group");
        record = AddRecord(*visit, form);
    }
    // The markup is encoded because its quotes and equals signs would otherwise be taken for the
    // body's own separators.
    const std::string post =
        "Field_" + N(body) + "=" + Url("<img src=\"a.png\"><a href=\"x\">x</a>") + "&Field_" + N(group) + "=5";
    struct Case {
        const char* what;
        // The webmaster's real id is known only from the database, so -1 stands for it here and is
        // replaced when the visit is made.
        long user; // -1: the webmaster
        bool kept;
        const char* group;
    } cases[] = {
        {"a web request without a user", 0, false, "0"},
        {"the webmaster's web request", -1, true, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears both fields first, so that what is read after the save cannot come from the case
        // before. The form has one record, so no condition is needed.
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(body) + " = '', field_" + N(group) + " = 0");
        auto visit = WebVisit(post, c.user < 0 ? WebmasterId() : c.user);
        // The rights under test apply to web requests. If the visit did not count as one, the
        // anonymous case would be treated as a job, which keeps images and links.
        ASSERT_TRUE(visit->IsWebRequest());
        Forms(*visit)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const std::string html = RecordColumn(form, record, "field_" + N(body));
        if (c.kept) {
            EXPECT_THAT(html, AllOf(HasSubstr("<img"), HasSubstr("<a ")));
        } else {
            // Without a user, images and links are taken out of the text, and the posted group 5
            // ends up as 0 below.
            EXPECT_THAT(html, AllOf(Not(HasSubstr("<img")), Not(HasSubstr("<a "))));
        }
        EXPECT_EQ(RecordColumn(form, record, "field_" + N(group)), c.group);
        // The user of the visit is also recorded as the one who changed the record, with 0 for
        // nobody.
        EXPECT_EQ(RecordColumn(form, record, "updatedby"), c.user < 0 ? N(WebmasterId()) : "0");
    }
}

TEST_F(RecordSaveTest, ATokenIsStoredOnlyForItsOwnerInAWebRequest) {
    long form = 0, token = 0, record = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Tokens");
        // The default, 3, is one of the values a job may write without an owner check.
        token = AddField(*visit, form, "oauthtoken", "Token", [](wqFormField& f) { f.DefaultValue("3"); });
        record = AddRecord(*visit, form);
    }
    // The first case needs this id to differ from the default 3, as a job would otherwise store
    // it.
    const long user = WebmasterId();
    struct Case {
        const char* what;
        bool web;
        std::string value;
        std::string stored;
        // The token ids the store must have been asked for. It stays empty for a job, which never
        // looks up an owner, and for a text that is no number, which is stored as 0 without
        // asking.
        std::vector<long> asked;
    } cases[] = {
        {"a job leaves a token out", false, N(user), "-7", {}},
        {"the default is written", false, "3", "3", {}},
        {"0 is written", false, "0", "0", {}},
        {"the owner's own token", true, N(user), N(user), {user}},
        {"another user's token", true, N(user + 1), "-7", {user + 1}},
        {"not a number", true, "x' OR 1=1", "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // -7 is posted by none of the cases, so finding it after the save means the column was
        // left alone and not set to 0.
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(token) + " = -7");
        std::vector<long> asked;
        // The same value is saved by two kinds of visit; what differs is whether there is a
        // request and a user to compare the token's owner with.
        auto visit = c.web ? WebVisit("Field_" + N(token) + "=" + Url(c.value), user) : FormVisit();
        FeaturesOf(*visit).oauth = std::make_shared<TokenStore>(&asked);
        if (c.web) {
            Forms(*visit)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
        } else {
            Forms(*visit)
                ->GetRecord(form, record)
                ->UpdateWithDictionary(Dict({{"Field_" + N(token), c.value}}), false, 0);
        }
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(RecordColumn(form, record, "field_" + N(token)), c.stored);
        // Compared as a whole list, so a second lookup or one for another id would fail as well.
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(RecordSaveTest, OnlyFilesOfTheRecordsFoldersAreTaken) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Files");
    const long image = AddField(*visit, form, "image", "Picture");
    const long record = AddRecord(*visit, form);
    const long other = AddRecord(*visit, form);
    // The path as it is posted and stored, relative and with forward slashes; the next lines find
    // the matching folder on disk.
    const std::string folder = "../" + N(form) + "/records/";
    const std::filesystem::path file = visit->FileManagement()->ResolvePath(N(form) + "/records/" + N(record), false);
    std::filesystem::create_directories(file);
    // Five bytes, which the first case expects back as the size. The stream is a temporary, so it
    // is closed at the end of this statement and the bytes are written before the save looks at
    // the file.
    std::ofstream(file / "photo.JPG") << "12345";
    struct Case {
        std::string value;
        bool taken;
        // "-1" stands for a file that is not on disk. Such a path is still taken, as long as its
        // folder is allowed.
        std::string size;
        // What follows the last point, in lower case: "photo.JPG" gives "jpg", "a.tar.gz" gives
        // "gz", and a name without a point gives "".
        std::string type;
    } cases[] = {
        {folder + N(record) + "/photo.JPG", true, "5", "jpg"},
        {folder + "temp/" + N(record) + "/a.png", true, "-1", "png"},
        {folder + "new/77/a.tar.gz", true, "-1", "gz"},
        {folder + "Default/noextension", true, "-1", ""},
        {"", true, "-1", ""},
        {folder + N(other) + "/photo.JPG", false, "", ""},
        {folder + N(record) + "/../../x.jpg", false, "", ""},
        {folder + N(record) + "/..", false, "", ""},
        {folder + N(record) + "/sub/x.jpg", false, "", ""},
        {folder + N(record) + "\\x.jpg", false, "", ""},
        {"../1/records/1/x.jpg", false, "", ""},
        {"/etc/passwd", false, "", ""},
        {"'; DROP TABLE x; --", false, "", ""},
    };
    // Besides the record's own folder, paths in "temp", "new" and "Default" are taken. Refused are
    // another record's folder, another form's, an absolute path, a step upwards, a subfolder and a
    // backslash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // All three columns get known values before each case, so a refused path can be recognised
        // by every one of them being unchanged. The condition is needed because the form has a
        // second record.
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(image) + " = 'old', field_" + N(image) +
                     "_filesize = 9, field_" + N(image) + "_filetype = 'old' WHERE replyid = " + N(record));
        Forms(*visit)
            ->GetRecord(form, record)
            ->UpdateWithDictionary(Dict({{"Field_" + N(image), c.value}, {"Field_" + N(image) + "_Present", "1"}}),
                                   false, 0);
        // A refused path is skipped quietly: the save goes on and the visit stays open.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        const std::string column = "field_" + N(image);
        EXPECT_EQ(RecordColumn(form, record, column), c.taken ? c.value : "old");
        EXPECT_EQ(RecordColumn(form, record, column + "_filesize"), c.taken ? c.size : "9");
        EXPECT_EQ(RecordColumn(form, record, column + "_filetype"), c.taken ? c.type : "old");
    }
}

TEST_F(RecordSaveTest, TheChangeReportFiresTheEventsOnceEachAndThenSeesTheRecordAsOld) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Reported");
    const long other = InsertForm(*visit, "Other feature");
    std::vector<std::string> log;
    // Both features get an event, so the second report has one to find. The factory must be in
    // place before the first report.
    visit->SetEventsFactory([&] { return std::make_shared<LoggingEvents>(&log, std::set<long>{form, other}); });
    // The record comes straight from its creation and still counts as new; loaded again by its id
    // it would have lost that.
    auto record = Forms(*visit)->GetForm(form)->CreateRecord3(0, "", "", "", 0, "");
    ASSERT_NE(record, nullptr);
    const std::string id = N(record->replyId());
    // Three reports: for the form itself, for another feature, and for none (0). Of the three
    // pairs in the log only the first carries " new", since a report ends the record's time as a
    // new one.
    record->ReportUpdateChanges(form);
    record->ReportUpdateChanges(other);
    record->ReportUpdateChanges(0);
    const std::string f = N(form), o = N(other);
    // In each pair the variables come before the fire, as the event needs to know the record it is
    // fired for.
    EXPECT_THAT(log,
                ElementsAre("vars " + f + " " + f + " " + id + " new", "fire " + f, "vars " + o + " " + f + " " + id,
                            "fire " + o, "vars " + f + " " + f + " " + id, "fire " + f));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordSaveTest, TheReportFiresTheEventForTheNewRecord) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Fired on save");
    // No events factory is set in this test, so the event is read from the rows written below.
    auto record = Forms(*visit)->GetForm(form)->CreateRecord3(0, "", "", "", 0, "");
    // The event deletes a new record.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(form) + ", 1, 'On change')");
    // The event's first part has no parent. It must be inserted before the next one, which looks
    // it up.
    Admin().Exec("INSERT INTO " + Db() + ".eventpart(eventid, eventparttype, subtype, sequence, integervalue, "
                 "ancestors) SELECT MAX(eventid), 0, 0, 1, 1, '0' FROM " + Db() + ".event");
    // Copies the first part's id as its parent. The highest event id picks the event just made,
    // which has only that one part at this moment, so exactly one row is added.
    Admin().Exec("INSERT INTO " + Db() + ".eventpart(eventid, parentid, eventparttype, subtype, sequence, ancestors) "
                 "SELECT eventid, eventpartid, 2, 8, 1, '0' FROM " + Db() + ".eventpart WHERE eventid = (SELECT "
                 "MAX(eventid) FROM " + Db() + ".event)");
    record->ReportUpdateChanges(form);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The record no longer counts as new although its event has removed it from the table.
    EXPECT_FALSE(record->IsNewRecord());
    // The record was the form's only one, so an empty table shows that the event ran and found the
    // right record.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Table(form)), "0");
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// Adds nothing to its base but a suite name of its own; the helpers are those of the save tests.
class RecordSaveHostileTest : public RecordSaveTest {};

TEST_F(RecordSaveHostileTest, HostileValuesReachSqlOnlyEscapedOrAsNumbers) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Hostile saves");
    const long text = AddField(*visit, form, "text", "Text");
    const long number = AddField(*visit, form, "integer", "Number");
    const long when = AddField(*visit, form, "date", "When");
    const long money = AddField(*visit, form, "currency", "Money");
    const long family =
        AddField(*visit, form, "productfamily", "Family", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long single =
        AddField(*visit, form, "formlink", "Single", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long record = AddRecord(*visit, form);
    const std::vector<std::string> hostile = StoredHostileValues();
    // One valid link, which the posted values below are put next to, so that the save has
    // something to keep.
    const std::string item = N(target) + "_" + N(targetRecords[0]);
    for (const std::string& value : hostile) {
        // Printed in escaped form, as the values may hold control characters.
        SCOPED_TRACE(::testing::PrintToString(value));
        const std::string k = "Field_";
        Forms(*visit)
            ->GetRecord(form, record)
            ->UpdateWithDictionary(Dict({{k + N(text), value},
                                         {k + N(text) + "_Present", "1"},
                                         {k + N(number), value},
                                         {k + N(when), value},
                                         {k + N(when) + "_Year_ID", value},
                                         {k + N(when) + "_Day_ID", value},
                                         {k + N(money), value},
                                         {k + N(family), item + "," + value},
                                         {k + N(family) + "_Price_" + item, value},
                                         {k + N(family) + "_Default", value},
                                         {k + N(single), value + item}}),
                                   false, 0);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // The text is compared only when the save stores it as it came, which it need not do for
        // markup, line breaks or a null. The null is searched for separately because it would end
        // the list of characters given to find_first_of.
        if (value.find_first_of("<\r\n") == std::string::npos && value.find('\0') == std::string::npos) {
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(text)), value);
        }
        if (!value.empty()) { // an empty value without _Present is not submitted
            // "-5" is the only one of the values that is a whole number. All the others must be
            // stored as 0 and not as the digits they may begin with.
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(number)), value == "-5" ? "-5" : "0");
        }
        // One link: the valid item is kept, the text behind it adds none, and the link from the
        // previous round has been replaced, not joined.
        EXPECT_EQ(Count("formlink WHERE formfieldid = " + N(family) + " AND srcrecordid = " + N(record)), 1);
        auto f = Forms(*visit)->GetForm(form);
        ASSERT_NO_THROW(f->GetRepliesPerUserRs(value));
        // Declared outside the macro, whose statement has a scope of its own, because the result
        // is checked afterwards.
        std::shared_ptr<platform::Recordset> rs;
        ASSERT_NO_THROW(rs = f->GetRecordWithCriteriaRs(text, platform::Variant(value)));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        ASSERT_NE(rs, nullptr);
        bool none = false;
        // The column holds 0 after most of these saves. A search that read the value as 0 would
        // find the record, so getting null shows that a text that is no number matches nothing.
        ASSERT_NO_THROW(none = f->GetRecordWithCriteriaRs(number, platform::Variant(value)) == nullptr);
        EXPECT_EQ(none, value != "-5");
    }
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// A value is refused whole when it is longer than its column holds (the server would cut it with a warning only);
// a field's smaller maxlength still cuts it. Characters are counted as the server counts them, so a letter of two
// bytes at the limit fits and one past it does not.
TEST_F(RecordSaveTest, AValueLongerThanItsColumnIsRefusedWholeNamingTheField) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Lengths");
    ASSERT_GT(form, 0) << SiteDatabaseFixture::ErrorReports();
    // Saved together with the field under test, to show that a refusal keeps its neighbour from
    // being written too.
    const long other = AddField(*visit, form, "text", "Other");
    ASSERT_GT(other, 0) << SiteDatabaseFixture::ErrorReports();
    const std::string a255(255, 'a');
    // The string constructor repeats a single byte only, while é takes two in UTF-8.
    const auto Repeated = [](const std::string& letter, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += letter;
        }
        return text;
    };
    struct Case {
        std::string type;
        std::string assignments; // further formfield columns
        std::string value;       // a "<record>" in it stands for the record's id
        std::string stored;      // "" when refused
        // Read only when a refusal is expected, so its value has no effect in the other cases.
        long limit;              // named in the refusal
    };
    // 244 characters, which would fit the column alone. The folders in front of it add at least
    // 15, so the whole path is 259 or longer and passes the limit of 255.
    const std::string longName = std::string(240, 'n') + ".pdf";
    // The cases stand on both sides of each limit. "@example.org" has 12 characters, so 88 before
    // it make the 100 an address may have and 89 make 101. The 2000 letters with a maxlength of 10
    // are stored, because they are cut before the column's limit is checked.
    const std::vector<Case> cases = {
        {"text", "", a255, a255, 255},
        {"text", "", a255 + "a", "", 255},
        {"text", "", std::string(254, 'a') + "é", std::string(254, 'a') + "é", 255},
        {"text", "", a255 + "é", "", 255},
        {"text", "", Repeated("é", 255), Repeated("é", 255), 255}, // 510 bytes, 255 characters
        {"text", "", Repeated("é", 256), "", 255},
        {"text", "maxlength = 10", std::string(2000, 'b'), std::string(10, 'b'), 255},
        {"email", "", std::string(88, 'e') + "@example.org", std::string(88, 'e') + "@example.org", 100},
        {"email", "", std::string(89, 'e') + "@example.org", "", 100},
        {"memo", "", std::string(2000, 'm'), std::string(2000, 'm'), 0},
        {"file", "", "../" + N(form) + "/records/<record>/" + longName, "", 255},
    };
    for (const Case& c : cases) {
        // Names the size and not the value, which would fill the output with up to 2000 letters.
        SCOPED_TRACE(c.type + " " + c.assignments + " of " + N(static_cast<long>(c.value.size())) + " bytes");
        const long field = FormFieldRows(*visit).Add(form, c.type, "Long one", c.assignments);
        ASSERT_GT(field, 0) << SiteDatabaseFixture::ErrorReports();
        const long record = AddRecord(*visit, form, {{other, "Before"}});
        ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
        // Read from the record instead of assumed, since the untouched value depends on the
        // field's type.
        const std::string before = RecordColumn(form, record, "field_" + N(field));
        std::string value = c.value;
        if (const auto at = value.find("<record>"); at != std::string::npos) {
            // The id is known only now that the record exists; 8 is the length of the placeholder.
            value.replace(at, 8, N(record));
        }
        // Gives an empty text when nothing is raised, which is what the accepted cases compare
        // with.
        const std::string refusal = ErrorDescriptionOf([&] {
            Forms(*visit)
                ->GetRecord(form, record)
                ->UpdateWithDictionary(Dict({{"Field_" + N(other), "After"}, {"Field_" + N(field), value}}), false, 0);
        });
        // A refusal is an ordinary error to the caller and leaves the visit usable, so this holds
        // for both outcomes.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        if (c.stored.empty()) {
            EXPECT_THAT(refusal, AllOf(HasSubstr("\"Long one\""), HasSubstr("field_" + N(field)),
                                       HasSubstr("at most " + N(c.limit) + " characters")));
            // Nothing of the save is written: neither the field nor its neighbour.
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), before);
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(other)), "Before");
        } else {
            // The neighbour is checked here as well: after an accepted value it must read "After",
            // so the "Before" of a refusal is not just a field that never gets saved.
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), c.stored);
            EXPECT_EQ(RecordColumn(form, record, "field_" + N(other)), "After");
        }
    }
}

// In a web request the refusal is the save's answer: error 5 naming the field and its limit, the row unchanged.
TEST_F(RecordSaveTest, APostedValueTooLongIsRefusedWithTheFieldNamed) {
    long form = 0, title = 0, record = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Posted lengths");
        title = AddField(*visit, form, "text", "Title");
        record = AddRecord(*visit, form, {{title, "Before"}});
        ASSERT_GT(record, 0) << SiteDatabaseFixture::ErrorReports();
    }
    // No user is given, so the refusal does not depend on anyone being signed in.
    auto visit = WebVisit("Field_" + N(title) + "=" + std::string(2000, 'w'));
    // Both keep these values if nothing is thrown, and the checks below then fail, so a save that
    // accepts the text cannot pass unnoticed.
    long number = 0;
    std::string description;
    try {
        Forms(*visit)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
    } catch (const Error& e) {
        // Copied out of the handler, as the error itself is gone after it.
        number = e.Number();
        description = e.Description();
    }
    EXPECT_EQ(number, 5);
    // The message gives the length that was posted as well as the limit, so the user can see how
    // much has to go.
    EXPECT_THAT(description, AllOf(HasSubstr("\"Title\""), HasSubstr("2000 characters"), HasSubstr("at most 255")));
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(title)), "Before");
}

} // namespace
} // namespace wq::test
