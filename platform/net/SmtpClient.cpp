// One SMTP transaction on a libcurl easy handle; the server's reply lines are taken from libcurl's debug channel,
// which carries them as incoming header data (nothing of it is logged).
#include "platform/net/SmtpClient.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace wq::platform::net {

namespace {

// Reading position in the message; data is only a view, so the caller's text must outlive the
// transfer.
struct Upload {
    std::string_view data;
    std::size_t position = 0;
};

// Hands libcurl the next piece. For 10 bytes and a buffer of 8 the calls return 8, 2 and then 0,
// which marks the end of the message.
std::size_t ReadData(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto* upload = static_cast<Upload*>(userData);
    const std::size_t length = std::min(size * count, upload->data.size() - upload->position);
    std::memcpy(buffer, upload->data.data() + upload->position, length);
    upload->position += length;
    return length;
}

// Keeps the lines the server sent (a session's few replies).
int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* userData) {
    // The verbose channel also carries sent commands and message data; these are dropped, so
    // credentials do not end up among the replies.
    if (type != CURLINFO_HEADER_IN) {
        return 0;
    }
    auto* lines = static_cast<std::vector<std::string>*>(userData);
    std::string_view text(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line feed the rest counts as the last line and the loop ends. "250-SIZE" and
        // "250 OK", each ended by CR LF, become two entries without line ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines->emplace_back(line);
        }
    }
    return 0;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

SmtpResult SmtpClient::Send(const SmtpSettings& settings, std::string_view mailFrom,
                            const std::vector<std::string>& recipients, std::string_view data) {
    // Must come before curl_easy_init, which would otherwise set up the global state itself.
    GlobalInit();
    SmtpResult result;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.curlCode = CURLE_FAILED_INIT;
        result.curlText = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    CURL* handle = curl.get();
    // Both parts are needed: with an empty user name or password the session runs without login,
    // and implicitTls has no effect.
    const bool credentials = !settings.userName.empty() && !settings.password.empty();
    const bool implicitTls = credentials && settings.implicitTls;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + settings.server + ":" + std::to_string(settings.port);
    const std::string from = "<" + std::string(mailFrom) + ">";
    std::unique_ptr<curl_slist, SlistFree> rcpt;
    for (const std::string& recipient : recipients) {
        curl_slist* added = curl_slist_append(rcpt.get(), ("<" + recipient + ">").c_str());
        if (!added) {
            result.curlCode = CURLE_OUT_OF_MEMORY;
            result.curlText = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
            return result;
        }
        (void)rcpt.release();
        // The extended list has the same head as before, so it is released above first; reset
        // alone would free it.
        rcpt.reset(added);
    }
    // upload, errorBuffer and the strings above are passed to libcurl by pointer or read during
    // the transfer, so they must live until curl_easy_perform returns.
    Upload upload{data, 0};
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.timeoutSeconds);
    // Limits the wait for each server reply, not the length of the whole transaction.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    // By default libcurl gives up the transaction when the server refuses one of the recipients.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadData);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    // The debug function is called only in verbose mode, so without this no reply lines would be
    // collected.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Debug);
    std::vector<std::string> replies;
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &replies);
    if (credentials) {
        // The password goes only over TLS: from the start on 465, else after a STARTTLS the server must offer.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings.userName.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    }
    if (!settings.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    }

    const CURLcode code = curl_easy_perform(handle);
    long replyCode = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &replyCode);
    result.replyCode = replyCode;
    // The line of the reply that gave the code (a QUIT's "221" may follow a refusal), else the last line.
    const std::string prefix = std::to_string(replyCode);
    // Searches backwards for the code followed by a blank or nothing, which is the final line of a
    // reply; "550-" lines are passed over. With code 550 and the replies "550 No such user" and
    // "221 Bye", the first is taken.
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        if (it->starts_with(prefix) && (it->size() == prefix.size() || (*it)[prefix.size()] == ' ')) {
            result.replyLine = *it;
            break;
        }
    }
    if (result.replyLine.empty() && !replies.empty()) {
        result.replyLine = replies.back();
    }
    if (code == CURLE_OK) {
        result.sent = true;
        return result;
    }
    result.curlCode = code;
    // libcurl may leave the buffer empty, so its general text for the code stands in.
    result.curlText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return result;
}

std::string SmtpClient::ErrorText(const SmtpResult& result) {
    if (result.sent) {
        return {};
    }
    // From 400 on the server itself refused, and its reply says more than libcurl's code.
    // Otherwise, as when no connection was made and replyCode is 0, libcurl's number and text are
    // reported.
    if (result.replyCode >= 400) {
        return std::to_string(result.replyCode) + " - The server response was: " + result.replyLine +
               " ; from: SmtpClient";
    }
    return std::to_string(result.curlCode) + " - " + result.curlText + "; from: SmtpClient";
}

} // namespace wq::platform::net
