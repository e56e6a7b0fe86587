// Load on the game server over loopback, the driver in the same process, the server with its
// default settings. Requests are sent as the client's save and load send them: multipart forms,
// values enciphered under the player's key, 20 changed objects per save ("accountapi/SetDataEx"),
// 50 per load ("accountapi/GetDataEx").
//
// BM_SaveAndLoad64Players, closed loop: 64 players at once, each saving and loading in turn as
// fast as answered. Saves and requests per second, 50th and 99th percentile latency.
//
// BM_OpenLoop/<saves per second>: saves and loads arrive at that fixed rate each, whatever the
// answers take, on 250 connections; 750 more are open and idle keep-alive; the store holds
// 100,000 players. A request's latency counts from when it was due, so a server that falls
// behind shows it. 50th, 99th and 99.9th percentile per rate. Target: the 99th percentile save
// under 20 ms at 5,000 saves per second on 8 cores.
//
// MOXA_SERVER_CPUS and MOXA_DRIVER_CPUS ("0-7", "8-14") put the server's threads and the
// driver's on those cores.
#include "net/envelope.h"
#include "server/embedded_server.h"
#include "server/sqlite.h"
#include "server/storage.h"

#include "engine/log.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <rapidjson/document.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace server = moxa::server;

constexpr int kChangedObjects = 20;
constexpr int kLoadedObjects = 50;

// ---- cores ----

// "0-7" or "0,2,4-6"; empty leaves the thread where it is.
void PinTo(const char* variable) {
  const char* list = std::getenv(variable);
  if (!list || !*list) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  std::string text = list;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto comma = text.find(',', pos);
    std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    auto dash = part.find('-');
    int first = std::stoi(part), last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int c = first; c <= last; ++c) CPU_SET(c, &set);
    pos = comma == std::string::npos ? text.size() : comma + 1;
  }
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// ---- a minimal HTTP/1.1 client: one kept-alive connection, blocking ----

class Connection {
 public:
  // From `source`, any loopback address: the server bounds the connections of one address.
  Connection(int port, std::string source) : port_(port), source_(std::move(source)) { Open(); }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The body of the answer to a POST of `fields` as multipart form data; throws unless 200.
  std::string PostForm(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
    static const std::string kBoundary = "------------------------moxabench";
    std::string body;
    for (auto& [name, value] : fields) {
      body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
      body += value;
      body += "\r\n";
    }
    body += "--" + kBoundary + "--\r\n";
    std::string request = "POST " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return Exchange(request, 200);
  }
  // A request that leaves the connection kept alive: a file that is not there.
  void Touch() { Exchange("GET /news/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404); }

 private:
  void Open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // as libcurl does
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      Close();
      throw std::runtime_error("can't connect from " + source_);
    }
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

  // Sent again once on a new connection when the kept-alive one was closed, as libcurl does.
  std::string Exchange(const std::string& request, int status) {
    for (int attempt = 0;; ++attempt) {
      std::string body;
      int got = Try(request, body);
      if (got == status) return body;
      if (got != 0 || attempt > 0) throw std::runtime_error("answered " + std::to_string(got) + ": " + body);
      Close();
      Open();
    }
  }
  // The status (0: the connection failed) and body of one answer.
  int Try(const std::string& request, std::string& body) {
    if (fd_ < 0) return 0;
    for (std::size_t sent = 0; sent < request.size();) {
      auto n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return 0;
      sent += static_cast<std::size_t>(n);
    }
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return 0;
    int status = std::atoi(buffer_.c_str() + 9);
    auto at = buffer_.find("Content-Length: ");
    std::size_t length = at < end ? std::strtoul(buffer_.c_str() + at + 16, nullptr, 10) : 0;
    while (buffer_.size() < end + 4 + length)
      if (!Fill()) return 0;
    body.assign(buffer_, end + 4, length);
    buffer_.erase(0, end + 4 + length);
    return status;
  }
  bool Fill() {
    char chunk[65536];
    auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int port_;
  std::string source_;
  int fd_ = -1;
  std::string buffer_;
};

// The answer's result code must be 0; gives how many "Values" it carries. Read with rapidjson,
// so that the driver, which shares the machine, takes as little of it as it can.
std::size_t CheckAnswer(const std::string& endpoint, const std::string& text) {
  rapidjson::Document body;
  body.Parse(text.data(), text.size());
  if (body.HasParseError() || !body.IsObject()) throw std::runtime_error(endpoint + ": not JSON");
  auto code = body.FindMember("ResultCode");
  if (code == body.MemberEnd() || !code->value.IsInt() || code->value.GetInt() != 0)
    throw std::runtime_error(endpoint + ": " + text.substr(0, 200));
  auto values = body.FindMember("Values");
  return values != body.MemberEnd() && values->value.IsArray() ? values->value.Size() : 0;
}

// ---- players ----

// An account object as the client serialises it, about 300 bytes of JSON.
std::string ObjectJson(std::mt19937& gen, const std::string& id) {
  return R"({"Type":"MOXA.Item","Identifier":")" + id + R"(","Parent":"hero_)" + std::to_string(gen() % 500) +
         R"(","Properties":{"LV":)" + std::to_string(gen() % 100) + R"(,"QTY":)" + std::to_string(gen() % 100000) +
         R"(,"USE":0,"POS":)" + std::to_string(gen() % 5) + R"(,"SKILL_LV":[1,2,3,4],"BD":")" + std::to_string(gen()) +
         R"(","EXP":)" + std::to_string(gen() % 1000000) + "}}";
}

