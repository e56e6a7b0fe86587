// The archive manager against a real patch server on 127.0.0.1.
#include "tests/core/nexus_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <random>

namespace moxa::test {
namespace {

using State = Nexus::State;

// The C++ standard fixes mt19937's output for a given seed, so the bytes repeat from run to run.
// Random bytes barely compress, which keeps archives near their nominal size and makes a download
// span several 64 KiB pieces.
std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// The version changes only the startup script in "rules". "art" comes out the same for every
// version, so a new version should cost one download, not two.
std::vector<ArchiveDef> TwoArchives(const std::string& version = "1") {
  return {{"rules", {TextAsset("startup", "-- startup " + version), TextAsset("big", Noise(300000, 1))}},
          {"art", {{"logo", "sprite", "art/logo.png", Noise(200000, 2)}}}};
}

TEST_F(NexusTest, FirstRunDownloadsEverythingOneAtATimeThenTheCacheServes) {
  auto built = Publish(patchDir_, TwoArchives());
  auto n = MakeNexus();
  // The trailing slash is deliberate input: joined carelessly it would ask for "//rules", which
  // the server's one-segment pattern does not match.
  ASSERT_TRUE(n->Initialize(server_->Url() + "/", false));
  ASSERT_EQ(Drive(*n), State::Ready) << n->Error();
  EXPECT_FALSE(n->Failed());
  EXPECT_EQ(n->LoadAsset("startup", "text").value_or(""), "-- startup 1");
  EXPECT_EQ(n->LoadAsset("logo", "sprite").value_or("").size(), 200000u);
  EXPECT_EQ(n->CloudDownloadTotalSize(), static_cast<std::int64_t>(built[0].bytes.size() + built[1].bytes.size()));
  EXPECT_FLOAT_EQ(n->Progress(), 1.0f);

  // Keeps archive downloads in arrival order; a path that starts with "/manifest" is left out.
  std::vector<std::string> gets;
  for (auto& h : server_->Hits())
    if (h.method == "GET" && h.path.rfind("/manifest", 0) != 0) gets.push_back(h.path);
  EXPECT_EQ(gets, (std::vector<std::string>{"/rules", "/art"}));  // manifest order
  // A peak of 1 shows that the second body was not begun while the first was still being sent.
  EXPECT_EQ(server_->MaxInFlight(), 1);
  EXPECT_EQ(server_->Count("HEAD", "/rules"), 1);
  EXPECT_EQ(server_->Count("HEAD", "/art"), 1);
  EXPECT_EQ(engine::files::Read(CacheFile("rules")).value_or(""), built[0].bytes);
  EXPECT_TRUE(LeftoverTemps().empty());

  // A second run finds everything in the cache: the manifest is the only traffic.
  server_->ClearHits();
  auto again = MakeNexus();
  again->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*again), State::Ready) << again->Error();
  for (auto& h : server_->Hits()) EXPECT_EQ(h.path.rfind("/manifest", 0), 0u) << h.method << " " << h.path;
  // The three requests are manifest.json, its hash file and its signature, with not even a HEAD
  // for an archive.
  EXPECT_EQ(server_->Hits().size(), 3u);
}

TEST_F(NexusTest, AChangedOrCorruptedArchiveIsFetchedAgain) {
  Publish(patchDir_, TwoArchives("1"));
  auto first = MakeNexus();
  first->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*first), State::Ready) << first->Error();

  // A new version of one archive: only that one is downloaded.
  Publish(patchDir_, TwoArchives("2"));
  // Clearing the hits makes the counts below cover the second run alone.
  server_->ClearHits();
  auto second = MakeNexus();
  second->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*second), State::Ready) << second->Error();
  EXPECT_EQ(second->LoadAsset("startup", "text").value_or(""), "-- startup 2");
  EXPECT_EQ(server_->Count("GET", "/rules"), 1);
  EXPECT_EQ(server_->Count("GET", "/art"), 0);

  // A damaged cache file is refused and replaced.
  auto bytes = engine::files::Read(CacheFile("art")).value();
  // XOR with a non-zero value is certain to change the byte, and the file keeps its size, so the
  // damage shows only in the content.
  bytes[bytes.size() / 2] ^= 0x5a;
  ASSERT_TRUE(engine::files::WriteAtomic(CacheFile("art"), bytes));
  server_->ClearHits();
  auto third = MakeNexus();
  third->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*third), State::Ready) << third->Error();
  EXPECT_EQ(server_->Count("GET", "/art"), 1);
  EXPECT_EQ(server_->Count("GET", "/rules"), 0);
  EXPECT_EQ(engine::files::Read(CacheFile("art")).value(), engine::files::Read(patchDir_ / "art").value());
}

