/*
 * Parses a multipart/form-data body in one forward pass, putting text fields into a dictionary and
 * streaming file parts to disk. DoUpload checks the folders and runs PopulateForm, which
 * recognises the delimiter and the header prefix and leaves the rest of a part to ParsePart. The
 * parser addresses the body by absolute offset through ByteAt, which slides the buffered window
 * forward when an offset lies past it; pin_, written_ and scanFloor_ tell that slide which bytes
 * are still needed. A stored file goes through OpenUploadFile, WriteFileUntil and CloseUploadFile
 * in that order. Failures of the parse travel as exceptions to DoUpload, which records their text
 * and calls AbortUpload.
 */
#include "upload/Upload.h"
#include "upload/UploadSupport.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"
#include "platform/os/SecureRandom.h"
#include "platform/scripting/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

namespace wq::upload {

namespace {

// "Content-Disposition: form-data; name=" and the double quote that opens the name: 38 characters.
constexpr std::string_view kHeaderPrefix = "Content-Disposition: form-data; name=\"";
// Nine characters; with the closing quote, the semicolon and the blank before it they make the 12
// that ParsePart examines.
constexpr std::string_view kFileNameKey = "filename=";

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined stand for the C1 controls of their value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The characters a stored file name loses besides those outside U+0020..U+00FF.
bool IsRemovedFromFileName(char32_t c) {
    switch (c) {
    case 0x7F:
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
    case '+':
    // the characters of the Windows-1252 bytes 128 to 161 that lie in U+0020..U+00FF
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0xA0:
    case 0xA1:
        return true;
    default:
        break;
    }
    // Code points of U+00A2..U+00FF absent from this table are kept: 0xE9 stays in a name while
    // 0xE8 is dropped.
    static constexpr char32_t kRemoved[] = {0xA2, 0xA5, 0xA8, 0xA9, 0xAD, 0xAE, 0xAF, 0xB3, 0xB4, 0xB8, 0xB9, 0xBE,
                                            0xC0, 0xC1, 0xC2, 0xC3, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
                                            0xD2, 0xD3, 0xD4, 0xD5, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDD, 0xDE, 0xE0,
                                            0xE1, 0xE2, 0xE3, 0xE8, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF2,
                                            0xF3, 0xF4, 0xF5, 0xF8, 0xF9, 0xFA, 0xFB, 0xFD, 0xFE};
    return std::find(std::begin(kRemoved), std::end(kRemoved), c) != std::end(kRemoved);
}

// The parameter is unsigned so that bytes from 0x80 up, which may be parts of UTF-8 characters, do
// not count as controls; a negative char would pass the test.
bool IsControlOrBlank(std::uint8_t c) {
    return c <= 32;
}

bool EqualsNoCase(const std::string& a, std::string_view b) {
    return platform::ascii::EqualsNoCase(std::string_view(a), b);
}

// Used where field names and stored names are compared, which may hold letters outside ASCII; the
// parser's own keywords go through the ASCII comparison instead.
std::string FoldCase(std::string_view text) {
    return platform::utf8::Lower(text);
}

// 16 hex characters.
std::string RandomHex() {
    std::uint8_t bytes[8];
    platform::SecureRandom::Fill(bytes, sizeof bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

} // namespace

// Form gets text comparison, so values posted as "City" and "city" join under one key; Files keeps
// the dictionary's default mode.
Upload::Upload() : form_(std::make_shared<platform::Dictionary>()), files_(std::make_shared<platform::Dictionary>()) {
    form_->SetCompareMode(platform::CompareMode::Text);
}

Upload::Upload(std::shared_ptr<platform::asp::ScriptingContext> context, std::vector<std::string> allowedFolders)
    : Upload() {
    OnStartPage(std::move(context), std::move(allowedFolders));
}

// DoUpload cleans up after the failures it catches. This covers an exception of another kind that
// left a file open, so that a named temporary does not stay in the folder.
Upload::~Upload() {
    if (fileOpen_) {
        AbortUpload();
    }
}

void Upload::OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> context,
                         std::vector<std::string> allowedFolders) {
    context_ = std::move(context);
    allowedFolders_ = std::move(allowedFolders);
}

// The field name is matched exactly here, but OpenUploadFile matches without regard to case and
// lets the last match win. With "Photo" added first and "photo" second, both entries exist and the
// second decides the name.
void Upload::AddObjFileName(std::string_view fieldName, std::string_view fileName) {
    for (auto& [field, name] : forcedNames_) {
        if (field == fieldName) {
            name = std::string(fileName);
            return;
        }
    }
    forcedNames_.emplace_back(std::string(fieldName), std::string(fileName));
}

std::int32_t Upload::Max(std::int32_t a, std::int32_t b) {
    // The subtraction is done in 64 bits so that the range test itself cannot overflow.
    // Max(2000000000, -2000000000) gives a difference of 4000000000 and raises, although the
    // larger number would fit.
    const std::int64_t difference = static_cast<std::int64_t>(a) - b;
    if (difference < std::numeric_limits<std::int32_t>::min() ||
        difference > std::numeric_limits<std::int32_t>::max()) {
        throw wq::Error(ErrorNumber::Overflow, std::string(kSource), "Overflow");
    }
    return difference > 0 ? a : b;
}

std::int32_t Upload::Min(std::int32_t a, std::int32_t b) {
    const std::int64_t difference = static_cast<std::int64_t>(a) - b;
    if (difference < std::numeric_limits<std::int32_t>::min() ||
        difference > std::numeric_limits<std::int32_t>::max()) {
        throw wq::Error(ErrorNumber::Overflow, std::string(kSource), "Overflow");
    }
    return difference < 0 ? a : b;
}

// The choice is made for the whole text, not byte by byte: a single invalid sequence makes every
// byte be read as Windows-1252. The lone byte 0xE9 is not valid UTF-8 and becomes U+00E9, two
// bytes in the result.
std::string Upload::DecodeText(std::string_view bytes) {
    if (platform::utf8::IsValid(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            text.push_back(ch);
        } else if (c < 0xA0) {
            platform::utf8::Append(text, kCp1252High[c - 0x80]);
        } else {
            // From 0xA0 up, a Windows-1252 byte and its Unicode code point have the same value, so
            // no table is needed.
            platform::utf8::Append(text, c);
        }
    }
    return text;
}

// Works on code points, not bytes, so its input must already have gone through DecodeText or be
// UTF-8. The result may be empty, which OpenUploadFile treats as a failure.
std::string Upload::CleanFileName(std::string_view name) {
    std::string cleaned;
    std::size_t offset = 0;
    while (offset < name.size()) {
        // Decode moves offset past the character it read, so the continue below still advances.
        const char32_t c = platform::utf8::Decode(name, offset);
        if (c < 0x20 || c > 0xFF || IsRemovedFromFileName(c)) {
            continue;
        }
        platform::utf8::Append(cleaned, c);
    }
    // Tested after the removal, because dropping characters can bring a dot to the front: "?.cfg"
    // becomes ".cfg" and then "x.cfg". A cleaned name therefore cannot equal one of the
    // ".wqupload-" temporaries either.
    if (cleaned.starts_with('.')) {
        cleaned.insert(0, "x");
    }
    return cleaned;
}

// ---- the parse

void Upload::DoUpload(const std::string& uploadPath, const std::string& progressPath, const std::string& uploadId) {
    std::error_code ec;
    // The NUL test comes first because a system call would see the path only up to that character.
    // With ec passed in, is_directory answers false on an error instead of throwing.
    if (platform::Paths::HoldsNul(progressPath) || !std::filesystem::is_directory(LocalFolder(progressPath), ec)) {
        Raise("Specified progress path does not exist");
    }
    if (platform::Paths::HoldsNul(uploadPath) || !std::filesystem::is_directory(LocalFolder(uploadPath), ec)) {
        Raise("Specified upload path does not exist");
    }
    CheckFolder(uploadPath, "upload");
    CheckFolder(progressPath, "progress");
    if (!context_) {
        throw wq::Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "DoUpload needs the page's request");
    }
    startTime_ = std::chrono::system_clock::now();
    uploadPath_ = uploadPath;
    progressPath_ = progressPath;
    uploadId_ = uploadId;
    // ParseFailure does not derive from std::exception and needs its own handler. Errors raised
    // above this block reach the caller; those handled here show only in Error, and fields parsed
    // before the failure stay in Form.
    try {
        PopulateForm();
    } catch (const ParseFailure& failure) {
        error_ = Fail(failure.description);
        AbortUpload();
    } catch (const std::exception& e) {
        error_ = Fail(e.what());
        AbortUpload();
    }
    // Clearing alone would keep the capacity, and the object can outlive the parse while its
    // results are read.
    buffer_.clear();
    buffer_.shrink_to_fit();
}

// The three numbers are body offsets at the moment of failure: the parse position, the start of
// the latest file part and the latest delimiter candidate. DoUpload calls this before AbortUpload.
std::string Upload::Fail(std::string_view description) const {
    return "PopulateForm(): " + std::string(description) + "\r\nlByteSub: " + std::to_string(p_) +
           "\r\nlFileStartIndex: " + std::to_string(fileStart_) + "\r\nlStoreByteSub: " + std::to_string(candidate_);
}

// Extends the buffer to the body offset until, capped at the body's end. A read may deliver fewer
// bytes than asked for, hence the loop; a read that delivers none throws, since the loop would
// otherwise not end.
void Upload::FillWindow(std::int64_t until) {
    until = std::min(until, total_);
    auto& request = context_->Request();
    while (bufferStart_ + static_cast<std::int64_t>(buffer_.size()) < until) {
        const std::int64_t wanted = until - bufferStart_ - static_cast<std::int64_t>(buffer_.size());
        const platform::Bytes bytes = request.BinaryRead(wanted);
        if (bytes.empty()) {
            throw ParseFailure{"The request body ended early"};
        }
        const std::size_t take = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(wanted));
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    }
}

