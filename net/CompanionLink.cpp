#include "net/CompanionLink.h"

#include "net/CompanionMessage.h"
#include "core/AppFolders.h"

// Boost.Beast's async_write defaults a pointer parameter to 0.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>
#include <optional>
#include <string>
#include <thread>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

struct CompanionLink::Server
{
    explicit Server (CompanionLink& l) : link (l) {}

    ~Server()
    {
        ioc.stop();

        if (thread.joinable())
            thread.join();
        // The io_context goes last: destroying it drops the handlers still
        // pending, and with them every session and its socket.
    }

    void accept();

    CompanionLink& link;
    int openSockets = 0; // I/O thread only; outlives ioc, whose teardown ends sessions
    int port = 0;
    net::io_context ioc { 1 };
    tcp::acceptor acceptor { ioc };
    net::steady_timer acceptRetry { ioc };
    std::thread thread;
};

class CompanionLink::Session : public std::enable_shared_from_this<Session>
{
public:
    Session (Server& s, tcp::socket socket)
        : server (s), stream (std::move (socket)), idleTimer (stream.get_executor())
    {
        ++server.openSockets;
    }

    ~Session()
    {
        --server.openSockets;
    }

    void run()
    {
        // The whole upgrade request must arrive within the handshake time.
        stream.expires_after (std::chrono::seconds (handshakeTimeoutSeconds));
        parser.emplace();
        parser->header_limit (16 * 1024);
        parser->body_limit (0);
        http::async_read (stream, buffer, *parser,
                          [self = shared_from_this()] (beast::error_code ec, size_t) { self->onRequest (ec); });
    }

private:
    void onRequest (beast::error_code ec)
    {
        if (ec)
            return;

        request = parser->release();

        if (! websocket::is_upgrade (request))
            return;

        if (const auto origin = request.find (http::field::origin); origin != request.end()
                                                                   && isWebPageOrigin (std::string_view (origin->value().data(), origin->value().size())))
        {
            refusal.emplace (http::status::forbidden, request.version());
            refusal->set (http::field::connection, "close");
            refusal->prepare_payload();
            http::async_write (stream, *refusal,
                               [self = shared_from_this()] (beast::error_code, size_t)
                               {
                                   beast::error_code ignored;
                                   self->stream.socket().shutdown (tcp::socket::shutdown_both, ignored);
                               });
            return;
        }

        ws.emplace (std::move (stream));
        beast::get_lowest_layer (*ws).expires_never();

        // The stream pings a peer that has sent nothing for half the idle
        // time and gives up on one that sends nothing at all; the idle timer
        // below also ends one that trickles bytes but never a whole message,
        // and one that sends only control frames.
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = std::chrono::seconds (handshakeTimeoutSeconds);
        timeouts.idle_timeout = server.link.idleTimeout;
        timeouts.keep_alive_pings = true;
        ws->set_option (timeouts);
        ws->read_message_max (maxMessageBytes);
        ws->control_callback ([this] (websocket::frame_type kind, beast::string_view)
        {
            // Pings and pongs cost a peer nothing: they keep a connection only
            // once it has shown itself a companion by sending a message.
            if (kind != websocket::frame_type::close && sentMessage)
                stillAlive();
        });

        ws->async_accept (request, [self = shared_from_this()] (beast::error_code acceptError) { self->onAccept (acceptError); });
    }

    void onAccept (beast::error_code ec)
    {
        if (ec)
            return;

        opened = true;
        server.link.clientCount.fetch_add (1);
        buffer.clear();
        stillAlive();
        watchIdle();
        read();
    }

    void stillAlive()
    {
        // Moving the expiry ends the pending wait, which then waits anew.
        idleTimer.expires_after (server.link.idleTimeout);
    }

    void watchIdle()
    {
        // Holds the session weakly: a timer must not keep a finished
        // connection, and with it a place, alive.
        idleTimer.async_wait ([weak = weak_from_this()] (beast::error_code)
        {
            const auto self = weak.lock();

            if (self == nullptr || ! self->opened)
                return;

            if (self->idleTimer.expiry() > std::chrono::steady_clock::now())
            {
                self->watchIdle();
                return;
            }

            // Ends the pending read, and with it this session.
            beast::error_code ignored;
            beast::get_lowest_layer (*self->ws).socket().close (ignored);
        });
    }

    void read()
    {
        ws->async_read (buffer, [self = shared_from_this()] (beast::error_code ec, size_t) { self->onRead (ec); });
    }

    void onRead (beast::error_code ec)
    {
        if (ec)
        {
            // Closed by the peer, too large, or broken: this connection ends.
            closed();
            return;
        }

        sentMessage = true;
        stillAlive();

        if (server.link.acceptMessages.load())
        {
            const auto data = buffer.cdata();

            if (! server.link.handleMessage (static_cast<const char*> (data.data()), data.size()))
            {
                closed(); // returning without a pending read ends the session and its socket
                return;
            }
        }

        buffer.consume (buffer.size());
        read();
    }

