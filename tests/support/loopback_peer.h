#pragma once
// A plain HTTP peer on 127.0.0.1 with an ephemeral port, on its own thread: it answers each
// POST whose path matches a pattern with what a handler gives, for tests of what the client
// puts on the wire and of answers the real server never gives. Compiled once in
// moxa_test_support, so a test includes no HTTP library.
//
//   LoopbackPeer peer;
//   peer.OnPost(R"(/tw/(.*))", [](const PeerRequest& req) { return PeerAnswer{200, R"({"ResultCode":0})"}; });
//   settings.domainURL = peer.Url("");
#include "tests/support/http_client.h"

#include <functional>
#include <memory>
#include <string>

namespace moxa::test {

struct PeerRequest {
  std::string path;
  std::string body;  // as it came
  bool multipart = false;
  Fields fields;  // the form's fields in order, decoded, URL-encoded or multipart
};

struct PeerAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

class LoopbackPeer {
 public:
  LoopbackPeer();
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  // `pattern` is a regular expression over the whole path; the handler runs on the peer's thread.
  void OnPost(const std::string& pattern, std::function<PeerAnswer(const PeerRequest&)> handler);
  // Stops answering and closes the port (idempotent): an address where nothing answers.
  void Stop();
  std::string Url(const std::string& path) const;
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace moxa::test