// Sets up the window at offset 0 and takes the delimiter from the body's first line, without its
// CR LF. An empty body holds no line end and so fails the parse.
void Upload::ReadFirstChunk() {
    total_ = context_->Request().TotalBytes();
    if (total_ < 0) {
        total_ = 0;
    }
    windowStart_ = 0;
    bufferStart_ = 0;
    buffer_.clear();
    buffer_.reserve(static_cast<std::size_t>(std::min(total_, kWindow) + 8));
    // Written before the first read, so that progress can be seen while that read is still waiting
    // for data.
    WriteProgress();
    FillWindow(std::min(kWindow, total_));
    const auto begin = buffer_.begin();
    const auto end = buffer_.end();
    static constexpr std::uint8_t kCrLf[] = {'\r', '\n'};
    const auto crlf = std::search(begin, end, std::begin(kCrLf), std::end(kCrLf));
    if (crlf == end) {
        throw ParseFailure{"The first " + std::to_string(buffer_.size()) + " bytes of the body hold no line end"};
    }
    // The CR LF lies inside the first window, so the delimiter has at most 99998 bytes and
    // ReadNextChunk advances by at least 2.
    delimiter_.assign(begin, crlf);
    if (delimiter_.empty()) {
        throw ParseFailure{"The body begins with an empty line in place of its delimiter"};
    }
}

