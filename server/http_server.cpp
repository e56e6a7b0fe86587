/*
 * Runs an HTTP/1 server on a pool of threads that share one io_context. The acceptor has a strand
 * of its own and admits connections up to a limit per address; each becomes a Session on its own
 * strand, so a session's state needs no lock. A session goes round WaitForRequest, ReadHeader,
 * ReadBody, Handle and Answer until it closes, while a refused request leads through Refuse to
 * Drain. Pending callbacks keep a session alive, and its destructor gives its place back. The
 * mutex guards the two maps that threads share, and Stop closes what is idle, then joins the
 * threads.
 */
#include "server/http_server.h"

#include "engine/log.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace moxa::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Ms = std::chrono::milliseconds;

constexpr int kListenBacklog = 1024;
constexpr std::size_t kFirstRead = 16 << 10;
// A refused request's rest is read and dropped for at most this long before the connection
// closes: closing with unread data would reset it, and the client might never read the answer.
constexpr Ms kLingerTime{1000};
// After a failed accept (out of descriptors, most likely) the next one waits this long.
constexpr Ms kAcceptRetry{50};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a request target: up to its query, percent escapes decoded (a broken one is
// kept as it stands).
std::string PathOf(beast::string_view target) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the path. "/a%20b?x=1"
  // gives "/a b", and "/a%zz" stays as it is. Unlike in a form, "+" is not turned into a space.
  auto query = target.find('?');
  if (query != beast::string_view::npos) target = target.substr(0, query);
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
      i += 2;
    } else {
      path += target[i];
    }
  }
  return path;
}

// Errors of a request that is not HTTP, as opposed to a connection that ended or timed out.
bool IsMalformed(const beast::error_code& ec) {
  // Errors of the socket and its timeouts have other categories. The three excluded below share
  // the category of the parser's errors but mean that the input ended early, where nobody may be
  // left to answer.
  if (ec.category() != http::make_error_code(http::error::bad_target).category()) return false;
  return ec != http::error::end_of_stream && ec != http::error::partial_message && ec != http::error::need_more;
}

}  // namespace

// The state behind HttpServer: the listening socket, the threads and the bookkeeping of open
// connections. Callbacks of the acceptor hold a plain `this`, which works because Stop joins the
// threads before the object ends.
class HttpServer::Impl {
 public:
  Impl(HttpOptions o, HttpHandlers h) : options(o), handlers(std::move(h)) {}

  class Session;

  bool Listen(const std::string& address, int port, std::string& error);
  void Stop();
  void Accept();
  void OnAccept(const beast::error_code& ec, tcp::socket socket);
  void Forget(Session* session, const std::string& peer);

  const HttpOptions options;
  const HttpHandlers handlers;
  // Set once and never cleared, so a stopped server can't listen again. Sessions read it from
  // their own strands, hence the atomic.
  std::atomic<bool> stopping{false};
  std::atomic<bool> listening{false};
  int port = 0;

  // Declared before the context, whose end may still end sessions that use them.
  std::mutex mutex;
  // Open connections by client address, guarded by `mutex`. An entry is removed when its count
  // reaches 0, so the map does not grow with every address ever seen.
  std::unordered_map<std::string, std::size_t> perAddress;
  // Weak, so that the map does not keep a finished session alive; Stop uses it to reach those
  // still open. Guarded by `mutex`.
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  asio::io_context ioc;
  tcp::acceptor acceptor{asio::make_strand(ioc)};
  // Shares the acceptor's strand, so its callback never runs alongside OnAccept.
  asio::steady_timer retry{acceptor.get_executor()};
  std::vector<std::thread> threads;
};

