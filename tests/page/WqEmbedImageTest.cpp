// The text image: the BMP bytes of an empty text and of "Ab" (headers, size, bottom-up BGRX rows), the background and
// cube colours at fixed pixels, the text's dark pixels only in its box, controls left out, the limits on the text and
// the font; through the page entry object, the picture as the response's body, or a file written inside the site's
// folders while a path outside them is refused with 75 and nothing is written.

#include "page/Page.h"
#include "page/WqEmbedImageBuilder.h"

#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/registry/Registry.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wq::page {
namespace {

using test::ErrorNumberOf;

// Checks the text image at two levels: the bitmap bytes straight from the builder, then the same
// bytes sent through a page as a response or a file. The builder tests decode the little-endian
// header fields and turn pixel positions into byte offsets, so they can compare sizes and colours
// without an image library. The page tests take the builder's own output as the expected value and
// look at where it ends up. The font setting lives in the registry and is shared by these tests,
// so a test that changes it has to put it back.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A picture read back from its bytes: pixel (x, y) counted from the top-left corner as drawn.
struct Picture {
    // Width and height are read from the header at offsets 18 and 22, so the string must hold at
    // least 26 bytes.
    explicit Picture(std::string b) : bytes(std::move(b)), width(Le(bytes, 18, 4)), height(Le(bytes, 22, 4)) {}
    struct Rgb {
        int r, g, b;
        bool operator==(const Rgb&) const = default;
    };
    Rgb At(std::uint32_t x, std::uint32_t y) const {
        // Rows are stored from the bottom up, four bytes a pixel in the order blue, green, red,
        // unused. In a picture 24 wide and 18 high, the top-left pixel is at 54 + 17 * 24 * 4 =
        // 1686. A y at or beyond the height would wrap the unsigned subtraction.
        const std::size_t at = 54 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
                static_cast<unsigned char>(bytes[at])};
    }
    // Must stay declared before width and height: members are initialised in declaration order,
    // and those two are read out of this string.
    std::string bytes;
    std::uint32_t width, height;
};

constexpr Picture::Rgb kBackground{255, 255, 224};

TEST(WqEmbedImageBuilderTest, AnEmptyTextIsTheBackgroundAndTheCube) {
    const Picture picture(WqEmbedImageBuilder().GetImageBytes(""));
    // 54 header bytes plus 24 * 18 pixels of 4 bytes give 1782. A wrong size ends the test here,
    // before the fixed offsets below are read.
    ASSERT_EQ(picture.bytes.size(), 1782u);
    const std::string& b = picture.bytes;
    EXPECT_EQ(b.substr(0, 2), "BM");
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    // Offset, size and value of each field. Together with the two letters BM they cover all 54
    // header bytes without a gap; 1728 is the pixel data alone.
    const Field header[] = {
        {2, 4, 1782}, {6, 2, 0},  {8, 2, 0},     {10, 4, 54}, {14, 4, 40}, {18, 4, 24}, {22, 4, 18}, {26, 2, 1},
        {28, 2, 32},  {30, 4, 0}, {34, 4, 1728}, {38, 4, 0},  {42, 4, 0},  {46, 4, 0},  {50, 4, 0},
    };
    for (const Field& f : header) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(Le(b, f.offset, f.size), f.value);
    }
    struct Pixel {
        std::uint32_t x, y;
        Picture::Rgb colour;
    };
    const Pixel pixels[] = {
        {0, 0, kBackground},      {23, 17, kBackground},    {21, 9, kBackground},    {0, 17, kBackground},
        {11, 5, {255, 255, 255}}, {7, 11, {252, 224, 182}}, {15, 11, {248, 151, 7}}, // the three faces
        {3, 5, {0, 0, 0}},        {11, 1, {0, 0, 0}},       {11, 17, {0, 0, 0}},     // outline corners
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(picture.At(p.x, p.y), p.colour);
    }
    // The first pixel starts at 54, so its fourth byte is at 57. The assertion stops at the first
    // failure instead of reporting up to 432 pixels.
    for (std::size_t i = 57; i < b.size(); i += 4) {
        ASSERT_EQ(b[i], '\0'); // the unused byte of every pixel
    }
}

TEST(WqEmbedImageBuilderTest, TheTextIsDrawnBlackInsideItsBox) {
    const Picture picture(WqEmbedImageBuilder().GetImageBytes("Ab"));
    // Guards the next line, where a width below 24 would wrap to a huge unsigned number.
    ASSERT_GT(picture.width, 24u);
    const std::uint32_t textWidth = picture.width - 24;
    EXPECT_EQ(picture.height, 18u);
    EXPECT_EQ(picture.bytes.size(), 54u + 4u * picture.width * 18u);
    EXPECT_EQ(Le(picture.bytes, 2, 4), picture.bytes.size());
    int dark = 0;
    for (std::uint32_t y = 0; y < 18; ++y) {
        for (std::uint32_t x = 19; x < picture.width; ++x) { // right of the cube
            const Picture::Rgb p = picture.At(x, y);
            if (p == kBackground) {
                continue;
            }
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // Text of width w fills the columns 21 to 20 + w; one more column on either side is
            // allowed for soft edges.
            EXPECT_TRUE(x >= 20 && x <= 21 + textWidth && y >= 2 && y < 16); // the 14-pixel cell at (21, 2)
            // Black blended over the background keeps red and green equal and blue no higher: half
            // coverage gives about 128, 128, 112.
            EXPECT_TRUE(p.r == p.g && p.b <= p.r);                           // black over the background
            dark += p.r < 96 ? 1 : 0;
        }
    }
    // Without this count, a picture with no text drawn at all would pass the loop above.
    EXPECT_GT(dark, 10);
    // controls take no room and are not drawn; other text is wider
    EXPECT_EQ(WqEmbedImageBuilder().GetImageBytes("A\tb\r\n"), picture.bytes);
    EXPECT_GT(Picture(WqEmbedImageBuilder().GetImageBytes("Ab Ab")).width, picture.width);
}

