#include "platform/crypto/DataProtection.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wq::platform {

namespace {

constexpr long BadText = ErrorNumber::InvalidProcedureCall;
constexpr long FileAccess = 75; // VB's "Path/File access error"
constexpr std::string_view Prefix = "wqp1:";
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;
constexpr const char* Source = "DataProtection";

// The installation root ($WQ_ROOT, else the folder above the library's), never the current folder:
// a key that depended on where a process was started would not read back what another one protected.
std::filesystem::path InstallationRoot() {
    return Paths::WQPath();
}

[[noreturn]] void RaiseFile(const std::filesystem::path& path, std::string_view what, int error) {
    throw Error(FileAccess, Source,
                "Data-protection key file " + path.string() + ": " + std::string(what) + ": " + std::strerror(error));
}

[[noreturn]] void RaiseText(std::string_view why) {
    // Never quote the text: it may be a secret.
    throw Error(BadText, Source, "The protected text cannot be unprotected: " + std::string(why));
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
    int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void RandomBytes(std::uint8_t* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "The system gave no random bytes");
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

Cipher NewCipher() {
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "EVP_CIPHER_CTX_new failed");
    return ctx;
}

// The version prefix is authenticated too, so a text cannot be passed off as another format.
const unsigned char* Aad() {
    return reinterpret_cast<const unsigned char*>(Prefix.data());
}
constexpr int AadSize = static_cast<int>(Prefix.size());

bool ReadKeyFile(const std::filesystem::path& path, std::array<std::uint8_t, 32>& key) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT)
            return false;
        RaiseFile(path, "cannot be opened", errno);
    }
    std::uint8_t buffer[33];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd.Get(), buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseFile(path, "cannot be read", errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != key.size())
        throw Error(FileAccess, Source,
                    "Data-protection key file " + path.string() + " is damaged: it must hold exactly 32 bytes");
    std::memcpy(key.data(), buffer, key.size());
    OPENSSL_cleanse(buffer, sizeof buffer);
    return true;
}

// Creates the key file once, even when several processes race: the key is written in full to
// a private temporary file that is then linked to the final name, which fails for every
// process but the first. A reader therefore never sees a half-written key.
void CreateKeyFile(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            RaiseFile(path, "its folder cannot be created", ec.value());
        ::chmod(folder.c_str(), 0700);
    }

    std::array<std::uint8_t, 8> tag{};
    RandomBytes(tag.data(), tag.size());
    const std::filesystem::path temp = folder / ("." + path.filename().string() + "." + Digest::ToHex(tag) + ".tmp");
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid())
        RaiseFile(path, "cannot be created", errno);
    struct Remover {
        const std::filesystem::path& p;
        ~Remover() { ::unlink(p.c_str()); }
    } removeTemp{temp};

    std::array<std::uint8_t, 32> key{};
    RandomBytes(key.data(), key.size());
    std::size_t written = 0;
    int error = 0;
    while (written < key.size() && error == 0) {
        const ssize_t n = ::write(fd.Get(), key.data() + written, key.size() - written);
        if (n < 0 && errno != EINTR)
            error = errno;
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
    OPENSSL_cleanse(key.data(), key.size());
    if (error == 0 && ::fchmod(fd.Get(), 0600) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd.Get()) != 0)
        error = errno;
    if (::close(fd.Release()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        RaiseFile(path, "cannot be written", error);

    if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        RaiseFile(path, "cannot be created", errno);
    // EEXIST: another process was first; its key is the one every process uses.
}

} // namespace

DataProtection::DataProtection() : DataProtection(DefaultKeyFile()) {}

DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

DataProtection::~DataProtection() {
    if (key_)
        OPENSSL_cleanse(key_->data(), key_->size());
}

std::filesystem::path DataProtection::DefaultKeyFile() {
    if (const char* file = std::getenv("WQ_PROTECT_KEY_FILE"); file && *file)
        return file;
    return InstallationRoot() / "keys" / "protect.key";
}

bool DataProtection::IsProtectedText(std::string_view text) noexcept {
    return text.starts_with(Prefix);
}

const DataProtection::Key& DataProtection::LoadKey(bool createWhenMissing) const {
    std::lock_guard lock(mutex_);
    if (key_)
        return *key_;
    Key key{};
    if (!ReadKeyFile(keyFile_, key)) {
        if (!createWhenMissing)
            throw Error(FileAccess, Source,
                        "Data-protection key file " + keyFile_.string() +
                            " does not exist, so nothing protected with it can be read back");
        CreateKeyFile(keyFile_);
        if (!ReadKeyFile(keyFile_, key))
            RaiseFile(keyFile_, "vanished after it was created", ENOENT);
    }
    key_ = key;
    OPENSSL_cleanse(key.data(), key.size());
    return *key_;
}

std::string DataProtection::Protect(std::string_view plaintext) const {
    const Key& key = LoadKey(true);
    std::string sealed(NonceSize + plaintext.size() + TagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    RandomBytes(out, NonceSize);

    Cipher ctx = NewCipher();
    int n = 0;
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, Aad(), AadSize) == 1;
    if (ok && !plaintext.empty())
        ok = EVP_EncryptUpdate(ctx.get(), out + NonceSize, &n, reinterpret_cast<const unsigned char*>(plaintext.data()),
                               static_cast<int>(plaintext.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + plaintext.size(), &n) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out + NonceSize + plaintext.size()) == 1;
    if (!ok)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "Encryption failed");
    std::string text(Prefix);
    text += Base64::Encode(sealed);
    OPENSSL_cleanse(sealed.data(), sealed.size());
    return text;
}

std::string DataProtection::Unprotect(std::string_view text) const {
    if (!IsProtectedText(text))
        RaiseText("it is not a protected text");
    Bytes sealed;
    try {
        sealed = Base64::Decode(text.substr(Prefix.size()));
    } catch (const Error&) {
        RaiseText("it is damaged");
    }
    if (sealed.size() < NonceSize + TagSize)
        RaiseText("it is damaged (too short)");
    const Key& key = LoadKey(false);

    const std::size_t size = sealed.size() - NonceSize - TagSize;
    std::string plaintext(size, '\0');
    Cipher ctx = NewCipher();
    int n = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, Aad(), AadSize) == 1;
    if (ok && size > 0)
        ok = EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &n,
                               sealed.data() + NonceSize, static_cast<int>(size)) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, sealed.data() + NonceSize + size) == 1;
    // The tag is checked only here: nothing decrypted is handed out before it holds.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + size, &n) == 1;
    if (!ok) {
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        RaiseText("it was altered, or protected under another installation's key");
    }
    return plaintext;
}

} // namespace wq::platform
