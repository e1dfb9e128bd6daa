/*
 * Feeds the upload component multipart bodies held in memory and compares the fields, file names
 * and stored bytes with worked-out expectations. Cases() builds a table of bodies, some padded so
 * that a delimiter or the start of a content falls on a chosen byte offset. Run() uploads one body
 * into an emptied folder and gathers the result as an Outcome, and the main test repeats this with
 * several read sizes and holds the results against one another. The remaining tests cover bodies
 * that break off, names that cleaning leaves empty, the static helpers and creation by ProgID.
 */
#include "platform/automation/ClassFactory.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"
#include "tests/upload/UploadFixture.h"

#include <gtest/gtest.h>

#include <random>

using wq::test::BodyContext;
using wq::test::BodyPart;
using wq::test::BodyRequest;
using wq::test::Entries;
using wq::test::FolderFiles;
using wq::test::MultipartBody;
using wq::upload::Upload;

namespace {

// The value is 34 characters long and holds no "!", which Content() relies on to end its near
// misses.
const std::string kBoundary = "----WebKitFormBoundaryq8XbJ3tZ2yKd";
// The two dashes before the boundary bring this to 36 bytes; the CR LF in front of them is not
// counted. The offsets in Cases() are computed from it.
const std::size_t kDelimiter = kBoundary.size() + 2;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What one upload left behind, copied out because the next run empties the folder. For a file
// field, form holds the name as posted and files the name after cleaning; stored maps the names on
// disk to their bytes.
struct Outcome {
    Pairs form, files;
    std::map<std::string, std::string> stored;
    std::string error;
};

// Bytes that keep coming close to a delimiter: CR LF, dashes and the boundary's beginning among random bytes.
std::string Content(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failing body can be built
    // again. Plain % is used below because the results of the library's distributions may differ
    // between implementations.
    std::mt19937 random(seed);
    std::string content;
    while (content.size() < size) {
        switch (random() % 6) {
        case 0:
            // never the whole delimiter: a character the boundary does not hold ends the near miss
            content += "\r\n--" + kBoundary.substr(0, random() % kBoundary.size()) + "!";
            break;
        case 1:
            // Unless chance supplies an LF next, this CR is no line end and has to come through as
            // content.
            content += "-\r";
            break;
        default:
            content.push_back(static_cast<char>(random() % 256));
        }
    }
    // The last piece can overshoot, and the cut may fall inside a near miss. The true line end and
    // delimiter then follow directly on a broken one.
    content.resize(size);
    return content;
}

// Keeps both folders of an upload in one temporary tree, whose root is given to the component as
// the allowed folder.
class UploadParse : public wq::test::TempTree {
protected:
    void SetUp() override {
        std::filesystem::create_directories(At("files"));
        std::filesystem::create_directories(At("progress"));
    }

    Outcome Run(const std::string& body, std::size_t readSize,
                const std::vector<std::pair<std::string, std::string>>& forced = {}) {
        // Clearing the folder makes the stored files those of this run alone; a file left by an
        // earlier read size could otherwise hide one that was not written.
        std::filesystem::remove_all(At("files"));
        std::filesystem::create_directories(At("files"));
        auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(body, readSize));
        Upload upload(context, {Path().string()});
        upload.SetReadPause(std::chrono::milliseconds(0));
        // Forced names have to be known before the upload starts. They are added in the given
        // order, since a later name for the same field replaces an earlier one.
        for (const auto& [field, name] : forced) {
            upload.AddObjFileName(field, name);
        }
        upload.DoUpload(At("files"), At("progress"), "u1");
        // A body that cannot be parsed is reported through Error() and not thrown, so the outcome
        // is gathered either way and the caller judges the error.
        return {Entries(*upload.Form()), Entries(*upload.Files()), FolderFiles(At("files")), upload.Error()};
    }
};

// One row of the table. An empty form means that the fields are not compared with the row, only
// between the runs. forced stands last with a default, so rows without forced names can leave it
// out.
struct Case {
    std::string label;
    std::string body;
    Pairs form, files;
    std::map<std::string, std::string> stored;
    std::vector<std::pair<std::string, std::string>> forced = {};
};

