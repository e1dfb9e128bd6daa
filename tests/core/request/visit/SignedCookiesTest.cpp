// Signed cookies: a value reads back only under the name it was signed for and with the key of its
// installation, which is made on first use, readable by its owner only.

#include "core/request/visit/SignedCookies.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace wq::test {
namespace {

namespace fs = std::filesystem;

TEST(SignedCookiesTest, AValueReadsBackOnlyUnderItsNameAndKey) {
    TempFolder root;
    const fs::path keyFile = root.Path() / "keys" / "cookie.key";
    std::string signedValue;
    {
        ScopedEnv env("WQ_COOKIE_KEY_FILE", keyFile.c_str());
        signedValue = SignedCookies::Sign("91001-userid", "-17");
        EXPECT_EQ(fs::file_size(keyFile), 32U);
        EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(SignedCookies::Verify("91001-userid", signedValue), "-17");
        // A dot in the value is part of it: the signature is what follows the last one.
        EXPECT_EQ(
            SignedCookies::Verify("91001-referer", SignedCookies::Sign("91001-referer", "http://a.example/x.htm")),
            "http://a.example/x.htm");
        for (const std::string& bad :
             {std::string("-17"), std::string("-18") + signedValue.substr(3), signedValue + "A",
              signedValue.substr(0, signedValue.size() - 1), std::string(), std::string(".")}) {
            EXPECT_EQ(SignedCookies::Verify("91001-userid", bad), "") << bad;
        }
        EXPECT_EQ(SignedCookies::Verify("91002-userid", signedValue), "") << "another site's cookie";
        // Of the values a browser sends under one name, the signed one counts.
        platform::asp::RequestCollection cookies;
        cookies.Add("91001-userid", "-5");
        cookies.Add("91001-userid", signedValue);
        EXPECT_EQ(SignedCookies::Read(cookies, "91001-userid"), "-17");
        EXPECT_EQ(SignedCookies::Read(cookies, "91001-referer"), "");
    }
    // Another installation's key does not take it.
    ScopedEnv env("WQ_COOKIE_KEY_FILE", (root.Path() / "other.key").c_str());
    EXPECT_EQ(SignedCookies::Verify("91001-userid", signedValue), "");
}

} // namespace
} // namespace wq::test
