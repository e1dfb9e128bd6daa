// The hashes of Ajax listener ids and parameter strings: keyed by the installation's own key (made once, 0600), so
// that the unkeyed digest of the same text is refused; bound to the site; 24 characters of Base64 of 16 bytes,
// listener and parameter hashes equal; a Verify takes only the one spelling of the issued hash, and every hostile
// posted value and hash is refused without touching anything.

#include "core/features/Features.h"
#include "core/templates/FormTemplates.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace wq::test {
namespace {

class AjaxHashesTest : public TwoSiteDatabaseTest {
protected:
    TempFolder keys;
    std::string keyFile = keys.At("keys/ajax.key");
    ScopedEnv keyEnv{"WQ_AJAX_KEY_FILE", keyFile.c_str()};
    ScopedVisit visit = SiteDatabaseFixture::SiteVisit(SiteId());
    ScopedVisit otherVisit = SiteDatabaseFixture::SiteVisit(OtherSiteId());

    FormTemplates& Templates() { return *visit->Features()->FormTemplates(); }
    FormTemplates& OtherTemplates() { return *otherVisit->Features()->FormTemplates(); }
};

TEST_F(AjaxHashesTest, AHashIsKeyedBoundToTheSiteAndTheSameForListenersAndParameters) {
    const std::string hash = Templates().GetAjaxListenerHash("wqAjax102");
    EXPECT_EQ(hash.size(), 24U);
    EXPECT_EQ(platform::Base64::Decode(hash).size(), 16U);
    EXPECT_TRUE(Templates().VerifyAjaxListenerHash("wqAjax102", hash));
    // one text, one hash: either Verify takes the other's
    EXPECT_EQ(Templates().GetAjaxParamHash("wqAjax102"), hash);
    EXPECT_EQ(Templates().GetAjaxHash(nullptr, "wqAjax102"), hash);
    EXPECT_TRUE(Templates().VerifyAjaxParamHash("wqAjax102", hash));
    // an empty value still has a hash of its own
    const std::string empty = Templates().GetAjaxParamHash("");
    EXPECT_EQ(empty.size(), 24U);
    EXPECT_TRUE(Templates().VerifyAjaxParamHash("", empty));
    EXPECT_FALSE(Templates().VerifyAjaxParamHash("", hash));
    // another site gives another hash and takes none of this site's
    EXPECT_NE(OtherTemplates().GetAjaxListenerHash("wqAjax102"), hash);
    EXPECT_FALSE(OtherTemplates().VerifyAjaxListenerHash("wqAjax102", hash));
    // the unkeyed digest of the hashed text, which anybody can make, is no hash
    const std::string unkeyed = platform::Digest::Md5Base64(std::to_string(SiteId()) + "wqAjx" + "wqAjax102");
    EXPECT_FALSE(Templates().VerifyAjaxListenerHash("wqAjax102", unkeyed));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AjaxHashesTest, TheKeyFileIsMadeOnceAndReadableByTheInstallationOnly) {
    ASSERT_FALSE(std::filesystem::exists(keyFile));
    const std::string hash = Templates().GetAjaxListenerHash("x");
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    struct stat status {};
    ASSERT_EQ(::stat(keyFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_EQ(status.st_size, 32);
    const std::string key = FileContents(keyFile);
    auto later = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(later->Features()->FormTemplates()->GetAjaxListenerHash("x"), hash);
    EXPECT_EQ(FileContents(keyFile), key) << "the key is not made again";
    // another installation's key gives other hashes
    TempFolder elsewhere;
    const std::string otherKey = elsewhere.At("ajax.key");
    ScopedEnv otherEnv("WQ_AJAX_KEY_FILE", otherKey.c_str());
    EXPECT_NE(Templates().GetAjaxListenerHash("x"), hash);
    EXPECT_FALSE(Templates().VerifyAjaxListenerHash("x", hash));
}

TEST_F(AjaxHashesTest, OnlyTheIssuedSpellingOfTheHashVerifies) {
    const std::string hash = Templates().GetAjaxParamHash("q=1");
    ASSERT_EQ(hash.substr(22), "==");
    std::string otherCase = hash;
    for (char& c : otherCase) {
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
    }
    // the last character before the padding carries four bits that no byte holds: another one decodes alike
    std::string sameBytes = hash;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto at = alphabet.find(hash[21]);
    sameBytes[21] = alphabet[(at & ~std::size_t{15}) | ((at + 1) & 15)];
    ASSERT_EQ(platform::Base64::Decode(sameBytes), platform::Base64::Decode(hash));
    const std::string refused[] = {
        otherCase,
        sameBytes,
        hash.substr(0, 22),                             // no padding
        hash.substr(0, 12) + " " + hash.substr(13),     // a blank the decoder would skip
        " " + hash.substr(1),                           //
        hash + "\n",                                    // a line end after it
        platform::Base64::Encode(std::string(15, 'x')), // 15 bytes
        platform::Base64::Encode(std::string(17, 'x')), // 17 bytes
        platform::Base64::Encode(std::string(32, 'x')), // a whole MAC's length
        std::string(24, '='),                           //
        "",                                             // what the Part took when no digest was made
    };
    for (const std::string& posted : refused) {
        SCOPED_TRACE(posted);
        EXPECT_FALSE(Templates().VerifyAjaxParamHash("q=1", posted));
        EXPECT_FALSE(Templates().VerifyAjaxListenerHash("q=1", posted));
    }
    EXPECT_TRUE(Templates().VerifyAjaxParamHash("q=1", hash));
}

TEST_F(AjaxHashesTest, HostileValuesAndHashesAreRefused) {
    const auto& values = HostileValues();
    for (const std::string& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        const std::string hash = Templates().GetAjaxParamHash(value);
        EXPECT_EQ(hash.size(), 24U);
        EXPECT_TRUE(Templates().VerifyAjaxParamHash(value, hash));
        EXPECT_TRUE(Templates().VerifyAjaxListenerHash(value, hash));
        for (const std::string& other : values) {
            if (other != value) {
                EXPECT_FALSE(Templates().VerifyAjaxParamHash(other, hash));
            }
            // a hostile text posted as the hash
            EXPECT_FALSE(Templates().VerifyAjaxParamHash(value, other));
            EXPECT_FALSE(Templates().VerifyAjaxListenerHash(value, other));
        }
    }
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