struct Player {
  std::string uid, ikey, session;
  std::vector<std::string> keys;  // kLoadedObjects identifiers
  std::vector<std::string> rows;  // a save's row of each: ["2", key, envelope, ""]
  std::string keysText;           // "Keys" of a load

  // The "Data" of a save of kChangedObjects objects picked by `gen`.
  std::string SaveRows(std::mt19937& gen) const {
    std::string text = "[";
    for (int k = 0; k < kChangedObjects; ++k) {
      if (text.size() > 1) text += ',';
      text += rows[gen() % rows.size()];
    }
    return text + "]";
  }
  std::string AllRows() const {
    std::string text = "[";
    for (auto& r : rows) text += (text.size() > 1 ? "," : "") + r;
    return text + "]";
  }
};

std::string RandomText(std::mt19937& gen, std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(length, ' ');
  for (auto& c : out) c = kChars[gen() % 62];
  return out;
}

Player MakePlayer(std::mt19937& gen, std::string uid, std::string ikey) {
  Player p;
  p.uid = std::move(uid);
  p.ikey = std::move(ikey);
  auto cipher = moxa::Crypto::Aes::FromKeyText(p.ikey, moxa::Crypto::EnvelopeSettings{});
  for (int k = 0; k < kLoadedObjects; ++k) {
    std::string id = "hero_" + std::to_string(k) + " [" + std::to_string(gen()) + "-" + std::to_string(gen()) + "]";
    p.keys.push_back(id);
    p.rows.push_back(json::array({"2", id, cipher.Encrypt(ObjectJson(gen, id), false), ""}).dump());
  }
  p.keysText = json(p.keys).dump();
  return p;
}

void SignIn(Connection& c, Player& p) {
  auto login = json::parse(
      c.PostForm("/tw/Loginapi/Login",
                 {{"Platform", "3"}, {"DeviceID", "bench"}, {"UID", p.uid}, {"LoginType", "0"}, {"CreateUID", "0"}}));
  if (login.value("ResultCode", -1) != 0) throw std::runtime_error("login: " + login.dump());
  p.session = login["Session"];
  p.ikey = login["iKey"];
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto index = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::filesystem::path TempFolder(const std::string& name) {
  return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(std::random_device{}()));
}

struct Latencies {
  std::vector<double> saveMs, loadMs;
};

// `threads` driver threads at once, each running `work(index, its own latencies)`; what they
// measured, together. Throws when one failed.
Latencies OnThreads(int threads, const std::function<void(int, Latencies&)>& work) {
  Latencies all;
  std::mutex mutex;
  std::atomic<bool> failed{false};
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&, i] {
      PinTo("MOXA_DRIVER_CPUS");
      Latencies mine;
      try {
        work(i, mine);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "server_load: %s\n", e.what());
        failed = true;
      }
      std::lock_guard lock(mutex);
      all.saveMs.insert(all.saveMs.end(), mine.saveMs.begin(), mine.saveMs.end());
      all.loadMs.insert(all.loadMs.end(), mine.loadMs.begin(), mine.loadMs.end());
    });
  }
  for (auto& t : running) t.join();
  if (failed) throw std::runtime_error("a request failed");
  return all;
}

// The server, started on the server's cores, with its defaults but the database and content.
std::unique_ptr<server::EmbeddedServer> StartServer(const std::filesystem::path& dir) {
  server::Settings s;
  s.database = dir / "server.db";
  s.contentDir = dir;
  PinTo("MOXA_SERVER_CPUS");  // the server's threads start here and keep these cores
  auto started = std::make_unique<server::EmbeddedServer>(s);
  PinTo("MOXA_DRIVER_CPUS");
  return started;
}

// ---- closed loop ----

class ClosedLoop {
 public:
  static constexpr int kPlayers = 64;
  static constexpr int kRoundsPerIteration = 40;  // per player: one save and one load each

