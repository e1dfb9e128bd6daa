/*
 * Waits on the event loop until the folder watch has something to read, lets it take the changes,
 * and starts a short timer whose end calls back. Each pending handler holds a shared pointer to
 * the object, so it lives until Stop has made the handlers end.
 */
#include "host/ConfigWatch.h"

#include "platform/automation/Error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wq::host {

ConfigWatch::ConfigWatch(boost::asio::io_context& io, std::string folder, std::function<void()> changed)
    : folder_(std::move(folder)), changed_(std::move(changed)), descriptor_(io), timer_(io) {}

void ConfigWatch::Start() {
    watch_.emplace(folder_);
    // The watch and asio each close their own descriptor, so neither closes one the other still
    // uses.
    const int copy = ::fcntl(watch_->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        throw Error(ErrorNumber::InternalError, "wqhost",
                    "Cannot watch " + folder_ + " (" + std::string(std::strerror(errno)) + ")");
    }
    descriptor_.assign(copy);
    Wait();
}

void ConfigWatch::Stop() {
    boost::system::error_code ignored;
    timer_.cancel();
    descriptor_.close(ignored);
}

void ConfigWatch::Wait() {
    descriptor_.async_wait(boost::asio::posix::descriptor_base::wait_read,
                           [self = shared_from_this()](boost::system::error_code ec) {
                               if (ec) {
                                   return; // closed
                               }
                               if (self->watch_->TakeChanges()) {
                                   self->Settle();
                               }
                               self->Wait();
                           });
}

void ConfigWatch::Settle() {
    // The running timer is not restarted: changes at 0 and 50 ms give one call at about 100 ms,
    // and steady changes cannot put it off for ever.
    if (pending_) {
        return;
    }
    pending_ = true;
    timer_.expires_after(kSettle);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        self->pending_ = false;
        if (!ec) {
            self->changed_();
        }
    });
}

} // namespace wq::host