// A body whose file part's content begins at body offset `start` (a text field before it takes up the room).
std::string BodyWithFileAt(std::size_t start, const std::string& content) {
    const auto build = [&](std::size_t pad) {
        return MultipartBody(kBoundary, {{"pad", std::nullopt, std::string(pad, 'p')}, {"doc", "a.bin", content}});
    };
    // The room taken by the headers is measured on a body with an empty pad. The 42 is the length
    // of the text searched for, 38 for the header and 4 for two line ends, which makes first the
    // offset of the content's first byte.
    const std::string probe = build(0);
    const std::size_t first = probe.find("Content-Type: application/octet-stream\r\n\r\n") + 42;
    // With this boundary first is 228, so a start of 99999 needs a pad of 99771 bytes. start must
    // not be below first: both are unsigned and the difference would wrap round to a huge length.
    return build(start - first);
}

// A body whose file part ends with its closing delimiter beginning at body offset `delimiter`.
std::string BodyWithDelimiterAt(std::size_t delimiter, std::string& content) {
    // The content makes up the distance from this fixed start, less 2 for the CR LF before the
    // delimiter. For a delimiter at 100000 it has 49998 bytes, and the line end takes 99998 and
    // 99999. An offset below 50002 would wrap round.
    const std::size_t start = 50000;
    // The offset doubles as the seed, so the bodies differ yet stay repeatable. The bytes go back
    // to the caller through content, as the expected stored file.
    content = Content(delimiter - 2 - start, static_cast<unsigned>(delimiter));
    return BodyWithFileAt(start, content);
}