// One connection: its requests one after another, each read whole, handled and answered.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket, std::string peer)
      : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {}
  // Runs when the last callback holding the session is gone, on whichever thread that is. Forget
  // takes the mutex, so the last reference must not be dropped while it is held.
  ~Session() { server_.Forget(this, peer_); }

  void Start() { WaitForRequest(); }

  // Runs on the connection's strand: an idle connection or one still receiving its request
  // closes now; one whose answer is being made closes once that is sent.
  void OnStop() {
    if (state_ != State::Busy) Close();
  }

  asio::any_io_executor executor() { return stream_.get_executor(); }

 private:
  // OnStop reads this to decide whether to close at once. Busy lasts from a complete or refused
  // request until its answer is written.
  enum class State { Idle, Reading, Busy, Draining };

  void WaitForRequest() {
    state_ = State::Idle;
    // Catches a session that Stop did not see in its list, and one that finished its answer after
    // OnStop had left it alone.
    if (server_.stopping) return Close();
    if (buffer_.size() > 0) return ReadHeader();  // the next request came with the last one
    buffer_.shrink_to_fit();                      // an idle connection keeps no buffer
    stream_.expires_after(server_.options.idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                              self->buffer_.commit(n);
                              if (ec) return self->Close();
                              self->ReadHeader();
                            });
  }

  // The deadline of the whole request runs from its first byte.
  void ReadHeader() {
    state_ = State::Reading;
    // A parser serves one message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    parser_->body_limit(server_.options.bodyLimit);
    stream_.expires_after(server_.options.requestTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](const beast::error_code& ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(const beast::error_code& ec) {
    if (ec) return OnReadError(ec);
    const auto& req = parser_->get();
    // A client that sends this header may hold its body back until it gets the interim answer, so
    // the answer goes out before the body is read. If the request is already complete there is
    // nothing to wait for.
    if (!parser_->is_done() && beast::iequals(req[http::field::expect], "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      // `go` is captured so that the message lives until the write is over.
      http::async_write(stream_, *go, [self = shared_from_this(), go](const beast::error_code& ec, std::size_t) {
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
      if (ec) return self->OnReadError(ec);
      self->Handle();
    });
  }

  // Limits and broken syntax get an answer; other errors just end the connection.
  void OnReadError(const beast::error_code& ec) {
    if (ec == http::error::body_limit) return Refuse(413);
    if (ec == http::error::header_limit) return Refuse(431);
    if (IsMalformed(ec)) return Refuse(400);
    Close();  // the client left, or missed the deadline
  }

  void Handle() {
    state_ = State::Busy;
    stream_.expires_never();
    // The message is moved out of the parser, which is then freed before the handler runs.
    auto msg = parser_->release();
    parser_.reset();
    HttpRequest request;
    request.method = std::string(msg.method_string());
    request.path = PathOf(msg.target());
    request.contentType = std::string(msg[http::field::content_type]);
    request.body = std::move(msg.body());
    request.peer = peer_;
    HttpResponse response;
    try {
      // Runs on the connection's strand and holds one pool thread until it returns, so as many
      // slow handlers as there are threads hold up all other connections. An exception becomes a
      // 500 answer and the connection goes on.
      response = server_.handlers.handle(request);
    } catch (const std::exception& e) {
      engine::Log::Errorf("<HttpServer.Handle> {} {}: {}", request.method, request.path, e.what());
      response = server_.handlers.refuse(500);
    }
    Answer(std::move(response), msg.version(), msg.keep_alive(), msg.method() == http::verb::head, false);
  }

  // A request turned away by this layer: answered, then the connection closes.
  void Refuse(int status) {
    state_ = State::Busy;
    stream_.expires_never();
    // The parser may have failed before it read a version, which then is 0; the answer falls back
    // to 11, meaning HTTP/1.1.
    unsigned version = parser_ ? parser_->get().version() : 11;
    // What is read of a refused request, kept or dropped, stays within one body's worth.
    std::size_t received = parser_ ? parser_->get().body().size() : 0;
    // With a body limit of 1000 and 300 bytes already in the body, Drain may drop up to 700 more.
    drainBudget_ = server_.options.bodyLimit > received ? server_.options.bodyLimit - received : 0;
    parser_.reset();
    Answer(server_.handlers.refuse(status), version ? version : 11, false, false, true);
  }

  // Chooses the form of the answer: a file sent from disk, a text, or headers alone for HEAD.
  // `linger` asks for Drain after the last byte in place of an immediate close or the next
  // request.
  void Answer(HttpResponse res, unsigned version, bool keepAlive, bool head, bool linger) {
    // During a stop the client is told that the connection closes.
    keepAlive = keepAlive && !server_.stopping;
    if (!res.file.empty()) {
      http::file_body::value_type file;
      beast::error_code ec;
      // Opened before any header is sent, so a file that can't be opened can still become a 404.
      file.open(res.file.c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        auto size = file.size();
        if (head) return Write(Head(res, version, keepAlive, size), linger);
        auto m = std::make_shared<http::response<http::file_body>>(static_cast<http::status>(res.status), version);
        Fill(*m, res, keepAlive);
        m->body() = std::move(file);
        m->prepare_payload();
        return Write(std::move(m), linger);
      }
      res = server_.handlers.refuse(404);
    }
    if (head) return Write(Head(res, version, keepAlive, res.body.size()), linger);
    auto m = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(res.status), version);
    Fill(*m, res, keepAlive);
    m->body() = std::move(res.body);
    m->prepare_payload();
    Write(std::move(m), linger);
  }

  // Later settings win: a header in `res.headers` replaces the content type set above it, and
  // `keepAlive` has the last word on the connection.
  template <typename Message>
  static void Fill(Message& m, const HttpResponse& res, bool keepAlive) {
    if (!res.contentType.empty()) m.set(http::field::content_type, res.contentType);
    for (const auto& [name, value] : res.headers) m.set(name, value);
    m.keep_alive(keepAlive);
  }

  // The answer to a HEAD request: the headers of the answer to a GET.
  static std::shared_ptr<http::response<http::empty_body>> Head(const HttpResponse& res, unsigned version,
                                                                bool keepAlive, std::uint64_t size) {
    auto m = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(res.status), version);
    Fill(*m, res, keepAlive);
    // The message has an empty body, so the length a GET would have is set by hand;
    // prepare_payload would work it out from the empty body.
    m->content_length(size);
    return m;
  }

  // Written a piece at a time, each with its own deadline: a large file to a slow reader may
  // take long, a reader that takes nothing may not.
  template <typename Body>
  void Write(std::shared_ptr<http::response<Body>> m, bool linger) {
    // The serializer refers to the message without owning it, so WriteSome carries both pointers
    // through each callback.
    auto sr = std::make_shared<http::response_serializer<Body>>(*m);
    WriteSome(std::move(m), std::move(sr), linger);
  }

  template <typename Body>
  void WriteSome(std::shared_ptr<http::response<Body>> m, std::shared_ptr<http::response_serializer<Body>> sr,
                 bool linger) {
    stream_.expires_after(server_.options.sendTimeout);
    http::async_write_some(stream_, *sr,
                           [self = shared_from_this(), m, sr, linger](const beast::error_code& ec, std::size_t) {
                             if (ec) return self->Close();
                             // Calling WriteSome again also sets a new deadline. With 30 seconds
                             // per piece, a transfer of ten minutes is fine as long as each piece
                             // gets through in time.
                             if (!sr->is_done()) return self->WriteSome(m, sr, linger);
                             if (linger) return self->Drain();
                             if (!m->keep_alive()) return self->Close();
                             self->WaitForRequest();
                           });
  }

  // Reads and drops what the client still sends, for a moment and within the budget.
  void Drain() {
    state_ = State::Draining;
    // OnStop does nothing to a Busy session, so a stop that came while the refusal was being
    // written is noticed here.
    if (server_.stopping) return Close();
    beast::error_code ec;
    // Ends the sending side only: the client sees the end of the answer while its own data can
    // still be read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    // Bytes already waiting in the buffer count against the budget as well. With 700 allowed and
    // 200 buffered, 500 are left for DrainSome.
    if (buffer_.size() >= drainBudget_) return Close();
    drainBudget_ -= buffer_.size();
    buffer_.clear();
    buffer_.shrink_to_fit();
    drain_ = std::make_unique<std::array<char, 16 << 10>>();
    // Set once for the whole drain. DrainSome does not renew it, so a client that keeps trickling
    // data can't stretch the time.
    stream_.expires_after(kLingerTime);
    DrainSome();
  }

  void DrainSome() {
    stream_.async_read_some(asio::buffer(*drain_),
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                              if (ec || n >= self->drainBudget_) return self->Close();
                              self->drainBudget_ -= n;
                              self->DrainSome();
                            });
  }

  // May be called more than once. Closing cancels a pending operation, whose callback then arrives
  // with an error and calls this again; errors from shutting down a closed socket are ignored.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string peer_;
  State state_ = State::Idle;
  std::size_t drainBudget_ = 0;
  std::unique_ptr<std::array<char, 16 << 10>> drain_;
};