    void closed()
    {
        if (! opened)
            return;

        opened = false;
        idleTimer.cancel();
        auto& count = server.link.clientCount;

        if (count.fetch_sub (1) <= 0)
            count.store (0);
    }

    Server& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    http::request<http::empty_body> request;
    std::optional<http::response<http::empty_body>> refusal;
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    net::steady_timer idleTimer;
    bool opened = false;
    bool sentMessage = false;
};

void CompanionLink::Server::accept()
{
    acceptor.async_accept ([this] (beast::error_code ec, tcp::socket socket)
    {
        if (ec == net::error::operation_aborted || ! acceptor.is_open())
            return;

        if (ec)
        {
            // Out of descriptors, say: the connection stays queued and would
            // fail again at once, so the next try waits.
            link.failedAccepts.fetch_add (1);
            acceptRetry.expires_after (acceptRetryDelay);
            acceptRetry.async_wait ([this] (beast::error_code waitError)
            {
                if (! waitError && acceptor.is_open())
                    accept();
            });
            return;
        }

        if (openSockets < maxConnections)
            std::make_shared<Session> (*this, std::move (socket))->run();
        else
            socket.close (ec); // full: this one is turned away

        accept();
    });
}

CompanionLink::CompanionLink (std::chrono::milliseconds idle) : idleTimeout (idle) {}

CompanionLink::~CompanionLink()
{
    stop();
}

void CompanionLink::setNotesCallback (NotesCallback callback)
{
    const std::lock_guard<std::mutex> lock (callbackMutex);
    onNotesReceived = std::move (callback);
}

bool CompanionLink::start()
{
    if (AppFolders::networkDisabled())
        return false;

    const auto host = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_COMPANION_HOST", defaultHost).trim();
    const auto portText = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_COMPANION_PORT", {}).trim();
    int port = defaultPort;

    if (portText.isNotEmpty())
    {
        if (! portText.containsOnly ("0123456789") || portText.length() > 5 || portText.getIntValue() > 65535)
            return false;

        port = portText.getIntValue();
    }

    return start (host.isEmpty() ? juce::String (defaultHost) : host, port);
}

bool CompanionLink::start (const juce::String& host, int port)
{
    if (server != nullptr)
        return true;

    if (port < 0 || port > 65535)
        return false;

    beast::error_code ec;
    const auto address = net::ip::make_address (host.toStdString(), ec);

    if (ec)
        return false;

    auto created = std::make_unique<Server> (*this);
    const tcp::endpoint endpoint (address, (unsigned short) port);
    auto& acceptor = created->acceptor;

    acceptor.open (endpoint.protocol(), ec);
    if (! ec) acceptor.set_option (net::socket_base::reuse_address (true), ec);
    if (! ec) acceptor.bind (endpoint, ec);
    if (! ec) acceptor.listen (listenBacklog, ec);

    if (ec)
        return false; // port taken or address unusable: the plug-in runs without the link

    created->port = acceptor.local_endpoint (ec).port();
    created->accept();

    created->thread = std::thread ([s = created.get()]
    {
        juce::Thread::setCurrentThreadName ("Companion link");

        // A handler that throws must not end the thread and strand the sockets.
        for (;;)
        {
            try
            {
                s->ioc.run();
                return;
            }
            catch (...)
            {
            }
        }
    });

    server = std::move (created);
    return true;
}

void CompanionLink::stop()
{
    if (server == nullptr)
        return;

    auto running = std::move (server);
    clientCount.store (0);
    running.reset(); // joins the I/O thread and closes every connection
    clientCount.store (0);
}

int CompanionLink::getPort() const noexcept
{
    return server != nullptr ? server->port : 0;
}

bool CompanionLink::handleMessage (const char* text, size_t length)
{
    NoteList notes;
    juce::String name;
    const auto decoded = CompanionMessage::decodeAudition (text, length, notes, name);

    if (decoded != CompanionMessage::Decoded::phrase)
        return decoded != CompanionMessage::Decoded::refused;

    NotesCallback callback;

    {
        const std::lock_guard<std::mutex> lock (callbackMutex);
        callback = onNotesReceived;
    }

    // Called outside the lock; stop() joins this thread before the owner of
    // the callback goes away.
    if (callback)
        callback (std::move (notes), name);

    return true;
}

bool CompanionLink::isWebPageOrigin (std::string_view origin)
{
    while (! origin.empty() && (origin.front() == ' ' || origin.front() == '\t'))
        origin.remove_prefix (1);

    std::string lower (origin);

    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);

    // "null" is what sandboxed frames and data: pages of a web page send.
    return lower.rfind ("http://", 0) == 0 || lower.rfind ("https://", 0) == 0 || lower.rfind ("null", 0) == 0;
}
