/*
 * Streams XML into an in-memory libxml2 buffer owned by Impl, with each call appending output
 * straight away. Text and attribute values pass through XmlSafe before libxml2 escapes them, while
 * names go in as given. Impl carries the state the calls share: the count of open elements and a
 * flag that EndDocument sets, after which the writing calls raise. Content can be read at any
 * point, also after the end.
 */
#include "platform/xml/XmlWriter.h"

#include "platform/automation/Error.h"

#include <libxml/xmlwriter.h>

namespace wq::platform {

namespace {

constexpr std::string_view kSource = "XmlWriter";

// The pointer is good only while the string lives unchanged, so callers convert a string_view into
// a named local first.
const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

[[noreturn]] void Fail(std::string_view what) {
    throw Error(5, std::string(kSource), "Invalid procedure call or argument: " + std::string(what));
}

bool XmlChar(char32_t c) {
    if (c < 0x20) {
        return c == 0x09 || c == 0x0A || c == 0x0D;
    }
    return (c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

struct XmlWriter::Impl {
    xmlBufferPtr buffer = nullptr;
    xmlTextWriterPtr writer = nullptr;
    int open = 0;
    bool ended = false;

    // A constructor that throws never runs its destructor, so the buffer has to be freed here when
    // the writer cannot be made.
    Impl() {
        buffer = xmlBufferCreate();
        if (buffer) {
            writer = xmlNewTextWriterMemory(buffer, 0);
        }
        if (!writer) {
            if (buffer) {
                xmlBufferFree(buffer);
            }
            throw Error(7, std::string(kSource), "Out of memory");
        }
    }
    ~Impl() {
        xmlFreeTextWriter(writer); // flushes into the buffer, which stays ours
        xmlBufferFree(buffer);
    }
    // libxml2's writer calls return a negative number on failure, otherwise a byte count, so zero
    // passes.
    void Check(int rc, std::string_view what) const {
        if (rc < 0) {
            Fail(what);
        }
    }
    void Writable(std::string_view what) const {
        if (ended) {
            Fail(what);
        }
    }
};

XmlWriter::XmlWriter() : impl_(std::make_unique<Impl>()) {}

XmlWriter::~XmlWriter() = default;

std::string XmlWriter::XmlSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // Only the lead byte is dropped, so the bytes after it are judged on their own: E2 41 at
        // the end of the text loses E2 and keeps 41 ("A").
        if (length == 0 || i + length > text.size()) {
            ++i; // a stray or cut byte
            continue;
        }
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29
            // = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // overlong forms are as broken as a cut sequence
        const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (!valid || overlong) {
            ++i;
            continue;
        }
        // A well-formed sequence for a forbidden character is skipped whole: ED A0 80 decodes to
        // 0xD800, fails XmlChar and advances by 3.
        if (XmlChar(c)) {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

void XmlWriter::StartDocument() {
    impl_->Writable("StartDocument");
    impl_->Check(xmlTextWriterStartDocument(impl_->writer, "1.0", "utf-8", nullptr), "StartDocument");
}

void XmlWriter::StartElement(std::string_view name, const Attributes& attributes) {
    impl_->Writable("StartElement");
    const std::string elementName(name);
    if (elementName.empty()) {
        Fail("an element without a name");
    }
    impl_->Check(xmlTextWriterStartElement(impl_->writer, X(elementName)), "StartElement " + elementName);
    // Counted before the attributes, so the element stays counted as open if one of them raises.
    ++impl_->open;
    for (const auto& [attributeName, value] : attributes) {
        const std::string safe = XmlSafe(value);
        impl_->Check(xmlTextWriterWriteAttribute(impl_->writer, X(attributeName), X(safe)),
                     "attribute " + attributeName);
    }
}

void XmlWriter::Characters(std::string_view text) {
    impl_->Writable("Characters");
    if (impl_->open == 0) {
        Fail("text outside an element");
    }
    const std::string safe = XmlSafe(text);
    impl_->Check(xmlTextWriterWriteString(impl_->writer, X(safe)), "Characters");
}

void XmlWriter::EndElement() {
    impl_->Writable("EndElement");
    if (impl_->open == 0) {
        Fail("EndElement without an open element");
    }
    impl_->Check(xmlTextWriterEndElement(impl_->writer), "EndElement");
    --impl_->open;
}

void XmlWriter::WriteElement(std::string_view name, std::string_view text, const Attributes& attributes, bool close) {
    StartElement(name, attributes);
    // Writing even an empty string would close the start tag and give <a></a>; skipping it lets
    // EndElement write <a/>.
    if (!text.empty()) {
        Characters(text);
    }
    if (close) {
        EndElement();
    }
}

void XmlWriter::EndDocument() {
    impl_->Writable("EndDocument");
    impl_->Check(xmlTextWriterEndDocument(impl_->writer), "EndDocument");
    // libxml2 has closed the remaining elements itself, so the count is reset rather than stepped
    // down.
    impl_->open = 0;
    impl_->ended = true;
    Flush();
}

void XmlWriter::Flush() {
    impl_->Check(xmlTextWriterFlush(impl_->writer), "Flush");
}

// libxml2 holds back the ">" of a start tag until the next write, so right after StartElement("a")
// the content ends in "<a".
std::string XmlWriter::Content() {
    Flush();
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(impl_->buffer)),
                       static_cast<std::size_t>(xmlBufferLength(impl_->buffer)));
}

} // namespace wq::platform
