/*
 * Implements the transport calls of HttpConnection once for both stream types, with the
 * differences settled at compile time. Each asynchronous call starts one operation and passes its
 * result to the given handler, while the captured pointers keep the buffers alive until then.
 * Cancelling, closing and reading the addresses go to the TCP layer, which get_lowest_layer finds
 * under TLS as well.
 */
#pragma once
// The transport of an HttpConnection: plain TCP (boost::beast::tcp_stream) or TLS over it
// (boost::beast::ssl_stream<tcp_stream>). Only the I/O primitives live here; the request logic is the base's.

#include "host/HttpConnection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <type_traits>
#include <utility>

namespace wq::host {

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// Must be owned by a shared_ptr before the first ReadSome, which calls shared_from_this.
template <class Stream> class StreamConnection : public HttpConnection {
public:
    // `args` make the stream: the accepted socket, and for TLS the context.
    template <class... Args>
    explicit StreamConnection(Host& host, Args&&... args)
        : HttpConnection(host, std::is_same_v<Stream, TlsStream>), stream_(std::forward<Args>(args)...) {}

protected:
    void Handshake(std::function<void(const boost::system::error_code&)> handler) override {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(
                boost::asio::ssl::stream_base::server,
                [handler = std::move(handler)](const boost::system::error_code& ec) { handler(ec); });
        } else {
            // Plain TCP has nothing to negotiate, but the handler is still posted rather than
            // called here, so that it runs after Handshake has returned, as it does with TLS.
            boost::asio::post(stream_.get_executor(), [handler = std::move(handler)] { handler({}); });
        }
    }
    void ReadSome(std::size_t size, Handler handler) override {
        // The read writes straight into the space prepared in `buffer_`, so `self` holds the
        // connection until it ends. The bytes count as content only after commit, which therefore
        // comes before the handler.
        stream_.async_read_some(buffer_.prepare(size), [self = shared_from_this(), this, handler = std::move(handler)](
                                                           const boost::system::error_code& ec, std::size_t n) {
            buffer_.commit(n);
            handler(ec, n);
        });
    }
    void Write(std::shared_ptr<const std::string> bytes, std::shared_ptr<const std::string> more,
               Handler handler) override {
        // Sends both strings in order as one write; without `more` the second buffer is empty. The
        // buffers only point at the strings, so the lambda keeps both pointers until everything is
        // sent or the write fails.
        const std::array<boost::asio::const_buffer, 2> buffers = {
            boost::asio::buffer(*bytes), more ? boost::asio::buffer(*more) : boost::asio::const_buffer()};
        boost::asio::async_write(stream_, buffers,
                                 [bytes, more, handler = std::move(handler)](const boost::system::error_code& ec,
                                                                             std::size_t n) { handler(ec, n); });
    }
    void CancelTransport() override {
        boost::system::error_code ignored;
        // Pending operations end with an error passed to their handlers; the socket itself stays
        // open.
        boost::beast::get_lowest_layer(stream_).socket().cancel(ignored);
    }
    void CloseTransport() override {
        boost::system::error_code ignored;
        auto& socket = boost::beast::get_lowest_layer(stream_).socket();
        // The peer may already have gone, so a failed shutdown is ignored and the close follows
        // regardless.
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        boost::beast::get_lowest_layer(stream_).close();
    }
    boost::asio::any_io_executor Executor() override { return stream_.get_executor(); }
    void Endpoints(std::string& localAddress, std::uint16_t& localPort, std::string& remoteAddress,
                   std::uint16_t& remotePort) override {
        // After a disconnect the socket may no longer know an address; that pair of outputs then
        // keeps the values the caller gave.
        boost::system::error_code ec;
        auto& socket = boost::beast::get_lowest_layer(stream_).socket();
        if (const auto local = socket.local_endpoint(ec); !ec) {
            localAddress = local.address().to_string();
            localPort = local.port();
        }
        if (const auto remote = socket.remote_endpoint(ec); !ec) {
            remoteAddress = remote.address().to_string();
            remotePort = remote.port();
        }
    }

private:
    Stream stream_;
};

} // namespace wq::host
