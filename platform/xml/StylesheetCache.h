#pragma once
// The process-wide store of stylesheets that every page showing a query reuses:
// - base files (the installation's Query.xsl and its kind) parsed once and handed out as copies that a
//   caller may extend; a file whose inode, size or modification time changed is parsed again;
// - compiled stylesheets kept under the SHA-256 of their `xml`, so a stylesheet text compiled before is
//   not compiled again;
// - compiled extensions of a base file kept under the file's stamp and a key of what was added, so that an
//   unchanged extension is neither built on a copy of the base nor serialized nor compiled again;
// - the outputs of transforms by a compiled stylesheet whose output depends only on its source
//   (CompiledStylesheet::Deterministic), kept under the stylesheet and the SHA-256 of the source's tree (a light
//   tree's: its bytes whole), so that the same source under the same stylesheet is not transformed again; a reader
//   that only reads is lent a locked copy instead of having it copied into its source (TransformToRead), and the
//   texts of transforms to text kept the same way (TransformToText).
// Each store keeps the 128 entries used last. All members are safe to call from several threads at once;
// what they hand out is the caller's own (a copy), lent to it alone (a locked copy of a kept output) or only read
// (a compiled stylesheet).
// With reuse off (`Reuse(false)`, the benchmark's baseline) every call parses and compiles afresh and
// nothing is kept.

#include "platform/xml/CompiledStylesheet.h"
#include "platform/xml/XmlDocument.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {

class LightTree;

namespace xmldetail {
struct KeptOutput;
} // namespace xmldetail

class StylesheetCache {
public:
    static constexpr std::size_t kCapacity = 128;

    static StylesheetCache& Instance();

    // A copy of the parsed file with "SelectionNamespaces" binding the prefix xsl to XSLT 1.0. A file
    // that is missing or not well-formed raises (number 5, the file and the parser's reason).
    XmlDocumentPtr LoadBase(std::string_view path);
    // The compiled form of the stylesheet (a document or a node holding one); compile errors raise.
    std::shared_ptr<const CompiledStylesheet> Compile(const XmlNodePtr& stylesheet);
    // The compiled form of the base file as `extend` extends a copy of it (LoadBase's), kept under the file and
    // `key`, which must hold everything `extend` adds: it is only called when no stylesheet is kept under the
    // key for the file as it is now (a changed file is loaded again). Load, extend and compile errors raise.
    std::shared_ptr<const CompiledStylesheet> CompileExtended(std::string_view path, std::string_view key,
                                                              const std::function<void(XmlDocument&)>& extend);
    // Transforms the document in place (it is both the source and the output) as
    // document->transformNodeToObject(stylesheet, document) does, with the output of the same source under the
    // same stylesheet when one is kept. Transform errors raise and leave the document as it was.
    void Transform(const std::shared_ptr<const CompiledStylesheet>& stylesheet, const XmlDocumentPtr& document);
    // The output of the source under the stylesheet for a caller that only reads it: a document whose tree refuses
    // every change (XmlDocument::LockTree). Where outputs are kept (reuse on, a deterministic stylesheet) it is a
    // copy of the kept output that this caller alone holds, one that an earlier reader gave back where one is free
    // (no copy made), and the source is left as it was, unless it had to be transformed (then it is the copy);
    // otherwise it is the source, transformed in place and locked. Transform errors raise and leave the source as
    // it was.
    // `sourceDigest`, when given, is SourceDigest of the source as it is now (taken once for several transforms).
    XmlDocumentPtr TransformToRead(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                   const XmlDocumentPtr& source, std::string_view sourceDigest = {});
    // The text of the source's output under the stylesheet (XmlNode::transformNode), the kept text of the same
    // source under the same stylesheet where outputs are kept; the source is left as it was (`sourceDigest` as for
    // TransformToRead). Transform errors raise.
    std::string TransformToText(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                const XmlDocumentPtr& source, std::string_view sourceDigest = {});
    // What the outputs of the document's transforms are kept under beside their stylesheet: the digest of its tree.
    static std::string SourceDigest(const XmlDocument& source);
    // The same for the document the light tree makes once a caller's step has changed it: the tree's storage and
    // `stepKey`, which must hold everything the step's changes depend on beyond the tree. Under it the two members
    // below are answered from kept outputs without the source being made.
    static std::string TreeDigest(const LightTree& tree, std::string_view stepKey);
    // TransformToText and TransformToRead of the source `makeSource` gives (called only where no output is kept
    // under `sourceDigest`, a TreeDigest; the caller hands out the same source, unchanged, to a second call).
    std::string TransformToText(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                const std::function<XmlDocumentPtr()>& makeSource, std::string_view sourceDigest);
    XmlDocumentPtr TransformToRead(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                   const std::function<XmlDocumentPtr()>& makeSource, std::string_view sourceDigest);
    // The output of the document the light tree makes (LightTree::ToDocument), kept under the tree's bytes
    // (LightTree::KeyBytes): TransformToRead's when `toRead`, else a new document holding what Transform would leave
    // in it. Where an output is kept the source's DOM is never made.
    XmlDocumentPtr TransformTree(const std::shared_ptr<const CompiledStylesheet>& stylesheet, const LightTree& source,
                                 bool toRead);

    void Reuse(bool on);
    bool Reuse() const;
    // Forgets every entry (tests, and the switch of reuse).
    void Clear();

    // How often a base file was parsed and a stylesheet compiled since the process started.
    struct Counts {
        long baseParses = 0;
        long compiles = 0;     // also those of CompileExtended
        long transforms = 0;   // transforms run (not those answered from a kept output)
        long readerCopies = 0; // copies of kept outputs made for TransformToRead (not those given back and lent again)
    };
    Counts Statistics() const;

    StylesheetCache();
    ~StylesheetCache();
    StylesheetCache(const StylesheetCache&) = delete;
    StylesheetCache& operator=(const StylesheetCache&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::shared_ptr<xmldetail::KeptOutput> FindOutput(const std::string& key);
    // Transforms the document in place and keeps a copy of its output under the key.
    std::shared_ptr<xmldetail::KeptOutput> KeepOutput(const std::string& key, const CompiledStylesheet& stylesheet,
                                                      const XmlDocumentPtr& document);
};

} // namespace wq::platform
