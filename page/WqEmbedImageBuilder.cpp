/*
 * Turns a short text into the bytes of a 32-bit bitmap and hands them to the response or to a
 * file. The text is checked and reduced to drawable code points, measured with the font, then
 * drawn together with the cube onto a surface sized from that measurement, which is serialised
 * last. The picture is complete in memory before any output starts, so an error while drawing
 * leaves neither a content type nor a file behind. Measuring and drawing use the same routine and
 * must stay in step, because the first pass fixes the width for the second.
 */
#include "page/WqEmbedImageBuilder.h"

#include "core/request/installation/Registry.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "WqEmbedImageBuilder";
constexpr std::string_view kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::size_t kMaxCodePoints = 256;
constexpr long kCellHeight = 14;
constexpr long kPictureHeight = 18;
constexpr long kTextX = 21;
constexpr long kTextY = (kPictureHeight - kCellHeight) / 2;

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kBackground{255, 255, 224};
constexpr Rgb kBlack{0, 0, 0};

[[noreturn]] void Raise(long number, const std::string& description) {
    throw Error(number, std::string(kClass), description);
}

// A 32-bit picture, top row first in memory (written bottom row first).
class Surface {
public:
    Surface(long width, long height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), kBackground) {}
    long Width() const { return width_; }
    long Height() const { return height_; }
    // Points outside the picture are dropped, so drawing code may run over an edge. At has no such
    // check and needs coordinates in range.
    void Set(long x, long y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
        }
    }
    // Black over the pixel with the coverage (0-255) of an anti-aliased glyph.
    void Darken(long x, long y, unsigned coverage) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            Rgb& p = pixels_[static_cast<std::size_t>(y * width_ + x)];
            // Fades the channel towards black, with 127 added to round: 224 under coverage 128
            // gives (224 * 127 + 127) / 255 = 112. Coverage 255 gives 0.
            const auto blend = [coverage](std::uint8_t c) {
                return static_cast<std::uint8_t>((c * (255u - coverage) + 127u) / 255u);
            };
            p = {blend(p.r), blend(p.g), blend(p.b)};
        }
    }
    Rgb At(long x, long y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

private:
    long width_, height_;
    std::vector<Rgb> pixels_;
};

struct Point {
    long x, y;
};

