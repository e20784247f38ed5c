#pragma once

// Loopback peers for the link tests: a WebSocket client and a one-shot HTTP
// server, both on 127.0.0.1 only, built from Boost.Asio and Boost.Beast.
#include "core/NoteData.h"

// Boost.Beast's async_write defaults a pointer parameter to 0.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace linktest
{
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

// Polls a condition on the calling thread for up to a generous deadline; the
// deadline only keeps a broken build from hanging, it measures nothing.
inline bool eventually (const std::function<bool()>& condition, int deadlineMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// A port that was free a moment ago (bound to 0, then released).
inline int freeLoopbackPort()
{
    net::io_context ioc;
    tcp::acceptor acceptor (ioc, tcp::endpoint (net::ip::make_address ("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// The local addresses of listening TCP sockets on a port, as /proc/net/tcp
// shows them (hex, host byte order for IPv4 on x86: 0100007F is 127.0.0.1).
inline std::vector<std::string> listeningAddresses (int port)
{
    std::vector<std::string> found;
    std::ifstream table ("/proc/net/tcp");
    std::string line;
    std::getline (table, line);

    char portHex[8];
    std::snprintf (portHex, sizeof (portHex), "%04X", port);

    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;

        if (state == "0A" && local.size() == 13 && local.substr (9) == portHex)
            found.push_back (local.substr (0, 8));
    }

    return found;
}

// A blocking WebSocket client of the link.
class Client
{
public:
    explicit Client (int port, const std::string& origin = {})
    {
        tcp::resolver resolver (ioc);
        beast::get_lowest_layer (ws).connect (tcp::endpoint (net::ip::make_address ("127.0.0.1"), (unsigned short) port));

        if (! origin.empty())
            ws.set_option (websocket::stream_base::decorator ([origin] (websocket::request_type& req)
            {
                req.set (http::field::origin, origin);
            }));

        ws.handshake ("127.0.0.1:" + std::to_string (port), "/", handshakeError);
    }

    bool isOpen() const { return ! handshakeError && ws.is_open(); }
    beast::error_code handshakeError;

    void send (const std::string& text)
    {
        ws.text (true);
        ws.write (net::buffer (text));
    }

    // Bytes straight onto the connection, below the WebSocket framing.
    bool sendRaw (const std::string& bytes)
    {
        beast::error_code ec;
        net::write (beast::get_lowest_layer (ws).socket(), net::buffer (bytes), ec);
        return ! ec;
    }

    // A ping or a pong with no payload, unasked; false once the connection
    // has gone.
    bool sendControl (websocket::frame_type kind)
    {
        beast::error_code ec;

        if (kind == websocket::frame_type::ping)
            ws.ping ({}, ec);
        else
            ws.pong ({}, ec);

        return ! ec;
    }

    // Reads until the server ends the connection; the error says how it ended.
    beast::error_code readUntilClosed()
    {
        beast::flat_buffer buffer;
        beast::error_code ec;

        while (! ec)
            ws.read (buffer, ec);

        return ec;
    }

    void close()
    {
        beast::error_code ignored;
        ws.close (websocket::close_code::normal, ignored);
        beast::flat_buffer buffer;
        while (! ignored)
            ws.read (buffer, ignored);
    }

private:
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws { ioc };
};

// A loopback HTTP server answering every request with one fixed body, and
// keeping what it received. Runs its own thread until destroyed.
class HttpStub
{
public:
    struct Received
    {
        std::string method, target, contentType, body;
        int contentTypeCount = 0;
    };

    // A different answer for one target, a redirect when location is set.
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string location;
    };

    explicit HttpStub (std::string responseBody, bool answer = true, int statusCode = 200)
        : body (std::move (responseBody)), answers (answer), status (statusCode)
    {
        acceptor.open (tcp::v4());
        acceptor.bind (tcp::endpoint (net::ip::make_address ("127.0.0.1"), 0));
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
        thread = std::thread ([this] { ioc.run(); });
    }

    ~HttpStub()
    {
        ioc.stop();
        thread.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string (port); }

    std::vector<Received> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    int connections() const { return accepted.load(); }

    void route (const std::string& target, Reply reply)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        routes[target] = std::move (reply);
    }

private:
    struct Exchange
    {
        explicit Exchange (tcp::socket s) : stream (std::move (s)) {}
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
    };

    void accept()
    {
        acceptor.async_accept ([this] (beast::error_code ec, tcp::socket socket)
        {
            if (ec)
                return;

            ++accepted;
            auto exchange = std::make_shared<Exchange> (std::move (socket));
            http::async_read (exchange->stream, exchange->buffer, exchange->request,
                              [this, exchange] (beast::error_code readError, size_t)
                              {
                                  if (readError)
                                      return;

                                  record (exchange->request);

                                  if (! answers)
                                  {
                                      held.push_back (exchange); // never answered
                                      return;
                                  }

                                  Reply reply { status, body, {} };
                                  {
                                      const std::lock_guard<std::mutex> lock (mutex);
                                      if (const auto it = routes.find (std::string (exchange->request.target())); it != routes.end())
                                          reply = it->second;
                                  }

                                  exchange->response.result ((unsigned) reply.status);
                                  exchange->response.version (exchange->request.version());
                                  exchange->response.set (http::field::content_type, "application/json");
                                  if (! reply.location.empty())
                                      exchange->response.set (http::field::location, reply.location);
                                  exchange->response.keep_alive (false);
                                  exchange->response.body() = reply.body;
                                  exchange->response.prepare_payload();
                                  http::async_write (exchange->stream, exchange->response,
                                                     [exchange] (beast::error_code, size_t)
                                                     {
                                                         beast::error_code ignored;
                                                         exchange->stream.socket().shutdown (tcp::socket::shutdown_both, ignored);
                                                     });
                              });
            accept();
        });
    }

    void record (const http::request<http::string_body>& request)
    {
        Received r;
        r.method = std::string (request.method_string());
        r.target = std::string (request.target());
        r.body = request.body();

        for (const auto& field : request)
        {
            if (beast::iequals (field.name_string(), "content-type"))
            {
                ++r.contentTypeCount;
                r.contentType = std::string (field.value());
            }
        }

        const std::lock_guard<std::mutex> lock (mutex);
        received.push_back (r);
    }

    std::string body;
    bool answers;
    int status;
    net::io_context ioc;
    tcp::acceptor acceptor { ioc };
    std::thread thread;
    int port = 0;
    std::atomic<int> accepted { 0 };
    mutable std::mutex mutex;
    std::vector<Received> received;
    std::map<std::string, Reply> routes;
    std::vector<std::shared_ptr<Exchange>> held;
};

// Environment changes undone at the end of a test.
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second.has_value())
                setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv (it->first.c_str());
        }
    }

    void set (const std::string& name, const std::string& value)
    {
        remember (name);
        setenv (name.c_str(), value.c_str(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        unsetenv (name.c_str());
    }

private:
    void remember (const std::string& name)
    {
        const char* old = std::getenv (name.c_str());
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A one-track Standard MIDI File with the given notes (tick, length, key).
struct TickNote
{
    int tick, length, key;
};

inline std::string midiFileBase64 (short timeFormat, std::initializer_list<TickNote> notes, int channel = 1)
{
    juce::MidiMessageSequence track;

    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, n.key, (juce::uint8) 77), n.tick);
        track.addEvent (juce::MidiMessage::noteOff (channel, n.key), n.tick + n.length);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    if (timeFormat < 0)
        file.setSmpteTimeFormat (-timeFormat, 40);
    else
        file.setTicksPerQuarterNote (timeFormat);

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize()).toStdString();
}

inline std::string auditionMessage (const std::string& data, const std::string& type = "AUDITION_UPDATE",
                                    const std::string& name = "phrase")
{
    return "{\"type\":\"" + type + "\",\"payload\":{\"data\":\"" + data + "\",\"name\":\"" + name + "\"}}";
}
} // namespace linktest