TEST_F(NexusTest, ThePackageFillsTheCacheBeforeAnyDownload) {
  Publish(patchDir_, TwoArchives());
  Publish(packageDir_, TwoArchives());
  // Supplies the public key for the manager below, which is created without MakeNexus and so has
  // none set.
  engine::files::WriteAtomic(packageDir_ / "content-key.pem", TestKey().publicPem);

  // Package mode reads the manifest from the package too: no traffic at all.
  auto local = std::make_unique<Nexus>();  // the key comes from the package
  local->Initialize(server_->Url(), true);
  ASSERT_EQ(Drive(*local), State::Ready) << local->Error();
  EXPECT_TRUE(server_->Hits().empty());
  // Package archives end up as files in the cache, even when the manifest came from the package as
  // well.
  EXPECT_TRUE(std::filesystem::exists(CacheFile("rules")));

  // Patch mode with an empty cache: the manifest comes from the server, the archives from the
  // package.
  std::filesystem::remove_all(dataDir_ / "Cache");
  auto patch = MakeNexus();
  patch->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*patch), State::Ready) << patch->Error();
  // Three hits are the manifest files alone, so both archives were taken from the package.
  EXPECT_EQ(server_->Hits().size(), 3u);

  // Package mode with no manifest in the package falls back to the patch server.
  std::filesystem::remove(packageDir_ / "manifest.json");
  server_->ClearHits();
  auto fallback = MakeNexus();
  fallback->Initialize(server_->Url(), true);
  ASSERT_EQ(Drive(*fallback), State::Ready) << fallback->Error();
  // The request for package mode does not stick: after the fallback the manager reports that it is
  // no longer local.
  EXPECT_FALSE(fallback->localMode());
  EXPECT_EQ(server_->Count("GET", "/manifest.json"), 1);
}

TEST_F(NexusTest, DownloadsWaitForConsent) {
  Publish(patchDir_, TwoArchives());
  auto n = MakeNexus();
  n->Initialize(server_->Url(), false);
  bool sawWaiting = false;
  // Steps by hand because Drive would run past this state. The cap of 20000 rounds with 200
  // microseconds of sleep means at least 4 seconds before giving up. Until the cloud stage is
  // reached, consent must not be asked for.
  for (int i = 0; i < 20000 && n->state() != State::LoadFromCloud; ++i) {
    EXPECT_FALSE(n->WaitingForConsent()) << ToString(n->state());
    rt().Step();
    n->Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(n->state(), State::LoadFromCloud);
  // Twenty further frames without consent must neither change the state nor fetch an archive. Only
  // GETs are counted, so a HEAD to learn the sizes is allowed.
  for (int i = 0; i < 20; ++i) {
    rt().Step();
    n->Update();
    sawWaiting = sawWaiting || n->WaitingForConsent();
  }
  EXPECT_TRUE(sawWaiting);
  EXPECT_EQ(n->state(), State::LoadFromCloud);
  EXPECT_EQ(server_->Count("GET", "/rules") + server_->Count("GET", "/art"), 0);
  n->ConsentToDownload();
  EXPECT_FALSE(n->WaitingForConsent());
  // Passing false keeps Drive from consenting, so the single consent above has to cover both
  // archives.
  ASSERT_EQ(Drive(*n, false), State::Ready) << n->Error();
}

TEST_F(NexusTest, AnEmptyManifestIsReadyAtOnceAndASecondInitializeListsNothingTwice) {
  // An empty list still produces a validly signed manifest, so this run differs from a normal one
  // only in having nothing to load.
  Publish(patchDir_, {});
  auto empty = MakeNexus();
  empty->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*empty), State::Ready) << empty->Error();
  EXPECT_TRUE(empty->Bundles().empty());

  Publish(patchDir_, TwoArchives());
  auto n = MakeNexus();
  n->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*n), State::Ready) << n->Error();
  // Kept to compare with the bundle after the second run: an equal value shows that the archive
  // was not replaced.
  auto rules = n->Bundles().at(0).Bundle;
  ASSERT_TRUE(n->Initialize(server_->Url(), false));
  // Initialising again takes Ready away at once, and the manager has to be driven through its
  // states anew, even with everything already loaded.
  EXPECT_FALSE(n->Ready());
  ASSERT_EQ(Drive(*n), State::Ready) << n->Error();
  ASSERT_EQ(n->Bundles().size(), 2u);
  EXPECT_EQ(n->Bundles()[0].Name, "rules");
  EXPECT_EQ(n->Bundles()[0].Bundle, rules);  // kept loaded, not loaded again
}

