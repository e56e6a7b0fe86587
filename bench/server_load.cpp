// Load on the game server over loopback: 64 players at once, each saving 20 changed account
// objects ("accountapi/SetDataEx") and loading 50 ("accountapi/GetDataEx") in turn, as the
// client's save and load send them (multipart forms, values enciphered under the player's key).
// Reports saves and requests per second and the 99th percentile latency of each request.
// Target: 5,000 saves per second on 8 cores.
#include "net/envelope.h"
#include "server/embedded_server.h"

#include "engine/log.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 64;
constexpr int kChangedObjects = 20;
constexpr int kLoadedObjects = 50;
constexpr int kRoundsPerIteration = 40;  // per player: one save and one load each

struct Player {
  std::string session;
  std::vector<std::string> keys;  // kLoadedObjects identifiers
  std::vector<std::string> rows;  // a save's row of each: ["2", key, envelope, ""]
};

// An account object as the client serialises it, about 300 bytes of JSON.
std::string ObjectJson(std::mt19937& gen, const std::string& id) {
  return R"({"Type":"MOXA.Item","Identifier":")" + id + R"(","Parent":"hero_)" + std::to_string(gen() % 500) +
         R"(","Properties":{"LV":)" + std::to_string(gen() % 100) + R"(,"QTY":)" + std::to_string(gen() % 100000) +
         R"(,"USE":0,"POS":)" + std::to_string(gen() % 5) + R"(,"SKILL_LV":[1,2,3,4],"BD":")" + std::to_string(gen()) +
         R"(","EXP":)" + std::to_string(gen() % 1000000) + "}}";
}

