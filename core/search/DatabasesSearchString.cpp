// The search-phrase parser the data-access manager hands out. This member of Databases makes an object of the
// search subsystem, so it lives with the search rather than in the request layer.
#include "core/request/data/Databases.h"

#include "core/search/SearchString.h"

#include <memory>

namespace wq {

std::shared_ptr<SearchString> Databases::GetSearchString() {
    auto parser = searchStringFactory_ ? searchStringFactory_() : std::make_shared<SearchString>();
    parser->Configure(Utility());
    return parser;
}

} // namespace wq