// A polygon filled with a solid colour (pixels whose centres lie inside), then outlined one pixel wide in the pen
// colour along every edge, the closing edge included.
void DrawPolygon(Surface& surface, const std::array<Point, 4>& points, Rgb pen, Rgb fill) {
    for (long y = 0; y < surface.Height(); ++y) {
        // The scan line runs through the pixel centres while the corners are whole numbers. No
        // corner can lie on it, so it crosses the closed outline an even number of times and the
        // crossings pair up.
        const double cy = y + 0.5;
        std::vector<double> crossings;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point a = points[i];
            const Point b = points[(i + 1) % points.size()];
            // An edge counts only when its ends lie on different sides of the line. Horizontal
            // edges drop out, so the division below never meets a zero b.y - a.y.
            if ((a.y <= cy) != (b.y <= cy)) {
                crossings.push_back(a.x + (cy - a.y) * static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Crossings at 3.0 and 7.0 fill pixels 3 to 6: ceil(2.5) is 3, and pixel 7 has its
            // centre at 7.5, outside.
            for (long x = static_cast<long>(std::ceil(crossings[i] - 0.5));
                 static_cast<double>(x) + 0.5 < crossings[i + 1]; ++x) {
                surface.Set(x, y, fill);
            }
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        // Bresenham's line in whole numbers for every direction, with dy held negative. From (3,
        // 5) to (11, 9), dx is 8, dy is -4 and error starts at 4. Then twice is 8 and passes both
        // tests, a diagonal step to (4, 6) that leaves error at 8; next, twice is 16 and only x
        // moves, to (5, 6).
        const long dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
        const long sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        long error = dx + dy;
        while (true) {
            surface.Set(a.x, a.y, pen);
            if (a.x == b.x && a.y == b.y) {
                break;
            }
            const long twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                a.x += sx;
            }
            if (twice <= dx) {
                error += dx;
                a.y += sy;
            }
        }
    }
}

// The three faces share the corner (x + 8, y + 8). Drawn at (3, 1), the cube covers x 3 to 18 and
// y 1 to 17, which ends on the picture's last row and left of the text at 21.
void DrawCube(Surface& surface, long x, long y) {
    DrawPolygon(surface, {{{x, y + 4}, {x + 8, y + 8}, {x + 15, y + 4}, {x + 8, y}}}, kBlack, {255, 255, 255});
    DrawPolygon(surface, {{{x, y + 4}, {x + 8, y + 8}, {x + 8, y + 16}, {x, y + 12}}}, kBlack, {252, 224, 182});
    DrawPolygon(surface, {{{x + 15, y + 4}, {x + 8, y + 8}, {x + 8, y + 16}, {x + 15, y + 12}}}, kBlack, {248, 151, 7});
}

struct LibraryCloser {
    void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};

// The font at the cell height, for one picture.
class Font {
public:
    Font() {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            Raise(ErrorNumber::InternalError, "FreeType could not be started");
        }
        // Owned from here on, so the raises below still release the library.
        library_.reset(library);
        const std::string path = WqEmbedImageBuilder::FontPath();
        FT_Face face = nullptr;
        // c_str() would end at an embedded NUL and open a different file from the one named.
        if (platform::Paths::HoldsNul(path) || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            Raise(ErrorNumber::InvalidProcedureCall, "The font could not be loaded: " + path);
        }
        face_.reset(face);
        // the cell (ascender plus descender) is the height asked for, as a font height above 0 asks of GDI
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        // The request is in 64ths of a pixel: 14 * 64 = 896.
        request.height = kCellHeight * 64;
        if (FT_Request_Size(face, &request) != 0) {
            Raise(ErrorNumber::InvalidProcedureCall, "The font has no size of " + std::to_string(kCellHeight));
        }
    }
    FT_Face Face() const { return face_.get(); }
    // The metrics are in 64ths of a pixel; adding 32 before the shift rounds to the nearest: 672
    // (10.5 pixels) gives 11.
    long Ascender() const { return (face_->size->metrics.ascender + 32) >> 6; }

private:
    // Must stay declared before face_. Members are destroyed in reverse order, and
    // FT_Done_FreeType also frees the library's faces, so the face has to be released first.
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library_;
    std::unique_ptr<FT_FaceRec_, FaceCloser> face_;
};

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The code points to draw: controls left out. Raises 5 for text that is no UTF-8 or longer than the limit.
std::u32string DrawnCodePoints(std::string_view text) {
    if (!platform::utf8::IsValid(text)) {
        Raise(ErrorNumber::InvalidProcedureCall, "The text is not UTF-8");
    }
    std::u32string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = platform::utf8::Decode(text, at);
        // Control characters count towards the limit although they are not drawn: 256 letters and
        // a line feed raise.
        if (++count > kMaxCodePoints) {
            Raise(ErrorNumber::InvalidProcedureCall,
                  "The text is longer than " + std::to_string(kMaxCodePoints) + " characters");
        }
        if (!IsControl(c)) {
            out += c;
        }
    }
    return out;
}

// Draws the text with its cell's top at (x, y) when a surface is given; the width (sum of the advances) either way.
long DrawText(const Font& font, Surface* surface, long x, long y, const std::u32string& text) {
    FT_Face face = font.Face();
    const long baseline = y + font.Ascender();
    long pen = x;
    for (const char32_t c : text) {
        if (FT_Load_Char(face, c, surface ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) {
            continue; // a code point the font cannot load takes no room
        }
        const FT_GlyphSlot glyph = face->glyph;
        if (surface) {
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    // pitch is the signed distance in bytes between rows and can differ from
                    // width, so row is made signed before the multiplication.
                    const unsigned coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
                    if (coverage != 0) {
                        surface->Darken(pen + glyph->bitmap_left + static_cast<long>(column),
                                        baseline - glyph->bitmap_top + static_cast<long>(row), coverage);
                    }
                }
            }
        }
        pen += (glyph->advance.x + 32) >> 6;
    }
    return pen - x;
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

