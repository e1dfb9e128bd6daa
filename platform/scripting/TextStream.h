#pragma once
// The scripting runtime's TextStream over one text file.
//
// Text files are UTF-8. A file read that is not valid UTF-8 is taken as Windows-1252 (the code page the original
// system wrote its files in) and converted; a UTF-8 byte-order mark at the start is dropped.
//
// Reading: the whole file is read when the stream opens; ReadLine ends a line at LF or CR LF (a lone CR is part of
// the line).
// Writing (ForWriting, CreateTextFile): the file is created or emptied when the stream opens; the text is kept and
// goes to the file in large pieces, and at the latest when the stream is closed or destroyed. Close reports a
// failed write; the destructor cannot, so a writer that must know calls Close.
// Appending (ForAppending): every Write, WriteLine or WriteBlankLines is one write(2) on a descriptor opened with
// O_APPEND, nothing is kept between calls, so whole lines from concurrent requests never interleave.
//
// One stream belongs to one thread at a time.

#include "platform/scripting/UniqueFd.h"

#include <string>
#include <string_view>

namespace wq::platform {

// The scripting runtime's IOMode values.
enum class IOMode { ForReading = 1, ForWriting = 2, ForAppending = 8 };

class TextStream {
public:
    // OpenTextFile: opens `path` (resolved as every file call is) in `mode`. With `create`, a missing file is
    // created (empty); without it a missing file raises 53. A missing folder raises 76, a folder at `path` 70.
    static TextStream Open(std::string_view path, IOMode mode, bool create);
    // CreateTextFile: a new, empty file open for writing; an existing one is emptied when `overwrite` is set and
    // raises 58 when it is not.
    static TextStream Create(std::string_view path, bool overwrite);

    TextStream(TextStream&&) noexcept = default;
    // Closes this stream first (writing out what it holds), then takes the other one over.
    TextStream& operator=(TextStream&& other) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    ~TextStream();

    void Write(std::string_view text);
    // The text followed by CR LF.
    void WriteLine(std::string_view text = {});
    // `count` times CR LF; a negative count raises 5.
    void WriteBlankLines(long count);

    // The next line without its line end; raises 62 at the end of the stream.
    std::string ReadLine();
    // The rest of the stream ("" at its end).
    std::string ReadAll();
    // The next `characters` code points (fewer at the end); raises 62 at the end, 5 for a negative count.
    std::string Read(long characters);
    bool AtEndOfStream() const;
    // The current line number, from 1: one more for every line end read or written.
    long Line() const;

    // Writes out what the stream holds and closes the file; raises when the text could not be written (61 for a
    // full disk, else the error of the failed call). Closing twice does nothing.
    void Close();

    IOMode Mode() const noexcept { return mode_; }

private:
    TextStream(std::string path, IOMode mode, UniqueFd fd) : path_(std::move(path)), mode_(mode), fd_(std::move(fd)) {}

    void RequireOpen() const;
    void RequireReading() const;
    void RequireWriting() const;
    void Put(std::string_view text);
    void Flush();
    void WriteAllOut(std::string_view bytes);
    void CountLines(std::string_view text);

    std::string path_; // as the caller gave it, for messages
    IOMode mode_ = IOMode::ForReading;
    UniqueFd fd_;
    std::string text_;         // reading: the whole text; writing: what has not gone out yet
    std::size_t position_ = 0; // reading: byte offset of the next character
    long line_ = 1;
    bool closed_ = false;
};

} // namespace wq::platform