// Slides the window by its size less the delimiter's length. With a 30-byte delimiter the windows
// start at 0, 99970, 199940 and so on. The order matters: file bytes are written before they are
// erased, and erased before new ones are read.
void Upload::ReadNextChunk() {
    const std::int64_t readSize = kWindow - static_cast<std::int64_t>(delimiter_.size());
    const std::int64_t next = windowStart_ + readSize;
    if (fileOpen_) {
        // Only what lies before the delimiter candidate under scan (and its CR LF) is surely the file's.
        WriteFileUntil(std::min(next, scanFloor_ - 2));
    }
    // Bytes before keep are dropped. It starts at the new window and moves back for whatever is
    // still needed: a pinned part start, or file bytes not yet written. With a 30-byte delimiter
    // and a candidate at 99971, the file is written up to 99969 and keep becomes 99969, one byte
    // before the window.
    std::int64_t keep = next;
    if (pin_ >= 0) {
        keep = std::min(keep, pin_);
    }
    if (fileOpen_) {
        keep = std::min(keep, std::max(written_, fileStart_));
    }
    // Bytes already erased cannot be brought back, and a smaller value would make the erase length
    // negative.
    keep = std::max(keep, bufferStart_);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(keep - bufferStart_));
    bufferStart_ = keep;
    windowStart_ = next;
    if (readPause_.count() > 0) {
        std::this_thread::sleep_for(readPause_);
    }
    FillWindow(windowStart_ + kWindow);
    WriteProgress();
}

