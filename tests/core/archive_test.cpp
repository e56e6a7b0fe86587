// The archive format reader: CRC check, index, entry path safety, asynchronous loads.
#include "engine/asset_bundle.h"
#include "engine/files.h"
#include "tests/support/runtime_fixture.h"
#include "tools/packer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using engine::AssetBundle;

// A zip of exactly these entries, written with libzip and nothing checked.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  // zip_close drops libzip's own reference to the source, so this extra one keeps the finished
  // archive readable until zip_source_free below.
  zip_source_keep(out);
  for (auto& [name, bytes] : entries) {
    // The final 0 leaves ownership with the caller, and libzip reads the buffer when the archive
    // is closed, so entries has to outlive zip_close.
    zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_RAW);
  }
  // Closing is what writes the archive into the source; the size asked for next is the finished
  // file's only because this came first.
  zip_close(za);
  zip_stat_t st;
  zip_source_stat(out, &st);
  std::string data(st.size, '\0');
  zip_source_open(out);
  zip_source_read(out, data.data(), st.size);
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return data;
}

// The asset records go in as ready-made JSON text, so a caller can join records with commas or
// pass a faulty one: Index(ok + "," + ok) lists the same asset twice.
std::string Index(const std::string& assets, bool scenes = false) {
  return std::string("{\"format\": 1, \"scenes\": ") + (scenes ? "true" : "false") + ", \"assets\": [" + assets + "]}";
}

class ArchiveTest : public moxa::test::RuntimeTest {
 protected:
  // Runs up to 5000 frames with a 1 ms pause after each, which gives a worker thread at least five
  // seconds. The condition is evaluated once more on the way out, so it has to be free of side
  // effects.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(ArchiveTest, OpensAPackedArchiveOnlyWithItsCrc) {
  auto bytes = moxa::pack::BuildArchive({{"startup", "text", "scripts/startup.lua", "function Startup() end"},
                                         {"Lobby", "prefab", "templates/Lobby.json", "{}"}},
                                        false);
  auto path = dataDir_ / "rules";
  ASSERT_TRUE(engine::files::WriteAtomic(path, bytes));
  std::uint32_t crc = engine::archive::Crc32(bytes);

  std::string error;
  auto bundle = AssetBundle::LoadFromFile(path, crc, {}, &error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
  EXPECT_EQ(bundle->LoadAsset("startup", "text").value_or(""), "function Startup() end");
  // An asset is found by its name and type together, and the name is case-sensitive: this lookup
  // and the next fail though each differs from the good one in a single argument.
  EXPECT_FALSE(bundle->LoadAsset("startup", "prefab"));
  EXPECT_FALSE(bundle->LoadAsset("Startup", "text"));
  EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"startup", "Lobby"}));
  EXPECT_TRUE(bundle->GetAllScenePaths().empty());

  struct Refusal {
    const char* name;
    std::filesystem::path path;
    std::uint32_t crc;
    const char* error;
  };
  std::filesystem::create_directories(dataDir_ / "folder");
  // Flipping the lowest bit of the CRC leaves the file good and makes just the expected value
  // wrong. A folder exists but is reported with the same error as an absent file.
  std::vector<Refusal> refusals = {
      {"wrong CRC", path, crc ^ 1, "CRC mismatch"},
      {"missing file", dataDir_ / "none", crc, "missing"},
      {"a folder", dataDir_ / "folder", crc, "missing"},
  };
  for (auto& r : refusals) {
    // Without the reset, a refusal that wrote no text could pass on the previous row's message.
    error.clear();
    EXPECT_FALSE(AssetBundle::LoadFromFile(r.path, r.crc, {}, &error)) << r.name;
    EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
  }
  // The verifier sees the whole file and can refuse it.
  std::size_t seen = 0;
  // The CRC is right here, so the refusal has to come from this callback, and the text it writes
  // to why is what the caller gets as the error.
  auto refuse = [&](std::string_view b, std::string& why) {
    seen = b.size();
    why = "not ours";
    return false;
  };
  EXPECT_FALSE(AssetBundle::LoadFromFile(path, crc, refuse, &error));
  EXPECT_EQ(error, "not ours");
  EXPECT_EQ(seen, bytes.size());
}

TEST_F(ArchiveTest, SceneArchivesListTheirScenes) {
  auto bytes = moxa::pack::BuildArchive(
      {{"Lobby", "scene", "scenes/Lobby.json", "{}"}, {"Login", "scene", "scenes/Login.json", "{}"}}, true);
  auto bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
  // Scenes are listed by asset name, not by entry path such as scenes/Lobby.json, and in the order
  // packed.
  EXPECT_EQ(bundle->GetAllScenePaths(), (std::vector<std::string>{"Lobby", "Login"}));
}