class Load {
 public:
  Load() {
    engine::Log::SetLevel(engine::LogLevel::Error);
    dir_ = std::filesystem::temp_directory_path() / ("moxa-server-load-" + std::to_string(std::random_device{}()));
    moxa::server::Settings s;
    s.database = dir_ / "server.db";
    s.contentDir = dir_;
    s.threads = kPlayers + 8;  // one per keep-alive connection, and some to spare
    server_ = std::make_unique<moxa::server::EmbeddedServer>(s);
    std::mt19937 gen(7);
    httplib::Client client("127.0.0.1", server_->port());
    for (int i = 0; i < kPlayers; ++i) {
      auto created = PostForJson(client, "Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "bench"}});
      auto login = PostForJson(client, "Loginapi/Login",
                               {{"Platform", "3"},
                                {"DeviceID", "bench"},
                                {"UID", created["UID"].get<std::string>()},
                                {"LoginType", "0"},
                                {"CreateUID", "0"}});
      Player p;
      p.session = login["Session"];
      auto cipher = moxa::Crypto::Aes::FromKeyText(login["iKey"].get<std::string>(), moxa::Crypto::EnvelopeSettings{});
      std::vector<int> all;
      for (int k = 0; k < kLoadedObjects; ++k) {
        std::string id = "hero_" + std::to_string(k) + " [" + std::to_string(gen()) + "-" + std::to_string(gen()) + "]";
        p.keys.push_back(id);
        p.rows.push_back(json::array({"2", id, cipher.Encrypt(ObjectJson(gen, id), false), ""}).dump());
        all.push_back(k);
      }
      Post(client, "accountapi/SetDataEx", {{"SessionID", p.session}, {"Data", Rows(p, all)}});
      players_.push_back(std::move(p));
    }
  }
  ~Load() {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The "Data" of a save of the given objects.
  static std::string Rows(const Player& p, const std::vector<int>& objects) {
    std::string text = "[";
    for (int k : objects) {
      if (text.size() > 1) text += ',';
      text += p.rows[static_cast<std::size_t>(k)];
    }
    return text + "]";
  }

  // The answer's result code, and how many "Values" it carries. Read with rapidjson so that the
  // driver, which shares the machine, takes as little of it as it can.
  static std::size_t Post(httplib::Client& client, const std::string& endpoint,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
    auto send = [&] {
      httplib::MultipartFormDataItems items;
      for (auto& [k, v] : fields) items.push_back({k, v, "", ""});
      return client.Post(("/tw/" + endpoint).c_str(), items);
    };
    httplib::Result r = send();
    // A kept-alive connection the server closed just as the request went out: sent again once,
    // as libcurl does.
    if (!r && (r.error() == httplib::Error::Read || r.error() == httplib::Error::Write)) r = send();
    if (!r) throw std::runtime_error(endpoint + ": no answer (" + httplib::to_string(r.error()) + ")");
    if (r->status != 200) throw std::runtime_error(endpoint + ": status " + std::to_string(r->status));
    rapidjson::Document body;
    body.Parse(r->body.data(), r->body.size());
    if (body.HasParseError() || !body.IsObject()) throw std::runtime_error(endpoint + ": not JSON");
    auto code = body.FindMember("ResultCode");
    if (code == body.MemberEnd() || !code->value.IsInt() || code->value.GetInt() != 0)
      throw std::runtime_error(endpoint + ": " + r->body);
    auto values = body.FindMember("Values");
    return values != body.MemberEnd() && values->value.IsArray() ? values->value.Size() : 0;
  }
  // A sign-in call of the set-up, its answer whole.
  static json PostForJson(httplib::Client& client, const std::string& endpoint,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
    httplib::Result r = client.Post(("/tw/" + endpoint).c_str(), httplib::Params(fields.begin(), fields.end()));
    if (!r || r->status != 200) throw std::runtime_error(endpoint + ": no answer");
    auto body = json::parse(r->body);
    if (body.value("ResultCode", -1) != 0) throw std::runtime_error(endpoint + ": " + r->body);
    return body;
  }

  struct Round {
    std::vector<double> saveMs, loadMs;
  };

  // Every player on its own connection: kRoundsPerIteration saves and loads, as fast as answered.
  Round Run() {
    Round all;
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    for (int i = 0; i < kPlayers; ++i) {
      threads.emplace_back([&, i] {
        Player& p = players_[i];
        httplib::Client client("127.0.0.1", server_->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);  // as libcurl does
        std::mt19937 gen(static_cast<unsigned>(i));
        std::vector<double> saves, loads;
        std::string keysText = json(p.keys).dump();
        try {
          for (int r = 0; r < kRoundsPerIteration; ++r) {
            std::vector<int> changed;
            for (int k = 0; k < kChangedObjects; ++k) changed.push_back(static_cast<int>(gen() % kLoadedObjects));
            std::string rows = Rows(p, changed);
            auto t0 = Clock::now();
            Post(client, "accountapi/SetDataEx", {{"SessionID", p.session}, {"Data", rows}});
            auto t1 = Clock::now();
            auto got = Post(client, "accountapi/GetDataEx", {{"SessionID", p.session}, {"Keys", keysText}});
            auto t2 = Clock::now();
            if (got != kLoadedObjects) throw std::runtime_error("short load");
            saves.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            loads.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "server_load: %s\n", e.what());
          failed = true;
        }
        std::lock_guard lock(mutex);
        all.saveMs.insert(all.saveMs.end(), saves.begin(), saves.end());
        all.loadMs.insert(all.loadMs.end(), loads.begin(), loads.end());
      });
    }
    for (auto& t : threads) t.join();
    if (failed) throw std::runtime_error("a request failed");
    return all;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<moxa::server::EmbeddedServer> server_;
  std::vector<Player> players_;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto index = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

void BM_SaveAndLoad64Players(benchmark::State& state) {
  Load load;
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
  state.counters["save_p99_ms"] = Percentile(saves, 0.99);
  state.counters["load_p99_ms"] = Percentile(loads, 0.99);
  state.counters["save_p50_ms"] = Percentile(saves, 0.50);
}
BENCHMARK(BM_SaveAndLoad64Players)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
