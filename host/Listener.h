#pragma once
// One listening socket of the host, for one (address, port) of the routing table, plain or TLS. It accepts on its
// own strand and hands each connection, on the next of the host's event loops, to the host; while the host is at its
// connection bound it stops accepting, so further clients wait in the kernel's backlog until Resume.

#include "host/RoutingTable.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

namespace wq::host {

class Host;

class Listener : public std::enable_shared_from_this<Listener> {
public:
    // `tls`: the context of a TLS listener, nullptr for plain HTTP.
    Listener(Host& host, boost::asio::io_context& io, RoutingTable::Endpoint endpoint,
             std::shared_ptr<boost::asio::ssl::context> tls);

    // Binds and listens; raises a std::system_error naming the reason (the port is taken, …) when it cannot.
    void Open();
    // Begins accepting.
    void Start();
    void Close();
    // Accepts again after the host was at its connection bound.
    void Resume();

    const RoutingTable::Endpoint& Where() const noexcept { return endpoint_; }
    bool Secure() const noexcept { return tls_ != nullptr; }

private:
    void Accept();

    Host& host_;
    const RoutingTable::Endpoint endpoint_;
    std::shared_ptr<boost::asio::ssl::context> tls_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    bool paused_ = false;
    bool closed_ = false;
};

} // namespace wq::host
