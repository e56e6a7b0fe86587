// The HTTP layer under abuse and load, over raw sockets: bodies past the cap, slow and idle
// connections by the hundred and thousand, the bound per address, and a stop with idle
// clients. Times are checked with wide margins (a loaded machine runs these); the figures
// themselves are bench/server_load's.
#include "tests/support/game_server_fixture.h"
#include "tests/support/json_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace moxa::test {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One TCP connection spoken to byte by byte.
class Raw {
 public:
  // Connects to the port on 127.0.0.1 from `source` (any loopback address).
  explicit Raw(int port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};  // a stuck test fails instead of hanging
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }
  // False once the peer closed (or reset) the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Everything that arrives within `wait`, up to the peer's close.
  std::string Receive(std::chrono::milliseconds wait, std::size_t want = SIZE_MAX) {
    std::string got;
    auto deadline = Clock::now() + wait;
    while (got.size() < want) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[16384];
      auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // One whole answer (headers and a Content-Length body).
  std::string ReceiveAnswer(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
    std::string got = Receive(wait, 1);
    auto deadline = Clock::now() + wait;
    for (;;) {
      auto end = got.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto at = got.find("Content-Length: ");
        std::size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
        if (got.size() >= end + 4 + length) return got;
      }
      if (closed_ || Clock::now() > deadline) return got;
      got += Receive(std::chrono::milliseconds(100), 1);
    }
  }
  // True when the peer closes the connection within `wait`.
  bool ClosedWithin(std::chrono::milliseconds wait) {
    Receive(wait);
    return closed_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Room for `descriptors` open files, raised to the hard limit when it takes that.
bool RoomForDescriptors(rlim_t descriptors) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur >= descriptors) return true;
  if (limit.rlim_max < descriptors) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

json BodyOf(const std::string& answer) {
  auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? json() : ParseJson(answer.substr(end + 4), false);
}

class AbuseTest : public ServerTest {
 protected:
  // The greatest time any of `count` version requests on one kept-alive connection took; -1
  // when one failed.
  double SlowestOf(int count) {
    HttpClient client(server_->port(), true);
    double slowest = 0;
    for (int i = 0; i < count; ++i) {
      auto t = Clock::now();
      auto r = client.Post("/tw/accountapi/GetVersion", "Platform=3", "application/x-www-form-urlencoded");
      if (!r || r->status != 200) return -1;
      slowest = std::max(slowest, MsSince(t));
    }
    return slowest;
  }
  static std::string ChunkedHead(const std::string& path) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Transfer-Encoding: chunked\r\n\r\n";
  }
  static std::string Chunk(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
  }
};

TEST_F(AbuseTest, AChunkedBodyPastTheCapIsRefusedWithoutBeingRead) {
  auto s = BaseSettings();
  s.limits.requestBytes = 1 << 20;
  StartServer(s);
  TestPlayer p = NewPlayer();

  // At the cap exactly, a chunked form is taken.
  std::string form = "SessionID=" + p.session + "&Data=" + json::array({json::array({"2", "k", "v", ""})}).dump();
  form += "&pad=" + std::string(s.limits.requestBytes - form.size() - 5, 'x');
  ASSERT_EQ(form.size(), s.limits.requestBytes);
  {
    Raw c(server_->port());
    ASSERT_TRUE(c.Send(ChunkedHead("/tw/accountapi/SetDataEx") + Chunk(form.substr(0, 1000)) +
                       Chunk(form.substr(1000)) + "0\r\n\r\n"));
    auto answer = c.ReceiveAnswer();
    EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 200);
    EXPECT_EQ(BodyOf(answer).value("ResultCode", -1), 0);
  }

  // Past it, 413 and the connection closes, though the client would send 128 MiB.
  const std::size_t before = ResidentBytes();
  Raw c(server_->port());
  ASSERT_TRUE(c.Send(ChunkedHead("/tw/accountapi/SetDataEx")));
  const std::string piece(64 << 10, 'x');
  std::size_t sent = 0;
  while (sent < (std::size_t{128} << 20) && c.Send(Chunk(piece))) sent += piece.size();
  auto answer = c.ReceiveAnswer();
  EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 200);
  EXPECT_EQ(BodyOf(answer).value("ResultCode", -1), 21);
  EXPECT_LT(sent, std::size_t{32} << 20) << "the server read on past the cap";
  EXPECT_LT(ResidentBytes(), before + (std::size_t{48} << 20));
  // Nothing of it was stored, and the server goes on.
  EXPECT_EQ(As(p, "accountapi/GetKeysList").body["Data"].size(), 1u);
}

