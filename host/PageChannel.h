#pragma once
// What the request objects of a running page need from the connection that serves it: the rest of the request
// body, and a way to send the answer. The page runs on a worker thread; the connection does its I/O on its own
// threads, and these calls hand the work over and (ReadBody, Send) wait for it.

#include "platform/automation/Variant.h"

#include <cstddef>
#include <string>

namespace wq::host {

class PageChannel {
public:
    virtual ~PageChannel() = default;
    // Up to `count` further bytes of a body that is still arriving, fewer only at its end. Raises when the body
    // cannot be received (too slow, broken off): the request then ends with the status the connection chose.
    virtual platform::Bytes ReadBody(std::size_t count) = 0;
    // Sends bytes of the answer now (head and chunks); waits until they are written. False when the client is gone
    // (the bytes are dropped; the page goes on).
    virtual bool Send(std::string bytes) = 0;
    // The last bytes of the answer, `head` and then `body` (written in one go, without joining them; either may be
    // empty); the connection then goes on with its next request, or closes when `close`. Does not wait.
    virtual void Finish(std::string head, std::shared_ptr<const std::string> body, bool close) = 0;
    // Whether the connection closes after this answer whatever the page wants (the host is stopping).
    virtual bool Closing() const = 0;
};

} // namespace wq::host
