/*
 * Keeps request, response, server and session state in plain members, so code written against the
 * scripting interfaces runs without a web server. The request setters update the body, the parsed
 * collections and the server variables together, so that these agree. Response output goes through
 * Emit into held or sent text, and once sent text exists, whatever calls CheckHeadersOpen raises.
 * End and Redirect leave by throwing ResponseEnd, which the code running the page has to catch.
 */
#include "platform/asp/FakeScriptingContext.h"

#include "platform/asp/RequestCollection.h"
#include "platform/automation/Error.h"

#include <algorithm>

namespace wq::platform::asp {

// ---- FakeRequest -----------------------------------------------------------------------------

FakeRequest::FakeRequest() {
    serverVariables_.Set("REQUEST_METHOD", "GET");
    serverVariables_.Set("QUERY_STRING", "");
}

// Leaves the method and body alone, so a POST with a query string is set up by calling this and a
// post setter in either order.
void FakeRequest::SetQueryString(std::string_view raw) {
    rawQueryString_ = std::string(raw);
    queryString_.Clear();
    ParseUrlEncoded(raw, queryString_);
    serverVariables_.Set("QUERY_STRING", raw);
}

void FakeRequest::PostForm(std::string_view body) {
    // Must come before the parsing, because PostBody empties form_.
    PostBody(Bytes(body.begin(), body.end()), "application/x-www-form-urlencoded");
    ParseUrlEncoded(body, form_);
}

void FakeRequest::PostBody(Bytes body, std::string_view contentType) {
    body_ = std::move(body);
    readPosition_ = 0;
    form_.Clear();
    serverVariables_.Set("REQUEST_METHOD", "POST");
    serverVariables_.Set("CONTENT_TYPE", contentType);
    // Reads the size from body_, as the parameter has been moved from by now.
    serverVariables_.Set("CONTENT_LENGTH", std::to_string(body_.size()));
}

Bytes FakeRequest::BinaryRead(std::int64_t count) {
    if (count < 0)
        throw Error(ErrorNumber::InvalidProcedureCall, "Request", "Invalid procedure call or argument");
    // readPosition_ never passes the body's size, so the subtraction cannot wrap. With a body of 5
    // bytes, reads of 3 and then 10 give 3 and 2 bytes, and later reads give none.
    const std::size_t n = std::min(static_cast<std::size_t>(count), body_.size() - readPosition_);
    Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(readPosition_),
              body_.begin() + static_cast<std::ptrdiff_t>(readPosition_ + n));
    readPosition_ += n;
    return out;
}

// ---- FakeResponse ----------------------------------------------------------------------------

void FakeResponse::CheckHeadersOpen() const {
    // Held text does not count: while buffering is on, headers can still change after a Write, up
    // to the flush.
    if (!sent_.empty())
        throw Error(ErrorNumber::InvalidProcedureCall, "Response",
                    "The HTTP headers are already written to the client browser.");
}

void FakeResponse::Emit(std::string_view bytes) {
    if (buffer_)
        held_ += bytes;
    else
        sent_ += bytes;
}

void FakeResponse::Write(std::string_view text) {
    Emit(text);
}

void FakeResponse::BinaryWrite(const Bytes& bytes) {
    Emit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FakeResponse::SetContentType(std::string_view contentType) {
    CheckHeadersOpen();
    contentType_ = contentType;
}

void FakeResponse::SetCharset(std::string_view charset) {
    CheckHeadersOpen();
    charset_ = charset;
}

void FakeResponse::SetStatus(std::string_view status) {
    CheckHeadersOpen();
    status_ = status;
}

void FakeResponse::SetCacheControl(std::string_view cacheControl) {
    CheckHeadersOpen();
    cacheControl_ = cacheControl;
}

void FakeResponse::SetExpires(long minutes) {
    CheckHeadersOpen();
    expires_ = minutes;
}

void FakeResponse::AddHeader(std::string_view name, std::string_view value) {
    CheckHeadersOpen();
    headers_.emplace_back(name, value);
}

ResponseCookie& FakeResponse::Cookies(std::string_view name) {
    CheckHeadersOpen();
    // Creates the cookie on first use. References into a std::map stay valid while other cookies
    // are added.
    return cookies_[std::string(name)];
}

void FakeResponse::Flush() {
    sent_ += held_;
    held_.clear();
}

void FakeResponse::Clear() {
    if (!buffer_)
        throw Error(ErrorNumber::InvalidProcedureCall, "Response", "Clear needs response buffering to be on.");
    held_.clear();
}

void FakeResponse::End() {
    Flush();
    // Set before the throw, so that Ended() tells a test the page stopped here.
    ended_ = true;
    throw ResponseEnd{};
}

void FakeResponse::Redirect(std::string_view url) {
    CheckHeadersOpen();
    // Empties held_ directly because Clear raises when buffering is off. As nothing was sent
    // either, Output() is empty after a redirect, while headers and cookies set earlier remain.
    held_.clear();
    status_ = "302 Object moved";
    headers_.emplace_back("Location", url);
    ended_ = true;
    throw ResponseEnd{};
}

// ---- FakeServer ------------------------------------------------------------------------------

std::string FakeServer::MapPath(std::string_view path) const {
    std::string virtualPath(path);
    std::replace(virtualPath.begin(), virtualPath.end(), '\\', '/');
    // A relative path starts from the page's folder: with "/app", "..\img\a.png" becomes
    // "/app/../img/a.png" and ends as img/a.png below the site root. Doubled slashes do no harm,
    // since empty segments are skipped below.
    if (virtualPath.empty() || virtualPath.front() != '/')
        virtualPath = pageFolder_ + "/" + virtualPath;
    // Resolve "." and ".." on the virtual path; a ".." above the site root raises.
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= virtualPath.size()) {
        std::size_t end = virtualPath.find('/', start);
        if (end == std::string::npos)
            end = virtualPath.size();
        const std::string segment = virtualPath.substr(start, end - start);
        if (segment == "..") {
            // Checked at each step, so "/a/../../b" raises at its second ".." although a name
            // follows.
            if (segments.empty())
                throw Error(ErrorNumber::InvalidProcedureCall, "Server",
                            "The path '" + std::string(path) + "' leads out of the site.");
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::filesystem::path mapped = siteRoot_;
    for (const auto& segment : segments)
        mapped /= segment;
    return mapped.string();
}

// ---- FakeSession -----------------------------------------------------------------------------

Variant FakeSession::Value(std::string_view name) const {
    // Looks up without inserting, so reading an unknown name gives a default Variant and adds no
    // entry. Reading, setting and removing must all fold the name, or they would miss each other's
    // entries.
    const auto it = values_.find(FoldName(name));
    return it == values_.end() ? Variant() : it->second;
}

void FakeSession::SetValue(std::string_view name, Variant value) {
    values_[FoldName(name)] = std::move(value);
}

void FakeSession::Remove(std::string_view name) {
    values_.erase(FoldName(name));
}

} // namespace wq::platform::asp
