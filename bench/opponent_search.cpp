// The opponent search on moxa-server over loopback with 1,000 players on the arena board, each
// with a published team: scene "SearchOpponent" from its load to the load of "StagePVP" (a
// stand-in), against the same server reads made directly one after the other, in the same run.
// Frames are virtual (1/60 s each, 20 us apart), so the search's fixed waits (0.5 s before the
// load, 0.3 s of the single load) cost 48 frames, not 0.8 s. Target: at most 1.5 times the
// direct reads.
#include "app/component_registry.h"
#include "battle/search_opponent.h"
#include "core/account.h"
#include "core/asset_source.h"
#include "core/documents.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "net/profile_service.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"
#include "server/embedded_server.h"
#include "shell/process_start.h"
#include "shell/script_calls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Times a full opponent search by scene against the bare server reads. Get() builds one Setup on
// first use: an embedded server, the process-wide client and game data pointed at it, and the
// players. Player() leaves its new player signed in on that client, so both benchmarks run as the
// one created last. Requests answer through callbacks that fill an optional, and Wait() steps the
// runtime until it is filled. That makes Wait() the driver of both setup and measured work.
constexpr int kPlayers = 1000;
constexpr int kOwnScore = 1500;
const char* const kTeam[] = {"hero_101", "hero_103", "hero_105", "hero_107", "hero_109"};

// Tests the condition before the first frame, so one that already holds costs no frame, then once
// per frame. The condition may do work of its own, as the one that drives the nexus does. The
// limit is 60 s of real time, not of virtual frames.
void Wait(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "a wait took too long\n");
      std::abort();
    }
    engine::Runtime::Get().Step();
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

struct Setup {
  std::filesystem::path data;
  std::unique_ptr<moxa::server::EmbeddedServer> server;
  std::unique_ptr<moxa::WebAPIProfileService> profiles;
  struct Identity {
    std::string uid, pid, key, session;
  } me;

  // A new guest, signed in on the process's client with a new account, team 1 of five heroes,
  // on the board with the score (its profile published with it).
  Identity Player(int score) {
    // The file at ConfigPath() goes before the guest client is built, so nothing an earlier player
    // left there carries over. With `ec` a failed removal doesn't throw.
    std::error_code ec;
    std::filesystem::remove(moxa::WebAPI::ConfigPath(), ec);
    moxa::WebAPI::Settings s;
    s.domainURL = server->url();
    moxa::WebAPI guest(s);
    std::optional<moxa::WebAPI::ResultCode> login;
    // The callback writes to a local by reference, so this function must not return before the
    // wait below has seen the answer.
    guest.Login([&](moxa::WebAPI::ResultCode code) { login = code; });
    Wait([&] { return login.has_value(); });
    if (*login != moxa::WebAPI::ResultCode::OK) {
      std::fprintf(stderr, "login: %s\n", std::string(moxa::webapi::ResultCodeName(*login)).c_str());
      std::abort();
    }
    // Copied out because the guest client ends with this function, while the process-wide client
    // goes on with the identity.
    Identity id{guest.UID(), guest.PID().value_or(""), guest.CryptoKey().value_or(""), guest.Session().value_or("")};
    auto& api = moxa::WebAPI::Instance();
    api.SetIdentity(id.uid, id.pid, id.key, id.session);
    auto& sandbox = moxa::Sandbox::Instance();
    // Each player starts from an empty account: the previous player's is deleted before a new one
    // is inserted. The first call may find none.
    if (auto old = sandbox->PlayerAccount()) sandbox->Delete(old);
    sandbox->Insert(std::string(moxa::Sandbox::kAccount), std::make_shared<moxa::Account>());
    for (const char* hero : kTeam) GameData::UpdateTrait(hero, 1, 1, "hero");
    HeroData::TeamInit(GameData::PlayerAccount());
    // Positions count from 1 and the array from 0: position 1 takes hero_101, position 5 takes
    // hero_109.
    for (int pos = 1; pos <= 5; ++pos) HeroData::AddHeroToTeam(kTeam[pos - 1], 1, pos);
    HeroData::SaveTeamHero();
    HeroData::SetTeamSelect(1);
    GameData::SetProfile("Name", "player " + id.pid);
    // Empty means no answer yet and false means the save failed, so the wait and the check below
    // tell the two apart.
    std::optional<bool> saved;
    GameData::SaveRank("Arena", score, [&](bool ok) { saved = ok; });
    Wait([&] { return saved.has_value(); });
    if (!*saved) {
      std::fprintf(stderr, "the score was not saved\n");
      std::abort();
    }
    return id;
  }