TEST_F(ArchiveTest, RefusesUnsafeOrBrokenArchives) {
  const std::string ok = R"({"name": "a", "type": "text", "path": "a.lua"})";
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The expected text tells which check refused the archive. The path x/../a.lua would lead to the
  // existing a.lua once normalised; it is refused for its form, not for a missing entry.
  std::vector<Case> cases = {
      {"not a zip", "PK\x03\x04 nothing more", "not a zip"},
      {"no index", RawZip({{"a.lua", "x"}}), "no index.json"},
      {"index not JSON", RawZip({{"index.json", "{"}, {"a.lua", "x"}}), "not a JSON object"},
      {"unknown format", RawZip({{"index.json", R"({"format": 2, "assets": []})"}}), "unknown format"},
      {"entry climbing out", RawZip({{"index.json", Index(ok)}, {"a.lua", "x"}, {"../evil", "x"}}),
       "unsafe entry path"},
      {"absolute entry", RawZip({{"index.json", Index(ok)}, {"a.lua", "x"}, {"/etc/evil", "x"}}), "unsafe entry path"},
      {"backslash entry", RawZip({{"index.json", Index(ok)}, {"a.lua", "x"}, {"..\\evil", "x"}}), "unsafe entry path"},
      {"index names a path climbing out",
       RawZip({{"index.json", Index(R"({"name": "a", "type": "text", "path": "x/../a.lua"})")}, {"a.lua", "x"}}),
       "unsafe path"},
      {"index names a missing entry",
       RawZip({{"index.json", Index(R"({"name": "a", "type": "text", "path": "b.lua"})")}, {"a.lua", "x"}}),
       "missing entry"},
      {"index lists an asset twice", RawZip({{"index.json", Index(ok + "," + ok)}, {"a.lua", "x"}}), "twice"},
      {"asset without a type", RawZip({{"index.json", Index(R"({"name": "a", "path": "a.lua"})")}, {"a.lua", "x"}}),
       "without a name, type or path"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // The same index and entry with nothing spoiled do load, which shows that the refusals above
  // come from the added faults and not from RawZip or Index.
  EXPECT_TRUE(AssetBundle::LoadFromMemory(RawZip({{"index.json", Index(ok)}, {"a.lua", "x"}}), &error)) << error;
}

TEST(ArchivePaths, OnlyPlainRelativePathsAreSafe) {
  struct Case {
    const char* path;
    bool safe;
  };
  // A segment is refused when it is exactly . or .. or is empty, as in a//b and a/; ..a merely
  // begins with dots and passes. Backslash, drive colon and newline are refused too, although they
  // form no .. segment.
  std::vector<Case> cases = {
      {"scripts/startup.lua", true},
      {"a", true},
      {"a.b/c-d_e", true},
      {"..a/b", true},
      {"", false},
      {"/abs", false},
      {"../a", false},
      {"a/../b", false},
      {"a/..", false},
      {"./a", false},
      {"a//b", false},
      {"a/", false},
      {"a\\b", false},
      {"c:/x", false},
      {"a\nb", false},
  };
  for (auto& c : cases) EXPECT_EQ(engine::archive::IsSafeEntryPath(c.path), c.safe) << c.path;
}

TEST_F(ArchiveTest, AsynchronousLoadsCompleteInALaterFrame) {
  auto bytes = moxa::pack::BuildArchive({{"startup", "text", "scripts/startup.lua", "return 1"}}, false);
  auto path = dataDir_ / "rules";
  ASSERT_TRUE(engine::files::WriteAtomic(path, bytes));

  std::shared_ptr<AssetBundle> bundle;
  int calls = 0;
  auto req =
      AssetBundle::LoadFromFileAsync(path, engine::archive::Crc32(bytes), {}, [&](engine::AssetBundleCreateRequest& r) {
        ++calls;
        bundle = r.result();
      });
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(req->isDone());
  // The file is read and checked on a worker; the answer comes inside a frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(bundle);

  std::optional<std::string> asset;
  bool answered = false;
  bundle->LoadAssetAsync("startup", "text", [&](engine::AssetBundleRequest& r) {
    answered = true;
    asset = r.result();
  });
  EXPECT_FALSE(answered);
  Frames(1);
  EXPECT_TRUE(answered);
  EXPECT_EQ(asset.value_or(""), "return 1");

  // A load started from a completion waits for the next frame; a cancelled one never answers.
  int chained = 0;
  bundle->LoadAssetAsync("startup", "text", [&](engine::AssetBundleRequest&) {
    ++chained;
    bundle->LoadAssetAsync("startup", "text", [&](engine::AssetBundleRequest&) { ++chained; });
  });
  // Shares the counter calls with the first load, so an answer that slipped through would turn the
  // expected 1 into 2.
  auto cancelled = AssetBundle::LoadFromFileAsync(path, 0, {}, [&](engine::AssetBundleCreateRequest&) { ++calls; });
  cancelled->Cancel();
  Frames(1);
  EXPECT_EQ(chained, 1);
  Frames(1);
  EXPECT_EQ(chained, 2);
  // Cancelling does not by itself show that the load has ended; waiting for no pending loads gives
  // a late answer time to appear before calls is compared.
  ASSERT_TRUE(FramesUntil([] { return AssetBundle::PendingLoads() == 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(cancelled->isDone());
}

}  // namespace
