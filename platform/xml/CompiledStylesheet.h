#pragma once
// An XSLT 1.0 stylesheet compiled once and used by any number of transforms, also at the same time
// from several threads: a transform only reads it and keeps its state in a context of its own. The
// same limits hold as for XmlNode::transformNode (no file or network access, no document()).

#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>

struct _xsltStylesheet;

namespace wq::platform {

class CompiledStylesheet {
public:
    // Compiles the stylesheet (a document or a node holding one) from its `xml`; compile errors raise as
    // transformNode's do. The result writes its text output as UTF-8 whatever xsl:output names.
    static std::shared_ptr<const CompiledStylesheet> Compile(const XmlNodePtr& stylesheet);
    // The same from the stylesheet's `xml`.
    static std::shared_ptr<const CompiledStylesheet> Compile(const std::string& text);

    // A number of its own for every stylesheet compiled in the process (never given twice).
    std::uint64_t Serial() const noexcept { return serial_; }
    // Whether its output depends on nothing but the source's content: it declares no namespace but XSLT's (so
    // it calls no extension function, such as the dates and random numbers of EXSLT) and calls no
    // generate-id(), whose ids come from where the nodes sit in memory.
    bool Deterministic() const noexcept { return deterministic_; }

    ~CompiledStylesheet();
    CompiledStylesheet(const CompiledStylesheet&) = delete;
    CompiledStylesheet& operator=(const CompiledStylesheet&) = delete;

private:
    CompiledStylesheet(_xsltStylesheet* style, bool deterministic);
    friend class XmlNode;
    _xsltStylesheet* style_;
    std::uint64_t serial_;
    bool deterministic_;
};

} // namespace wq::platform
