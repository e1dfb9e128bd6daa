#pragma once
// The site trees built for earlier renderings, kept process-wide as the query cache keeps reads, so that the same
// tree is neither asked of the navigation nor transformed nor escaped again on every rendering of a page.
//
// A tree is kept under a key the widget makes of everything it and the navigation read that is not read from the
// database inside the build (the site, the widget and its settings, the current page, the link asked to open, the
// visitor's groups, the request's address and query string; the key holds them whole), beside the compiled
// stylesheet it was transformed with. While the tree is built a ReadsWatch collects the generations of every table
// it reads; the kept tree is given again only while every one of them stands, the query cache has not been emptied
// since and the oldest of its reads has not outlived the query cache's life, so that a page added, renamed, moved,
// hidden or removed, a permission changed or another visitor's groups show in the very next rendering. A build
// that wrote, ran inside a transaction, made a read the query cache would not keep, or that the builder marks
// (record links of a view, a visit cut short) is not kept. With the query cache off nothing is kept: every
// rendering builds its tree and sends the statements it always sent.
//
// At most kLargest trees and kLargestBytes of them (their texts and keys); the least recently used go first. Safe
// to use from several threads at once; what it hands out is shared and never changed.

#include "page/KeptOutputs.h"
#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/XmlDocument.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace wq::page {

class SiteTreeMemo {
public:
    // What a rendering draws of a tree: the node XML, the same escaped for a script string, and whether the root is
    // hidden.
    struct Tree {
        std::string xml;
        std::string scriptXml;
        bool hideRoot = false;
    };

private:
    // the compiled stylesheet a kept tree was transformed with
    using Store = KeptOutputs<Tree, std::shared_ptr<const platform::CompiledStylesheet>>;

public:
    static constexpr std::size_t kLargest = Store::kLargest;
    static constexpr std::size_t kLargestBytes = Store::kLargestBytes;

    static SiteTreeMemo& Instance();

    // What the builder made: the transformed node XML (nullptr: no tree; the failure is reported and the page
    // ends), whether its root is hidden, and whether it may be kept.
    struct Built {
        platform::XmlDocumentPtr dom;
        bool hideRoot = false;
        bool keep = true;
    };

    // The answer of one rendering: the kept tree (`kept`), or the document just built (`built`), of which `kept`
    // holds the texts too when it was kept now.
    struct Answer {
        std::shared_ptr<const Tree> kept;
        Built built;
        bool fromMemo = false;
    };

    // The tree kept under the key for the stylesheet while it stands, else `build()`'s, kept when it may be.
    Answer Get(const std::string& key, const std::shared_ptr<const platform::CompiledStylesheet>& stylesheet,
               const std::function<Built()>& build);

    // Forgets every tree (tests).
    void Clear() { store_.Clear(); }

    using Counts = Store::Counts;
    Counts Statistics() const { return store_.Statistics(); }

private:
    Store store_;
};

} // namespace wq::page