// A row lists its label, the body, the expected form, the expected files, the expected bytes on
// disk and, where needed, the forced names.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"text fields",
                     MultipartBody(kBoundary, {{"a", std::nullopt, "1"}, {"b", std::nullopt, "hello\r\nworld"}}),
                     {{"a", "1"}, {"b", "hello\r\nworld"}},
                     {},
                     {}});
    // Field names match without regard to letter case: the second value is joined to the first
    // with a comma and a blank, under the spelling that came first.
    cases.push_back({"repeated names in other letter case",
                     MultipartBody(kBoundary, {{"Name", std::nullopt, "x"}, {"NAME", std::nullopt, "y"}}),
                     {{"Name", "x, y"}},
                     {},
                     {}});
    // A value of blanks and tabs comes out empty, yet its field stays in the form.
    cases.push_back({"empty and blank values",
                     MultipartBody(kBoundary, {{"e", std::nullopt, ""}, {"bl", std::nullopt, "  \t "}}),
                     {{"e", ""}, {"bl", ""}},
                     {},
                     {}});
    // An empty file name means that nothing was chosen, and the field is left out altogether. A
    // named file of 0 bytes appears in the form but is neither listed in files nor stored.
    cases.push_back({"no file chosen, and a file of 0 bytes",
                     MultipartBody(kBoundary, {{"none", "", ""}, {"zero", "zero.txt", ""}}),
                     {{"zero", "zero.txt"}},
                     {},
                     {}});
    const std::string page = Content(3000, 1);
    // The form keeps the path as posted, while the stored name is its last component with the
    // script extension turned into .txt, whatever its letter case.
    cases.push_back({"a Windows path and a script extension in capitals",
                     MultipartBody(kBoundary, {{"doc", "C:\\Users\\Ann\\Page.ASP", page}}),
                     {{"doc", "C:\\Users\\Ann\\Page.ASP"}},
                     {{"doc", "Page.txt"}},
                     {{"Page.txt", page}}});
    // The extension has to be checked after cleaning: "x.as<p" looks harmless until the "<" is
    // removed and "x.asp" is left, which then becomes "x.txt".
    cases.push_back({"a leading dot, removed characters and a script ending behind one",
                     MultipartBody(kBoundary, {{"d1", ".htaccess", "A"},
                                               {"d2", "a<b>c:d|e?*+.txt", "B"},
                                               {"d3", "/tmp/x.as<p", "C"},
                                               {"d4", "sheet.WQ", "D"}}),
                     {{"d1", ".htaccess"}, {"d2", "a<b>c:d|e?*+.txt"}, {"d3", "/tmp/x.as<p"}, {"d4", "sheet.WQ"}},
                     {{"d1", "x.htaccess"}, {"d2", "abcde.txt"}, {"d3", "x.txt"}, {"d4", "sheet.txt"}},
                     {{"x.htaccess", "A"}, {"abcde.txt", "B"}, {"x.txt", "C"}, {"sheet.txt", "D"}}});
    // The second file replaces the first, and files lists just the later field. On disk the
    // spelling of the first name remains with the bytes of the second.
    cases.push_back({"two fields with equal cleaned names",
                     MultipartBody(kBoundary, {{"f1", "same.txt", "first"}, {"f2", "C:\\x\\SAME.txt", "second"}}),
                     {{"f1", "same.txt"}, {"f2", "C:\\x\\SAME.txt"}},
                     {{"f2", "SAME.txt"}},
                     {{"same.txt", "second"}}});
    // A forced name is found in any letter case of the field and keeps its script extension,
    // unlike a posted one. For pic the later entry wins, and its leading dot still gets an "x" in
    // front.
    cases.push_back({"forced names",
                     MultipartBody(kBoundary, {{"doc", "mine.bin", "X"}, {"pic", "p.png", "Y"}}),
                     {{"doc", "mine.bin"}, {"pic", "p.png"}},
                     {{"doc", "Fixed.asp"}, {"pic", "x.picture.png"}},
                     {{"Fixed.asp", "X"}, {"x.picture.png", "Y"}},
                     {{"DOC", "Fixed.asp"}, {"pic", "old.png"}, {"pic", ".picture.png"}}});
    // Bytes that are not valid UTF-8 are read as Windows-1252, so \xE9 and \x80 become an e with
    // acute and a euro sign. The euro sign is removed from file names but kept in values. Literals
    // are split before an "e" because a hex escape would swallow it as a further digit.
    cases.push_back({"UTF-8 and Windows-1252 names and values",
                     MultipartBody(kBoundary, {{"gr\xC3\xBC\xC3\x9F", std::nullopt, "\xC3\xA9t\xC3\xA9"},
                                               {"v", std::nullopt, "caf\xE9 \x80"},
                                               {"f",
                                                "Gr\xC3\xBC\xC3\x9F"
                                                "e \xE2\x82\xAC.txt",
                                                "U"},
                                               {"g", "caf\xE9.txt", "W"}}),
                     {{"gr\xC3\xBC\xC3\x9F", "\xC3\xA9t\xC3\xA9"},
                      {"v", "caf\xC3\xA9 \xE2\x82\xAC"},
                      {"f", "Gr\xC3\xBC\xC3\x9F"
                            "e \xE2\x82\xAC.txt"},
                      {"g", "caf\xC3\xA9.txt"}},
                     {{"f", "Gr\xC3\xBC\xC3\x9F"
                            "e .txt"},
                      {"g", "caf\xC3\xA9.txt"}},
                     {{"Gr\xC3\xBC\xC3\x9F"
                       "e .txt",
                       "U"},
                      {"caf\xC3\xA9.txt", "W"}}});
    std::string upper = kBoundary;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    // Looks like a complete new part except for the letter case of the boundary. A comparison that
    // ignored case would cut the file after "before" and add a field x.
    const std::string holding = "before\r\n--" + upper + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nafter";
    cases.push_back({"the boundary in other letter case inside a file",
                     MultipartBody(kBoundary, {{"doc", "b.txt", holding}}),
                     {{"doc", "b.txt"}},
                     {{"doc", "b.txt"}},
                     {{"b.txt", holding}}});
    // Delimiters straddling the first and the second read, and contents beginning in a window's last bytes.
    for (const std::size_t at : {100000 - kDelimiter + 1, 100000 - kDelimiter / 2, std::size_t{99999},
                                 std::size_t{100000}, 200000 - 2 * kDelimiter + 1, 200000 - kDelimiter - 1}) {
        // At 99965 just the last of the 36 delimiter bytes lies beyond the first 100000, at 99999
        // just the first lies within them. The last two offsets repeat this for a second window
        // that starts 36 bytes before the first one's end: it covers 99964 to 199963.
        std::string content;
        std::string body = BodyWithDelimiterAt(at, content);
        cases.push_back({"the closing delimiter at " + std::to_string(at),
                         std::move(body),
                         {{"pad", std::string(50000 - 186, 'p')}, {"doc", "a.bin"}},
                         {{"doc", "a.bin"}},
                         {{"a.bin", content}}});
    }
    // The empty content brings the line end to the edge too: from 99998 its CR LF fills the last
    // two bytes of the window, from 99999 the LF already belongs to the next.
    for (const std::size_t start : {std::size_t{99999}, std::size_t{99998}, std::size_t{99997}, 100000 - kDelimiter}) {
        for (const std::string& content : {std::string("tiny"), std::string()}) {
            Case c{"content of " + std::to_string(content.size()) + " bytes from " + std::to_string(start),
                   BodyWithFileAt(start, content),
                   {},
                   {},
                   {}};
            // As with the 0-byte file above, an empty content leaves files and stored empty.
            if (!content.empty()) {
                c.files = {{"doc", "a.bin"}};
                c.stored = {{"a.bin", content}};
            }
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

} // namespace

// The read size must not show in the result, so one row is uploaded six times: in tiny reads, in
// reads just around 100000 bytes and, with 0, in reads as large as the component asks for.
TEST_F(UploadParse, EveryBodyGivesTheSameFieldsAndFilesWhateverTheReadSizes) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.label);
        std::optional<Outcome> first;
        for (const std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{99999}, std::size_t{100000},
                                           std::size_t{100001}, std::size_t{0}}) {
            SCOPED_TRACE("reads of " + std::to_string(readSize));
            const Outcome outcome = Run(c.body, readSize, c.forced);
            EXPECT_EQ(outcome.error, "");
            if (!c.form.empty()) {
                if (c.label.starts_with("the closing delimiter")) {
                    // Asserted and not merely expected, because the next line indexes the second
                    // pair.
                    ASSERT_EQ(outcome.form.size(), 2u);
                    EXPECT_EQ(outcome.form[1], c.form[1]);
                } else {
                    EXPECT_EQ(outcome.form, c.form);
                }
            }
            EXPECT_EQ(outcome.files, c.files);
            // The equal count rules out extra files, which the loop over the expected names would
            // not notice.
            EXPECT_EQ(outcome.stored.size(), c.stored.size());
            for (const auto& [name, bytes] : c.stored) {
                ASSERT_TRUE(outcome.stored.count(name)) << name;
                // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message;
                // the sizes are printed instead.
                EXPECT_TRUE(outcome.stored.at(name) == bytes)
                    << name << ": " << outcome.stored.at(name).size() << " bytes stored of " << bytes.size();
            }
            // Later runs are held against the run with reads of 1 byte. This also covers the
            // fields of rows whose form is left empty.
            if (first) {
                EXPECT_EQ(outcome.form, first->form);
                EXPECT_EQ(outcome.files, first->files);
                EXPECT_TRUE(outcome.stored == first->stored);
            } else {
                first = outcome;
            }
        }
    }
}