TEST(WqEmbedImageBuilderTest, TheTextAndTheFontHaveLimits) {
    const WqEmbedImageBuilder builder;
    EXPECT_NO_THROW(builder.GetImageBytes(std::string(256, 'x')));
    // Characters of two, three and four UTF-8 bytes are accepted, whether or not the font has a
    // glyph for them.
    EXPECT_NO_THROW(builder.GetImageBytes("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_EQ(ErrorNumberOf([&] { builder.GetImageBytes(std::string(257, 'x')); }), 5);
    // A lone E9 byte at the end is not valid UTF-8, and the text is refused instead of being drawn
    // in part.
    EXPECT_EQ(ErrorNumberOf([&] { builder.GetImageBytes("caf\xE9"); }), 5);
    const platform::Registry registry;
    // The builder already exists at this point and still fails, so the font setting is read when
    // drawing and not at construction.
    registry.SetStringKeyValue("Software\\Kestrova\\wendquill", "TEXT_IMAGE_FONT", "/nonexistent/font.ttf");
    EXPECT_EQ(ErrorNumberOf([&] { builder.GetImageBytes("x"); }), 5);
    // Put back before the test ends, or later tests that draw would meet the missing font.
    registry.SetStringKeyValue("Software\\Kestrova\\wendquill", "TEXT_IMAGE_FONT", "");
    EXPECT_EQ(WqEmbedImageBuilder::FontPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

class WqEmbedImagePageTest : public test::SiteDatabaseTest {
protected:
    struct ConfiguredPage {
        std::shared_ptr<platform::asp::FakeScriptingContext> context =
            std::make_shared<platform::asp::FakeScriptingContext>();
        std::shared_ptr<Page> page = std::make_shared<Page>();
        ConfiguredPage() {
            context->Request().SetServerVariable("SERVER_NAME", "www.example.com");
            context->Request().SetServerVariable("URL", "/default.wq");
            // The context has to be handed over before Configure, which opens the visit for the
            // site of this request.
            page->OnStartPage(context);
            page->Configure(2, SiteId(), 0, "", nullptr);
        }
        // Runs even when an assertion leaves the test early. The visit is shut down first, while
        // the page can still return it; it may be null if none was made.
        ~ConfiguredPage() {
            if (auto visit = page->Visit()) {
                visit->ShutDown();
            }
            page->ShutDown();
        }
    };
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string,
    // which then fails the comparison with the picture.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(WqEmbedImagePageTest, WithoutAPathThePictureIsTheResponse) {
    ConfiguredPage request;
    ASSERT_EQ(request.page->VisitErrorCode(), 0);
    request.page->WriteWqEmbedImage("info@example.com");
    EXPECT_EQ(request.context->Response().ContentType(), "image/bmp");
    EXPECT_EQ(request.context->Response().Output(), WqEmbedImageBuilder().GetImageBytes("info@example.com"));
}

TEST_F(WqEmbedImagePageTest, AFileIsWrittenOnlyInsideTheSitesFolders) {
    ConfiguredPage request;
    ASSERT_EQ(request.page->VisitErrorCode(), 0);
    const auto visit = request.page->Visit();
    const std::filesystem::path web = visit->SitePath();
    const std::filesystem::path secure = visit->FileManagement()->SecureSiteFolder();
    std::filesystem::create_directories(web / "images");
    std::filesystem::create_directories(secure);
    const std::string expected = WqEmbedImageBuilder().GetImageBytes("Ab");
    for (const std::filesystem::path& file : {web / "images" / "mail.bmp", secure / "mail.bmp"}) {
        SCOPED_TRACE(file.string());
        // Removes a leftover of an earlier run, so the content compared below must come from this
        // call.
        std::filesystem::remove(file);
        request.page->WriteWqEmbedImage("Ab", file.string());
        EXPECT_EQ(Read(file), expected);
        std::filesystem::remove(file);
        // No file with .tmp- in its name may stay behind in the folder after a write.
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            EXPECT_THAT(entry.path().filename().string(), ::testing::Not(::testing::HasSubstr(".tmp-")));
        }
    }
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / "wq-embed-image-outside.bmp";
    std::filesystem::remove(outside);
    // Two of these paths begin with a site folder and leave it through the parent steps, so
    // comparing prefixes alone would let them pass. The relative path is refused although that
    // folder exists in the site.
    for (const std::string& path :
         {outside.string(), (web / ".." / "wq-escape.bmp").string(), (secure / ".." / ".." / "x.bmp").string(),
          std::string("images/mail.bmp"), std::string("/etc/passwd")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ErrorNumberOf([&] { request.page->WriteWqEmbedImage("Ab", path); }), 75);
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(web.parent_path() / "wq-escape.bmp"));
    // Neither the written files nor the refused paths fall back to sending the picture as the
    // response.
    EXPECT_EQ(request.context->Response().Output(), "");
    // a page without a visit has no site folder: every path is refused
    Page bare;
    // The same path was accepted above and its folder still exists, so the missing visit is what
    // makes the difference.
    EXPECT_EQ(ErrorNumberOf([&] { bare.WriteWqEmbedImage("Ab", (web / "images" / "mail.bmp").string()); }), 75);
    std::filesystem::remove_all(web / "images");
}

} // namespace
} // namespace wq::page
