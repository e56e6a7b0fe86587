#pragma once
// Plain HTTP requests to a server on 127.0.0.1, as another device would send them. Compiled
// once in moxa_test_support, so a test includes no HTTP library.
//
//   HttpClient client(server.port());
//   auto r = client.PostForm("/tw/accountapi/GetVersion", {{"Platform", "3"}});
//   if (r && r->status == 200) ... r->body ...
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxa::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of a header (any case), empty when the answer has none.
  std::string Header(std::string_view name) const;
};

class HttpClient {
 public:
  // Each request on a connection of its own, or with `keepAlive` all on one kept open, sent
  // without delay as libcurl does, and failed when an answer takes over five seconds (a
  // starved server fails the test instead of hanging it).
  explicit HttpClient(int port, bool keepAlive = false);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Empty when no answer came (refused, closed, timed out).
  std::optional<HttpReply> Get(const std::string& path);
  std::optional<HttpReply> Head(const std::string& path);
  std::optional<HttpReply> Post(const std::string& path, const std::string& body, const std::string& contentType);
  // A form: URL-encoded, or multipart when asked.
  std::optional<HttpReply> PostForm(const std::string& path, const Fields& fields, bool multipart = false);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace moxa::test
