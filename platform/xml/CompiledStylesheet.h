#pragma once
// An XSLT 1.0 stylesheet compiled once and used by any number of transforms, also at the same time
// from several threads: a transform only reads it and keeps its state in a context of its own. The
// same limits hold as for XmlNode::transformNode (no file or network access, no document()).

#include "platform/xml/XmlNode.h"

#include <memory>

struct _xsltStylesheet;

namespace wq::platform {

class CompiledStylesheet {
public:
    // Compiles the stylesheet (a document or a node holding one) from its `xml`; compile errors raise as
    // transformNode's do. The result writes its text output as UTF-8 whatever xsl:output names.
    static std::shared_ptr<const CompiledStylesheet> Compile(const XmlNodePtr& stylesheet);

    ~CompiledStylesheet();
    CompiledStylesheet(const CompiledStylesheet&) = delete;
    CompiledStylesheet& operator=(const CompiledStylesheet&) = delete;

private:
    explicit CompiledStylesheet(_xsltStylesheet* style) : style_(style) {}
    friend class XmlNode;
    _xsltStylesheet* style_;
};

} // namespace wq::platform
