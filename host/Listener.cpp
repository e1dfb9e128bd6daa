#include "host/Listener.h"

#include "host/Host.h"
#include "host/StreamConnection.h"

#include <boost/asio/post.hpp>

#include <system_error>

namespace wq::host {

namespace {

constexpr auto kRetryAfterFailure = std::chrono::milliseconds(100);
constexpr int kBacklog = 1024;

} // namespace

Listener::Listener(Host& host, boost::asio::io_context& io, RoutingTable::Endpoint endpoint,
                   std::shared_ptr<boost::asio::ssl::context> tls)
    : host_(host), endpoint_(std::move(endpoint)), tls_(std::move(tls)), strand_(boost::asio::make_strand(io)),
      acceptor_(strand_), retry_(strand_) {}

void Listener::Open() {
    boost::system::error_code ec;
    const auto address = endpoint_.address.empty() ? boost::asio::ip::address_v4::any()
                                                   : boost::asio::ip::make_address(endpoint_.address, ec);
    if (ec) {
        throw std::system_error(ec, "the address " + endpoint_.address + " is not an IP address");
    }
    const boost::asio::ip::tcp::endpoint where(address, endpoint_.port);
    acceptor_.open(where.protocol());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor_.bind(where, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        throw std::system_error(ec, "cannot listen on " + where.address().to_string() + ":" +
                                        std::to_string(endpoint_.port));
    }
    acceptor_.listen(kBacklog);
}

void Listener::Start() {
    boost::asio::post(strand_, [self = shared_from_this()] { self->Accept(); });
}

void Listener::Close() {
    boost::asio::post(strand_, [self = shared_from_this()] {
        self->closed_ = true;
        boost::system::error_code ignored;
        self->retry_.cancel();
        self->acceptor_.close(ignored);
    });
}

void Listener::Resume() {
    boost::asio::post(strand_, [self = shared_from_this()] {
        if (self->paused_ && !self->closed_) {
            self->paused_ = false;
            self->Accept();
        }
    });
}

void Listener::Accept() {
    if (closed_) {
        return;
    }
    if (host_.AtConnectionBound()) {
        paused_ = true;
        return;
    }
    acceptor_.async_accept(host_.NextContext(), [self = shared_from_this()](const boost::system::error_code& ec,
                                                                            boost::asio::ip::tcp::socket socket) {
        if (self->closed_ || ec == boost::asio::error::operation_aborted) {
            return;
        }
        if (ec) {
            // Out of descriptors or the like: try again shortly rather than spin.
            self->retry_.expires_after(kRetryAfterFailure);
            self->retry_.async_wait([self](const boost::system::error_code& e) {
                if (!e) {
                    self->Accept();
                }
            });
            return;
        }
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        std::shared_ptr<HttpConnection> connection;
        if (self->tls_) {
            connection = std::make_shared<StreamConnection<TlsStream>>(self->host_, std::move(socket), *self->tls_);
        } else {
            connection = std::make_shared<StreamConnection<PlainStream>>(self->host_, std::move(socket));
        }
        self->host_.Adopt(connection);
        self->Accept();
    });
}

} // namespace wq::host
