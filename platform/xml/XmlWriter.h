#pragma once
// A streaming XML writer into a memory buffer, on libxml2's text writer: the document is written as it goes and
// never held as a tree. Element and attribute names are written as given (a prefixed name such as "atom:link" is
// one qualified name); text and attribute values are escaped by the writer, and characters that XML 1.0 cannot
// carry (controls other than TAB, LF and CR, lone surrogates, U+FFFE and U+FFFF, broken UTF-8) are dropped first.
//
// StartDocument, then elements, then EndDocument; Content() gives the bytes so far (after Flush). A call out of
// order (ending an element that is not open, writing after EndDocument) raises error 5.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {

class XmlWriter {
public:
    // Attributes of one element, in order.
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    XmlWriter();
    ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // The declaration <?xml version="1.0" encoding="UTF-8"?>.
    void StartDocument();
    void StartElement(std::string_view name, const Attributes& attributes = {});
    void Characters(std::string_view text);
    void EndElement();
    // An element with its attributes and, when the text is not empty, the text; closed unless `close` is false.
    void WriteElement(std::string_view name, std::string_view text, const Attributes& attributes = {},
                      bool close = true);
    // Closes every open element and ends the document.
    void EndDocument();
    void Flush();
    // The bytes written so far (flushed).
    std::string Content();

    // The text without the characters XML cannot carry (above).
    static std::string XmlSafe(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace wq::platform
