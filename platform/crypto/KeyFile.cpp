/*
 * Loads a 32-byte secret key from a file and, if the caller allows it, creates the file with
 * random content first. LoadKeyFile tries to read, creates when the file is missing, then reads
 * again, so the key it returns is the one on disk. Creation goes through a temporary file linked
 * to the final name, which lets processes race without agreeing beforehand. File problems raise
 * error 75 with the caller's description and the path.
 */
#include "platform/crypto/KeyFile.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Digest.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wq::platform {

namespace {

constexpr long FileAccess = 75; // VB's "Path/File access error"
constexpr const char* Source = "KeyFile";

// The error number comes in as an argument, so the string building here cannot disturb the errno
// being reported.
[[noreturn]] void RaiseFile(const std::filesystem::path& path, std::string_view what, std::string_view problem,
                            int error) {
    throw Error(FileAccess, Source,
                std::string(what) + " " + path.string() + ": " + std::string(problem) + ": " + std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }
    // Gives up ownership, so the destructor does not close the descriptor a second time.
    int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void RandomBytes(std::uint8_t* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "The system gave no random bytes");
}

// Returns false only when the file does not exist. Other failures raise, so a file that is present
// but unreadable does not lead to creating a new key. The key is written only on success.
bool ReadKeyFile(const std::filesystem::path& path, std::string_view what, SecretKey& key) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT)
            return false;
        RaiseFile(path, what, "cannot be opened", errno);
    }
    // One byte longer than the key, so a file that is too long is noticed: with 40 bytes in it,
    // reading stops at 33, which is not 32.
    std::uint8_t buffer[33];
    std::size_t got = 0;
    // A read may return less than asked for or be interrupted by a signal, so it repeats until the
    // buffer is full or the file ends.
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd.Get(), buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseFile(path, what, "cannot be read", errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != key.size())
        throw Error(FileAccess, Source,
                    std::string(what) + " " + path.string() + " is damaged: it must hold exactly 32 bytes");
    std::memcpy(key.data(), buffer, key.size());
    OPENSSL_cleanse(buffer, sizeof buffer);
    return true;
}

// Creates the key file once, even when several processes race: the key is written in full to
// a private temporary file that is then linked to the final name, which fails for every
// process but the first. A reader therefore never sees a half-written key.
void CreateKeyFile(const std::filesystem::path& path, std::string_view what) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    // Permissions are narrowed only for a folder made here; an existing one keeps its mode.
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            RaiseFile(path, what, "its folder cannot be created", ec.value());
        ::chmod(folder.c_str(), 0700);
    }

    std::array<std::uint8_t, 8> tag{};
    RandomBytes(tag.data(), tag.size());
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    // Eight random bytes give 16 hex digits, which keeps racing processes on different names, and
    // O_EXCL refuses a name already taken.
    const std::filesystem::path temp = folder / ("." + path.filename().string() + "." + Digest::ToHex(tag) + ".tmp");
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid())
        RaiseFile(path, what, "cannot be created", errno);
    // Set up only once the file is ours, and run on success too: after the link, unlinking removes
    // just the temporary name while the final one keeps the content.
    struct Remover {
        const std::filesystem::path& p;
        ~Remover() { ::unlink(p.c_str()); }
    } removeTemp{temp};

    SecretKey key{};
    RandomBytes(key.data(), key.size());
    std::size_t written = 0;
    // Errors are collected rather than raised at once, so the key is wiped and the descriptor
    // closed first; the first error is the one reported.
    int error = 0;
    while (written < key.size() && error == 0) {
        const ssize_t n = ::write(fd.Get(), key.data() + written, key.size() - written);
        if (n < 0 && errno != EINTR)
            error = errno;
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
    OPENSSL_cleanse(key.data(), key.size());
    // The mode given to open is reduced by the process umask; this sets it exactly.
    if (error == 0 && ::fchmod(fd.Get(), 0600) != 0)
        error = errno;
    // The content is flushed before the final name exists, so that name is not given to a key
    // still waiting to be written.
    if (error == 0 && ::fsync(fd.Get()) != 0)
        error = errno;
    // The close stands first in the condition so that it runs even after an earlier error.
    if (::close(fd.Release()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        RaiseFile(path, what, "cannot be written", error);

    if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        RaiseFile(path, what, "cannot be created", errno);
    // EEXIST: another process was first; its key is the one every process uses.
}

} // namespace

SecretKey LoadKeyFile(const std::filesystem::path& path, std::string_view what, bool createWhenMissing) {
    SecretKey key{};
    if (ReadKeyFile(path, what, key))
        return key;
    if (!createWhenMissing)
        throw Error(FileAccess, Source,
                    std::string(what) + " " + path.string() +
                        " does not exist, so nothing protected with it can be read back");
    CreateKeyFile(path, what);
    // Read back instead of using the key just generated: if two processes create at once, the
    // loser's link fails with EEXIST and it must take the winner's key.
    if (!ReadKeyFile(path, what, key))
        RaiseFile(path, what, "vanished after it was created", ENOENT);
    return key;
}

} // namespace wq::platform
