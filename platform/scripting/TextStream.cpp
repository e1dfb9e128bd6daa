/*
 * Reads and writes text files for scripts through one stream type. Open for reading loads and
 * decodes the whole file, and the read methods then move position_ through text_ without touching
 * the disk again. In writing mode text_ instead holds output that Put gathers and Flush sends in
 * blocks, while in appending mode Put writes straight to the file. The modes share the line count
 * and the open and mode checks. A caller that must learn of a failed last write has to call Close,
 * because the destructor and move assignment swallow its error.
 */
#include "platform/scripting/TextStream.h"

#include "platform/automation/Utf8.h"
#include "platform/scripting/CodePoint.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wq::platform {

namespace {

constexpr std::string_view Source = "TextStream";
// Text of a writing stream goes out once this much has gathered.
constexpr std::size_t FlushThreshold = 64 * 1024;

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map to the C1 controls of the same value,
// as Windows converts them.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string FromWindows1252(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            text += b;
        } else if (c < 0xA0) {
            codepoint::Append(Cp1252High[c - 0x80], text);
        } else {
            codepoint::Append(c, text); // Latin-1 from 0xA0 on
        }
    }
    return text;
}

// The choice is made for the whole text: a single invalid sequence makes every byte count as
// Windows-1252. A lone 0xE9 is not valid UTF-8, for example, and becomes the two bytes of "é". A
// leading byte order mark is dropped so that it does not show up as the first character read.
std::string Decode(std::string bytes) {
    if (utf8::IsValid(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        return bytes;
    }
    return FromWindows1252(bytes);
}

// True when the folder that would hold `local` exists.
bool ParentExists(const std::string& local) {
    // The search starts at the last character but one, so a trailing slash is passed over: in
    // "in/new/", 7 characters long, it starts at index 5, finds the slash at 2 and gives the
    // parent "in".
    const auto slash = local.find_last_of('/', local.size() > 1 ? local.size() - 2 : 0);
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : local.substr(0, slash);
    struct stat st;
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

UniqueFd OpenFile(std::string_view path, const std::string& local, int flags) {
    UniqueFd fd(::open(local.c_str(), flags | O_CLOEXEC, 0666));
    if (!fd) {
        // Kept before ParentExists runs, because its stat can overwrite errno.
        const int error = errno;
        // A missing folder on the way is "Path not found", a missing file in an existing one "File not found".
        RaiseSystemFileError(error, error == ENOENT && !ParentExists(local), "FileSystem", path);
    }
    // Opening a folder read-only succeeds on Linux, so the type has to be checked on the open
    // descriptor.
    if (struct stat st; ::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode))
        RaiseSystemFileError(EISDIR, false, "FileSystem", path);
    return fd;
}

} // namespace

TextStream TextStream::Open(std::string_view path, IOMode mode, bool create) {
    const std::string local = Paths::Resolve(path);
    const int createFlag = create ? O_CREAT : 0;
    switch (mode) {
    case IOMode::ForReading: {
        UniqueFd fd = OpenFile(path, local, O_RDONLY | createFlag);
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                RaiseSystemFileError(errno, false, "FileSystem", path);
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        // The stream gets an empty descriptor; the file itself is closed when this case ends, so
        // later changes to it do not reach the reader.
        TextStream stream(std::string(path), mode, UniqueFd());
        // Decoded only once complete, since a buffer boundary can split a multi-byte character.
        stream.text_ = Decode(std::move(bytes));
        return stream;
    }
    case IOMode::ForWriting:
        return TextStream(std::string(path), mode, OpenFile(path, local, O_WRONLY | O_TRUNC | createFlag));
    case IOMode::ForAppending:
        return TextStream(std::string(path), mode, OpenFile(path, local, O_WRONLY | O_APPEND | createFlag));
    }
    // Reached when mode holds a number that matches none of the enumerators; no file has been
    // opened by then.
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(Source), "Invalid procedure call or argument: mode");
}

TextStream TextStream::Create(std::string_view path, bool overwrite) {
    const std::string local = Paths::Resolve(path);
    // Without overwrite, O_EXCL makes the open fail on an existing file and leaves its content
    // untouched.
    const int flags = O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL);
    return TextStream(std::string(path), IOMode::ForWriting, OpenFile(path, local, flags));
}

TextStream& TextStream::operator=(TextStream&& other) noexcept {
    if (this != &other) {
        try {
            Close();
        } catch (const Error&) {
            // The stream being replaced cannot report; a writer that must know closes it first.
        }
        path_ = std::move(other.path_);
        mode_ = other.mode_;
        fd_ = std::move(other.fd_);
        text_ = std::move(other.text_);
        position_ = other.position_;
        line_ = other.line_;
        closed_ = other.closed_;
        // Marks the source as closed, so its own destructor neither flushes nor closes what now
        // belongs to this stream.
        other.closed_ = true;
    }
    return *this;
}

TextStream::~TextStream() {
    try {
        Close();
    } catch (const Error&) {
        // Nothing can be reported from here: see Close.
    }
}

