#pragma once
// A real stand-in of an OAuth 1.0 provider (tests/support/oauth_provider.py, built on the HTTP stand-in): it knows
// consumer keys and tokens with their secrets, checks each request's HMAC-SHA1 signature from the bytes it received
// (answering 401 when it fails, the scripted answer otherwise) and records a verdict per request.

#include "tests/support/HttpStandIn.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace wq::test {

class OAuthProvider : public HttpStandIn {
public:
    explicit OAuthProvider(Tls tls = Tls::Off)
        : HttpStandIn(tls, WQ_OAUTH_PROVIDER_SCRIPT,
                      {{"--credentials", "credentials.json"}, {"--verdicts", "verdicts.txt"}}) {
        WriteCredentials();
    }

    void Consumer(const std::string& key, const std::string& secret) {
        consumers_[key] = secret;
        WriteCredentials();
    }
    void Token(const std::string& token, const std::string& secret) {
        tokens_[token] = secret;
        WriteCredentials();
    }
    // Each request's verdict in the order they came: "ok", "bad <reason>" or "unchecked".
    std::vector<std::string> Verdicts() const {
        std::ifstream in(FileAt("verdicts.txt"), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    static std::string Object(const std::map<std::string, std::string>& entries) {
        std::string json = "{";
        for (const auto& [key, value] : entries) {
            json += (json.size() > 1 ? "," : "") + Json(key) + ":" + Json(value);
        }
        return json + "}";
    }
    void WriteCredentials() const {
        const std::string part = FileAt("credentials.json.part");
        {
            std::ofstream out(part, std::ios::binary);
            out << "{\"consumers\":" << Object(consumers_) << ",\"tokens\":" << Object(tokens_) << "}";
        }
        std::filesystem::rename(part, FileAt("credentials.json"));
    }

    std::map<std::string, std::string> consumers_;
    std::map<std::string, std::string> tokens_;
};

} // namespace wq::test