// Binds, starts accepting and then launches the threads. On failure the acceptor is closed again,
// so a later call can try another address.
bool HttpServer::Impl::Listen(const std::string& address, int requestedPort, std::string& error) {
  auto fail = [&](const beast::error_code& ec) {
    error = "can't listen on " + address + ":" + std::to_string(requestedPort) + " (" + ec.message() + ")";
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  };
  if (listening || stopping) {
    error = "the server was started before";
    return false;
  }
  beast::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) return fail(ec);
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(requestedPort));
  // Only the quick rebind after a restart; no second server may share the port.
  if (acceptor.open(endpoint.protocol(), ec) || acceptor.set_option(asio::socket_base::reuse_address(true), ec) ||
      acceptor.bind(endpoint, ec) || acceptor.listen(kListenBacklog, ec)) {
    return fail(ec);
  }
  // Read back from the socket because a requested port of 0 gets its number at binding.
  port = acceptor.local_endpoint(ec).port();
  listening = true;
  // Must come before the threads start: run() returns at once when the context has no work, and
  // this pending accept is its first.
  Accept();
  for (int i = 0; i < options.threads; ++i) {
    threads.emplace_back([this] {
      // An exception from a callback leaves run(). The loop logs it and goes back in, so the pool
      // does not lose a thread.
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& e) {
          engine::Log::Errorf("<HttpServer.Run> {}", e.what());
        }
      }
    });
  }
  return true;
}

