/*
 * Checks scene loading, stored preferences, atomic file writes and event delivery. Scenes are
 * registered as a name with a build function; a load or unload is only queued by the call and
 * carried out by the next frame, so each request is followed by Frames before its result is read.
 * Preferences are written, then reloaded from disk to stand for a restart. The file and event
 * tests use no runtime fixture and work on a temporary directory and a local event.
 */
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ScenesTest : public moxa::test::RuntimeTest {};

class Marker : public engine::Component {
  ENGINE_COMPONENT(Marker)
 public:
  // Static, so the count outlives the components it counts; it also carries over between tests and
  // has to be zeroed before use.
  static inline int destroyed = 0;

 protected:
  void OnDestroy() override { ++destroyed; }
};

// Names the root after the scene, such as "BattleRoot", so a test can tell which scene an object
// came from.
void Build(engine::Scene& s) { s.CreateRoot(s.name() + "Root")->AddComponent<Marker>(); }

TEST_F(ScenesTest, AdditiveLoadAndUnloadWithLoadedEvent) {
  auto& sm = rt().scenes();
  sm.Register("Lobby", Build);
  sm.Register("Battle", Build);
  std::vector<std::string> loaded;
  engine::EventToken second = 0;
  // A handler that leaves and adds another inside the callback.
  engine::EventToken first = 0;
  // Both tokens are declared before the handlers because the lambdas capture them by reference;
  // `first` is read only when the event fires, by which time Subscribe has filled it in.
  first = sm.sceneLoaded.Subscribe([&](engine::Scene* s, engine::LoadSceneMode) {
    loaded.push_back("first:" + s->name());
    sm.sceneLoaded.Unsubscribe(first);
    // Added while the Lobby event is being delivered, so it must not see that event; its first
    // call is for Battle.
    second = sm.sceneLoaded.Subscribe([&](engine::Scene* s2, engine::LoadSceneMode m) {
      loaded.push_back("second:" + s2->name() + (m == engine::LoadSceneMode::Additive ? "+" : ""));
    });
  });

  auto op = sm.LoadScene("Lobby");
  EXPECT_FALSE(op->isDone);  // never within the asking call
  EXPECT_EQ(sm.GetSceneByName("Lobby"), nullptr);
  Frames(1);
  EXPECT_TRUE(op->isDone);
  ASSERT_NE(sm.GetSceneByName("Lobby"), nullptr);
  EXPECT_EQ(sm.GetActiveScene()->name(), "Lobby");
  EXPECT_EQ(sm.GetSceneByName("Untitled"), nullptr);  // single load replaced it

  sm.LoadScene("Battle", engine::LoadSceneMode::Additive);
  Frames(1);
  // One entry for each load: `first` removed itself after Lobby, and the "+" shows that the load
  // mode reached the handler.
  EXPECT_EQ(loaded, (std::vector<std::string>{"first:Lobby", "second:Battle+"}));
  EXPECT_EQ(sm.sceneCount(), 2);
  EXPECT_EQ(sm.GetActiveScene()->name(), "Lobby");
  EXPECT_NE(engine::GameObject::FindActive("BattleRoot"), nullptr);

  Marker::destroyed = 0;
  // A Ref turns false once its object is destroyed, where a plain pointer would dangle after the
  // unload.
  engine::Ref<engine::GameObject> battleRoot(engine::GameObject::FindActive("BattleRoot"));
  sm.UnloadScene("Battle");
  Frames(1);
  EXPECT_EQ(Marker::destroyed, 1);
  EXPECT_FALSE(battleRoot);
  EXPECT_EQ(sm.sceneCount(), 1);

  // Reloading gives a fresh scene.
  sm.LoadScene("Battle", engine::LoadSceneMode::Additive);
  Frames(1);
  EXPECT_NE(engine::GameObject::FindActive("BattleRoot"), nullptr);
  sm.sceneLoaded.Unsubscribe(second);
}

TEST_F(ScenesTest, TimeSinceLevelLoadRestartsWithASingleLoadOnly) {
  auto& sm = rt().scenes();
  sm.Register("Lobby", Build);
  sm.Register("Battle", Build);
  // A fixed frame of 0.1 s makes the expected times plain multiples of the frame count.
  rt().SetVirtualFrame(0.1);
  Frames(5);
  EXPECT_NEAR(engine::Time::timeSinceLevelLoad(), engine::Time::time(), 1e-9);
  sm.LoadScene("Lobby");
  Frames(1);
  EXPECT_NEAR(engine::Time::timeSinceLevelLoad(), 0, 1e-9);  // loaded at the end of that frame
  Frames(3);
  sm.LoadScene("Battle", engine::LoadSceneMode::Additive);
  Frames(2);
  // The additive load in between does not restart the count: 3 frames and 2 more, at 0.1 s each,
  // give 0.5.
  EXPECT_NEAR(engine::Time::timeSinceLevelLoad(), 0.5, 1e-6);
}