void TextStream::RequireOpen() const {
    if (closed_)
        RaiseFileError(ErrorNumber::BadFileNameOrNumber, Source, path_, "the stream is closed");
}

void TextStream::RequireReading() const {
    // The open check comes first, so a closed stream reports that it is closed, whatever its mode.
    RequireOpen();
    if (mode_ != IOMode::ForReading)
        RaiseFileError(ErrorNumber::BadFileMode, Source, path_, "opened for writing");
}

void TextStream::RequireWriting() const {
    RequireOpen();
    if (mode_ == IOMode::ForReading)
        RaiseFileError(ErrorNumber::BadFileMode, Source, path_, "opened for reading");
}

void TextStream::CountLines(std::string_view text) {
    // Only "\n" counts: "\r\n" is one line and a lone "\r" is none.
    line_ += static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

void TextStream::WriteAllOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemFileError(errno, false, Source, path_);
        // write may take fewer bytes than offered: if it accepts 60 of 100, the next round offers
        // the remaining 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TextStream::Flush() {
    if (!fd_ || text_.empty())
        return;
    // Taken out of text_ before writing, so that after a failure a later Flush does not send again
    // what has already reached the file. The clear is needed because a moved-from string has no
    // specified content.
    const std::string pending = std::move(text_);
    text_.clear();
    WriteAllOut(pending);
}

void TextStream::Put(std::string_view text) {
    RequireWriting();
    CountLines(text);
    if (mode_ == IOMode::ForAppending) {
        WriteAllOut(text); // one write per call: see the header
        return;
    }
    text_ += text;
    // With 65,000 bytes gathered, a further 600 make 65,600, which passes 65,536, and the whole
    // buffer goes out, not just the excess.
    if (text_.size() >= FlushThreshold)
        Flush();
}

void TextStream::Write(std::string_view text) {
    Put(text);
}

void TextStream::WriteLine(std::string_view text) {
    // Text and line ending are joined first because an appending stream writes on each Put; two
    // calls would let another writer's text fall between them.
    std::string line;
    line.reserve(text.size() + 2);
    line += text;
    line += "\r\n";
    Put(line);
}

void TextStream::WriteBlankLines(long count) {
    if (count < 0)
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(Source),
                    "Invalid procedure call or argument: WriteBlankLines");
    std::string lines;
    lines.reserve(static_cast<std::size_t>(count) * 2);
    for (long i = 0; i < count; ++i)
        lines += "\r\n";
    if (!lines.empty())
        Put(lines);
}

std::string TextStream::ReadLine() {
    RequireReading();
    if (position_ >= text_.size())
        RaiseFileError(ErrorNumber::InputPastEndOfFile, Source, path_);
    const std::size_t end = text_.find('\n', position_);
    std::string line;
    // The last line may lack its "\n": it is returned as it stands and the line number stays. For
    // "a\r\nb" the first call gives "a" and moves to position 3, the second gives "b", and a third
    // raises. Text ending in "\n" yields no extra empty line.
    if (end == std::string::npos) {
        line = text_.substr(position_);
        position_ = text_.size();
        return line;
    }
    line = text_.substr(position_, end - position_);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    position_ = end + 1;
    ++line_;
    return line;
}

std::string TextStream::ReadAll() {
    RequireReading();
    // At the end this gives an empty string, where ReadLine and Read raise.
    std::string rest = text_.substr(std::min(position_, text_.size()));
    position_ = text_.size();
    CountLines(rest);
    return rest;
}

std::string TextStream::Read(long characters) {
    RequireReading();
    if (characters < 0)
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(Source), "Invalid procedure call or argument: Read");
    if (position_ >= text_.size())
        RaiseFileError(ErrorNumber::InputPastEndOfFile, Source, path_);
    const std::string_view rest = std::string_view(text_).substr(position_);
    // Callers count characters but position_ counts bytes, so the count is converted first: with
    // "é" next, reading one character moves position_ by 2.
    const std::size_t length = utf8::ByteOffset(rest, static_cast<std::size_t>(characters));
    std::string part(rest.substr(0, length));
    position_ += length;
    CountLines(part);
    return part;
}

bool TextStream::AtEndOfStream() const {
    RequireReading();
    return position_ >= text_.size();
}

long TextStream::Line() const {
    RequireOpen();
    return line_;
}

void TextStream::Close() {
    if (closed_)
        return;
    // Set before anything can fail, so a Close that raised is not repeated by the destructor.
    closed_ = true;
    if (mode_ == IOMode::ForReading) {
        text_.clear();
        text_.shrink_to_fit();
        return;
    }
    try {
        Flush();
    } catch (const Error&) {
        // The descriptor is released even though the flush failed, and the flush's error is the
        // one that goes on to the caller.
        fd_.Reset();
        throw;
    }
    // close can be the first call to report a delayed write error, so its result is raised as
    // well.
    if (fd_ && fd_.Close() != 0)
        RaiseSystemFileError(errno, false, Source, path_);
}

} // namespace wq::platform