  ClosedLoop() : dir_(TempFolder("moxa-server-load")) {
    engine::Log::SetLevel(engine::LogLevel::Error);
    server_ = StartServer(dir_);
    std::mt19937 gen(7);
    for (int i = 0; i < kPlayers; ++i) {
      // New user ids are bounded per address and minute: the players come from several.
      Connection c(server_->port(), "127.0.0." + std::to_string(2 + i % 16));
      auto created = json::parse(c.PostForm("/tw/Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "bench"}}));
      Player login;
      login.uid = created.value("UID", "");
      SignIn(c, login);
      Player p = MakePlayer(gen, login.uid, login.ikey);
      p.session = login.session;
      CheckAnswer("SetDataEx",
                  c.PostForm("/tw/accountapi/SetDataEx", {{"SessionID", p.session}, {"Data", p.AllRows()}}));
      players_.push_back(std::move(p));
    }
  }
  ~ClosedLoop() {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Every player on its own connection: kRoundsPerIteration saves and loads, as fast as answered.
  Latencies Run() {
    return OnThreads(kPlayers, [&](int i, Latencies& got) {
      const Player& p = players_[static_cast<std::size_t>(i)];
      std::mt19937 gen(static_cast<unsigned>(i));
      Connection c(server_->port(), "127.0.0." + std::to_string(2 + i % 16));
      for (int r = 0; r < kRoundsPerIteration; ++r) {
        std::string rows = p.SaveRows(gen);
        auto t0 = Clock::now();
        CheckAnswer("SetDataEx", c.PostForm("/tw/accountapi/SetDataEx", {{"SessionID", p.session}, {"Data", rows}}));
        auto t1 = Clock::now();
        auto loaded = CheckAnswer(
            "GetDataEx", c.PostForm("/tw/accountapi/GetDataEx", {{"SessionID", p.session}, {"Keys", p.keysText}}));
        auto t2 = Clock::now();
        if (loaded != kLoadedObjects) throw std::runtime_error("short load");
        got.saveMs.push_back(Ms(t1 - t0));
        got.loadMs.push_back(Ms(t2 - t1));
      }
    });
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<server::EmbeddedServer> server_;
  std::vector<Player> players_;
};

void BM_SaveAndLoad64Players(benchmark::State& state) {
  ClosedLoop load;
  std::vector<double> saves, loads;
  double requests = 0, saved = 0;
  for (auto _ : state) {
    auto round = load.Run();
    saved += static_cast<double>(round.saveMs.size());
    requests += static_cast<double>(round.saveMs.size() + round.loadMs.size());
    saves.insert(saves.end(), round.saveMs.begin(), round.saveMs.end());
    loads.insert(loads.end(), round.loadMs.begin(), round.loadMs.end());
  }
  state.counters["saves_per_s"] = benchmark::Counter(saved, benchmark::Counter::kIsRate);
  state.counters["requests_per_s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["save_p50_ms"] = Percentile(saves, 0.50);
  state.counters["save_p99_ms"] = Percentile(saves, 0.99);
  state.counters["load_p99_ms"] = Percentile(loads, 0.99);
}
BENCHMARK(BM_SaveAndLoad64Players)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- open loop ----

class OpenLoop {
 public:
  static constexpr int kStorePlayers = 100000;
  static constexpr int kObjectsPerStoredPlayer = 10;
  static constexpr int kActive = 250;
  static constexpr int kIdle = 750;
  static constexpr int kSources = 16;  // loopback addresses the connections come from
  static constexpr std::chrono::seconds kRunTime{4};

  static OpenLoop& Get() {
    static OpenLoop load;
    return load;
  }

  struct Result : Latencies {
    double seconds = 0;
  };

  // Saves and loads due at `perSecond` each, evenly spaced, for kRunTime.
  Result Run(double perSecond) {
    const std::int64_t total = static_cast<std::int64_t>(perSecond * 2 * static_cast<double>(kRunTime.count()));
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    const auto spacing = std::chrono::duration<double>(1.0 / (2 * perSecond));
    std::atomic<std::int64_t> next{0};
    Result result;
    static_cast<Latencies&>(result) = OnThreads(kActive, [&](int i, Latencies& got) {
      const Player& p = active_[static_cast<std::size_t>(i)];
      Connection& c = *connections_[static_cast<std::size_t>(i)];
      std::mt19937 gen(static_cast<unsigned>(i) + 1000);
      for (std::int64_t k; (k = next.fetch_add(1)) < total;) {
        auto due = start + std::chrono::duration_cast<Clock::duration>(spacing * static_cast<double>(k));
        bool save = k % 2 == 0;
        std::string rows = save ? p.SaveRows(gen) : std::string();
        std::this_thread::sleep_until(due);
        if (save) {
          CheckAnswer("SetDataEx", c.PostForm("/tw/accountapi/SetDataEx", {{"SessionID", p.session}, {"Data", rows}}));
          got.saveMs.push_back(Ms(Clock::now() - due));
        } else {
          auto loaded = CheckAnswer(
              "GetDataEx", c.PostForm("/tw/accountapi/GetDataEx", {{"SessionID", p.session}, {"Keys", p.keysText}}));
          if (loaded != kLoadedObjects) throw std::runtime_error("short load");
          got.loadMs.push_back(Ms(Clock::now() - due));
        }
      }
    });
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
  }

 private:
  OpenLoop() : dir_(TempFolder("moxa-server-open-loop")) {
    engine::Log::SetLevel(engine::LogLevel::Error);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    Populate();
    server_ = StartServer(dir_);
    for (int i = 0; i < kActive + kIdle; ++i) {
      connections_.push_back(
          std::make_unique<Connection>(server_->port(), "127.0.0." + std::to_string(2 + i % kSources)));
      connections_.back()->Touch();
    }
    for (int i = 0; i < kActive; ++i)
      SignIn(*connections_[static_cast<std::size_t>(i)], active_[static_cast<std::size_t>(i)]);
    Run(1000);  // warms the caches
  }
  ~OpenLoop() {
    connections_.clear();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The store, written straight into the server's files before it starts: making 100,000
  // players over HTTP would take minutes. The active players hold kLoadedObjects objects, the
  // others kObjectsPerStoredPlayer of about the same size.
  void Populate() {
    std::filesystem::create_directories(dir_);
    const auto db = dir_ / "server.db";
    server::StoreShards shards(db, {});
    server::Database main(db, server::MainSchema());
    std::mt19937 gen(11);
    const std::int64_t firstPid = 100001;
    {
      server::Database::Lease lease(main, server::Access::Write);
      auto& c = *lease.connection;
      for (int i = 0; i < kStorePlayers; ++i) {
        std::string uid = RandomText(gen, 32), ikey = RandomText(gen, 16);
        c.Prepare("INSERT INTO players(pid, uid, ikey, platform, created_at) VALUES (?1, ?2, ?3, 3, 1750000000)")
            .Args(firstPid + i, uid, ikey)
            .Exec();
        if (i < kActive) active_.push_back(MakePlayer(gen, uid, ikey));
      }
      lease.Commit();
    }
    for (int shard = 0; shard < server::StoreShards::kCount; ++shard) {
      server::Database& file = shards.For(shard);
      server::Database::Lease lease(file, server::Access::Write);
      auto& c = *lease.connection;
      auto insert = [&](std::int64_t pid, const std::string& key, const std::string& value) {
        c.Prepare("INSERT INTO store(pid, key, value, rev) VALUES (?1, ?2, ?3, 1)").Args(pid, key, value).Exec();
      };
      for (int i = 0; i < kStorePlayers; ++i) {
        std::int64_t pid = firstPid + i;
        if (&shards.For(pid) != &file) continue;
        if (i < kActive) {
          for (auto& row : active_[static_cast<std::size_t>(i)].rows) {
            auto r = json::parse(row);
            insert(pid, r[1].get<std::string>(), r[2].get<std::string>());
          }
          continue;
        }
        for (int k = 0; k < kObjectsPerStoredPlayer; ++k)
          insert(pid, "hero_" + std::to_string(k) + " [" + RandomText(gen, 12) + "]", RandomText(gen, 440));
      }
      lease.Commit();
    }
  }

  std::filesystem::path dir_;
  std::unique_ptr<server::EmbeddedServer> server_;
  std::vector<Player> active_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

void BM_OpenLoop(benchmark::State& state) {
  auto& load = OpenLoop::Get();
  const double rate = static_cast<double>(state.range(0));
  OpenLoop::Result result;
  for (auto _ : state) result = load.Run(rate);
  state.counters["offered_saves_per_s"] = rate;
  state.counters["saves_per_s"] = static_cast<double>(result.saveMs.size()) / result.seconds;
  state.counters["save_p50_ms"] = Percentile(result.saveMs, 0.50);
  state.counters["save_p99_ms"] = Percentile(result.saveMs, 0.99);
  state.counters["save_p999_ms"] = Percentile(result.saveMs, 0.999);
  state.counters["load_p50_ms"] = Percentile(result.loadMs, 0.50);
  state.counters["load_p99_ms"] = Percentile(result.loadMs, 0.99);
  state.counters["load_p999_ms"] = Percentile(result.loadMs, 0.999);
}
BENCHMARK(BM_OpenLoop)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(7500)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