// The one way the parser reads a byte by offset. It may slide the window, so pointers into buffer_
// must not be held across a call. Offsets before bufferStart_ are gone and throw, as does one at
// or past the body's end, which is how an unfinished part is noticed.
std::uint8_t Upload::ByteAt(std::int64_t offset) {
    if (offset < 0 || offset >= total_) {
        throw ParseFailure{"The body ends inside a part (position " + std::to_string(offset) + " of " +
                           std::to_string(total_) + ")"};
    }
    // A loop, because an offset may lie more than one slide ahead.
    while (offset >= windowStart_ + kWindow) {
        ReadNextChunk();
    }
    if (offset < bufferStart_) {
        throw ParseFailure{"Position " + std::to_string(offset) + " has left the window"};
    }
    return buffer_[static_cast<std::size_t>(offset - bufferStart_)];
}

void Upload::AddFormValue(const std::string& name, const std::string& value) {
    const std::string key = DecodeText(name);
    const std::string text = DecodeText(value);
    // The reference points at the dictionary's own entry, so assigning to it stores the value. An
    // entry still Empty marks the first value for this name.
    platform::Variant& item = form_->Item(platform::Variant(key));
    if (item.IsEmpty()) {
        item = platform::Variant(text);
    } else {
        item = platform::Variant(platform::CStr(item) + ", " + text);
    }
}

// Collects bytes into line until they equal the delimiter or the header prefix. The line is not
// reset at line ends, so the prefix must come directly after a delimiter's line. Only the body's
// first delimiter is normally matched here; ParsePart consumes the one that ends its part,
// together with that line.
void Upload::PopulateForm() {
    ReadFirstChunk();
    p_ = 0;
    const std::size_t longest = std::max(delimiter_.size(), kHeaderPrefix.size());
    std::string line;
    while (p_ < total_) {
        if (line.size() > longest) {
            // The line can match neither any more: the rest of the body holds no further field.
            while (p_ < total_) {
                // Reading one byte per window is enough to pull the remaining body through and
                // keep the progress file moving.
                ByteAt(p_);
                p_ = std::min(total_, windowStart_ + kWindow);
            }
            break;
        }
        line.push_back(static_cast<char>(ByteAt(p_)));
        ++p_;
        if (line == delimiter_) {
            line.clear();
            // Past the CR LF after the delimiter.
            p_ += 2;
        } else if (EqualsNoCase(line, kHeaderPrefix)) {
            line.clear();
            ParsePart();
        }
    }
    // Reached on success; after a failure AbortUpload removes the progress file.
    DeleteProgressFile();
}

// Starts just after the quote that opens the field name and leaves p_ on the quote that closes it,
// the position both part parsers count from.
void Upload::ParsePart() {
    std::string name;
    for (std::uint8_t c = ByteAt(p_); c != '"'; c = ByteAt(p_)) {
        name.push_back(static_cast<char>(c));
        ++p_;
    }
    // the quote that closes the name and the 11 characters after it
    std::string after;
    // Looks ahead through a separate index so that p_ stays on the quote. A file part shows a
    // quote, "; " and "filename=" here, 1 + 2 + 9 = 12 characters.
    for (std::int64_t i = p_; i < p_ + 12 && i < total_; ++i) {
        after.push_back(static_cast<char>(ByteAt(i)));
    }
    const bool isFile = platform::ascii::Lower(after).find(kFileNameKey) != std::string::npos;
    if (isFile) {
        ParseFilePart(name);
    } else {
        ParseTextPart(name);
    }
}

// Reads until the collected bytes end with the delimiter, then cuts the field out by length. The
// value begins with the LF of the blank line, because p_ stops one byte short of the text.
void Upload::ParseTextPart(const std::string& name) {
    p_ += 4; // past the quote, the CR LF and the CR of the blank line
    std::string value;
    const std::size_t length = delimiter_.size();
    for (;;) {
        value.push_back(static_cast<char>(ByteAt(p_)));
        if (value.size() >= length && value.compare(value.size() - length, length, delimiter_) == 0) {
            break;
        }
        ++p_;
    }
    // p_ is on the delimiter's last byte, so this is the offset of its first.
    candidate_ = p_ + 1 - static_cast<std::int64_t>(length);
    std::size_t first = 0;
    std::size_t last = value.size();
    // The trimmed range only decides whether there is content; the field itself keeps its outer
    // blanks. Text of nothing but blanks leaves just the delimiter in the range and gives an empty
    // field.
    while (first < last && IsControlOrBlank(static_cast<std::uint8_t>(value[first]))) {
        ++first;
    }
    while (last > first && IsControlOrBlank(static_cast<std::uint8_t>(value[last - 1]))) {
        --last;
    }
    std::string field;
    if (last - first > length) {
        // the bytes between the blank line and the CR LF before the delimiter
        field = value.substr(1, value.size() - 1 - (length + 2));
    }
    AddFormValue(name, field);
    SkipLine();
}

