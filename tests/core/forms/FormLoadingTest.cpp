// Stored e-mail messages into records, through doubles of the form mappings, the loading path and the record save
// (the records a load makes are collected, with their values, instead of being saved): a message with its text
// parts, an image attachment and an attached message; root ids; HTML-only and empty bodies; encoded words and a
// +0530 zone; what is not scanned; bad messages; no attachment form; loading folders outside the site's mail store;
// two loads at once; and the refusal before any read while the record save is not built.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/forms/FormLoading.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "platform/automation/Conversions.h"
#include "platform/scripting/Paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One record a load made: its form, id, values ("Field_<id>" -> text), temporary folder and reports.
struct Saved {
    long form = 0;
    long id = 0;
    std::map<std::string, std::string> values;
    long folder = 0;
    // A list and not a single id, so a record reported twice fails the checks that expect exactly
    // one report of its form.
    std::vector<long> reported;
};

// Writes what the loader passes to a record into the shared log, so tests can read it after the
// loader has let the record go. The log must outlive the record, which holds it by reference.
struct SavedRecord : wqFormRecord {
    // The index is taken before the push in the body, so it is the position of the entry added
    // here: with two entries logged, the new one is at 2.
    SavedRecord(std::vector<Saved>& log, long form, long id) : log_(log), index_(log.size()) {
        log_.push_back({form, id, {}, 0, {}});
    }
    // Values merge into the entry by key: a second update overwrites the fields it names and
    // leaves the others. The loader must ask for moderator fields to be kept and give an offset of
    // 0, because the message dates are already converted by then.
    void UpdateWithDictionary(const platform::Dictionary& values, bool excludeModeratorFields,
                              long gmtOffset) override {
        EXPECT_FALSE(excludeModeratorFields);
        EXPECT_EQ(gmtOffset, 0);
        for (const auto& [key, value] : values) {
            log_[index_].values[platform::CStr(key)] = platform::CStr(value);
        }
    }
    // An entry whose record never gets a folder keeps 0, which is how a test tells a record with a
    // file from one without.
    void AssignTemporaryFileFolder(long id) override { log_[index_].folder = id; }
    void ReportUpdateChanges(long eventFeatureId) override { log_[index_].reported.push_back(eventFeatureId); }
    long replyId() override { return log_[index_].id; }

    std::vector<Saved>& log_;
    // An index and not a reference to the entry: the log is a vector and grows while earlier
    // records are still in use, since an outer message's record is followed by those of its
    // attachments, and growing can move the entries.
    std::size_t index_;
};

// A real form whose record creation and temporary folders stand in for the record save.
struct SavingForm : wqForm {
    explicit SavingForm(std::vector<Saved>& log) : log_(log) {}
    // Ids count up from 1000 over both forms, because the log is shared: an outer message gets
    // 1000, its attached message 1001 and its image 1002. The size is read before the record's
    // constructor adds its entry. The two expectations hold the loader to user 0 and to new
    // records not based on another.
    std::shared_ptr<wqFormRecord> CreateRecord2(long userId, std::string_view, std::string_view, std::string_view,
                                                long baseRecordId) override {
        EXPECT_EQ(userId, 0);
        EXPECT_EQ(baseRecordId, 0);
        return std::make_shared<SavedRecord>(log_, FeatureId(), 1000 + static_cast<long>(log_.size()));
    }
    // The counter is static, so folder numbers go on over the tests of one run, starting at 501,
    // and two records never share a folder. The last part of the path is the bare number, because
    // tests rebuild the path from the number the record was given.
    std::shared_ptr<FileFolder> CreateTemporaryRecordFileFolder(bool secure) override {
        static long next = 500;
        return Utility()->FileManagement()->GetOrCreateFolder(
            std::to_string(FeatureId()) + "/records/new/" + std::to_string(++next), secure);
    }
    std::vector<Saved>& log_;
};

// Stands in for the forms service. The forms it hands out keep a reference to its log, so it has
// to live as long as they do; the fixture holds it for the whole test.
struct SavingForms : wqForms {
    // Gives a new form object on each call and for any id, even one that no form has, so the
    // result is never null. All of them write to one log, whose order is therefore the order of
    // creation across forms.
    std::shared_ptr<wqForm> GetForm(long id) override {
        auto form = std::make_shared<SavingForm>(saved);
        form->Configure(Utility().get(), id);
        return form;
    }
    // With the flag off, every member whose name begins with wqForm counts as not built and all
    // others still count as built.
    bool IsBuilt(std::string_view member) const override { return recordSaveBuilt || !member.starts_with("wqForm"); }
    bool recordSaveBuilt = true;
    std::vector<Saved> saved;
};

// The loader with the loading path given, and the form mappings unless told to read the stored ones.
struct TestLoading : FormLoading {
    // The switch here and in MappingsBuilt must be the same, so that the answer on whether
    // mappings are built belongs to the mappings that are really read.
    platform::Dictionary GetMappingProperties(long id) override {
        return storedMappings ? FormLoading::GetMappingProperties(id) : mappings;
    }
    bool MappingsBuilt() const override { return storedMappings ? FormLoading::MappingsBuilt() : true; }
    // The feature id is ignored: a load for another feature reads the same folder, which the test
    // with the lock relies on.
    std::string LoadingPath(long) override { return path; }
    platform::Dictionary mappings;
    bool storedMappings = false;
    std::string path;
};

