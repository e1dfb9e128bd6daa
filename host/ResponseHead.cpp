/*
 * Collects the header fields of an answer as one growing text, in the order they are added, and
 * puts the status line and Date in front when Text is called. Text changes nothing in the object,
 * so more fields can be added and the head made again.
 */
#include "host/ResponseHead.h"

#include "host/HttpDate.h"

#include <ctime>

namespace wq::host {

namespace {

// The Date field's value, made once a second per thread.
const std::string& CurrentDate() {
    // Per-thread storage needs no lock. The returned reference shows new text after a later call
    // on the same thread, so it is for immediate use.
    thread_local std::time_t second = 0;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        second = now;
        text = HttpDate::Format(now);
    }
    return text;
}

} // namespace

// An empty reason takes the standard phrase; for a status without one it stays empty and the
// status line ends in a space.
ResponseHead::ResponseHead(int status, std::string_view reason)
    : status_(status), reason_(reason.empty() ? std::string(Reason(status)) : std::string(reason)) {
    fields_.reserve(kUsualFields); // the fields of most answers fit without growing
}

void ResponseHead::Add(std::string_view name, std::string_view value) {
    fields_ += name;
    fields_ += ": ";
    fields_ += value;
    fields_ += "\r\n";
}

void ResponseHead::AddConnection(bool close, bool http10) {
    // Closing takes precedence, whatever the client's version.
    if (close) {
        Add("Connection", "close");
    } else if (http10) {
        Add("Connection", "keep-alive");
    }
}

std::string ResponseHead::Text() const {
    const std::string& date = CurrentDate();
    const std::string status = std::to_string(status_);
    std::string text;
    // The 32 covers the fixed parts, which come to 22 characters: "HTTP/1.1 ", one space, "Date: "
    // and three line ends.
    text.reserve(32 + status.size() + reason_.size() + date.size() + fields_.size());
    text.append("HTTP/1.1 ").append(status).append(" ").append(reason_).append("\r\n");
    text.append("Date: ").append(date).append("\r\n");
    text.append(fields_);
    text.append("\r\n");
    return text;
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view ResponseHead::Reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "";
    }
}

} // namespace wq::host