// The bodies name their file old.bin, like a file already in the folder, so a failed upload that
// touched its target early would be noticed.
TEST_F(UploadParse, MalformedBodiesFailWithTheirErrorAndLeaveNoPartFile) {
    const std::string file = Content(250000, 7);
    // The closing delimiter with its dashes and line end takes 40 bytes. The second case cuts 46
    // and so ends within the file's content. The third delivers 180000 bytes but claims the full
    // length.
    const std::string whole = MultipartBody(kBoundary, {{"t", std::nullopt, "kept"}, {"doc", "old.bin", file}});
    struct Malformed {
        std::string label;
        std::string body;
        std::int64_t claimed;
        std::string error;
    } cases[] = {
        {"no CR LF in the first window", std::string(150000, 'a'), -1, "hold no line end"},
        {"no closing delimiter", whole.substr(0, whole.size() - kDelimiter - 10), -1, "The body ends inside a part"},
        {"an early end", whole.substr(0, 180000), static_cast<std::int64_t>(whole.size()),
         "The request body ended early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::size_t readSize : {std::size_t{7}, std::size_t{0}}) {
            std::filesystem::remove_all(At("files"));
            Put("files/old.bin", "the older file");
            auto context = std::make_shared<BodyContext>(std::make_unique<BodyRequest>(c.body, readSize, c.claimed));
            Upload upload(context, {Path().string()});
            upload.SetReadPause(std::chrono::milliseconds(0));
            upload.DoUpload(At("files"), At("progress"), "u1");
            EXPECT_TRUE(upload.Error().starts_with("PopulateForm(): ")) << upload.Error();
            EXPECT_NE(upload.Error().find(c.error), std::string::npos) << upload.Error();
            EXPECT_NE(upload.Error().find("\r\nlByteSub: "), std::string::npos);
            EXPECT_NE(upload.Error().find("\r\nlFileStartIndex: "), std::string::npos);
            EXPECT_NE(upload.Error().find("\r\nlStoreByteSub: "), std::string::npos);
            // The whole folder is compared, so a partly written file under another name fails the
            // test as well.
            EXPECT_EQ(FolderFiles(At("files")), (std::map<std::string, std::string>{{"old.bin", "the older file"}}));
            EXPECT_TRUE(FolderFiles(At("progress")).empty());
            // The field before the break is kept, and the broken file is already listed in both
            // dictionaries. An entry in Files() therefore does not prove that the file was stored;
            // Error() has to be checked.
            if (c.label != "no CR LF in the first window") {
                EXPECT_EQ(Entries(*upload.Form()), (Pairs{{"t", "kept"}, {"doc", "old.bin"}}));
                EXPECT_EQ(Entries(*upload.Files()), (Pairs{{"doc", "old.bin"}}));
            }
        }
    }
}

