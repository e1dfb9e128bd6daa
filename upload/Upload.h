#pragma once
// The upload component ("wqUpload.Upload"): receives a form posted as multipart/form-data.
//
// The body is read through the request's TotalBytes and BinaryRead in windows of 100000 bytes, never whole: the first
// window is 100000 bytes, each further read (after a pause of 50 ms, a member tests set to 0) takes 100000 minus the
// delimiter's length and keeps the window's last delimiter-length bytes, so that a delimiter straddling two reads is
// still found. The delimiter is the body's first line; it is compared byte for byte, the header prefix
// ("Content-Disposition: form-data; name=" and a double quote) and "filename=" without regard to ASCII case.
//
// Text fields go into Form (keys without regard to case; a repeated name joins its values with ", "). A file part is
// written into an unnamed temporary file in the upload folder and, when its part ends, put in place under its stored
// name (a cleaned name, or the forced name AddObjFileName gave its field), replacing an older file of that name only
// then: a failed or killed upload leaves no part file and an older file whole. Files maps the field to the stored
// name. Names, values and file names leave the parser as UTF-8: decoded as UTF-8 when valid, else as Windows-1252.
//
// While the body is read a progress file in the progress folder ("wqUpload-<upload id>.tmp", three lines: the
// elapsed seconds, the total and the offset at which the current window starts) tells another request how far the
// upload has got (GetProgressData); it is replaced whole at each write and gone once the upload has ended. An
// upload id is used only when it is 1 to 64 of A-Z, a-z, 0-9, "_" and "-"; any other counts as empty (no file).
//
// The object is given the folders the page allows: an upload or progress path that does not lie inside one of them
// (links followed) is refused with error 1024 before anything is read. One object serves one request.

#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Dictionary.h"
#include "platform/scripting/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::upload {

class Upload : public platform::Object {
public:
    // The window of body bytes held at once.
    static constexpr std::int64_t kWindow = 100000;

    // An object without a request (as the class factory makes it): OnStartPage gives it one. DoUpload raises 91
    // until then, and every path is refused until it has allowed folders.
    Upload();
    // The page's request context, and the folders its upload and progress paths must lie in.
    Upload(std::shared_ptr<platform::asp::ScriptingContext> context, std::vector<std::string> allowedFolders);
    ~Upload() override;
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> context, std::vector<std::string> allowedFolders);

    // Field name to value, keys without regard to case; field name to stored file name, keys exact.
    const std::shared_ptr<platform::Dictionary>& Form() const noexcept { return form_; }
    const std::shared_ptr<platform::Dictionary>& Files() const noexcept { return files_; }
    // The name the file of the field `fieldName` is stored under (cleaned, but not made .txt for script endings);
    // replaces an earlier forced name of exactly the same field name.
    void AddObjFileName(std::string_view fieldName, std::string_view fileName);
    // "" until a parse fails.
    const std::string& Error() const noexcept { return error_; }

    // Checks the two folders (1024 "Specified progress path does not exist", "Specified upload path does not
    // exist", then "... is outside the site"), then parses the body. Returns normally whether the parse succeeded or
    // not: a failed parse shows in Error.
    void DoUpload(const std::string& uploadPath, const std::string& progressPath, const std::string& uploadId);
    const std::string& Path() const noexcept { return uploadPath_; }
    const std::string& FileName() const noexcept { return fileName_; }
    void SetFileName(std::string_view fileName) { fileName_ = std::string(fileName); }

    // The text of the progress file of `uploadId` in `progressPath` ("" when there is none); a missing or outside
    // progress folder raises 1024.
    std::string GetProgressData(const std::string& progressPath, const std::string& uploadId);

    // The larger and the smaller of two 32-bit numbers; raises 6 (Overflow) when a - b does not fit in 32 bits.
    static std::int32_t Max(std::int32_t a, std::int32_t b);
    static std::int32_t Min(std::int32_t a, std::int32_t b);

    // The pause before each further read (50 ms).
    void SetReadPause(std::chrono::milliseconds pause) noexcept { readPause_ = pause; }

    // The stored form of a file name: characters outside U+0020..U+00FF, U+007F, < > : " / \ | ? * +, the
    // Windows-1252 bytes 128 to 161 and 57 further accented and sign characters removed, a leading "." given an "x"
    // in front. UTF-8 in and out.
    static std::string CleanFileName(std::string_view name);
    // Bytes as UTF-8: as they are when valid UTF-8, else each byte as its Windows-1252 character.
    static std::string DecodeText(std::string_view bytes);
    // Whether an upload id names a progress file.
    static bool IsUsableUploadId(std::string_view uploadId);

private:
    // A failure of the parse: its description goes into Error.
    struct ParseFailure {
        std::string description;
    };

    void CheckFolder(const std::string& path, std::string_view which) const;
    std::string GetProgressFileName() const;
    void WriteProgress();
    void DeleteProgressFile() noexcept;

    void PopulateForm();
    void ReadFirstChunk();
    void ReadNextChunk();
    // Appends up to `until` (a body offset) to the window; false when the request gave nothing before the end.
    void FillWindow(std::int64_t until);
    std::uint8_t ByteAt(std::int64_t offset);
    void ParsePart();
    void ParseTextPart(const std::string& name);
    void ParseFilePart(const std::string& name);
    void SkipLine();
    bool DelimiterAt(std::int64_t offset);
    void OpenUploadFile(const std::string& fieldName, const std::string& shortName);
    void WriteFileUntil(std::int64_t end);
    void CloseUploadFile(std::int64_t fileEnd);
    void AbortUpload() noexcept;
    void AddFormValue(const std::string& name, const std::string& value);
    std::string Fail(std::string_view description) const;

    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::vector<std::string> allowedFolders_;
    std::chrono::milliseconds readPause_{50};

    std::string uploadPath_, progressPath_, uploadId_;
    std::chrono::system_clock::time_point startTime_{};
    std::string fileName_;
    std::shared_ptr<platform::Dictionary> form_, files_;
    std::vector<std::pair<std::string, std::string>> forcedNames_;
    std::string error_;

    // The parse.
    std::string delimiter_;
    std::vector<std::uint8_t> buffer_; // the bytes held: the window (and at most a few bytes before it)
    std::int64_t bufferStart_ = 0;     // body offset of buffer_[0]
    std::int64_t windowStart_ = 0;     // body offset at which the current window starts
    std::int64_t total_ = 0;
    std::int64_t p_ = 0;         // the parse position
    std::int64_t pin_ = -1;      // a body offset the window must keep while a part's start is looked at again
    std::int64_t candidate_ = 0; // where the last delimiter candidate began
    std::int64_t scanFloor_ = 0; // no delimiter ending the open file part begins before it
    bool fileOpen_ = false;
    std::int64_t fileStart_ = 0;
    std::int64_t written_ = 0; // body offset up to which the open file has been written
    platform::UniqueFd file_;
    std::string tempName_; // the temporary's name when the filesystem has no unnamed temporaries
    std::string storedName_;
};

// Makes "wqUpload.Upload" creatable through the class factory.
void RegisterClasses();

} // namespace wq::upload
