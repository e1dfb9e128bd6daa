#pragma once
// Watches a folder tree with inotify on the host's event loop and calls back once things have settled (a burst of
// changes, such as a store rewriting several files, gives one call).

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace wq::host {

class FolderWatch : public std::enable_shared_from_this<FolderWatch> {
public:
    static constexpr std::chrono::milliseconds kSettle{100};

    FolderWatch(boost::asio::io_context& io, std::string folder, std::function<void()> changed);
    // Begins watching; raises when inotify cannot watch the folder.
    void Start();
    void Stop();

private:
    void Add(const std::string& folder);
    void Read();
    void Settle();

    std::string folder_;
    std::function<void()> changed_;
    boost::asio::posix::stream_descriptor descriptor_;
    boost::asio::steady_timer timer_;
    std::map<int, std::string> watches_; // watch descriptor -> folder
    std::array<char, 16 * 1024> buffer_{};
    bool pending_ = false;
};

} // namespace wq::host
