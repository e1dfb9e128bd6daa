#pragma once
// Files that readers must never see half written (the include of a layout page, robots.txt, the
// style-sheet files of a site): the text goes into a temporary file beside the target, which is
// then renamed over it, so a reader sees the old file or the new one and never a part.

#include <string>
#include <string_view>

namespace wq {

// Writes the text (bytes as given) whole to the path; the folder is made when missing. A failure
// raises the file error (its source `source`) and leaves no temporary file behind.
void WriteWholeFile(const std::string& path, std::string_view text, std::string_view source);

} // namespace wq
