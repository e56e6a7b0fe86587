// The lobby scene against moxa-server on 127.0.0.1: a new account's starting state, every
// account's defaults and resets, the header, the timers, the scene rules and the restart.
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/http.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/signals.h"
#include "gamedata/date.h"
#include "gamedata/parse.h"
#include "gamedata/text.h"
#include "net/account_store.h"
#include "net/mail_hub.h"
#include "shell/lobby_menus.h"
#include "shell/msgbox_panel.h"
#include "tests/shell/lobby_fixture.h"

#include <glm/geometric.hpp>

#include <chrono>
#include <string>

namespace moxa::test {
namespace {

using namespace std::chrono_literals;

std::string Text(const engine::Ref<engine::ui::Text>& t) { return t ? t->text() : "<none>"; }

// The configuration has to be in place before OpenLobby, because the starting state is already
// checked when that call returns. The starting items that none of the four rows names, such as
// hero_101 and weapon_sword_1, come from other settings. The four rows override only their own
// keys.
TEST_F(LobbyTest, ANewAccountGetsItsStartingStateAndTheHeaderShowsIt) {
  // A fixture configuration: one hero without a position, one id without a template, one bad
  // amount and one row that is no JSON.
  SetConfig("NewAccountToken", R"({"DIA":"1000","GLD":"1500","EXP":"x"})");
  SetConfig("NewAccountHeroPos", R"({"3":"hero_105"})");
  SetConfig("NewAccountWeaponExt", R"({"1":"weapon_none","2":"weapon_bow_1"})");
  SetConfig("NewAccountTower", "{not json");
  Lobby* lobby = OpenLobby();
  ASSERT_TRUE(lobby);
  EXPECT_TRUE(lobby->IsNewbie);

  const Header* header = Header::Instance.Get();
  EXPECT_EQ(Text(header->Username), player_.pid);
  EXPECT_EQ(Text(header->LvTxt), "Lv 1");
  EXPECT_EQ(Text(header->Diamond), "1,000");
  // Gold is drawn in shortened form: 1500 is 1.50 thousands and the first letter stands for
  // thousands. Diamonds on the line above are written out with separators instead.
  EXPECT_EQ(Text(header->Gold), "1.50A");
  EXPECT_EQ(header->SliderExp->maxValue(), 118);
  // The bad amount costs only its own entry. DIA and GLD from the same JSON object are still
  // granted, as the header texts above show.
  EXPECT_EQ(GameData::GetWallet("EXP"), 0);
  EXPECT_TRUE(Logged("NewAccountToken EXP is no whole number"));

  // USE tells whether an item is equipped, and POS is the slot. hero_105 takes slot 3 from the key
  // of its configuration entry. hero_101 is in use but has no slot, so it stays at 0, and the bow
  // is granted without being in use.
  struct Row {
    const char* id;
    const char* type;
    double use, pos;
  } rows[] = {{"hero_101", "hero", 1, 0},
              {"hero_105", "hero", 1, 3},
              {"weapon_sword_1", "weapon", 1, 1},
              {"weapon_gun_1", "weapon", 1, 2},
              {"weapon_bow_1", "weapon", 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    auto item = Item(r.id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetProperty<std::string>("TYPE"), r.type);
    EXPECT_EQ(item->GetProperty<double>("LV"), 1);
    EXPECT_EQ(item->GetProperty<double>("USE"), r.use);
    EXPECT_EQ(item->GetProperty<double>("POS"), r.pos);
  }
  EXPECT_FALSE(Item("weapon_none"));
  // The text of the tower setting cannot be parsed, so that setting grants nothing at all, while
  // the other three settings still take effect.
  EXPECT_FALSE(Item("tower_arrow"));
  EXPECT_TRUE(Logged("no template for the starting item weapon_none"));
  for (const char* quest : {"quest_1001", "quest_1002", "quest_1003", "quest_1004"})
    EXPECT_EQ(GameData::GetProfile<int>(quest), 1) << quest;
  EXPECT_EQ(GameData::GetProfile<std::string>("LANG"), ::Global::State().Lang);
  EXPECT_EQ(engine::Preferences::GetString("LANG"), ::Global::State().Lang);
  // The server number is not there as soon as the lobby opens, so it is polled for. The value 1 is
  // the lowest number that ServerNumber gives.
  EXPECT_TRUE(Drive([] { return GameData::GetProfile<int>("Server") == 1; }));

  // The newbie tutorial, half a second of real time after the profile came, not the quests.
  EXPECT_FALSE(lobby->QuestNewbieIcon->activeSelf());
  EXPECT_TRUE(Drive([] { return OnCanvas("Tutorial_Newbie") == 1; }));
  EXPECT_TRUE(::Global::State().IsToturialShowing);
}

// Returning() is left out on purpose, so the profile has no sign of an earlier visit. The 40
// diamonds alone keep IsNewbie false. Without that rule a damaged profile would be granted the
// starting items a second time.
TEST_F(LobbyTest, AProfileThatLostItsLanguageIsNotMadeNewWhenItHoldsABalance) {
  account_->Wallet()->SetProperty("DIA", std::int64_t{40});
  Lobby* lobby = OpenLobby();
  EXPECT_FALSE(lobby->IsNewbie);
  EXPECT_EQ(GameData::GetWallet("DIA"), 40);
  EXPECT_FALSE(Item("hero_101"));
  EXPECT_TRUE(Logged("it is not made new again"));
}

TEST_F(LobbyTest, AReturningProfileGetsEveryDefaultAndNoStartingItems) {
  Returning();
  Lobby* lobby = OpenLobby();
  EXPECT_FALSE(lobby->IsNewbie);
  EXPECT_FALSE(Item("hero_101"));
  EXPECT_EQ(GameData::GetWallet("DIA"), 0);
  const auto now = gamedata::FormatDateTime(::Global::GetTodayDate());
  // The values are compared as strings because the profile is read back as text here, numbers and
  // flags included. Dates that mean "not yet" are 2000-01-01, which lies before any real day and
  // so counts as long past.
  struct Default {
    const char* key;
    std::string value;
  } defaults[] = {{"GameStartCurrentStage", "1-1"},
                  {"IsAutoAttack", "0"},
                  {"DeathCount", "0"},
                  {"PORTRAIT", "hero_1_1_01_sword_male_n"},
                  {"Graphics", "high"},
                  {"CurrentAwakeLayer", "1"},
                  {"CurrentMissionTable", "tbl_mission_single"},
                  {"CurrentMissionIndex", "1"},
                  {"DailyRewardCollected", "0"},
                  {"DailyRewardCollectedDate", "2000-01-01"},
                  {"ServerMail", "0"},
                  {"tbl_shop_general_AdOpenCount", "0"},
                  {"DailyVipChestCollectedDate", "2000-01-01"},
                  {"PassStageCollected", "1-0"},
                  {"PassLevelCollected_WithPass", "0"}};
  for (const auto& d : defaults) EXPECT_EQ(GameData::GetProfile<std::string>(d.key), d.value) << d.key;
  EXPECT_EQ(account_->Profile()->Icon(), "hero_1_1_01_sword_male_n");
  // Only the part after the ten characters of the date is compared. The daily quest date must be
  // stored at midnight, whichever day the test runs on.
  EXPECT_EQ(GameData::GetProfile<std::string>("QuestDailyDate").substr(10), " 00:00:00");
  EXPECT_EQ(GameData::GetTraitValue("train", "Final_ATK"), "1");
  EXPECT_EQ(GameData::GetTraitValue("talent", "talent_103"), "0");
  EXPECT_EQ(GameData::GetTraitValue("skill", "skill_staff_3"), "1");
  EXPECT_EQ(GameData::GetTraitValue("awake", "awake_109"), "1");
  EXPECT_EQ(GameData::GetTraitValue("freegift", "FreeGiftCollectedDate"), "2000-01-01");
  for (const char* id : {"guardian_fire", "guardian_water", "guardian_wind"}) {
    auto guardian = Item(id);
    ASSERT_TRUE(guardian) << id;
    EXPECT_EQ(guardian->GetProperty<std::string>("LAYER1"), "guardian_sk_101,1,0");
  }
  auto magic = Item("magic_105");
  ASSERT_TRUE(magic);
  // This default is written without leading zeros in month and day, unlike the other dates. The
  // check after it proves that the date parser accepts that form too.
  EXPECT_EQ(magic->GetProperty<std::string>("EXPIRE"), "2000-1-1 00:00:00");
  EXPECT_TRUE(gamedata::TryParseDate(magic->GetProperty<std::string>("EXPIRE")));
  // Only the day is compared, since some seconds may pass between the lobby writing its time and
  // the test reading the clock.
  EXPECT_EQ(GameData::GetProfile<std::string>(::Lobby::kPlayingTime).substr(0, 10), now.substr(0, 10));
  // A returning player is shown the newbie quests.
  EXPECT_TRUE(lobby->QuestNewbieIcon->activeSelf());
  EXPECT_EQ(OnCanvas("QuestNewbie"), 1);
}

// The clock stands at 09:00 on 6 March 2024. In the first case the quest date is one day old, and
// the reward date is in March of the year before, so a comparison of month numbers alone would
// wrongly keep the rewards. In the second case both dates are current and nothing is reset.
TEST_F(LobbyTest, DatesDecideTheResetsOnTheGameClock) {
  rt().clock().SetUtcSource([] { return std::chrono::sys_days{2024y / 3 / 6} + 9h; });
  struct Case {
    const char* what;
    const char* questDate;
    const char* rewardDate;
    const char* playing;
    bool questReset, rewardReset;
    const char* playingAfter;
  } cases[] = {
      {"yesterday and last year's March", "2024-03-05 00:00:00", "2023-03-10", "2024-03-06 08:59:00", true, true,
       "2024-03-06 08:59:00"},
      {"today and this month", "2024-03-06 00:00:00", "2024-03-01", "2024-03-06 08:58:00", false, false,
       "2024-03-06 09:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Returning();
    auto profile = account_->Profile();
    profile->SetProperty("QuestDailyDate", std::string(c.questDate));
    profile->SetProperty("DailyRewardCollectedDate", std::string(c.rewardDate));
    profile->SetProperty("DailyRewardCollected", std::string("1,2"));
    // These values must be written before OpenLobby, which does the date comparisons. At 08:59 one
    // minute has passed and the stored time stays. At 08:58 it is two minutes, and the time moves
    // on to 09:00.
    profile->SetProperty(::Lobby::kPlayingTime, std::string(c.playing));
    OpenLobby();
    EXPECT_EQ(GameData::GetProfile<std::string>("QuestDailyDate"), c.questReset ? "2024-03-06 00:00:00" : c.questDate);
    EXPECT_EQ(GameData::GetProfile<std::string>("DailyRewardCollected"), c.rewardReset ? "0" : "1,2");
    // One minute stays counted; two open the offline-reward screen, which counts from now.
    EXPECT_EQ(GameData::GetProfile<std::string>(::Lobby::kPlayingTime), c.playingAfter);
    // The same player signs in again for the next case, but with a new account object. The old
    // lobby is unloaded first and given two frames to go, so it does not work on the account of
    // the next case.
    rt().scenes().UnloadScene(::Lobby::kLobbyScene);
    Frames(2);
    account_ = SignIn(player_);
  }
}

TEST_F(LobbyTest, ATamperedStoredProfileLeavesTheServersWalletAsItWas) {
  Returning();
  // This test needs the account to reach the server, since it later reads the wallet back from
  // there and not from memory.
  account_->SetPersisted(true);
  account_->Wallet()->SetProperty("DIA", std::int64_t{40});
  account_->Profile()->SetProperty("Name", std::string("tester"));
  OpenLobby();
  // The lobby's pump saved the account.
  ASSERT_TRUE(Drive([&] { return account_->ChangeLog()->Empty() && !account_->ChangeLog()->BatchOut(); }));
  WebAPIAccountStore store(WebAPI::Instance());
  auto wallet = [&] {
    auto values = Collect<std::vector<AccountStoreLink::Value>>(
        [&](auto cb) { store.GetValues({"Wallet"}, [cb](auto, auto v) { cb(std::move(v)); }); });
    return values && values->size() == 1 ? values->front().text.value_or("") : std::string("<none>");
  };
  // Finding 40 in the text first makes the last comparison meaningful. Otherwise two empty or
  // failed reads would also be equal.
  const std::string before = wallet();
  ASSERT_NE(before.find("40"), std::string::npos) << before;
  // The lobby goes before the profile is overwritten. Its pump saves the account and could
  // otherwise replace the broken text with a good one.
  rt().scenes().UnloadScene(::Lobby::kLobbyScene);
  Frames(2);

  // The value is cut off and has an unquoted word, so it is not JSON. The store still accepts it
  // with OK, which means the fault only comes to light when an account is loaded.
  auto written = Collect<AccountStoreLink::Outcome>([&](auto cb) {
    store.SetValues({{"Profile", "{\"Name\": tampered"}}, cb);
  });
  ASSERT_EQ(written, AccountStoreLink::Outcome::OK);
  // The load fails as a whole: no account is made over it, so nothing is granted again.
  auto fresh = std::make_shared<Account>();
  // The outer optional tells whether the callback ran at all and the inner value tells whether the
  // load succeeded. Both are checked, so a request that was never answered is not mistaken for a
  // refused load.
  auto loaded = Collect<bool>([&](auto cb) { fresh->Load(store, cb); });
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(*loaded);
  EXPECT_EQ(wallet(), before);
}

// The number is the count divided by the players per server, rounded down, plus one: 4999 of 5000
// gives 1, 5000 gives 2 and 12000 gives 3. A negative count and a capacity of 0 both fall back to
// server 1, so there is no division by zero.
TEST(LobbyServerNumber, CountsPlayersPerServerFromOne) {
  struct Case {
    double count;
    int perServer, server;
  } cases[] = {{-1, 5000, 1}, {0, 5000, 1}, {4999, 5000, 1}, {5000, 5000, 2}, {12000, 5000, 3}, {7000, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(::Lobby::ServerNumber(c.count, c.perServer), c.server) << c.count;
}

TEST_F(LobbyTest, TheHeaderDrawsItsValuesAndListensOnlyWhileActive) {
  Returning();
  OpenLobby();
  Header* header = Header::Instance.Get();
  struct Case {
    std::int64_t lv, dia, gld;
    float expMax;
    const char *diamond, *gold, *level;
  } cases[] = {{1, 1000, 1500, 118, "1,000", "1.50A", "Lv 1"}, {599, 1000000, 999, 2300, "1,000,000", "999", "Lv 599"}};
  for (const auto& c : cases) {
    // The level, diamonds and gold are written first and the header is then redrawn by hand, so
    // each row checks the drawing alone and not the signal. Gold of 999 stays unshortened, being
    // below one thousand.
    GameData::SetProfile("LV", c.lv);
    account_->Wallet()->SetProperty("DIA", c.dia);
    account_->Wallet()->SetProperty("GLD", c.gld);
    header->UpdateHeaderNumber();
    EXPECT_EQ(header->SliderExp->maxValue(), c.expMax);
    EXPECT_EQ(Text(header->Diamond), c.diamond);
    EXPECT_EQ(Text(header->Gold), c.gold);
    EXPECT_EQ(Text(header->LvTxt), c.level);
  }
  // The wallet's reload signal reaches an active header only; it catches up at the next one.
  header->gameObject()->SetActive(false);
  EXPECT_FALSE(header->Listening());
  GameData::UpdateWallet("DIA", 5);
  EXPECT_EQ(Text(header->Diamond), "1,000,000");
  header->gameObject()->SetActive(true);
  EXPECT_TRUE(header->Listening());
  // The hidden header missed the first 5, but the wallet did not. This second change redraws from
  // the wallet's total, so the text jumps from 1,000,000 to 1,000,010.
  GameData::UpdateWallet("DIA", 5);
  EXPECT_EQ(Text(header->Diamond), "1,000,010");
}

TEST_F(LobbyTest, TheNoticeBoardOpensOnceAndProcessedNewsAreNotProcessedAgain) {
  Returning();
  Lobby* lobby = OpenLobby();
  // A small prefab stands in for the notice board, so that OnCanvas can count how often it was
  // opened.
  lobby->NoticePrefab = engine::Templates::Load("RewardIcon");
  // The header's own news come first; the first notices of the process open the board.
  ASSERT_TRUE(Drive([&] { return GameData::NoticeDict().size() == 2 && engine::Http::Instance().ActiveCount() == 0; }));
  // Taken after the requests have finished, so that a late answer cannot change the value between
  // this copy and the comparison at the end of the test.
  std::string mails = GameData::GetProfile<std::string>("ServerMail");
  Frames(31);
  EXPECT_FALSE(::Global::State().ShowNotice);
  lobby->Btn___RemovePrefab(lobby->NoticePrefab.Get());
  Frames(1);
  ::Global::State().ShowNotice = true;
  // Two signals arrive within one waiting time. The board is still hidden after 29 frames and open
  // after 31, and the further 60 frames show that the second signal does not open another one.
  // ShowNotice is the flag that allows it, and it is cleared when the board opens.
  engine::ui::Signals::Send("News", "NoticeReady");
  engine::ui::Signals::Send("News", "NoticeReady");
  Frames(29);
  EXPECT_EQ(OnCanvas("RewardIcon"), 0);
  Frames(2);
  EXPECT_EQ(OnCanvas("RewardIcon"), 1);
  Frames(60);
  EXPECT_EQ(OnCanvas("RewardIcon"), 1);
  EXPECT_FALSE(::Global::State().ShowNotice);
  // The stored news were processed once; another "Ready" finds none.
  EXPECT_FALSE(GameData::NewsList().has_value());
  engine::ui::Signals::Send("News", "Ready");
  WaitRealTime(0.2);
  EXPECT_EQ(GameData::GetProfile<std::string>("ServerMail"), mails);
}

TEST_F(LobbyTest, TheTimersFollowTheGameTimeScale) {
  Returning();
  Lobby* lobby = OpenLobby();
  ASSERT_TRUE(Drive([&] { return lobby->TimersRunning(); }));
  int dots = 0;
  auto token = engine::ui::Signals::Subscribe("UI", "RedDot", [&](const std::string&) { ++dots; });
  // The first dot is due after 0.5 s of game time, which is 30 frames at 60 per second. At scale 1
  // there is none after 29 frames and one after 31. At scale 2 the limit is 15, so 14 and 16 are
  // checked. At scale 0 game time stands still and 600 frames bring none.
  struct Case {
    float scale;
    int framesBefore, framesAfter;
  } cases[] = {{1, 29, 2}, {2, 14, 2}, {0, 600, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    // Restarted through the own profile's handler: the first dot comes 0.5 s of game time on.
    lobby->_Restart();
    EXPECT_FALSE(lobby->TimersRunning());
    // The restart dropped the account, so a new sign-in and a returning profile must be in place
    // before the next lobby opens.
    account_ = SignIn(player_);
    Returning();
    rt().scenes().UnloadScene(::Lobby::kLobbyScene);
    Frames(2);
    lobby = OpenLobby();
    ASSERT_TRUE(Drive([&] { return lobby->TimersRunning(); }));
    // The main page recomputes the dots on a timer of its own.
    if (auto* page = ::MainMenu::Instance.Get()) engine::DestroyImmediate(page->gameObject());
    engine::Time::SetTimeScale(c.scale);
    // Set to zero last, so that dots sent while the new lobby was starting are not counted.
    dots = 0;
    Frames(c.framesBefore);
    EXPECT_EQ(dots, 0);
    Frames(c.framesAfter);
    EXPECT_EQ(dots, c.scale > 0 ? 1 : 0);
  }
  // The handler refers to the local counter, so it must be removed before the test returns.
  engine::ui::Signals::Unsubscribe(token);
}

TEST_F(LobbyTest, RestartLeavesNoAccountAndGoesToSignInInRealTime) {
  Returning();
  Lobby* lobby = OpenLobby();
  ASSERT_TRUE(Drive([&] { return lobby->TimersRunning(); }));
  // Makes sure there is something to clear, so that the empty list after the restart proves
  // something.
  ASSERT_FALSE(GameData::AccountProfiles().empty());
  ::Global::State().LastOpenScene = "Extra";
  // With game time stopped, a scene change that waited on scaled time would never come. The
  // account, the profiles and the timers must be gone at once. Login is not there five frames
  // later, but it is active after seven.
  engine::Time::SetTimeScale(0);
  lobby->_Restart();
  EXPECT_EQ(::Global::State().LastOpenScene, "");
  EXPECT_FALSE(Sandbox::Instance()->Get(Sandbox::kAccount));
  EXPECT_TRUE(GameData::AccountProfiles().empty());
  EXPECT_FALSE(lobby->TimersRunning());
  Frames(5);
  EXPECT_FALSE(rt().scenes().GetSceneByName("Login"));
  Frames(2);
  auto* active = rt().scenes().GetActiveScene();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->name(), "Login");
  EXPECT_FALSE(::Lobby::Instance);
}

TEST_F(LobbyTest, ScenesOpenBesideTheLobbyByItsRules) {
  Returning();
  Lobby* lobby = OpenLobby();
  auto& state = ::Global::State();
  // A scene the archives do not hold is logged and changes nothing.
  state.LastOpenScene = "Extra";
  lobby->_LoadSceneAdditive("Nowhere");
  EXPECT_TRUE(Logged("scene Nowhere is not in the archives"));
  EXPECT_EQ(state.LastOpenScene, "Extra");
  // Counts the click sounds by the objects they leave at the root of the active scene. Objects
  // already being destroyed are left out, so the difference before and after a call is the number
  // of sounds it started.
  auto sounds = [] {
    int n = 0;
    for (auto* root : engine::Runtime::Get().scenes().GetActiveScene()->GetRootGameObjects())
      n += root->name.starts_with("ClickAudio") && !root->IsDestroying() ? 1 : 0;
    return n;
  };
  auto loaded = [](const char* name) {
    auto* scene = engine::Runtime::Get().scenes().GetSceneByName(name);
    return scene && scene->isLoaded();
  };
  struct Case {
    const char* what;
    const char* last;
    const char* open;
    bool loads, sound, unloadsLast;
  } cases[] = {
      {"first after sign-in", "", "GameStart", true, true, false},
      {"already loaded", "", "GameStart", false, false, false},
      {"equal to the last opened", "Extra", "Extra", false, false, false},
      {"after a return to the lobby", "Lobby", "Extra", true, false, false},
      {"another while GameStart is the last", "GameStart", "Extra", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case but "already loaded" starts with neither scene open, whatever the case before it
    // left behind.
    if (std::string(c.what) != "already loaded")
      for (const char* name : {"GameStart", "Extra"})
        if (loaded(name)) rt().scenes().UnloadScene(name);
    Frames(2);
    if (std::string(c.what) == "already loaded") {
      lobby->_LoadSceneAdditive("GameStart");
      Frames(1);
    }
    if (c.unloadsLast) {
      rt().scenes().LoadScene("GameStart", engine::LoadSceneMode::Additive);
      Frames(1);
    }
    // Set after the preparations, because opening GameStart through the lobby changes it too. In
    // "already loaded" it is emptied again, so that only the loaded scene itself can be the reason
    // for the refusal.
    state.LastOpenScene = c.last;
    int before = sounds();
    bool wasLoaded = loaded(c.open);
    lobby->_LoadSceneAdditive(c.open);
    // The sound exists as soon as the call returns, while the scene is only looked for one frame
    // later.
    EXPECT_EQ(sounds() - before, c.sound ? 1 : 0);
    Frames(1);
    // A refused call must leave things as they were: GameStart stays loaded in the second case,
    // and Extra stays closed in the third, where its name alone is enough to refuse it.
    EXPECT_EQ(loaded(c.open), c.loads || wasLoaded);
    if (c.loads) {
      EXPECT_EQ(state.LastOpenScene, c.open);
    }
    if (c.unloadsLast) {
      EXPECT_FALSE(loaded("GameStart"));
    }
  }
}

TEST_F(LobbyTest, PanelsAndSpeedFromButtonsAndScripts) {
  Returning();
  Lobby* lobby = OpenLobby();
  // The log is emptied so that the message must come from this button and not from opening the
  // lobby.
  log_.clear();
  lobby->Btn___Mail();
  EXPECT_TRUE(Logged("<Lobby> no template for Btn___Mail"));

  engine::GameObject* prefab = engine::Templates::Load("RewardIcon");
  lobby->Btn___LoadPrefab(prefab);
  EXPECT_EQ(OnCanvas("RewardIcon"), 1);
  engine::GameObject* other = engine::Templates::Load("Toast");
  // Removing goes by the prefab the panel was made from, so another prefab leaves the open panel
  // alone. The frame after each call gives a removal time to take effect.
  lobby->Btn___RemovePrefab(other);
  Frames(1);
  EXPECT_EQ(OnCanvas("RewardIcon"), 1);
  lobby->Btn___RemovePrefab(prefab);
  Frames(1);
  EXPECT_EQ(OnCanvas("RewardIcon"), 0);

  // The script reaches the same method as the button. The speed must land in the engine and in the
  // global state, which would otherwise disagree.
  Lua::Instance().env.DoString("Lobby:Btn___SetSpeed(2)", "test");
  EXPECT_EQ(engine::Time::timeScale(), 2);
  EXPECT_EQ(::Global::State().TimeScale, 2);
}

// Every overlay of the content (the newbie's and one per listed mission index) opens on the top
// canvas with a "Focus" that the step's area sizes and centres on the step's anchor.
TEST_F(LobbyTest, EveryContentOverlayPlacesItsFocusOnTheStep) {
  Returning();
  ASSERT_TRUE(OpenLobby());
  engine::GameObject* top = ::Lobby::Instance->CanvasTop.Get();
  // The name ends in the step number that SetTutorialPos is given below. The anchor sits away from
  // the centre, so a focus that was never moved could not match it by chance.
  engine::GameObject* anchor = engine::ui::CreateUIObject("Tutorial1", top);
  anchor->transform()->AsRect()->SetAnchoredPosition({40, 60});
  std::vector<std::string> overlays = {"Newbie"};
  const std::string indexes = GameData::GetConfig("TutorialIndex").value_or("");
  for (auto part : gamedata::Split(indexes, ',')) overlays.emplace_back(part);
  // At least one index must come from the configuration. With an empty list the loop would check
  // the newbie overlay only.
  ASSERT_GE(overlays.size(), 2u);
  for (const std::string& index : overlays) {
    engine::GameObject* overlay = GameData::ShowTutorial(index);
    ASSERT_NE(overlay, nullptr) << index;
    GameData::SetTutorialPos(overlay, 1);
    engine::GameObject* focus = overlay->FindDeep(GameData::kTutorialFocus);
    ASSERT_NE(focus, nullptr) << index;
    EXPECT_EQ(focus->transform()->AsRect()->rect().width, 320) << index;
    // World centres are compared because the focus lies inside the overlay and the anchor directly
    // under the canvas, so their local positions are not in the same frame of reference.
    EXPECT_NEAR(
        glm::distance(focus->transform()->AsRect()->WorldCenter(), anchor->transform()->AsRect()->WorldCenter()), 0.0f,
        1e-3f)
        << index;
  }
}

TEST_F(LobbyTest, AnUnreadableOwnProfileAsksAgainFromItsBox) {
  Returning();
  const std::string url = server_->url();
  // Nobody listens on this loopback port.
  ASSERT_TRUE(WebAPI::Instance().SetDomainURL("http://127.0.0.1:9"));
  Lobby* lobby = OpenLobby(false);
  ASSERT_TRUE(Drive([] { return MsgboxPanel::Instance.Get() != nullptr; }));
  EXPECT_EQ(MsgboxPanel::Instance->Content, GameData::GetTrans("network_error", "loca_system"));
  EXPECT_FALSE(lobby->TimersRunning());
  ASSERT_TRUE(WebAPI::Instance().SetDomainURL(url));
  // The working address is restored before the box is confirmed. The same lobby then asks again
  // and starts its timers, without the scene being opened a second time.
  MsgboxPanel::Instance->Confirm();
  EXPECT_TRUE(Drive([&] { return lobby->TimersRunning(); }));
  EXPECT_EQ(Text(Header::Instance->LvTxt), "Lv 0");
}

}  // namespace
}  // namespace moxa::test