TEST_F(AbuseTest, ABodyThatWaitsForTheGoAheadGetsItOnlyWhenItFits) {
  auto s = BaseSettings();
  s.limits.requestBytes = 4096;
  StartServer(s);
  auto head = [](std::size_t length) {
    return "POST /tw/accountapi/GetVersion HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  };
  Raw fits(server_->port());
  ASSERT_TRUE(fits.Send(head(10)));
  EXPECT_EQ(StatusOf(fits.ReceiveAnswer()), 100);
  ASSERT_TRUE(fits.Send("Platform=3"));
  auto answer = fits.ReceiveAnswer();
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_EQ(BodyOf(answer).value("ResultCode", -1), 0);

  Raw tooLarge(server_->port());
  ASSERT_TRUE(tooLarge.Send(head(4097)));
  answer = tooLarge.ReceiveAnswer();
  EXPECT_EQ(StatusOf(answer), 413) << answer;
  EXPECT_EQ(BodyOf(answer).value("ResultCode", -1), 21);
  EXPECT_TRUE(tooLarge.ClosedWithin(std::chrono::milliseconds(2000)));
}

TEST_F(AbuseTest, SlowConnectionsHoldNoWorker) {
  constexpr int kSlow = 200;
  ASSERT_TRUE(RoomForDescriptors(4 * kSlow + 256));
  std::vector<std::unique_ptr<Raw>> slow;
  // From a few addresses, each within its share of connections.
  const std::string sources[] = {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13"};
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Raw>(server_->port(), sources[i % 4].c_str()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->Send("POST /tw/accountapi/GetVersion HTTP/1.1\r\n"));
  }
  // Each trickles a header line now and then while a normal client is served.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& c : slow) c->Send("X-Slow: 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double slowest = SlowestOf(40);
  done = true;
  trickle.join();
  EXPECT_GE(slowest, 0) << "a request failed";
  EXPECT_LT(slowest, 1000);  // about 1 ms on an idle machine
}

TEST_F(AbuseTest, ThousandsOfIdleConnectionsHoldNoWorker) {
  constexpr int kIdle = 2000;
  if (!RoomForDescriptors(2 * kIdle + 256)) GTEST_SKIP() << "too few file descriptors allowed";
  auto s = BaseSettings();
  s.limits.connectionsPerAddress = kIdle + 16;
  StartServer(s);
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<Raw>(server_->port()));
    ASSERT_TRUE(idle.back()->connected());
    // Kept alive after an answer, as a client's pool keeps them.
    if (i % 10 == 0) {
      ASSERT_TRUE(idle.back()->Send("GET /news/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
      ASSERT_EQ(StatusOf(idle.back()->ReceiveAnswer()), 404);
    }
  }
  double slowest = SlowestOf(40);
  EXPECT_GE(slowest, 0) << "a request failed";
  EXPECT_LT(slowest, 1000);  // about 1 ms on an idle machine
  // They are still open: nothing closed them for being many.
  EXPECT_FALSE(idle.front()->ClosedWithin(std::chrono::milliseconds(10)));
}

TEST_F(AbuseTest, DeadlinesCloseSlowAndIdleConnections) {
  auto s = BaseSettings();
  s.requestSeconds = 1;
  s.keepAliveSeconds = 1;
  StartServer(s);
  auto t = Clock::now();
  Raw trickler(server_->port()), idle(server_->port()), kept(server_->port());
  ASSERT_TRUE(trickler.Send("POST /tw/accountapi/GetVersion HTTP/1.1\r\n"));
  ASSERT_TRUE(kept.Send("GET /news/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(StatusOf(kept.ReceiveAnswer()), 404);
  // However often a line comes, the request's time runs out.
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    trickler.Send("X-Slow: 1\r\n");
    closed = trickler.ClosedWithin(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(MsSince(t), 900);
  EXPECT_TRUE(idle.ClosedWithin(std::chrono::milliseconds(3000)));
  EXPECT_TRUE(kept.ClosedWithin(std::chrono::milliseconds(3000)));
}

TEST_F(AbuseTest, ConnectionsPerAddressAreBounded) {
  auto s = BaseSettings();
  s.limits.connectionsPerAddress = 8;
  StartServer(s);
  auto served = [](Raw& c) {
    return c.Send("GET /news/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") && StatusOf(c.ReceiveAnswer()) == 404;
  };
  std::vector<std::unique_ptr<Raw>> open;
  for (int i = 0; i < 8; ++i) {
    open.push_back(std::make_unique<Raw>(server_->port()));
    ASSERT_TRUE(served(*open.back())) << i;
  }
  Raw ninth(server_->port());
  EXPECT_TRUE(ninth.ClosedWithin(std::chrono::milliseconds(2000)));
  // Another address has its own share; a closed connection makes room.
  Raw elsewhere(server_->port(), "127.0.0.2");
  EXPECT_TRUE(served(elsewhere));
  open.pop_back();
  bool admitted = false;
  for (int i = 0; i < 50 && !admitted; ++i) {
    Raw again(server_->port());
    admitted = served(again);
    if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(admitted);
}

TEST_F(AbuseTest, StopClosesIdleConnectionsAtOnce) {
  auto s = BaseSettings();
  s.keepAliveSeconds = 60;
  StartServer(s);
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<HttpClient>(server_->port(), true));
    ASSERT_TRUE(clients.back()->Post("/tw/accountapi/GetVersion", "Platform=3", "application/x-www-form-urlencoded"));
  }
  Raw halfway(server_->port());
  ASSERT_TRUE(halfway.Send("POST /tw/accountapi/GetVersion HTTP/1.1\r\n"));
  auto t = Clock::now();
  server_->Stop();
  EXPECT_LT(MsSince(t), 500);  // a few milliseconds on an idle machine
  EXPECT_TRUE(halfway.ClosedWithin(std::chrono::milliseconds(100)));
}

}  // namespace
}  // namespace moxa::test