// Binary mode keeps line ends and single bytes such as 0xE9 exactly as given. Parent folders are
// made on the way, so a test can name a message part by its full path alone.
void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Lists folders as well as files, relative to the given folder, so an empty result also proves
// that no empty message folder was left. A folder that does not exist gives an empty list too.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    // Directory order is unspecified, so without sorting the exact comparisons in the tests would
    // depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test two forms, a mail folder of the test site and a loader that uses the doubles.
// Tests that need the real forms service set the forms member to null again.
class FormLoadingTest : public FormFixtureTest {
protected:
    void SetUp() override {
        FormFixtureTest::SetUp();
        visit_ = FormVisit();
        ASSERT_TRUE(visit_.get());
        forms_ = std::make_shared<SavingForms>();
        // From here on the visit's features hand out the doubles. It has to be done before a load,
        // as the loader works with the forms of its visit.
        FeaturesOf(*visit_).forms = forms_;
        messages_ = InsertForm(*visit_, "Messages");
        attachments_ = InsertForm(*visit_, "Attachments");
        // The site's own mail store, named by the site number. Loading folders have to lie inside
        // it, and relative loading paths start from it.
        store_ = fs::path(Installation::MailStoreRoot()) / N(site);
        loading_ = store_ / "inbox";
        // Clears what an interrupted run may have left, since the tests count records and compare
        // whole listings.
        fs::remove_all(store_);
        fs::create_directories(loading_);
        loader_->Configure(visit_.get());
        loader_->path = loading_.string();
        // Key f0 names the form for messages and f1 the form for attachments. In the stored
        // mappings these are the rows with property type 0 and types 0 and 1.
        loader_->mappings.Set(platform::Variant("f0"), platform::Variant(messages_));
        loader_->mappings.Set(platform::Variant("f1"), platform::Variant(attachments_));
        // Field ids by type: field type t goes to field 100 + t.
        for (long type = 0; type <= 14; ++type) {
            // Type 5, for example, is set as ff5 with value 105, and the loader's value then shows
            // up under Field_105. The forms have no such fields; that does no harm because the
            // record double only logs what it is given.
            loader_->mappings.Set(platform::Variant("ff" + N(type)), platform::Variant(100 + type));
        }
    }
    // The bad messages folder is found through the visit, so it has to be removed while the visit
    // is still there.
    void TearDown() override {
        fs::remove_all(store_);
        fs::remove_all(BadMessages());
        loader_->ShutDown();
    }

    // The value of the mapped field type in a saved record.
    static std::string V(const Saved& record, long type) {
        const auto found = record.values.find("Field_" + N(100 + type));
        return found == record.values.end() ? "<none>" : found->second;
    }
    // Refused messages are kept per feature under the site's secure folder, outside the loading
    // folder, so a later load does not meet them again.
    fs::path BadMessages() const {
        return fs::path(visit_->FileManagement()->SecureSiteFolder()) / N(kFeature) / "badmessages";
    }

    // The number that ties together the stored mapping rows, the name of the lock and the folder
    // of the bad messages.
    static constexpr long kFeature = 4711;
    ScopedVisit visit_{nullptr};
    std::shared_ptr<SavingForms> forms_;
    std::shared_ptr<TestLoading> loader_ = std::make_shared<TestLoading>();
    long messages_ = 0;
    long attachments_ = 0;
    fs::path store_;
    fs::path loading_;
};

// Header block shared by several tests. It holds encoded words, a subject folded over two lines,
// two Message-ID lines of which the first counts, and a date with a half-hour zone. The parts are
// not in it: they lie as separate files in folders beside the header file.
const std::string kHeaders = "From: Ada Lovelace <ada@example.org>\r\n"
                             "To: bob@example.org\r\n"
                             "Cc: =?UTF-8?Q?Ren=C3=A9e?= <renee@example.org>\r\n"
                             "Reply-To: replies@example.org\r\n"
                             "Subject: =?UTF-8?B?R3LDvMOfZQ==?= from\r\n  the engine\r\n"
                             "Message-ID: <outer@example.org>\r\n"
                             "Message-ID: <second@example.org>\r\n"
                             "In-Reply-To: <earlier@example.org>\r\n"
                             "Date: Tue, 5 Mar 2024 10:00:00 +0530\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                             "\r\n";

