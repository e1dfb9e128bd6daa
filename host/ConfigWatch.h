#pragma once
// Watches the configuration's folder tree (platform::FolderWatch) on the host's event loop and calls back once
// things have settled: a burst of changes, such as the store rewriting several documents, gives one call.

#include "platform/os/FolderWatch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wq::host {

class ConfigWatch : public std::enable_shared_from_this<ConfigWatch> {
public:
    static constexpr std::chrono::milliseconds kSettle{100};

    ConfigWatch(boost::asio::io_context& io, std::string folder, std::function<void()> changed);
    // Begins watching; raises when the folder cannot be watched (FolderWatch's errors).
    void Start();
    // Ends the watch; to be called on the event loop.
    void Stop();

private:
    void Wait();
    void Settle();

    std::string folder_;
    std::function<void()> changed_;
    std::optional<platform::FolderWatch> watch_;
    // A duplicate of the watch's descriptor that the event loop waits on (asio closes what it holds).
    boost::asio::posix::stream_descriptor descriptor_;
    boost::asio::steady_timer timer_;
    bool pending_ = false;
};

} // namespace wq::host
