#pragma once
// The site-wide cache of derived texts (table `textcache` of a site database), one row per kind
// (`type`) and reference (`ref1`). Kind 0 is the finished table HTML of a layout element, keyed by
// its element id, which the page renderer reads instead of building it on every request.
// After SetCachedText with createIfMissing there is exactly one row for (type, ref1); without it
// only an existing row is rewritten. The layout elements' rows are verified against their elements by the layouts
// (VerifyLayoutHtmlCache, which Visit.VerifyTextCache runs).

#include "core/common/Manager.h"

#include <string>
#include <string_view>

namespace wq {

class TextCache : public Manager {
public:
    // The cached text of (type, ref1) in wq_<siteId>; "" when there is no row.
    std::string GetCachedText(long siteId, long type, long ref1);
    // Replaces the text of the row (type, ref1); when there is none, makes it only with
    // createIfMissing (any stray rows of the key are deleted first), else writes nothing.
    void SetCachedText(long siteId, long type, long ref1, std::string_view text, bool createIfMissing);
    // Deletes the rows of (type, ref1).
    void DeleteCachedText(long siteId, long type, long ref1);
};

} // namespace wq
