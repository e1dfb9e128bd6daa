/*
 * Sends one HTTP request through libcurl and follows redirects itself, so that each hop passes the
 * same checks as the first URL. Send loops: it parses the current URL, makes a fresh easy handle
 * and a fresh Exchange, runs the transfer, then returns the answer, throws an HttpError or goes
 * round again with the redirect's URL. The Exchange is the state shared with the callbacks that
 * vet addresses, store the body and read the status line. After a failed transfer KindOf reads it
 * again to tell a refusal or an oversized body from libcurl's other errors. The URL accessors rest
 * on ParseUrl.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace wq::platform {

namespace {

using Kind = HttpError::ErrorKind;
using Clock = std::chrono::steady_clock;

// libcurl's global state is set up once per process, before the first handle.
void InitialiseLibrary() {
    // Concurrent first calls wait here until the initialisation has finished, so no handle is made
    // before it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The deleters let unique_ptr release libcurl's objects on every way out of a function, the
// exceptions thrown by Fail included.
struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
// unique_ptr does not call its deleter for a null pointer, so fclose is not reached when fopen
// failed.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Copies the part out of libcurl's allocation, which has to be freed with curl_free; a part the
// URL lacks gives nullopt.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    curl_free(value);
    return text;
}

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 brackets dropped
    std::string display; // without user information
    long port = 0;       // as written, else the scheme's default; 0 without either
};

std::optional<UrlParts> ParseUrl(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    const std::string copy(text);
    // CURLU_NON_SUPPORT_SCHEME lets schemes unknown to libcurl through, so that Send can refuse
    // them by name instead of reporting a malformed URL.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    auto host = UrlPart(url.get(), CURLUPART_HOST);
    if (!scheme) {
        return std::nullopt;
    }
    // User and password must be cleared before the whole URL is read back below, because display
    // goes into error texts and LastUrl.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    auto display = UrlPart(url.get(), CURLUPART_URL);
    std::string hostKey = Lower(host.value_or(""));
    // libcurl hands back IPv6 hosts in brackets; HttpRequest drops them from its allowed hosts as
    // well, so the two forms compare equal.
    if (hostKey.size() >= 2 && hostKey.front() == '[' && hostKey.back() == ']') {
        hostKey = hostKey.substr(1, hostKey.size() - 2);
    }
    long port = 0;
    char* portText = nullptr;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL has none; for a scheme without a
    // known default the call fails and port stays 0.
    if (curl_url_get(url.get(), CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK && portText != nullptr) {
        port = std::strtol(portText, nullptr, 10);
    }
    curl_free(portText);
    return UrlParts{Lower(*scheme), hostKey, display.value_or(""), port};
}

bool IsPublicIpv4(const unsigned char* b) {
    if (b[0] == 0 || b[0] == 127 || b[0] == 10) {
        return false;
    }
    if (b[0] == 172 && (b[1] & 0xF0) == 16) {
        return false;
    }
    if ((b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254)) {
        return false;
    }
    return true;
}

// The literal form for the refusal message; an address that is neither IPv4 nor IPv6 gives "".
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

// What one exchange with one URL collects through libcurl's callbacks.
struct Exchange {
    bool hostAllowed = false;
    // refused and opened are counted apart because a host may resolve to several addresses, of
    // which only some are refused.
    int refused = 0;
    int opened = 0;
    std::string refusedAddress;
    std::uint64_t maxBody = 0;
    // Counts the bytes whether they go to body or to file, so one limit holds for both.
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    std::string body;
    std::FILE* file = nullptr;
    std::string reason;
};

// libcurl calls this with the resolved address just before connecting, so a public name that
// resolves to a private address is caught too. CURL_SOCKET_BAD fails this address only; libcurl
// may still try the host's next one.
curl_socket_t OpenSocket(void* data, curlsocktype, curl_sockaddr* address) {
    auto& exchange = *static_cast<Exchange*>(data);
    if (!exchange.hostAllowed && !HttpClient::IsPublicAddress(&address->addr)) {
        ++exchange.refused;
        exchange.refusedAddress = AddressText(&address->addr);
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by programs the process starts.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0) {
        ++exchange.opened;
    }
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

std::size_t WriteBody(char* bytes, std::size_t size, std::size_t count, void* data) {
    auto& exchange = *static_cast<Exchange*>(data);
    const std::size_t length = size * count;
    exchange.received += length;
    // The bytes are counted before they are stored, so the chunk that passes the limit is not
    // kept. A body of exactly maxBody bytes is accepted. Returning 0 for a chunk that is not empty
    // makes libcurl end the transfer with CURLE_WRITE_ERROR.
    if (exchange.received > exchange.maxBody) {
        exchange.tooLarge = true;
        return 0;
    }
    if (exchange.file != nullptr) {
        if (std::fwrite(bytes, 1, length, exchange.file) != length) {
            exchange.writeFailed = true;
            return 0;
        }
    } else {
        exchange.body.append(bytes, length);
    }
    return length;
}

// Keeps the text of the last status line ("HTTP/1.1 404 Not Found" gives "Not Found").
std::size_t ReadHeader(char* bytes, std::size_t size, std::size_t count, void* data) {
    auto& exchange = *static_cast<Exchange*>(data);
    const std::string_view line(bytes, size * count);
    if (line.starts_with("HTTP/")) {
        // An interim answer such as 100 Continue has a status line of its own; clearing here keeps
        // its text from surviving when the final line has none.
        exchange.reason.clear();
        const auto first = line.find(' ');
        // In "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, so the reason starts at 13. A
        // line without a second blank leaves the reason empty.
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos) {
            std::string_view reason = line.substr(second + 1);
            while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) {
                reason.remove_suffix(1);
            }
            exchange.reason = reason;
        }
    }
    // Any other count would make libcurl abort the transfer, so lines that are not status lines
    // are reported as consumed too.
    return size * count;
}

// The order matters: what the callbacks recorded comes before the code, since a body stopped by
// WriteBody arrives here as a mere write error and a refused address as a failed connection.
Kind KindOf(CURLcode code, const Exchange& exchange) {
    if (exchange.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return Kind::TooLarge;
    }
    // Refused only when no socket was opened at all. With one address refused and another opened
    // that did not answer, the code decides, for example Timeout.
    if (exchange.refused > 0 && exchange.opened == 0) {
        return Kind::Refused;
    }
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Kind::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
        return Kind::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::Timeout;
    case CURLE_COULDNT_CONNECT:
        return Kind::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return Kind::Tls;
    default:
        return Kind::Other;
    }
}

// The URL becomes part of the exception's text, so callers pass the display form without user
// information, or "" when the URL did not parse.
[[noreturn]] void Fail(long number, std::string_view text, std::string_view url, Kind kind) {
    throw HttpError(number, std::string(text) + " - " + (url.empty() ? "(unreadable URL)" : std::string(url)), kind);
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl_easy_setopt is variadic and does not convert its argument, so numbers must arrive as long
// or curl_off_t: hence the 1L literals and the casts in Send.
void Set(CURL* handle, CURLoption option, auto value) {
    curl_easy_setopt(handle, option, value);
}

} // namespace

bool HttpClient::IsPublicAddress(const sockaddr* address) {
    if (address == nullptr) {
        return false;
    }
    if (address->sa_family == AF_INET) {
        // sin_addr is stored in network order, so its bytes in memory are the dotted numbers from
        // left to right on any machine.
        const auto* b =
            reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return IsPublicIpv4(b);
    }
    if (address->sa_family != AF_INET6) {
        return false;
    }
    const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, kMapped, sizeof kMapped) == 0) {
        return IsPublicIpv4(b + 12);
    }
    static constexpr unsigned char kZero[15] = {};
    if (std::memcmp(b, kZero, sizeof kZero) == 0 && (b[15] == 0 || b[15] == 1)) {
        return false; // :: and ::1
    }
    // The mask drops the lowest bit, so first bytes 0xFC and 0xFD both match.
    if ((b[0] & 0xFE) == 0xFC) {
        return false; // fc00::/7
    }
    // Ten bits are compared: 0xFE, then a second byte from 0x80 to 0xBF.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) {
        return false; // fe80::/10
    }
    return true;
}

std::string HttpClient::WithoutUserInformation(std::string_view url) {
    const auto parts = ParseUrl(url);
    return parts ? parts->display : "";
}

std::string HttpClient::SchemeOf(std::string_view url) {
    const auto parts = ParseUrl(url);
    return parts ? parts->scheme : "";
}

std::string HttpClient::HostOf(std::string_view url) {
    const auto parts = ParseUrl(url);
    return parts ? parts->host : "";
}

long HttpClient::PortOf(std::string_view url) {
    const auto parts = ParseUrl(url);
    return parts ? parts->port : 0;
}

HttpResponse HttpClient::Send(const HttpRequest& request) {
    InitialiseLibrary();
    // One deadline for the whole call: each redirect gets only the time the earlier hops left
    // over.
    const auto deadline = Clock::now() + request.Timeout();
    std::string url = request.Url();
    std::string method = request.Method();
    std::string body = request.Body();
    bool removeFile = false;
    // Removes the body file on any exit while removeFile is true. It is declared outside the loop,
    // so the loop's own file handle is closed before the removal. Errors are ignored because the
    // destructor may run while an HttpError is already under way.
    struct FileRemover {
        const HttpRequest& request;
        bool& remove;
        ~FileRemover() {
            if (remove && request.BodyFile()) {
                std::error_code ignored;
                std::filesystem::remove(*request.BodyFile(), ignored);
            }
        }
    } remover{request, removeFile};

    for (int redirects = 0;; ++redirects) {
        const auto parts = ParseUrl(url);
        if (!parts) {
            Fail(CURLE_URL_MALFORMAT, curl_easy_strerror(CURLE_URL_MALFORMAT), "", Kind::Other);
        }
        if (parts->scheme != "http" && parts->scheme != "https") {
            Fail(CURLE_UNSUPPORTED_PROTOCOL, "only http and https are allowed", parts->display, Kind::Refused);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The check also keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would mean no limit.
        if (left.count() <= 0) {
            Fail(CURLE_OPERATION_TIMEDOUT, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), parts->display, Kind::Timeout);
        }

        // A new Exchange for each hop, so the body and counts of a redirect answer do not mix with
        // those of the next.
        Exchange exchange;
        exchange.hostAllowed = request.HostIsAllowed(parts->host);
        exchange.maxBody = request.MaxBodyBytes();
        std::unique_ptr<std::FILE, FileCloser> file;
        if (request.BodyFile()) {
            file.reset(std::fopen(request.BodyFile()->c_str(), "wb"));
            if (!file) {
                Fail(CURLE_WRITE_ERROR, "cannot write the body file", parts->display, Kind::Other);
            }
            // Set only once the file is open, so a path that could not be opened is not deleted.
            // The next hop's "wb" truncates what a redirect answer wrote.
            removeFile = true;
            exchange.file = file.get();
        }

        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle) {
            Fail(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT), parts->display, Kind::Other);
        }
        CURL* h = handle.get();
        char errorText[CURL_ERROR_SIZE] = "";
        Set(h, CURLOPT_ERRORBUFFER, errorText);
        Set(h, CURLOPT_URL, url.c_str());
        Set(h, CURLOPT_PROTOCOLS_STR, "http,https");
        Set(h, CURLOPT_NOSIGNAL, 1L);
        Set(h, CURLOPT_PROXY, "");
        // libcurl must not follow redirects itself, or the host and scheme rules further down
        // would be bypassed.
        Set(h, CURLOPT_FOLLOWLOCATION, 0L);
        if (request.Http11()) {
            Set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        }
        Set(h, CURLOPT_SSL_VERIFYPEER, 1L);
        Set(h, CURLOPT_SSL_VERIFYHOST, 2L);
        Set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(left, request.ConnectTimeout()).count()));
        Set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Lets libcurl refuse early when the server announces a larger size; WriteBody covers
        // bodies whose size is not announced.
        Set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxBodyBytes()));
        Set(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
        Set(h, CURLOPT_OPENSOCKETDATA, &exchange);
        Set(h, CURLOPT_WRITEFUNCTION, &WriteBody);
        Set(h, CURLOPT_WRITEDATA, &exchange);
        Set(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
        Set(h, CURLOPT_HEADERDATA, &exchange);
        // Methods are compared as written, in upper case. GET and HEAD send no body even when the
        // request has one.
        if (method == "GET") {
            Set(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            Set(h, CURLOPT_NOBODY, 1L);
        } else {
            if (method == "POST" || !body.empty()) {
                // libcurl keeps the pointer and does not copy, so body must stay unchanged until
                // the transfer ends. An empty POST sets it too, so that a length of 0 is sent.
                Set(h, CURLOPT_POSTFIELDS, body.c_str());
                Set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            }
            // POSTFIELDS turns the request into a POST; the custom name then replaces the verb, so
            // a PUT with a body goes out as PUT.
            if (method != "POST") {
                Set(h, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
        }
        std::unique_ptr<curl_slist, ListDeleter> headers;
        for (const auto& [name, value] : request.Headers()) {
            // libcurl sends "Name;" as a header with an empty value, and drops "Name:".
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
            if (extended == nullptr) {
                Fail(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY), parts->display, Kind::Other);
            }
            // Appending to a non-empty list returns the same head, so ownership is let go first;
            // reset alone would free the list just extended. When the append fails, headers still
            // owns the old list.
            headers.release();
            headers.reset(extended);
        }
        if (headers) {
            Set(h, CURLOPT_HTTPHEADER, headers.get());
        }
        if (!request.UserName().empty()) {
            Set(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            Set(h, CURLOPT_USERNAME, request.UserName().c_str());
            Set(h, CURLOPT_PASSWORD, request.Password().c_str());
        }

        const CURLcode code = curl_easy_perform(h);
        file.reset();
        if (code != CURLE_OK) {
            // The texts follow the kind: the refused address, the limit that was passed, or
            // libcurl's general text with the detail from errorText.
            const Kind kind = KindOf(code, exchange);
            std::string text = curl_easy_strerror(code);
            if (kind == Kind::Refused && exchange.refused > 0) {
                text += ": address not allowed (" + exchange.refusedAddress + ")";
            } else if (kind == Kind::TooLarge) {
                text = "the body is larger than " + std::to_string(request.MaxBodyBytes()) + " bytes";
            } else if (errorText[0] != '\0') {
                text += std::string(": ") + errorText;
            }
            Fail(code, text, parts->display, kind);
        }

        HttpResponse response;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
        response.Reason = std::move(exchange.reason);
        if (const char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
            // The pointer belongs to the handle, so the text is copied before the handle is
            // cleaned up.
            response.ContentType = type;
        }
        response.Body = std::move(exchange.body);
        response.LastUrl = parts->display;

        // With a limit of 5, the redirects answered by hops 0 to 4 may be followed; a sixth
        // request's answer is returned even if it is a redirect again.
        if (request.FollowRedirects() && IsRedirect(response.Status) && redirects < HttpRequest::kMaxRedirects) {
            const char* location = nullptr;
            // libcurl gives the Location already resolved against the current URL, so a relative
            // one arrives absolute; without a Location the pointer stays null and the answer is
            // returned.
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
            const auto target = location != nullptr ? ParseUrl(location) : std::nullopt;
            if (target && (target->scheme == "http" || target->scheme == "https") && target->host == parts->host &&
                !(parts->scheme == "https" && target->scheme == "http")) {
                // Copied while the handle that owns location is still alive. The next round parses
                // and checks the new URL from the start.
                url = location;
                // A 303, and a 301 or 302 answering a POST, are followed with a GET, as browsers do.
                if (response.Status == 303 ? method != "HEAD"
                                           : (response.Status != 307 && response.Status != 308 && method == "POST")) {
                    // The change lasts for the remaining hops: a POST answered by 302 and then 307
                    // goes on as a GET. A PUT answered by 302 keeps its method and body.
                    method = "GET";
                    body.clear();
                }
                continue;
            }
        }
        // Any answer counts as success here, a 404 or an unfollowed redirect too, so the body file
        // is kept.
        removeFile = false;
        return response;
    }
}

} // namespace wq::platform