  // The order matters: the server must run before its URL can be handed out, the nexus must be
  // ready before assets, templates and scripts are read through it, and the profile service must
  // be in place before players are created.
  Setup() {
    engine::Log::SetLevel(engine::LogLevel::Error);
    // The process id keeps two runs at once in separate folders; a folder left under the same id
    // is cleared first.
    data = std::filesystem::temp_directory_path() / ("moxa-opponent-search-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data / "server");
    const std::filesystem::path build = MOXA_BINARY_DIR;
    engine::Application::SetPersistentDataPath(data);
    engine::Application::SetPackagePath(build / "package");
    moxa::server::Settings settings;
    settings.database = data / "server" / "server.db";
    settings.contentDir = build;
    // One sign-in for each of the 1,000 players and one for `me` make 1,001, within the limit of
    // 1,010.
    settings.limits.newUidsPerMinute = kPlayers + 10;  // every player signs in from this address
    server = std::make_unique<moxa::server::EmbeddedServer>(std::move(settings));
    auto& api = moxa::WebAPI::Instance();
    if (!api.SetDomainURL(server->url())) std::abort();
    Global::State().DomainURL = server->url();
    moxa::app::RegisterEveryComponentType();
    PrepareProcess();
    auto& nexus = moxa::Nexus::Instance();
    nexus.Initialize(server->url() + "/patch", false);
    // Consent is given here because nobody is there to answer. Failure ends the wait too, so it is
    // caught by the check below at once and not after 60 s.
    Wait([&] {
      if (nexus.WaitingForConsent()) nexus.ConsentToDownload();
      nexus.Update();
      return nexus.Ready() || nexus.Failed();
    });
    if (!nexus.Ready()) std::abort();
    moxa::AssetSource::SetCurrent(&nexus);
    engine::Templates::SetSource(moxa::ArchiveDocuments(nexus));
    moxa::Lua::Instance().env.DoString("require('startup')", "chunk");
    if (!ScriptCalls::Startup()) std::abort();
    game::Bindings::Initialize();
    for (const char* table : GameData::kItemTables) GameData::TraitLoad(table);
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    // One frame runs with the two service components attached before the players are made.
    engine::Runtime::Get().Step();
    profiles = std::make_unique<moxa::WebAPIProfileService>(api);
    moxa::ProfileService::SetCurrent(profiles.get());
    // Scores run from 1500 - 500 = 1000 up to 1999, which puts `me` at 1500 in the middle, with
    // neighbours on both sides.
    for (int i = 0; i < kPlayers; ++i) Player(kOwnScore - kPlayers / 2 + i);
    // Must come last: the client and account stay with the player created last.
    me = Player(kOwnScore);
    Global::State().GameStartType = gameStartType::PVP;
    Global::State().LastSelectTeamNumber = 1;
    // The builder is empty, so arriving at the stage adds no building work to the measured time.
    engine::Runtime::Get().scenes().Register(SearchOpponent::kStageScene, [](engine::Scene&) {});
  }
};

// Built once, on the first call, and never deleted, so no destructor of it runs at exit.
Setup& Get() {
  static Setup* s = new Setup();
  return *s;
}

void BM_SearchScene(benchmark::State& state) {
  // Called ahead of the loop to keep the setup out of the measured time.
  Get();
  auto& scenes = engine::Runtime::Get().scenes();
  for (auto _ : state) {
    // Cleared so that the check at the end of the iteration sees this search's opponent and not
    // the previous one's.
    Global::State().LastOpponentPid.clear();
    scenes.LoadScene("SearchOpponent");
    // The load is done at the end of the frame: the last iteration's stand-in goes first.
    Wait([&] { return SearchOpponent::Instance.Get() != nullptr; });
    Wait([&] {
      engine::Scene* stage = scenes.GetSceneByName(SearchOpponent::kStageScene);
      return stage && stage->isLoaded();
    });
    // A search that found nobody would look fast; it stops the run instead of being counted.
    if (Global::State().LastOpponentPid.empty()) {
      std::fprintf(stderr, "no opponent\n");
      std::abort();
    }
  }
}
BENCHMARK(BM_SearchScene)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectReads(benchmark::State& state) {
  Get();
  // Each read starts only after the one before has answered, so an iteration costs the sum of five
  // reads.
  for (auto _ : state) {
    std::optional<moxa::JSONNode> mine, board, strangers, friends, team;
    GameData::ReadMyRank(
        "Arena", [&](const moxa::JSONNode& r) { mine = r; }, -1);
    Wait([&] { return mine.has_value(); });
    int rank = (*mine)["Rank"].get<int>();
    // Five ranks either side, cut off at the top: rank 500 asks for 495 to 505, rank 3 for 1 to 8.
    GameData::ReadRank(
        "Arena", std::max(1, rank - 5), rank + 5, false, [&](const moxa::JSONNode& r) { board = r; }, -1);
    Wait([&] { return board.has_value(); });
    GameData::GetStrangers([&](const moxa::JSONNode& r) { strangers = r; });
    Wait([&] { return strangers.has_value(); });
    GameData::GetFriends([&](const moxa::JSONNode& r) { friends = r; });
    Wait([&] { return friends.has_value(); });
    // The type and emptiness are tested before row 0 is used for the team read.
    if (!board->is_array() || board->empty()) std::abort();
    HeroData::GetTeamDataFromPid((*board)[0]["pid"].get<std::string>(), [&](const moxa::JSONNode& r) { team = r; });
    Wait([&] { return team.has_value(); });
    if (team->is_null()) std::abort();
  }
}
BENCHMARK(BM_DirectReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