// Takes one connection; OnAccept calls it again for the next. The new socket is given its own
// strand, which becomes the session's executor.
void HttpServer::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(ioc),
                        [this](const beast::error_code& ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(const beast::error_code& ec, tcp::socket socket) {
  // Returning without another Accept ends the chain, so the context can run out of work and the
  // threads can finish.
  if (stopping || ec == asio::error::operation_aborted) return;
  if (ec) {
    engine::Log::Warningf("<HttpServer.Accept> {}", ec.message());
    retry.expires_after(kAcceptRetry);
    retry.async_wait([this](const beast::error_code& waited) {
      if (!waited && !stopping) Accept();
    });
    return;
  }
  beast::error_code peerError;
  // Fails if the client has already gone; the socket is then closed without being counted.
  std::string peer = socket.remote_endpoint(peerError).address().to_string();
  bool admitted = false;
  if (!peerError) {
    std::lock_guard lock(mutex);
    // Creates a count of 0 for a new address. With a limit of 2 the third connection from one
    // address is turned away, and the count stays at 2.
    std::size_t& open = perAddress[peer];
    admitted = open < options.connectionsPerAddress;
    if (admitted)
      ++open;
    else if (open == 0)
      perAddress.erase(peer);
  }
  if (admitted) {
    // Sends small answers at once instead of letting the system hold them back to fill a packet.
    socket.set_option(tcp::no_delay(true), peerError);
    auto session = std::make_shared<Session>(*this, std::move(socket), std::move(peer));
    {
      std::lock_guard lock(mutex);
      sessions.emplace(session.get(), session);
    }
    // This code runs on the acceptor's strand, so Start is posted to the session's own.
    asio::post(session->executor(), [session] { session->Start(); });
  } else {
    beast::error_code ignored;
    socket.close(ignored);
  }
  Accept();
}

void HttpServer::Impl::Forget(Session* session, const std::string& peer) {
  std::lock_guard lock(mutex);
  sessions.erase(session);
  auto it = perAddress.find(peer);
  if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
}

// Does nothing if no threads run, which covers a server that never listened and a second call. It
// waits for the threads, so it must not be called from a request handler, which would wait for
// itself.
void HttpServer::Impl::Stop() {
  if (threads.empty()) return;
  // Set before the list of sessions is taken, so that a session added too late for the list sees
  // the flag when it starts.
  stopping = true;
  // The acceptor is not made for use from several threads at once, so it is closed on its own
  // strand.
  asio::post(acceptor.get_executor(), [this] {
    beast::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
  });
  // The references are moved out of the locked block. Dropping the last one there would run
  // Forget, which locks the same mutex, and the thread would block itself.
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(mutex);
    for (auto& [raw, weak] : sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) asio::post(s->executor(), [s] { s->OnStop(); });
  open.clear();
  // A thread ends when run() has no work left, that is, once the accepting has stopped and the
  // open sessions have closed. Answers in progress are therefore sent first, and a slow handler
  // delays the return.
  for (auto& t : threads) t.join();
  threads.clear();
  listening = false;
}

HttpServer::HttpServer(HttpOptions options, HttpHandlers handlers)
    : impl_(std::make_shared<Impl>(options, std::move(handlers))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(const std::string& address, int port, std::string& error) {
  return impl_->Listen(address, port, error);
}

void HttpServer::Stop() { impl_->Stop(); }

int HttpServer::port() const { return impl_->port; }

// Turns false as soon as Stop begins, while answers may still be going out.
bool HttpServer::running() const { return impl_->listening && !impl_->stopping; }

}  // namespace moxa::server
