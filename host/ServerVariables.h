#pragma once
// The server variables of a page request, as the web server gave them to ASP. They are made when a page reads
// them: the collection asks the request's facts for the one variable a look-up names, and makes them all only
// when a page lists them or changes the collection.

#include "host/RequestFacts.h"
#include "platform/asp/RequestCollection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wq::host {

class ServerVariables : public platform::asp::RequestValueSource {
public:
    struct Script {
        std::string name;        // the page's URL path: URL, SCRIPT_NAME and PATH_INFO
        std::string file;        // its file: PATH_TRANSLATED
        std::string queryString; // QUERY_STRING (the request's, or the one a custom error page gets)
        std::int64_t contentLength = 0;
        long serverNumber = 0; // INSTANCE_ID
    };

    // REQUEST_METHOD, QUERY_STRING, URL, SCRIPT_NAME, PATH_INFO, PATH_TRANSLATED, SERVER_NAME, SERVER_PORT,
    // SERVER_PORT_SECURE ("1" or "0"), HTTPS ("on" or "off"), SERVER_PROTOCOL, SERVER_SOFTWARE, GATEWAY_INTERFACE,
    // INSTANCE_ID, REMOTE_ADDR, REMOTE_HOST, REMOTE_PORT, LOCAL_ADDR, CONTENT_TYPE, CONTENT_LENGTH, AUTH_TYPE,
    // AUTH_USER, LOGON_USER, REMOTE_USER (empty: the host knows no Windows users), HTTP_<NAME> for every header
    // (the name in upper case, "-" as "_"; repeated headers joined by ", "), ALL_HTTP and ALL_RAW, in this order.
    // The collection keeps the facts (shared, never changed) for as long as it lives.
    static platform::asp::RequestCollection Build(std::shared_ptr<const RequestFacts> facts, Script script);
    // The same from a copy of the facts.
    static platform::asp::RequestCollection Build(const RequestFacts& facts, const Script& script);

    ServerVariables(std::shared_ptr<const RequestFacts> facts, Script script)
        : facts_(std::move(facts)), script_(std::move(script)) {}

    platform::Variant Item(std::string_view name) const override;
    void AddAll(platform::asp::RequestCollection& into) const override;

private:
    // The value of the fixed variable of that place in the list above.
    std::string Fixed(std::size_t index) const;
    std::string ServerName() const;
    std::string AllHttp() const;
    std::string AllRaw() const;

    std::shared_ptr<const RequestFacts> facts_;
    Script script_;
};

} // namespace wq::host