TEST_F(NexusTest, ADownloadWithoutALengthKeepsProgressInRange) {
  Publish(patchDir_, TwoArchives());
  // Just the GET lacks a length, because the server answers HEAD before it looks at the chunked
  // name. Progress must stay finite and between 0 and 1 without help from the response.
  server_->SetChunked("rules");
  auto n = MakeNexus();
  n->Initialize(server_->Url(), false);
  ASSERT_EQ(Drive(*n), State::Ready) << n->Error();  // Drive checks Progress on every step
  EXPECT_EQ(n->LoadAsset("startup", "text").value_or(""), "-- startup 1");
}

// Every refusal ends in Waiting with a message, after a bounded number of tries, and leaves no
// half-written file and no refused archive in use.
TEST_F(NexusTest, BadInputEndsInAClearFailure) {
  // `setup` damages a correctly published folder or installs a fault, and `message` is a part of
  // the error text that must result.
  struct Case {
    const char* name;
    std::function<void(NexusTest&)> setup;
    const char* message;
    int manifestGets;  // GETs of manifest.json
    int archiveGets;   // GETs of "/rules"
  };
  // Builds a setup that answers one path with an error status. The method is not looked at, so
  // HEAD and GET both get it; other paths are served as usual.
  auto serveStatus = [](const char* path, int status) {
    return [path, status](NexusTest& t) {
      t.server_->SetFault([path, status](const httplib::Request& req, httplib::Response& res) {
        if (req.path != path) return false;
        res.status = status;
        res.set_content("broken", "text/plain");
        return true;
      });
    };
  };
  // Rewrites a file after it was signed, so the hashes and the signature still describe the old
  // bytes.
  auto replaceFile = [](const char* file, std::function<std::string(std::string)> change) {
    return [file, change](NexusTest& t) {
      auto bytes = engine::files::Read(t.patchDir_ / file).value();
      engine::files::WriteAtomic(t.patchDir_ / file, change(bytes));
    };
  };
  // The two limits separate the kinds of failure. A bad manifest is fetched M times and no archive
  // is requested; a bad archive costs one manifest fetch and C downloads.
  const int M = Nexus::kManifestAttempts;
  const int C = Nexus::kDownloadCycles;
  std::vector<Case> cases = {
      {"manifest does not parse", [](NexusTest& t) { PublishManifestText(t.patchDir_, "{\"rules\": 12,"); },
       "not valid JSON", M, 0},
      {"manifest is not an object", [](NexusTest& t) { PublishManifestText(t.patchDir_, "[1, 2]"); },
       "not a JSON object", M, 0},
      {"negative CRC",
       [](NexusTest& t) {
         // The text is hashed and signed properly, so the refusal must come from the value -1 and
         // not from the signature. The made-up archive hash is 64 characters, the length of a
         // SHA-256 in hex.
         PublishManifestText(t.patchDir_, "{\"rules\": -1}", {{"rules", std::string(64, 'a')}});
       },
       "not an unsigned 32-bit", M, 0},
      {"archive name with ../",
       [](NexusTest& t) {
         // Validly signed as well, which shows that a good signature does not excuse a name that
         // leads out of the folder.
         PublishManifestText(t.patchDir_, "{\"../rules\": 1}", {{"../rules", std::string(64, 'a')}});
       },
       "invalid archive \"../rules\"", M, 0},
      {"manifest answers 404", serveStatus("/manifest.json", 404), "answered 404", M, 0},
      {"manifest answers 500", serveStatus("/manifest.json", 500), "answered 500", M, 0},
      {"tampered manifest",
       replaceFile("manifest.json",
                   [](std::string s) {
                     // Changes the first digit of the first CRC to another digit. The text stays
                     // valid JSON, so only the signed hash can reveal it.
                     auto at = s.find(": ") + 2;
                     s[at] = s[at] == '9' ? '8' : '9';
                     return s;
                   }),
       "does not match its signed hash", M, 0},
      {"tampered signature",
       replaceFile("manifest.sig",
                   [](std::string s) {
                     // Swaps one hex digit for another, so the signature is still well-formed hex
                     // but no longer the right one.
                     s[0] = s[0] == '0' ? '1' : '0';
                     return s;
                   }),
       "signature does not match", M, 0},
      {"signed by another key", [](NexusTest& t) { Publish(t.patchDir_, TwoArchives(), pack::GenerateKeyPair()); },
       "signature does not match", M, 0},
      {"archive answers 404", serveStatus("/rules", 404), "rules (the patch server answered 404)", 1, C},
      {"archive answers 500", serveStatus("/rules", 500), "rules (the patch server answered 500)", 1, C},
      {"archive tampered, CRC changed",
       replaceFile("rules",
                   [](std::string s) {
                     s[s.size() / 2] ^= 1;
                     return s;
                   }),
       "CRC mismatch", 1, C},
      {"archive tampered, size and CRC kept",
       replaceFile("rules",
                   [](std::string s) {
                     // Drops the last four bytes, flips one bit and appends four forged ones. For
                     // a file of N bytes the size is N - 4 + 4 = N and the CRC is the original's,
                     // which leaves SHA-256 as the one check that notices.
                     std::string t = s.substr(0, s.size() - 4);
                     t[t.size() / 2] ^= 1;
                     return t + ForgeCrcSuffix(t, engine::archive::Crc32(s));
                   }),
       "SHA-256 mismatch", 1, C},
      {"archive of another size, CRC kept",
       replaceFile("rules", [](std::string s) { return s + ForgeCrcSuffix(s, engine::archive::Crc32(s)); }),
       "size mismatch", 1, C},
      {"truncated download",
       [](NexusTest& t) {
         t.server_->SetFault([](const httplib::Request& req, httplib::Response& res) {
           // HEAD falls through to the real file, so the failure begins in the body of the GET.
           if (req.path != "/rules" || req.method != "GET") return false;
           // Announces 500000 bytes but sends two chunks of 50000; at offset 100000 the provider
           // returns false and the connection is cut.
           res.set_content_provider(500000, "application/octet-stream",
                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset >= 100000) return false;  // drops the connection
                                      std::string chunk(50000, 'x');
                                      sink.write(chunk.data(), chunk.size());
                                      return true;
                                    });
           return true;
         });
       },
       "rules (download failed", 1, C},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty folders, no fault and no recorded hits. The good archives are
    // published before `setup` runs, since most setups alter what is already there.
    std::filesystem::remove_all(patchDir_);
    std::filesystem::remove_all(dataDir_ / "Cache");
    server_->SetFault(nullptr);
    server_->ClearHits();
    Publish(patchDir_, TwoArchives());
    c.setup(*this);
    // Has to exist before the manager runs in order to catch the error it logs.
    engine::LogCapture log;
    auto n = MakeNexus();
    n->Initialize(server_->Url(), false);
    EXPECT_EQ(Drive(*n), State::Waiting);
    EXPECT_TRUE(n->Failed());
    EXPECT_NE(n->Error().find(c.message), std::string::npos) << n->Error();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Nexus.Update>"));
    EXPECT_EQ(server_->Count("GET", "/manifest.json"), c.manifestGets);
    EXPECT_EQ(server_->Count("GET", "/rules"), c.archiveGets);
    // Holds for archive failures too: a refused "rules" must not answer lookups.
    EXPECT_FALSE(n->LoadAsset("startup", "text").has_value());
    EXPECT_TRUE(LeftoverTemps().empty());
    // More updates change nothing: the failure is final until the next Initialize.
    for (int i = 0; i < 5; ++i) {
      rt().Step();
      n->Update();
    }
    EXPECT_EQ(n->state(), State::Waiting);
  }
}