// Covers a whole message tree in one load. Three records are expected: the outer message, the
// message attached to it and the image.
TEST_F(FormLoadingTest, AMessageWithItsTextAnImageAndAnAttachedMessage) {
    const fs::path message = loading_ / "0001";
    Write(message / "rfc822.qmsg", kHeaders);
    // This file's text becomes the root id of the message and, further down, of the message
    // attached to it.
    Write(message / "message-id.txt", "root-17");
    // The control byte 0x07 is dropped, the line end is kept, and the lone byte 0xE9, which is not
    // valid UTF-8, comes out as é.
    Write(message / "multipart_mixed/text_plain_1.txt", "Hello \x07there\r\ncaf\xE9");
    // With both a text and an HTML part, the text part becomes the body and the HTML appears in no
    // record.
    Write(message / "multipart_mixed/text_html_2.html", "<p>Hello</p>");
    // The upper-case ending shows two rules at once: the extension field gets it in lower case,
    // while the link and the copied file keep the name as it was.
    Write(message / "multipart_mixed/photo.JPG", "jpeg bytes");
    // An attached message is a header file plus a folder of the same name without the ending. Its
    // date tests a negative zone: 09:00 at -0100 is 10:00 UTC.
    Write(message / "multipart_mixed/message_rfc822_1.qmsg",
          "From: inner@example.org\r\nMessage-ID: <inner@example.org>\r\nDate: 4 Mar 2024 09:00:00 -0100\r\n\r\n");
    Write(message / "multipart_mixed/message_rfc822_1/text_plain_1.txt", "inner text");
    // Scanning stops at the first level: an attached message gives its own record and body, but
    // neither its files nor the messages inside it are loaded.
    Write(message / "multipart_mixed/message_rfc822_1/nested.pdf", "not loaded");
    Write(message / "multipart_mixed/message_rfc822_1/message_rfc822_2.qmsg",
          "Date: 4 Mar 2024 09:00:00 +0000\r\n\r\n");
    Write(message / "multipart_mixed/message_rfc822_1/message_rfc822_2/text_plain_1.txt", "not loaded");

    loader_->Load(kFeature);

    // Asserted and not just expected, because the entries are read by position below.
    ASSERT_EQ(forms_->saved.size(), 3u);
    const Saved& outer = forms_->saved[0];
    EXPECT_EQ(outer.form, messages_);
    EXPECT_EQ(V(outer, FormMappingEmailFromField), "Ada Lovelace <ada@example.org>");
    EXPECT_EQ(V(outer, FormMappingEmailToField), "bob@example.org");
    EXPECT_EQ(V(outer, FormMappingEmailCcField), "Renée <renee@example.org>");
    EXPECT_EQ(V(outer, FormMappingEmailReplyToField), "replies@example.org");
    // Unfolding removes only the line break, so the two spaces that began the second line stay
    // between the words.
    EXPECT_EQ(V(outer, FormMappingEmailSubjectField), "Grüße from  the engine");
    // Of the two Message-ID lines the first is taken, and its angle brackets are removed.
    EXPECT_EQ(V(outer, FormMappingEmailMessageIDField), "outer@example.org");
    EXPECT_EQ(V(outer, FormMappingEmailInReplyToMessageIDField), "earlier@example.org");
    // Dates are stored in UTC: 10:00 minus the zone's 5 hours 30 minutes is 04:30.
    EXPECT_EQ(V(outer, FormMappingEmailDateField), "2024-03-05 04:30:00");
    EXPECT_EQ(V(outer, FormMappingEmailMessageField), "Hello there\r\ncafé");
    EXPECT_EQ(V(outer, FormMappingEmailRootMessageIDField), "root-17");
    // An outer message has no parent, yet the field is written, with empty text.
    EXPECT_EQ(V(outer, FormMappingEmailParentMessageIDField), "");
    EXPECT_THAT(outer.reported, ElementsAre(messages_));

    // The attached message comes first by name, then the image; the text parts are no attachments.
    const Saved& inner = forms_->saved[1];
    EXPECT_EQ(inner.form, messages_);
    EXPECT_EQ(V(inner, FormMappingEmailMessageIDField), "inner@example.org");
    EXPECT_EQ(V(inner, FormMappingEmailParentMessageIDField), "outer@example.org");
    // The root id comes down from the outer message, so all messages of one tree carry the same
    // one; the parent id above is the outer message's own Message-ID.
    EXPECT_EQ(V(inner, FormMappingEmailRootMessageIDField), "root-17");
    EXPECT_EQ(V(inner, FormMappingEmailMessageField), "inner text");
    EXPECT_EQ(V(inner, FormMappingEmailDateField), "2024-03-04 10:00:00");

    const Saved& photo = forms_->saved[2];
    EXPECT_EQ(photo.form, attachments_);
    // The path checks below are built from this number, so the test stops here if the record got
    // no folder.
    ASSERT_GT(photo.folder, 0);
    EXPECT_EQ(V(photo, FormMappingEmailFileExtField), "jpg");
    // The link is relative to a form's own folder: one step up, then into the attachment form's
    // folder. It still points to the temporary folder, because the double does not move files as a
    // real save does.
    EXPECT_EQ(V(photo, FormMappingEmailImageField),
              "../" + N(attachments_) + "/records/new/" + N(photo.folder) + "/photo.JPG");
    // A file fills either the image field or the file field, and the other one is written empty.
    EXPECT_EQ(V(photo, FormMappingEmailFileField), "");
    // Links the attachment to the record of its message, so that record must exist, with its id,
    // before the attachments are loaded.
    EXPECT_EQ(V(photo, FormMappingEmailMessageFormLinkField), N(outer.id));
    EXPECT_THAT(photo.reported, ElementsAre(attachments_));
    // The file was copied into the record's temporary folder.
    const fs::path copied = fs::path(visit_->FileManagement()->ResolvePath(
        N(attachments_) + "/records/new/" + N(photo.folder) + "/photo.JPG", false));
    EXPECT_TRUE(fs::exists(copied)) << copied;
    // The message folder is gone.
    EXPECT_THAT(Listing(loading_), IsEmpty());
    EXPECT_FALSE(visit_->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Puts three messages in one load, each with its own subject, so the records can be told apart
// whatever order the folders are read in.
TEST_F(FormLoadingTest, RootIdsBodiesAndWhatIsNotScanned) {
    // Without message-id.txt the folder's name is the root id; an HTML-only message takes the HTML as its body.
    Write(loading_ / "html-only/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00\r\nSubject: html\r\n\r\n");
    Write(loading_ / "html-only/multipart_alternative/text_html_1.html", "<b>bold</b>");
    // No text part: an empty body. Of tif and tiff only the first is an image.
    Write(loading_ / "no-text/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 -0000\r\nSubject: none\r\n\r\n");
    Write(loading_ / "no-text/multipart_mixed/scan.tif", "tif");
    Write(loading_ / "no-text/multipart_mixed/scan.tiff", "tiff");
    Write(loading_ / "no-text/multipart_mixed/README", "no extension");
    // A signed message: its parts folder gives the body but is not scanned for attachments.
    Write(loading_ / "signed/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\nSubject: signed\r\n\r\n");
    Write(loading_ / "signed/multipart_signed/text_plain_1.txt", "signed text");
    Write(loading_ / "signed/multipart_signed/smime.p7s", "signature");
    // An attached message without its folder is passed over.
    Write(loading_ / "signed/message_rfc822_3.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");

    loader_->Load(kFeature);

    std::map<std::string, const Saved*> bySubject;
    std::vector<const Saved*> files;
    // Both branches give a reference to a pointer, the map slot for the subject or a new slot at
    // the end of the list, and the assignment fills whichever was chosen. The pointers stay valid
    // because no load follows that could grow the log.
    for (const Saved& s : forms_->saved) {
        (s.form == messages_ ? bySubject[V(s, FormMappingEmailSubjectField)] : files.emplace_back()) = &s;
    }
    // Checked first because the map's index operator adds a null pointer for an unknown subject,
    // which the lines below would then follow.
    ASSERT_EQ(bySubject.size(), 3u);
    EXPECT_EQ(V(*bySubject["html"], FormMappingEmailRootMessageIDField), "html-only");
    EXPECT_EQ(V(*bySubject["html"], FormMappingEmailMessageField), "<b>bold</b>");
    // A date without a zone is taken as it stands, 10:00, with no shift; the day of the week may
    // be left out too.
    EXPECT_EQ(V(*bySubject["html"], FormMappingEmailDateField), "2024-03-05 10:00:00");
    EXPECT_EQ(V(*bySubject["none"], FormMappingEmailMessageField), "");
    EXPECT_EQ(V(*bySubject["signed"], FormMappingEmailMessageField), "signed text");
    // README and the two scans. The signature file in the signed message would be a fourth if that
    // folder were scanned.
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> kinds;
    for (const Saved* f : files) {
        // Joins the extension and the kind. README has no extension, so its entry is a blank
        // followed by the kind, and by name it comes before the scans.
        kinds.push_back(V(*f, FormMappingEmailFileExtField) +
                        (V(*f, FormMappingEmailImageField).empty() ? " file" : " image"));
    }
    EXPECT_THAT(kinds, ElementsAre(" file", "tif image", "tiff file"));
    EXPECT_THAT(Listing(loading_), IsEmpty());
}

// Each case pairs a name on disk with the name expected in the link and on the copy. A backslash
// and a line break become underscores and the byte 0xE9 becomes é; quotes, angle brackets, percent
// signs and inner dots stay.
TEST_F(FormLoadingTest, HostileAttachmentNamesAreStoredAsTextAndCopiedUnderAPlainName) {
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    struct Case {
        std::string name;
        std::string stored;
    } const cases[] = {
        {"it's.pdf", "it's.pdf"},    {"<b>x.gif", "<b>x.gif"},          {"a\\b.txt", "a_b.txt"},
        {"caf\xE9.doc", "café.doc"}, {"new\nline.png", "new_line.png"}, {"a..b", "a..b"},
        {"%_.csv", "%_.csv"},        {"x' OR '1'='1", "x' OR '1'='1"},
    };
    for (const Case& c : cases) {
        // The content carries the expected name, so a copy filed under another attachment's name
        // is noticed.
        Write(loading_ / "m" / c.name, "bytes of " + c.stored);
    }
    loader_->Load(kFeature);
    std::map<std::string, const Saved*> byName;
    for (const Saved& s : forms_->saved) {
        if (s.form == attachments_) {
            // One of the two fields is empty, so joining them gives the link whichever kind the
            // file was taken for. What follows the last slash is the stored name.
            const std::string link = V(s, FormMappingEmailImageField) + V(s, FormMappingEmailFileField);
            byName[link.substr(link.rfind('/') + 1)] = &s;
        }
    }
    ASSERT_EQ(byName.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(byName.count(c.stored));
        const Saved& s = *byName[c.stored];
        // Put together by hand from the site's folders and not through ResolvePath, so the check
        // does not depend on how that treats the unusual names.
        const fs::path copy = fs::path(visit_->FileManagement()->SecureSiteFolder()).parent_path().parent_path() /
                              "wwwroot/sites" / N(site) / N(attachments_) / "records/new" / N(s.folder) / c.stored;
        std::ifstream in(copy, std::ios::binary);
        // The extra brackets around the first iterator are needed: without them the line would
        // declare a function instead of a string.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, "bytes of " + c.stored) << copy;
    }
    EXPECT_THAT(Listing(loading_), IsEmpty());
}

// Three items are refused: a message with a date that cannot be read, one with no date, and an
// attached message with no date. The refusal of the attached one does not stop its outer message.
TEST_F(FormLoadingTest, MessagesWithoutADateGoToTheBadMessagesAndNothingIsWritten) {
    Write(loading_ / "a/rfc822.qmsg", "Date: yesterday\r\nSubject: bad\r\n\r\n");
    Write(loading_ / "a/text_plain_1.txt", "bad body");
    Write(loading_ / "b/rfc822.qmsg", "Subject: no date\r\n\r\n");
    // An attached message without a date: its header file and folder go, the outer message is loaded.
    Write(loading_ / "c/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\nSubject: good\r\n\r\n");
    Write(loading_ / "c/multipart_mixed/message_rfc822_1.qmsg", "Subject: inner bad\r\n\r\n");
    Write(loading_ / "c/multipart_mixed/message_rfc822_1/text_plain_1.txt", "inner");

    loader_->Load(kFeature);

    ASSERT_EQ(forms_->saved.size(), 1u);
    EXPECT_EQ(V(forms_->saved[0], FormMappingEmailSubjectField), "good");
    std::vector<std::string> bad;
    for (const auto& entry : fs::directory_iterator(BadMessages())) {
        bad.push_back(entry.path().filename().string());
    }
    std::sort(bad.begin(), bad.end());
    // One folder for each refused item: two whole messages and the attached one.
    ASSERT_EQ(bad.size(), 3u);
    // Named by the local time, numbered from 0 within one second.
    for (const std::string& name : bad) {
        // The counted repeats in braces need a full regular expression engine; the simple one that
        // googletest has for some platforms does not know them.
        EXPECT_THAT(name, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]+"));
    }
    // Moved within one second the folders end in 0, 1 and 2; if the second changes in between, the
    // count starts at 0 again. At least one name ends in 0 either way, but which one is not fixed.
    EXPECT_TRUE(bad[0].ends_with("-0") || bad[1].ends_with("-0") || bad[2].ends_with("-0"));
    std::vector<std::string> moved;
    for (const std::string& name : bad) {
        for (const std::string& file : Listing(BadMessages() / name)) {
            moved.push_back(file);
        }
    }
    std::sort(moved.begin(), moved.end());
    // Messages a and b were moved with their folders. Of the attached message the header file and
    // the parts folder were moved side by side, without the folder they lay in.
    EXPECT_THAT(moved, ElementsAre("a", "a/rfc822.qmsg", "a/text_plain_1.txt", "b", "b/rfc822.qmsg", "message_rfc822_1",
                                   "message_rfc822_1.qmsg", "message_rfc822_1/text_plain_1.txt"));
    EXPECT_THAT(Listing(loading_), IsEmpty());
}

// The attachment form is optional: without it the message is still loaded and its folder still
// removed. The message form is not: without it the load leaves everything where it is.
TEST_F(FormLoadingTest, WithoutAnAttachmentFormNoAttachmentIsLoaded) {
    loader_->mappings.Remove(platform::Variant("f1"));
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\nSubject: s\r\n\r\n");
    Write(loading_ / "m/multipart_mixed/file.pdf", "pdf");
    loader_->Load(kFeature);
    ASSERT_EQ(forms_->saved.size(), 1u);
    EXPECT_EQ(forms_->saved[0].form, messages_);

    // Nor with a mapping that names no form; without a message form nothing is loaded and nothing removed.
    loader_->mappings.Set(platform::Variant("f1"), platform::Variant(987654));
    Write(loading_ / "n/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\nSubject: s\r\n\r\n");
    Write(loading_ / "n/multipart_mixed/file.pdf", "pdf");
    loader_->Load(kFeature);
    // One record from each of the two loads, and none for either attachment.
    EXPECT_EQ(forms_->saved.size(), 2u);
    loader_->mappings.Set(platform::Variant("f0"), platform::Variant(987654));
    Write(loading_ / "o/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    loader_->Load(kFeature);
    EXPECT_EQ(forms_->saved.size(), 2u);
    // Message o stays in place, so it can be loaded once the mapping names a form.
    EXPECT_THAT(Listing(loading_), ElementsAre("o", "o/rfc822.qmsg"));
}

// The path is judged by where it leads and not by how it is written: absolute, relative, through
// parent folders and through a link are all tried.
TEST_F(FormLoadingTest, ALoadingFolderOutsideTheSitesMailStoreIsRefused) {
    const fs::path outside = fs::path(platform::Paths::WQPath()) / "not-mail";
    Write(outside / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    // The neighbouring site's store lies in the same root, so this case fails if only the root is
    // compared and not the site's own folder.
    fs::create_directories(store_.parent_path() / N(site + 1) / "inbox");
    fs::create_symlink(outside, store_ / "link");
    // The last path is built with its length, 12, because it contains a zero byte. Built from the
    // plain literal it would end there and be inbox, which is allowed.
    const std::vector<std::string> refused = {outside.string(),
                                              (store_ / "../" / N(site + 1) / "inbox").string(),
                                              (store_ / "link").string(),
                                              "../" + N(site + 1) + "/inbox",
                                              (store_ / "inbox/../../..").string(),
                                              std::string("inbox\0/../..", 12)};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        loader_->path = path;
        // Every path is refused with the same error, raised to the caller, unlike a folder that is
        // not there, which is passed over in silence.
        EXPECT_EQ(ErrorNumberOf([&] { loader_->Load(kFeature); }), 75);
    }
    EXPECT_THAT(Listing(outside), ElementsAre("m", "m/rfc822.qmsg"));
    EXPECT_THAT(forms_->saved, IsEmpty());
    // Inside the store: a relative path, and a missing folder or an empty path that load nothing.
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    // Only inbox finds the message, so the three loads make one record. The path is left at inbox,
    // which the load after the link is made uses again.
    for (const std::string path : {"missing", "", "inbox"}) {
        loader_->path = path;
        loader_->Load(kFeature);
    }
    EXPECT_EQ(forms_->saved.size(), 1u);
    // A message folder that is a link is not followed.
    fs::create_symlink(outside / "m", loading_ / "linked");
    loader_->Load(kFeature);
    EXPECT_EQ(forms_->saved.size(), 1u);
    EXPECT_THAT(Listing(outside), ElementsAre("m", "m/rfc822.qmsg"));
    // This folder and the neighbouring store lie outside the test site's store, so TearDown does
    // not reach them.
    fs::remove_all(outside);
    fs::remove_all(store_.parent_path() / N(site + 1));
}

// Two loads of one feature would read and remove the same message folders, so the second gives up
// at once, without an error and without touching a file.
TEST_F(FormLoadingTest, ALoadWhileAnotherRunsForTheFeatureDoesNothing) {
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    const std::string lock = "wq_formloading_" + N(site) + "_" + N(kFeature);
    // The lock belongs to the database session that takes it, here the administrator's, so the
    // loader's own session cannot have it. The time-out of 0 means not to wait, and the result 1
    // means it was obtained.
    ASSERT_EQ(Admin().Scalar("SELECT GET_LOCK('" + lock + "', 0)"), "1");
    loader_->Load(kFeature);
    EXPECT_THAT(forms_->saved, IsEmpty());
    EXPECT_THAT(Listing(loading_), ElementsAre("m", "m/rfc822.qmsg"));
    // Another feature's load is not held up.
    loader_->Load(kFeature + 1);
    EXPECT_EQ(forms_->saved.size(), 1u);
    EXPECT_THAT(Listing(loading_), IsEmpty());
    // Has to go through the session that took the lock; no other session can release it.
    Admin().Scalar("SELECT RELEASE_LOCK('" + lock + "')");
    Write(loading_ / "n/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    loader_->Load(kFeature);
    EXPECT_EQ(forms_->saved.size(), 2u);
    EXPECT_THAT(Listing(loading_), IsEmpty());
}

TEST_F(FormLoadingTest, TheLoadIsRefusedBeforeAnyReadWhileTheRecordSaveIsNotBuilt) {
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    // The forms double now says that the members beginning with wqForm are not built, which is
    // what the check before a load asks about.
    forms_->recordSaveBuilt = false;
    // The visit's own loading service and not the fixture's loader; it sees the same forms double
    // through the visit.
    auto manager = visit_->Features()->FormLoading();
    EXPECT_FALSE(manager->IsBuilt("Load"));
    {
        // The log lives only in this block, around the one call. It has to stay empty, so the
        // refusal comes even before the statement that takes the lock.
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { loader_->Load(kFeature); }), ErrorNotSupported);
        EXPECT_THAT(log.Statements(), IsEmpty());
    }
    EXPECT_THAT(Listing(loading_), ElementsAre("m", "m/rfc822.qmsg"));
    // With the forms service of this build everything Load needs is built.
    FeaturesOf(*visit_).forms = nullptr;
    EXPECT_TRUE(manager->IsBuilt("Load"));
}

TEST_F(FormLoadingTest, AStoredMessageBecomesRecordsOfTheForms) {
    // The forms service, mappings and record save of this build; only the loading path is given.
    FeaturesOf(*visit_).forms = nullptr;
    // Mappings now come from the table, so the ones set in SetUp no longer count.
    loader_->storedMappings = true;
    const long subject = AddField(*visit_, messages_, "text", "Subject");
    const long from = AddField(*visit_, messages_, "text", "From");
    const long date = AddField(*visit_, messages_, "date", "Date");
    const long body = AddField(*visit_, messages_, "memo", "Body");
    const long ext = AddField(*visit_, attachments_, "text", "Extension");
    const long file = AddField(*visit_, attachments_, "file", "File");
    const long message = AddField(*visit_, attachments_, "integer", "Message");
    // Property type 0 rows name the two forms, property type 1 rows the fields. The row with 1 and
    // 5, for example, sends the subject to the Subject field, the same mapping that SetUp writes
    // as ff5.
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(kFeature) + ", 0, 0, " + N(messages_) + "), (" + N(kFeature) + ", 0, 1, " + N(attachments_) +
                 "), (" + N(kFeature) + ", 1, 5, " + N(subject) + "), (" + N(kFeature) + ", 1, 1, " + N(from) + "), (" +
                 N(kFeature) + ", 1, 4, " + N(date) + "), (" + N(kFeature) + ", 1, 6, " + N(body) + "), (" +
                 N(kFeature) + ", 1, 10, " + N(ext) + "), (" + N(kFeature) + ", 1, 12, " + N(file) + "), (" +
                 N(kFeature) + ", 1, 13, " + N(message) + ")");
    // The record save sanitises text values, and "<ada@example.org>" would read as a tag: the sender is a bare
    // address here.
    Write(loading_ / "0001/rfc822.qmsg", "From: ada@example.org\r\n" + kHeaders.substr(kHeaders.find("To:")));
    Write(loading_ / "0001/multipart_mixed/text_plain_1.txt", "The body");
    Write(loading_ / "0001/multipart_mixed/report.pdf", "%PDF-1.4");

    loader_->Load(kFeature);

    EXPECT_FALSE(visit_->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // CONCAT gives NULL as soon as one column is NULL, so the comparison also proves that every
    // field was written.
    const auto rows =
        Admin().Rows("SELECT CONCAT(replyid, '|', field_" + N(subject) + ", '|', field_" + N(from) + ", '|', field_" +
                     N(date) + ", '|', field_" + N(body) + ") FROM " + Table(messages_));
    ASSERT_EQ(rows.size(), 1u);
    // The record's number is read back and not assumed, because the attachment has to refer to it.
    const std::string id = rows[0].substr(0, rows[0].find('|'));
    EXPECT_EQ(rows[0], id + "|Grüße from  the engine|ada@example.org|2024-03-05 04:30:00|The body");
    const auto attached = Admin().Rows("SELECT CONCAT(field_" + N(ext) + ", '|', field_" + N(message) +
                                       ", '|', field_" + N(file) + ") FROM " + Table(attachments_));
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_THAT(attached[0], ::testing::StartsWith("pdf|" + id + "|"));
    EXPECT_THAT(attached[0], ::testing::EndsWith("report.pdf"));
    EXPECT_THAT(Listing(loading_), IsEmpty());
    Admin().Exec("DELETE FROM " + Db() + ".formmappingproperty WHERE featureid = " + N(kFeature));
}

// The loader of the features manager with only the loading path given: mappings, forms and records are real.
struct PathLoading : FormLoading {
    std::string LoadingPath(long) override { return path; }
    std::string path;
};

// Goes beyond the test before it by following the file: it has to end in the folder of the saved
// record, with its size stored and its form link complete.
TEST_F(FormLoadingTest, StoredMailBecomesRecordsWithTheirFilesInTheRecordFolders) {
    FeaturesOf(*visit_).forms = nullptr;
    auto& v = *visit_;
    const long from = AddField(v, messages_, "text", "From");
    const long subject = AddField(v, messages_, "text", "Subject");
    const long date = AddField(v, messages_, "date", "Date");
    const long body = AddField(v, messages_, "memo", "Body");
    const long image = AddField(v, attachments_, "image", "Image");
    const long extension = AddField(v, attachments_, "text", "Extension");
    // A form link needs its target form, which is set on the field through the callback.
    const long message =
        AddField(v, attachments_, "formlink", "Message", [&](wqFormField& f) { f.SetTargetFormFeatureId(messages_); });
    // The subject is then found in the record's navigationfield column, and the query below reads
    // it from there.
    UseAsNavigationField(v, messages_, subject);
    const std::string rows = "(" + N(kFeature) + ", 0, 0, " + N(messages_) + "), (" + N(kFeature) + ", 0, 1, " +
                             N(attachments_) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailFromField) + ", " +
                             N(from) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailSubjectField) + ", " +
                             N(subject) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailDateField) + ", " +
                             N(date) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailMessageField) + ", " +
                             N(body) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailImageField) + ", " +
                             N(image) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailFileExtField) + ", " +
                             N(extension) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailMessageFormLinkField) +
                             ", " + N(message) + ")";
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES" + rows);
    const fs::path folder = loading_ / "0001";
    Write(folder / "rfc822.qmsg", kHeaders);
    Write(folder / "multipart_mixed/text_plain_1.txt", "Hello there");
    Write(folder / "multipart_mixed/photo.JPG", "jpeg bytes");
    auto loader = std::make_shared<PathLoading>();
    loader->Configure(visit_.get());
    loader->path = loading_.string();
    // This loader overrides only the path, so the answer depends on the real mappings, forms and
    // record save.
    EXPECT_TRUE(loader->IsBuilt("Load"));
    loader->Load(kFeature);
    ASSERT_FALSE(visit_->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // CONCAT_WS leaves NULL columns out, so a field that was not written shows as a shorter line.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', replyid, field_" + N(from) + ", navigationfield, field_" + N(date) +
                             ", field_" + N(body) + ") FROM " + Table(messages_)),
                ElementsAre("1|Ada Lovelace <ada@example.org>|Grüße from  the engine|2024-03-05 04:30:00|Hello there"));
    const std::string attachment = Admin().Scalar("SELECT MAX(replyid) FROM " + Table(attachments_));
    // On an empty table MAX gives no number, and turning an empty text into one would throw below.
    ASSERT_FALSE(attachment.empty());
    // The link now names the record's own folder and no longer the temporary one. The size 10 is
    // the length of the text "jpeg bytes", and the link holds both the message's record, 1, and
    // the form it belongs to.
    EXPECT_EQ(RecordColumn(attachments_, std::stol(attachment),
                           "CONCAT_WS('|', field_" + N(image) + ", field_" + N(image) + "_filesize, field_" +
                               N(extension) + ", field_" + N(message) + ", field_" + N(message) + "_targetformid)"),
              "../" + N(attachments_) + "/records/" + attachment + "/photo.JPG|10|jpg|1|" + N(messages_));
    const fs::path file = fs::path(
        visit_->FileManagement()->ResolvePath(N(attachments_) + "/records/" + attachment + "/photo.JPG", false));
    // Four steps up from the file pass the record's folder, the records folder and the form's
    // folder and reach the site's folder.
    EXPECT_EQ(file.parent_path().parent_path().parent_path().parent_path(),
              fs::path(visit_->FileManagement()->ResolvePath("", false)).lexically_normal().parent_path() / N(site));
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_THAT(Listing(loading_), IsEmpty());
    loader->ShutDown();
}

