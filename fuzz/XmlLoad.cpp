// The XML loader with its limits (no DTD or outside entity is loaded, entity expansion is capped): any text loads
// or fails with a parse error, and what a loaded document writes loads again, with the same text, and writes itself.

#include "fuzz/Require.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

#include <cstddef>
#include <cstdint>
#include <string>

using wq::fuzz::Require;
using wq::platform::XmlDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = XmlDocument::Create();
    if (!doc->loadXML(wq::fuzz::Text(data, size))) {
        Require(doc->parseError().errorCode != 0, "a failed load says why");
        return 0;
    }
    const std::string written = doc->xml();
    const auto again = XmlDocument::Create();
    Require(again->loadXML(written), "what a document writes loads again");
    Require(again->documentElement()->text() == doc->documentElement()->text(), "with the same text");
    // libxml2 joins CDATA sections that stand next to each other (the whitespace between them is dropped on load),
    // so the first writing may differ; from the second on it must not.
    const auto third = XmlDocument::Create();
    Require(third->loadXML(again->xml()) && third->xml() == again->xml(), "a written document writes itself again");
    try {
        if (const auto root = doc->documentElement()) {
            root->text();
            doc->selectNodes("//*[@*]");
        }
    } catch (const wq::Error&) {
    }
    return 0;
}