TEST_F(NexusTest, AServerThatIsDownOrGoesAwayMidDownloadEndsInAFailure) {
  Publish(patchDir_, TwoArchives());
  {
    // Starting and stopping a server yields a well-formed address with nobody listening, so
    // connections fail quickly instead of running into a timeout.
    LoopbackServer closed;
    std::string url = closed.Url("");
    closed.Stop();
    auto n = MakeNexus();
    n->Initialize(url, false);
    EXPECT_EQ(Drive(*n), State::Waiting);
    EXPECT_NE(n->Error().find("no answer"), std::string::npos) << n->Error();
  }

  // Sends part of the first archive, then stops for good.
  server_->SetFault([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/rules" || req.method != "GET") return false;
    res.set_content_provider(400000, "application/octet-stream",
                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= 100000) {
                                 // Stops the server from inside the running response, after 100000
                                 // of the announced 400000 bytes. The first attempt loses its
                                 // connection midway, and later attempts find nothing listening.
                                 server_->server().stop();
                                 return false;
                               }
                               std::string chunk(50000, 'y');
                               sink.write(chunk.data(), chunk.size());
                               return true;
                             });
    return true;
  });
  engine::LogCapture log;
  auto n = MakeNexus();
  n->Initialize(server_->Url(), false);
  EXPECT_EQ(Drive(*n), State::Waiting);
  EXPECT_TRUE(n->Failed());
  EXPECT_NE(n->Error().find("rules (download failed"), std::string::npos) << n->Error();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "rules error downloading!"));
  // The part that did arrive must not appear under the archive's final name, where a later run
  // would take it for a cached copy.
  EXPECT_FALSE(std::filesystem::exists(CacheFile("rules")));
  EXPECT_TRUE(LeftoverTemps().empty());
}