// A message with a value too long for its field is loaded not at all: its own record and the records and files of
// its attachments are taken back, it goes to the bad messages and the webmaster is told; the other messages load.
TEST_F(FormLoadingTest, AMessageWithAValueTooLongForItsFieldIsSetAsideWhole) {
    FeaturesOf(*visit_).forms = nullptr;
    auto& v = *visit_;
    const long subject = AddField(v, messages_, "text", "Subject");
    const long date = AddField(v, messages_, "date", "Date");
    const long image = AddField(v, attachments_, "image", "Image");
    const long extension = AddField(v, attachments_, "text", "Extension");
    const long message = AddField(v, attachments_, "integer", "Message");
    const std::string rows =
        "(" + N(kFeature) + ", 0, 0, " + N(messages_) + "), (" + N(kFeature) + ", 0, 1, " + N(attachments_) + "), (" +
        N(kFeature) + ", 1, " + N(FormMappingEmailSubjectField) + ", " + N(subject) + "), (" + N(kFeature) + ", 1, " +
        N(FormMappingEmailDateField) + ", " + N(date) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailImageField) +
        ", " + N(image) + "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailFileExtField) + ", " + N(extension) +
        "), (" + N(kFeature) + ", 1, " + N(FormMappingEmailMessageFormLinkField) + ", " + N(message) + ")";
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES" + rows);
    const std::string date822 = "Date: 5 Mar 2024 10:00:00 +0000\r\n";
    Write(loading_ / "0001/rfc822.qmsg", date822 + "Subject: fits\r\n\r\n");
    Write(loading_ / "0001/multipart_mixed/photo.jpg", "jpeg");
    // A subject of 300 characters.
    Write(loading_ / "0002/rfc822.qmsg", date822 + "Subject: " + std::string(300, 's') + "\r\n\r\n");
    // A subject that fits, and an attachment whose link is longer than the image field holds.
    const std::string longName = std::string(240, 'p') + ".jpg";
    Write(loading_ / "0003/rfc822.qmsg", date822 + "Subject: long link\r\n\r\n");
    // The name has 244 characters, which a file name may have. With the folders before it,
    // "../<form>/records/<id>/", the link is at least 259 long.
    Write(loading_ / "0003/multipart_mixed" / longName, "jpeg");
    // Reports of earlier tests are removed, so those searched at the end come from this load.
    fs::remove_all(fs::path(SiteDatabaseFixture::UseTestInstallation()) / "errors");
    auto loader = std::make_shared<PathLoading>();
    loader->Configure(visit_.get());
    loader->path = loading_.string();

    // Returns normally although two of the three messages are refused; the refusals show only in
    // the reports and the bad messages.
    loader->Load(kFeature);

    ASSERT_FALSE(visit_->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The subject of 0003 fits and its record could be saved; it is absent because the attachment
    // failed and the message counts as a whole.
    EXPECT_THAT(Admin().Rows("SELECT field_" + N(subject) + " FROM " + Table(messages_)), ElementsAre("fits"));
    const auto attached = Admin().Rows("SELECT replyid FROM " + Table(attachments_));
    ASSERT_EQ(attached.size(), 1u);
    // No record folder of a refused attachment is left behind.
    std::vector<std::string> recordFolders;
    const fs::path records = visit_->FileManagement()->ResolvePath(N(attachments_) + "/records", false);
    for (const auto& entry : fs::directory_iterator(records)) {
        // The folder for temporary uploads may remain if it is empty. If a refused file were still
        // in it, its name would join the list and the comparison would fail.
        if (entry.path().filename() != "new" || !fs::is_empty(entry.path())) {
            recordFolders.push_back(entry.path().filename().string());
        }
    }
    EXPECT_THAT(recordFolders, ElementsAre(attached[0]));
    // Both refused messages wait whole in the bad messages.
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(BadMessages())) {
        for (const std::string& file : Listing(entry.path())) {
            moved.push_back(file);
        }
    }
    std::sort(moved.begin(), moved.end());
    // A message without a parts folder goes with its message folder; one with it as its header file and parts.
    EXPECT_THAT(moved, ElementsAre("0002", "0002/rfc822.qmsg", "multipart_mixed", "multipart_mixed/" + longName,
                                   "rfc822.qmsg"));
    EXPECT_THAT(Listing(loading_), IsEmpty());
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    // The report gives the field's label, its column and the length found, so the webmaster can
    // see which value was too long.
    EXPECT_THAT(reports, ::testing::HasSubstr("\"Subject\" (field_" + N(subject) + ") is 300 characters long"));
    EXPECT_THAT(reports, ::testing::HasSubstr("\"Image\" (field_" + N(image) + ")"));
    Admin().Exec("DELETE FROM " + Db() + ".formmappingproperty WHERE featureid = " + N(kFeature));
    loader->ShutDown();
}

