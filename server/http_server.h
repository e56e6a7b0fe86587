#pragma once
// The game server's HTTP/1.1 layer, event-driven (Boost.Beast over Asio): an open connection,
// idle or slow, costs a socket and a buffer, never a thread. One fixed pool of threads runs
// the reading and writing of every connection and the handler of each complete request.
//
//   HttpServer http(options, {handle, refuse});
//   if (!http.Listen("127.0.0.1", 0, error)) ...;   // port 0 takes a free one
//   ... http.port() ...
//   http.Stop();  // idle and half-read connections close at once; answers being made go out
//
// Each request must bring its headers and body within `requestTimeout` of its first byte; a
// connection waiting for its next request closes after `idleTimeout`; an answer that makes no
// progress for `sendTimeout` is dropped. A body past `bodyLimit`, chunked or not, is answered
// 413 as soon as that shows (from its length, or once that much of it came), and the
// connection is closed; what the client still sends is read and dropped for a moment, so that
// it sees the answer.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace moxa::server {

struct HttpRequest {
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string path;    // the address without its query, percent escapes decoded
  std::string contentType;
  std::string body;
  std::string peer;  // the client's address, such as "127.0.0.1"
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // When set, the answer is this file, sent as the socket takes it (`body` is not used).
  std::filesystem::path file;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpOptions {
  int threads = 16;
  std::size_t bodyLimit = std::size_t{8} << 20;
  std::size_t headerLimit = std::size_t{16} << 10;
  std::chrono::milliseconds requestTimeout{30000};
  std::chrono::milliseconds idleTimeout{75000};
  std::chrono::milliseconds sendTimeout{30000};
  std::size_t connectionsPerAddress = 128;
};

struct HttpHandlers {
  // Answers a complete request; runs on one of the pool's threads. An exception is answered
  // with `refuse(500)`.
  std::function<HttpResponse(const HttpRequest&)> handle;
  // The answer to a request the layer turns away itself: 400 (not HTTP), 404 (a file that
  // can't be opened), 413 (a body too large), 431 (headers too large), 500.
  std::function<HttpResponse(int status)> refuse;
};

class HttpServer {
 public:
  HttpServer(HttpOptions options, HttpHandlers handlers);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving on the pool; false with `error` when the address can't be bound
  // or this server listened before.
  bool Listen(const std::string& address, int port, std::string& error);
  // Stops accepting, closes idle connections and those still receiving a request, lets the
  // answers being made go out, and waits for the pool. Idempotent.
  void Stop();
  int port() const;
  bool running() const;

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace moxa::server
