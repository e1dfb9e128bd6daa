// Browser detection from the user agent, and the requirement the answering members record on the page.

#include "page/BrowserClass.h"
#include "page/wqclass/WqClass.h"

#include <gtest/gtest.h>

namespace wq::page {
namespace {

// Tokens are matched by precedence, not position: the first agent also carries an MSIE token and
// must still come out as Opera. Safari versions are derived from the build number, so 535.2 gives
// 2 and 312.5 gives 1.3, while 85.8 is passed through unchanged. An empty agent yields NS 4 with
// no platform.
TEST(BrowserClassTest, FamilyVersionAndPlatform) {
    struct Case {
        std::string agent, name;
        double version;
        std::string platform;
    };
    const Case cases[] = {
        {"Opera 9.5 (compatible; MSIE 6.0; Windows NT 5.1)", "Opera", 9.5, "Windows"},
        {"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/535.2 Chrome/15.0 Safari/535.2", "Safari", 2, "Windows"},
        {"Mozilla/5.0 (Macintosh) AppleWebKit/312.5 Safari/312.5", "Safari", 1.3, "Mac"},
        {"Mozilla/5.0 AppleWebKit/85.8 Safari/85.8", "Safari", 85.8, ""},
        {"Mozilla/5.0 (X11; rv:8.0) Gecko/20100101", "Mozilla", 8, ""},
        {"Mozilla/5.0 (X11; rv:8.0) Gecko/20100101 Firefox/8.0", "Firefox", 8, ""},
        {"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)", "IE", 8, "Windows"},
        {"Netscape6/6.2", "NS", 6.2, ""},
        {"", "NS", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        BrowserClass browser;
        // Detection needs no page, so null is accepted here.
        browser.Configure(nullptr, c.agent);
        EXPECT_EQ(browser.Name(), c.name);
        EXPECT_DOUBLE_EQ(browser.Version(), c.version);
        EXPECT_EQ(browser.Platform(), c.platform);
    }
}

TEST(BrowserClassTest, AskingForInternetExplorerMakesTheOutputVaryByIt) {
    WqClass page;
    BrowserClass old;
    old.Configure(&page, "Mozilla/4.0 (compatible; MSIE 8.0)");
    // The Test form answers without recording anything, so the requirement stays 0 until the two
    // Is calls below add their bits: 32 + 64 = 96.
    EXPECT_TRUE(old.TestIsIeBelow9());
    EXPECT_EQ(page.BottomCacheBlock().Required(), 0);
    EXPECT_TRUE(old.IsIe());
    EXPECT_TRUE(old.IsIeBelow9());
    EXPECT_EQ(page.BottomCacheBlock().Required(), 32 + 64);
    BrowserClass nine;
    nine.Configure(nullptr, "Mozilla/5.0 (compatible; MSIE 9.0)");
    EXPECT_FALSE(nine.TestIsIeBelow9());
    // Version 9.0 meets a request for 9 but not one for 9.5.
    EXPECT_TRUE(nine.IsBrowser("IE", 9));
    EXPECT_FALSE(nine.IsBrowser("IE", 9.5));
}

} // namespace
} // namespace wq::page