// Moves p_ past the next CR LF; a lone CR or LF does not end the line. It also swallows the two
// dashes after the closing delimiter, so that p_ reaches the body's end and PopulateForm stops.
void Upload::SkipLine() {
    std::uint8_t previous = 0;
    for (;;) {
        const std::uint8_t c = ByteAt(p_);
        ++p_;
        if (previous == '\r' && c == '\n') {
            return;
        }
        previous = c;
    }
}

// Compares byte by byte and stops at the first difference. It may slide the window, and records
// the candidate's offset for the failure text.
bool Upload::DelimiterAt(std::int64_t offset) {
    candidate_ = offset;
    const std::int64_t length = static_cast<std::int64_t>(delimiter_.size());
    if (offset + length > total_) {
        // not enough body left for a delimiter: the part cannot end
        ByteAt(total_);
    }
    for (std::int64_t i = 0; i < length; ++i) {
        if (ByteAt(offset + i) != static_cast<std::uint8_t>(delimiter_[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

// Starts on the quote that closes the field name and ends after the line of the delimiter that
// closes the part. File bytes are not gathered in a string: they stay in the window until
// ReadNextChunk or CloseUploadFile writes them.
void Upload::ParseFilePart(const std::string& name) {
    // to the quote that opens the file name
    do {
        ++p_;
    } while (ByteAt(p_) != '"');
    ++p_;
    std::string fileName;
    for (std::uint8_t c = ByteAt(p_); c != '"'; c = ByteAt(p_)) {
        fileName.push_back(static_cast<char>(c));
        ++p_;
    }
    std::string shortName;
    // A browser sends an empty file name when no file was chosen.
    const bool chosen = !platform::ascii::Trim(fileName).empty();
    if (chosen) {
        // Form receives the name as the client sent it, path included; Files later receives the
        // stored name.
        AddFormValue(name, fileName);
        const std::string decoded = DecodeText(fileName);
        // A backslash is looked for first and a slash only without one: "C:\docs\a.txt" gives
        // "a.txt".
        std::size_t cut = decoded.rfind('\\');
        if (cut == std::string::npos) {
            cut = decoded.rfind('/');
        }
        shortName = cut == std::string::npos ? decoded : decoded.substr(cut + 1);
    }
    // over the rest of this line and the part's content-type line
    p_ += 2;
    {
        std::uint8_t previous = 0;
        for (;;) {
            ++p_;
            const std::uint8_t c = ByteAt(p_);
            if (previous == '\r' && c == '\n') {
                break;
            }
            previous = c;
        }
    }
    // p_ is on the LF that ends the content-type line; the blank line's CR and LF follow, and the
    // third step lands on the first content byte.
    p_ += 3;
    fileStart_ = p_;
    const std::int64_t length = static_cast<std::int64_t>(delimiter_.size());
    // Look ahead: a delimiter within the next delimiter-length + 2 bytes means an empty part. The window keeps the
    // part's first byte meanwhile, so that none of it is lost when the look-ahead slides the window.
    pin_ = fileStart_;
    bool empty = false;
    // Tries three offsets, fileStart_ to fileStart_ + 2. An empty file has its delimiter at + 2,
    // after the CR LF; one byte of content moves it to + 3. For an empty part no file is opened,
    // so an older file of that name stays.
    for (std::int64_t at = fileStart_; at + length <= fileStart_ + length + 2; ++at) {
        if (at + length <= total_ && ByteAt(at) == static_cast<std::uint8_t>(delimiter_.front()) && DelimiterAt(at)) {
            empty = true;
            p_ = at + length;
            break;
        }
    }
    if (!empty) {
        p_ = fileStart_;
        // A part with content but no file name (no file chosen) is passed over: nothing is stored for it.
        if (chosen) {
            // Set before the file is opened, since a slide with an open file relies on it and the
            // value may belong to an earlier part.
            scanFloor_ = p_;
            OpenUploadFile(name, shortName);
        }
        pin_ = -1;
        // Scan for the delimiter that ends the part.
        for (;;) {
            // Recomputed on each round, as is the pointer below, because ByteAt and DelimiterAt
            // can slide the window and move the buffer.
            const std::int64_t loaded = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
            if (p_ >= loaded || p_ < bufferStart_) {
                scanFloor_ = p_;
                ByteAt(p_);
                continue;
            }
            // the next byte equal to the delimiter's first within what the window holds
            const auto* from = buffer_.data() + (p_ - bufferStart_);
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(
                from, static_cast<unsigned char>(delimiter_.front()), static_cast<std::size_t>(loaded - p_)));
            if (hit == nullptr) {
                p_ = loaded;
                scanFloor_ = p_; // no delimiter begins before it
                if (p_ >= total_) {
                    ByteAt(p_); // the body ended without the part's delimiter
                }
                continue;
            }
            p_ += hit - from;
            scanFloor_ = p_;
            if (DelimiterAt(p_)) {
                p_ += length;
                break;
            }
            // A mismatch rules out this start only, so the search resumes at the next byte and not
            // after the compared ones.
            ++p_;
        }
        if (chosen) {
            // p_ is just past the delimiter; taking off its length and the CR LF before it gives
            // the end of the content.
            CloseUploadFile(p_ - length - 2);
        }
    }
    pin_ = -1;
    SkipLine();
}

// Settles the stored name, records it in Files and opens a temporary in the upload folder. Nothing
// appears under the stored name until CloseUploadFile.
void Upload::OpenUploadFile(const std::string& fieldName, const std::string& shortName) {
    fileOpen_ = true;
    // Nothing is written yet; this also makes ReadNextChunk keep the part from its first byte once
    // pin_ is cleared.
    written_ = fileStart_;
    const std::string field = DecodeText(fieldName);
    std::string forced;
    const std::string foldedField = FoldCase(field);
    // No break on a match, so the last matching entry wins. An empty forced name counts as none.
    for (const auto& [key, value] : forcedNames_) {
        if (FoldCase(key) == foldedField) {
            forced = value;
        }
    }
    std::string name;
    if (!forced.empty()) {
        name = CleanFileName(forced);
    } else {
        // Cleaning comes before the test of the ending because it can create one: "a.as|p" is
        // cleaned to "a.asp" and then stored as "a.txt".
        name = CleanFileName(shortName);
        // a script's ending (.asp, .aspx, .wq in any case) becomes .txt, so that the host never runs the file
        for (const std::string_view ending : {".asp", ".aspx", ".wq"}) {
            if (name.size() >= ending.size() &&
                platform::ascii::EqualsNoCase(std::string_view(name).substr(name.size() - ending.size()), ending)) {
                name.replace(name.size() - ending.size(), ending.size(), ".txt");
                break;
            }
        }
    }
    if (name.empty()) {
        throw ParseFailure{"The file name of the field \"" + field + "\" is empty once cleaned"};
    }
    // no two fields stored under the same name
    const std::string folded = FoldCase(name);
    // Keys are gathered first and removed afterwards, so that the dictionary does not change while
    // it is being walked. If two fields send "A.jpg" and "a.JPG", Files keeps the later field
    // only.
    std::vector<platform::Variant> stale;
    for (const auto& entry : *files_) {
        if (FoldCase(platform::CStr(entry.item)) == folded) {
            stale.push_back(entry.key);
        }
    }
    for (const auto& key : stale) {
        files_->Remove(key);
    }
    files_->Set(platform::Variant(field), platform::Variant(name));
    storedName_ = name;
    const std::string folder = LocalFolder(uploadPath_);
    tempName_.clear();
    file_.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (!file_) {
        // These three codes can mean that the filesystem or kernel offers no O_TMPFILE, and lead
        // to the named fallback. Others, such as a refused permission, fail the parse at once.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw ParseFailure{"The file \"" + name + "\" cannot be written (" + ErrnoText(errno) + ")"};
        }
        // a filesystem without unnamed temporaries: a named one, put in place the same way
        for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
            tempName_ = folder + "/.wqupload-" + RandomHex();
            // O_EXCL with O_CREAT makes the open fail if the name exists, so no other file is
            // opened or cut short; a collision draws a new name, up to 8 times.
            file_.Reset(::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!file_ && errno != EEXIST) {
                break;
            }
        }
        if (!file_) {
            const int error = errno;
            // Cleared so that AbortUpload does not unlink a file that this object did not create.
            tempName_.clear();
            throw ParseFailure{"The file \"" + name + "\" cannot be written (" + ErrnoText(error) + ")"};
        }
    }
}

// Writes the file's bytes from written_ up to the body offset end, which is exclusive. An end at
// or before written_ does nothing: early in a scan, scanFloor_ - 2 can lie before fileStart_.
void Upload::WriteFileUntil(std::int64_t end) {
    if (!fileOpen_ || !file_) {
        return;
    }
    const std::int64_t from = std::max(written_, fileStart_);
    if (end <= from) {
        return;
    }
    if (from < bufferStart_ || end > bufferStart_ + static_cast<std::int64_t>(buffer_.size())) {
        throw ParseFailure{"The part's bytes have left the window"};
    }
    const auto* data = buffer_.data() + (from - bufferStart_);
    std::size_t left = static_cast<std::size_t>(end - from);
    while (left > 0) {
        // write may take fewer bytes than offered, and a signal may interrupt it; the loop carries
        // on with what is left.
        const ssize_t n = ::write(file_.Get(), data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ParseFailure{"The file \"" + storedName_ + "\" cannot be written (" + ErrnoText(errno) + ")"};
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Moved only after the whole range is out, since ReadNextChunk erases buffered bytes on the
    // strength of it.
    written_ = end;
}

// Writes the last bytes, then puts the file in place with a rename, which replaces an older file
// in one step. Both names lie in the same folder, so the rename does not cross filesystems.
void Upload::CloseUploadFile(std::int64_t fileEnd) {
    WriteFileUntil(fileEnd);
    const std::string folder = LocalFolder(uploadPath_);
    // the name as the folder holds it in any letter case (names compare so throughout the system)
    const std::string target = platform::Paths::Resolve(folder + "/" + storedName_);
    if (tempName_.empty()) {
        // give the unnamed file a name of its own, then rename it over the stored name
        std::string linked;
        const std::string procPath = "/proc/self/fd/" + std::to_string(file_.Get());
        for (int attempt = 0; attempt < 8 && linked.empty(); ++attempt) {
            const std::string candidate = folder + "/.wqupload-" + RandomHex();
            // linkat cannot replace an existing name, hence the intermediate one. The link goes
            // through the descriptor's entry in /proc, so the file must still be open here.
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                linked = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (linked.empty()) {
            throw ParseFailure{"The file \"" + storedName_ + "\" cannot be stored (" + ErrnoText(errno) + ")"};
        }
        // From here on the file has a name, and AbortUpload needs it to remove the file if the
        // close or the rename fails.
        tempName_ = linked;
    }
    // Closed before the rename, so that a write error reported only at close leaves the older file
    // untouched.
    if (file_.Close() != 0) {
        throw ParseFailure{"The file \"" + storedName_ + "\" cannot be written (" + ErrnoText(errno) + ")"};
    }
    if (::rename(tempName_.c_str(), target.c_str()) != 0) {
        throw ParseFailure{"The file \"" + storedName_ + "\" cannot be stored (" + ErrnoText(errno) + ")"};
    }
    // The temporary name no longer exists after the rename; clearing both members keeps a later
    // AbortUpload or the destructor from acting on this file.
    tempName_.clear();
    fileOpen_ = false;
}

void Upload::AbortUpload() noexcept {
    // Closing the descriptor is enough for an unnamed temporary, which vanishes with it; a named
    // one must be unlinked as well.
    file_.Reset();
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
    }
    fileOpen_ = false;
    DeleteProgressFile();
}

void RegisterClasses() {
    platform::ClassFactory::Register(
        "wqUpload.Upload", [] { return std::static_pointer_cast<platform::Object>(std::make_shared<Upload>()); });
}

} // namespace wq::upload