// Only the message form is mapped, without a field: a record is made and its event fired even if
// no value of the message is stored.
TEST_F(FormLoadingTest, AFormWithAnEventFiresItForTheLoadedRecord) {
    FeaturesOf(*visit_).forms = nullptr;
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(kFeature) + ", 0, 0, " + N(messages_) + ")");
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(messages_) +
                 ", 1, 'On mail')");
    Write(loading_ / "m/rfc822.qmsg", "Date: 5 Mar 2024 10:00:00 +0000\r\n\r\n");
    auto loader = std::make_shared<PathLoading>();
    loader->Configure(visit_.get());
    loader->path = loading_.string();
    // Started after the set-up, so it holds only the statements of the load.
    StatementLog log(Admin());
    // The helper gives 0 when the call raises no error; the reports are printed if it does.
    EXPECT_EQ(ErrorNumberOf([&] { loader->Load(kFeature); }), 0) << SiteDatabaseFixture::ErrorReports();
    // Exactly one insert: firing the event must not save the record a second time.
    EXPECT_THAT(log.Containing("INSERT INTO form_" + N(messages_)), ::testing::SizeIs(1));
    // The event (without parts) was walked at once, outside a web request: it left no wake-up.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".eventwakeup"), "0");
    loader->ShutDown();
    Admin().Exec("DELETE FROM " + Db() + ".event WHERE featureid = " + N(messages_));
}

} // namespace
} // namespace wq::test