TEST_F(UploadParse, AFileNameLeftEmptyFailsNamingTheField) {
    // The first name consists of removed characters alone. The second loses its three letters but
    // keeps the dot.
    for (const std::string name : {"<>:|", "\xE4\xB8\x80\xE4\xBA\x8C.\xC3\x80"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = Run(MultipartBody(kBoundary, {{"doc", name, "content"}}), 0);
        if (name.starts_with("<")) {
            EXPECT_NE(outcome.error.find("The file name of the field \"doc\" is empty once cleaned"), std::string::npos)
                << outcome.error;
            EXPECT_TRUE(outcome.stored.empty());
        } else {
            // a name of removed characters and a dot keeps its dot, with an "x" in front
            EXPECT_EQ(outcome.error, "");
            EXPECT_EQ(outcome.files, (Pairs{{"doc", "x."}}));
        }
    }
}

TEST(UploadNames, CleanFileNameRemovesItsSets) {
    // Backslashes are removed here, not treated as separators: "..\\..\\boot.ini" keeps its four
    // dots and gets an "x" in front. An empty name gets no "x". Literals are split where the next
    // letter would extend a hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\x01"
         "b\x7F"
         "c\td.txt",
         "abcd.txt"},
        {"<>:\"/\\|?*+x", "x"},
        {"\xC2\xA0\xC2\xA1\xC2\x81\xC2\x8D nb", " nb"},
        {"\xC3\x80\xC3\x81\xC3\xA0\xC3\xA9\xC3\xB1\xC3\xBF\xC3\x9F\xC2\xA9", "\xC3\xA9\xC3\xB1\xC3\xBF\xC3\x9F"},
        {"\xE2\x82\xAC"
         "5 \xE4\xB8\x80.doc",
         "5 .doc"},
        {"..\\..\\boot.ini", "x....boot.ini"},
        {".", "x."},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Upload::CleanFileName(in), out) << in;
    }
}

// The pairs that raise are those whose difference leaves 32 bits, even though the larger or
// smaller value itself would fit: 2147483647 less -1 is 2147483648.
TEST(UploadNames, MaxAndMinOverflowPastThirtyTwoBits) {
    EXPECT_EQ(Upload::Max(5, 7), 7);
    EXPECT_EQ(Upload::Min(5, 7), 5);
    EXPECT_EQ(Upload::Max(-3, -3), -3);
    EXPECT_EQ(Upload::Min(2147483647, 0), 0);
    EXPECT_EQ(wq::test::ErrorNumberOf([] { Upload::Max(2147483647, -1); }), wq::ErrorNumber::Overflow);
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit a
    // 32-bit int.
    EXPECT_EQ(wq::test::ErrorNumberOf([] { Upload::Min(-2147483647 - 1, 1); }), wq::ErrorNumber::Overflow);
}

TEST(UploadNames, TheProgIdMakesAnUploadThatNeedsItsRequest) {
    // The class has to be registered before CreateObject can find it by its ProgID.
    wq::upload::RegisterClasses();
    const auto object = wq::platform::CreateObject("WQUPLOAD.upload");
    const auto upload = std::dynamic_pointer_cast<Upload>(object);
    ASSERT_NE(upload, nullptr);
    wq::test::TempFolder folder;
    // The folder exists and is allowed, so the folder checks pass and the error comes from the
    // null context.
    upload->OnStartPage(nullptr, {folder.Path().string()});
    EXPECT_EQ(wq::test::ErrorNumberOf([&] { upload->DoUpload(folder.Path().string(), folder.Path().string(), "x"); }),
              wq::ErrorNumber::ObjectVariableNotSet);
}
