#pragma once
// A real HTTP server (cpp-httplib) on 127.0.0.1 with an ephemeral port, on its own thread.
// Link PkgConfig::HTTPLIB into the suite that uses it.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace moxa::test {

class LoopbackServer {
 public:
  LoopbackServer() {
    // One request per connection, so stopping never waits on an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() { Stop(); }
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  httplib::Server& server() { return server_; }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace moxa::test