TEST_F(NexusTest, AFullDiskFailsTheDownloadAndKeepsNoPartialFile) {
  Publish(patchDir_, TwoArchives());
  // Writes past 64 KiB fail as on a full disk (EFBIG instead of ENOSPC).
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowers the soft limit alone, because an unprivileged process cannot raise a lowered hard limit
  // again. "rules" holds 300000 random bytes, far above 65536, so its download cannot be
  // completed.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto n = MakeNexus();
  n->Initialize(server_->Url(), false);
  // The state is kept and checked after the limit and the signal handler are back, so that the
  // test's own output is not subject to them.
  auto state = Drive(*n);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(state, State::Waiting);
  EXPECT_NE(n->Error().find("rules (download failed: could not write"), std::string::npos) << n->Error();
  // A failed write uses up the same number of attempts as a failed transfer.
  EXPECT_EQ(server_->Count("GET", "/rules"), Nexus::kDownloadCycles);
  EXPECT_FALSE(std::filesystem::exists(CacheFile("rules")));
  EXPECT_TRUE(LeftoverTemps().empty());
}

TEST_F(NexusTest, NoPublicKeyRefusesEverything) {
  Publish(patchDir_, TwoArchives());
  auto n = std::make_unique<Nexus>();  // no key set, none in the package
  n->Initialize(server_->Url(), false);
  EXPECT_EQ(Drive(*n), State::Waiting);
  EXPECT_NE(n->Error().find("no public key"), std::string::npos) << n->Error();
  // The missing key is noticed before any request goes out, not after a manifest has been fetched.
  EXPECT_TRUE(server_->Hits().empty());
}

}  // namespace
}  // namespace moxa::test
