// Query strings and urlencoded bodies: any bytes decode, every field parsed has a name, and what URLEncode writes
// URLDecode reads back unchanged.

#include "fuzz/Require.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/RequestCollection.h"

#include <cstddef>
#include <cstdint>
#include <string>

using wq::fuzz::Require;
namespace asp = wq::platform::asp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = wq::fuzz::Text(data, size);
    Require(asp::URLDecode(text).size() <= text.size(), "decoding never lengthens the text");
    asp::RequestCollection fields;
    asp::ParseUrlEncoded(text, fields);
    for (const auto& name : fields.Names()) {
        Require(!name.empty(), "every field has a name");
        Require(fields.Exists(name) && !fields.Values(name).empty(), "every name has its values");
    }
    Require(asp::URLDecode(asp::URLEncode(text)) == text, "URLDecode reads back what URLEncode writes");
    return 0;
}