std::string BitmapBytes(const Surface& surface) {
    const auto width = static_cast<std::uint32_t>(surface.Width());
    const auto height = static_cast<std::uint32_t>(surface.Height());
    // Rows are padded to 4 bytes, which 32-bit pixels fill by themselves. A picture 100 wide has
    // 100 * 4 * 18 = 7200 bytes, and its file 7254.
    const std::uint32_t imageSize = height * ((width * 32 + 31) / 32) * 4;
    std::string out;
    out.reserve(imageSize + 54);
    PutLittleEndian(out, 19778, 2); // "BM"
    PutLittleEndian(out, imageSize + 54, 4);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 54, 4);
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, width, 4);
    PutLittleEndian(out, height, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 32, 2);
    for (int i = 0; i < 6; ++i) {
        PutLittleEndian(out, i == 1 ? imageSize : 0, 4); // compression, image size, resolutions, colours
    }
    for (long y = surface.Height() - 1; y >= 0; --y) {
        for (long x = 0; x < surface.Width(); ++x) {
            const Rgb p = surface.At(x, y);
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
            out += '\0';
        }
    }
    return out;
}

// The counter keeps calls within one process apart; the random number makes a clash between
// processes unlikely.
std::string TemporaryName() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return ".tmp-" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1));
}

} // namespace

std::string WqEmbedImageBuilder::FontPath() {
    std::string path = Registry().GetStringKeyValue(kInstallationKey, "TEXT_IMAGE_FONT");
    return path.empty() ? std::string(kDefaultFont) : path;
}

std::string WqEmbedImageBuilder::GetImageBytes(std::string_view text) const {
    const std::u32string drawn = DrawnCodePoints(text);
    const Font font;
    const long width = DrawText(font, nullptr, 0, 0, drawn);
    // The 24 are the 21 pixels before the text and 3 after it. An empty text gives a picture 24
    // wide with the cube alone.
    Surface surface(width + 24, kPictureHeight); // filled with the background: the whole picture
    DrawText(font, &surface, kTextX, kTextY, drawn);
    DrawCube(surface, 3, 1);
    return BitmapBytes(surface);
}

void WqEmbedImageBuilder::WriteImage(std::string_view text, std::string_view filePath,
                                     platform::asp::ScriptingContext* context,
                                     const std::vector<std::string>& allowedFolders) const {
    if (filePath.empty()) {
        // Built before the context is tested and the content type set, so a bad text raises its
        // own error and leaves the response untouched.
        const std::string bytes = GetImageBytes(text);
        if (!context) {
            Raise(ErrorNumber::ObjectVariableNotSet, "Object variable not set");
        }
        platform::asp::Response& response = context->Response();
        response.SetContentType("image/bmp");
        response.BinaryWrite(platform::Bytes(bytes.begin(), bytes.end()));
        return;
    }
    const std::string local = platform::Paths::Local(filePath);
    // With no folders given, any_of is false and every path is refused. Empty entries are passed
    // over, and a relative path never matches.
    const bool inside = std::any_of(allowedFolders.begin(), allowedFolders.end(), [&](const std::string& folder) {
        return !folder.empty() && std::filesystem::path(local).is_absolute() &&
               platform::Paths::IsInside(folder, local);
    });
    if (!inside) {
        Raise(ErrorNumber::PathFileAccessError, "Path/File access error: the picture's path lies outside the site");
    }
    const std::string bytes = GetImageBytes(text);
    const std::filesystem::path target(platform::Paths::Resolve(local));
    // Lies beside the target so that the rename stays within one directory and replaces an older
    // picture in one step, not piece by piece.
    const std::filesystem::path temporary = target.parent_path() / (target.filename().string() + TemporaryName());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because buffered bytes may fail only when they are flushed.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            Raise(ErrorNumber::PathNotFound, "Path not found: " + target.parent_path().string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        Raise(ErrorNumber::PathFileAccessError, "Path/File access error: " + target.string());
    }
}

} // namespace wq::page
