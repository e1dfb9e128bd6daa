#pragma once
// Draws a short text (an address that should not stand in a page as plain text) into a small picture and writes it
// as a 32-bit .bmp: to a file inside the site's folders, or to the response as "image/bmp".
//
// The picture is W + 24 by 18 pixels, W the sum of the glyph advances: a light yellow background (255, 255, 224), the
// cube icon at (3, 1) (three faces with black outlines) and the text from (21, 2) in a 14-pixel cell (the font's
// ascender plus descender), anti-aliased black. The font is DejaVuSans.ttf of fonts-dejavu-core unless the
// installation's registry value TEXT_IMAGE_FONT names another file. At most 256 code points (else 5, as for a text
// that is no UTF-8); control characters are not drawn.
//
// The bytes: the 14-byte file header ("BM", file size = image size + 54, two reserved words 0, pixel offset 54), the
// 40-byte info header (width, a positive height so rows run bottom-up, 1 plane, 32 bits, no compression, the image
// size, all else 0), then the rows bottom first, 4 bytes a pixel: blue, green, red, 0.
//
// Errors: 5 as above; 75 for a file path outside every allowed folder (nothing is written); a font FreeType cannot
// load raises 5 naming the file; file errors of the scripting layer pass as they are.

#include "platform/asp/ScriptingContext.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

class WqEmbedImageBuilder {
public:
    // The .bmp bytes of the text's picture, built in memory.
    std::string GetImageBytes(std::string_view text) const;

    // Without a path: the picture as the response's body ("image/bmp"). With one: the file, which must lie inside
    // one of `allowedFolders` (else 75); it is written under a temporary name beside it and renamed, the response
    // untouched.
    void WriteImage(std::string_view text, std::string_view filePath, platform::asp::ScriptingContext* context,
                    const std::vector<std::string>& allowedFolders) const;

    // The font file drawn with: TEXT_IMAGE_FONT of the installation's registry, else DejaVuSans.ttf.
    static std::string FontPath();
};

} // namespace wq::page