TEST_F(ScenesTest, UnknownSceneFailsAndKeptObjectsSurvive) {
  engine::LogCapture log;
  auto& sm = rt().scenes();
  sm.Register("A", Build);
  auto* keep = engine::GameObject::Create("Keeper");
  // Must come before the single load of "A", which destroys the objects of the scene it replaces.
  keep->DontDestroyOnLoad();
  auto op = sm.LoadScene("Nowhere");
  Frames(1);
  // A failed load still completes: isDone turns true together with `failed`, so code waiting on
  // isDone does not hang.
  EXPECT_TRUE(op->isDone);
  EXPECT_TRUE(op->failed);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Nowhere"));
  sm.LoadScene("A");
  Frames(1);
  EXPECT_EQ(engine::GameObject::FindActive("Keeper"), keep);
}

class PrefsTest : public moxa::test::RuntimeTest {};

TEST_F(PrefsTest, SurviveARestart) {
  engine::Preferences::SetString("MyLoginApp", "Guest");
  engine::Preferences::SetInt("Agree", 1);
  engine::Preferences::SetFloat("Volume", 0.25f);
  engine::Preferences::Reload();  // as after a restart
  EXPECT_EQ(engine::Preferences::GetString("MyLoginApp"), "Guest");
  EXPECT_EQ(engine::Preferences::GetInt("Agree"), 1);
  EXPECT_FLOAT_EQ(engine::Preferences::GetFloat("Volume"), 0.25f);
  // A key that is absent gives the caller's default.
  EXPECT_EQ(engine::Preferences::GetInt("Missing", 5), 5);
  EXPECT_EQ(engine::Preferences::GetInt("MyLoginApp", 3), 3);  // wrong type reads as the default
  engine::Preferences::DeleteKey("Agree");
  engine::Preferences::Reload();
  EXPECT_FALSE(engine::Preferences::HasKey("Agree"));
  EXPECT_TRUE(engine::Preferences::HasKey("MyLoginApp"));
}

TEST_F(PrefsTest, CorruptedFileGivesDefaultsAndAWarning) {
  {
    // The inner block closes the stream, which flushes the text to disk before Reload looks at the
    // file.
    std::ofstream out(engine::Preferences::FilePath());
    out << "{\"LANG\": \"EN\", broken";
  }
  engine::Preferences::Reload();
  engine::LogCapture log;
  // "EN" is readable in the broken text, yet the default comes back: nothing is salvaged from a
  // file that does not parse.
  EXPECT_EQ(engine::Preferences::GetString("LANG", "TW"), "TW");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "corrupted"));
  engine::Preferences::SetString("LANG", "EN");  // and it recovers on the next write
  engine::Preferences::Reload();
  EXPECT_EQ(engine::Preferences::GetString("LANG"), "EN");
}

TEST(Files, AtomicWriteReplacesWholeAndCanBePrivate) {
  auto dir = moxa::test::MakeTempDir("moxa-files");
  auto path = dir / "sub" / "config.json";
  // "sub" does not exist yet, so the write has to create the parent directory too.
  ASSERT_TRUE(engine::files::WriteAtomic(path, "one", true));
  ASSERT_TRUE(engine::files::WriteAtomic(path, "two", true));
  EXPECT_EQ(engine::files::Read(path).value_or(""), "two");
  auto perms = std::filesystem::status(path).permissions();
  // Owner read and write only, which is mode 0600; the `true` passed to WriteAtomic asks for it.
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "sub"), {}), 1);  // no temp left
  std::filesystem::remove_all(dir);
}

TEST(EventTest, SnapshotOrderAndThrowingHandler) {
  engine::Event<int> ev("Test.ev");
  std::vector<int> seen;
  // Declared ahead of the first handler, which captures it by reference and runs only after it has
  // been assigned.
  engine::EventToken b = 0;
  ev.Subscribe([&](int v) {
    seen.push_back(v);
    ev.Unsubscribe(b);  // removed during the call: does not run
  });
  b = ev.Subscribe([&](int v) { seen.push_back(v * 10); });
  ev.Subscribe([&](int) { throw std::runtime_error("bad handler"); });
  ev.Subscribe([&](int v) { seen.push_back(v * 100); });
  engine::LogCapture log;
  ev.Invoke(1);
  // Invoke(1) gives 1 from the first handler and 100 from the last. The 10 is absent because b was
  // removed before its turn, and the throw in between is logged without stopping the rest.
  EXPECT_EQ(seen, (std::vector<int>{1, 100}));
  EXPECT_TRUE(log.Contains("bad handler"));
}

}  // namespace
