#pragma once
// Protection of the secrets the system must store and read back (the mail server password,
// a user's new password waiting for confirmation): what the Windows data-protection service
// gave the original. AES-256-GCM under one key per installation, kept in a file that only the
// installation's user can read and that is created on first use.
//
// A protected text is "wqp1:" followed by the Base64 of nonce (12 bytes), ciphertext and tag
// (16 bytes). Every Protect draws a fresh random nonce, so the same secret never gives the
// same text twice. Unprotect raises on any text it did not make with this key: it never
// returns garbage.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {

class DataProtection {
public:
    // The installation's key file (see DefaultKeyFile).
    DataProtection();
    explicit DataProtection(std::filesystem::path keyFile);
    ~DataProtection();
    DataProtection(const DataProtection&) = delete;
    DataProtection& operator=(const DataProtection&) = delete;

    // Creates the key file when it does not exist yet.
    std::string Protect(std::string_view plaintext) const;
    // Raises 5 for a text that is not a protected text, is damaged, was altered or was
    // protected under another key, and 75 when the key file is missing or unreadable.
    std::string Unprotect(std::string_view text) const;

    // True when the text has the form of a protected text (values stored before protection was
    // introduced are plain and are taken as they stand).
    static bool IsProtectedText(std::string_view text) noexcept;

    const std::filesystem::path& KeyFile() const noexcept { return keyFile_; }
    // $WQ_PROTECT_KEY_FILE when set, else keys/protect.key under the installation root.
    static std::filesystem::path DefaultKeyFile();

private:
    using Key = std::array<std::uint8_t, 32>;
    const Key& LoadKey(bool createWhenMissing) const;

    std::filesystem::path keyFile_;
    mutable std::mutex mutex_;
    mutable std::optional<Key> key_;
};

} // namespace wq::platform
