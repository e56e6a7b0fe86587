// Writes the seed corpus, fuzz/corpus/NAME/, from the tests' own fixtures: real inputs of each
// harness, a few small files each. Run after a change to what a harness reads:
//   build/dev/fuzz/moxa_fuzz_seeds          (MOXA_FUZZ_SEEDS_DIR writes elsewhere)
// Each test writes the seeds of one harness; the files are committed.
#include "core/kernel.h"
#include "core/lua/host.h"
#include "engine/files.h"
#include "engine/http.h"
#include "fuzz/harness.h"
#include "fuzz/web_api.h"
#include "net/envelope.h"
#include "net/web_api_wire.h"
#include "tests/core/nexus_fixture.h"
#include "tests/core/workbook_fixture.h"
#include "tests/net/live_server_fixture.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <map>
#include <set>

namespace moxa::fuzz {
namespace {

using RC = WebAPI::ResultCode;

// The ASSERT here ends only this function: a failed write marks the test as failed, yet the test
// goes on to its next seed.
void Seed(std::string_view harness, const std::string& name, std::string_view bytes) {
  const char* env = std::getenv("MOXA_FUZZ_SEEDS_DIR");
  // The variable replaces the whole fuzz/corpus root, and the harness name is still added below
  // it.
  auto dir = (env ? std::filesystem::path(env) : test::SourceDir() / "fuzz" / "corpus") / harness;
  engine::files::EnsureDirectory(dir);
  ASSERT_TRUE(engine::files::WriteAtomic(dir / name, bytes)) << dir / name;
}

// Puts one NUL between parts, so an empty part keeps its place: {"a", "", "b"} becomes a NUL NUL
// b. A part with a NUL of its own would shift the fields after it.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, '\0') : std::string()) + parts[i];
  return out;
}

// Every entry of a zip, by path, in archive order.
std::vector<std::pair<std::string, std::string>> Unzip(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the buffer with the caller, so bytes must outlive the archive opened over it.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the return below
  // then hands back an empty list.
  EXPECT_NE(za, nullptr);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed size, and zip_fread delivers uncompressed data.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, std::move(data));
  }
  // Discard closes the archive without trying to write it; it also frees the source, which the
  // archive has owned since the open.
  zip_discard(za);
  return out;
}

std::string Zlib(const std::string& data) {
  // n goes in as the room available, the worst case for this length, and comes out as the bytes
  // really written; the resize cuts off the rest.
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(n);
  return out;
}

TEST(Seeds, Envelope) {
  const auto& aes = EnvelopeCipher();
  const std::string json = R"({"Gold":120,"Heroes":[{"Id":7,"Level":3}]})";
  Seed("envelope", "plain", aes.Encrypt(json, false));
  Seed("envelope", "compressed", aes.Encrypt(json, true));
  Seed("envelope", "short", aes.Encrypt("{}", false));
  // Header changes (none; plain turned compressed) before a payload the harness seals.
  Seed("envelope", "sealed-plain", std::string(12, '\0') + json);
  std::string toCompressed(12, '\0');
  toCompressed[11] = 1;  // mode 2 becomes 3
  // The payload has to be real zlib data here, since the changed header announces a compressed
  // one.
  Seed("envelope", "sealed-zlib", toCompressed + Zlib(json));
}

class WebApiSeeds : public test::LiveServerTest {};

// Real answers of the game server, recorded by a peer between the client and the server, to
// the harness's own calls from the harness's identity (its player is the server's first);
// the forms the client sent are the server form harness's seeds.
TEST_F(WebApiSeeds, AnswersOfTheServer) {
  using namespace webapi_answer;
  // Mo must be created first: the web_api harness signs in as player 100001, and its GetProfile
  // and ReadRank calls ask for that id.
  Player& me = NewNamedPlayer("Mo");
  ASSERT_EQ(me.pid, "100001");
  Player& ann = NewNamedPlayer("Ann");
  MakeFriends(me, ann);

  // Guards answer and forms, which the recorder's handler fills on a server thread while the test
  // reads them on its own.
  std::mutex mutex;
  std::string answer;
  std::vector<std::pair<std::string, std::string>> forms;  // (endpoint path, body)
  // Declared after the state its handler captures, so it is destroyed before that state.
  test::LoopbackServer recorder;
  recorder.server().Post(R"(/tw/(.*))",
                         [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                           // Reading through the content reader keeps the form as the raw bytes
                           // sent; httplib does not parse it into parameters.
                           std::string body;
                           read([&](const char* data, std::size_t n) {
                             body.append(data, n);
                             return true;
                           });
                           httplib::Client server("127.0.0.1", server_->port());
                           auto got = server.Post(req.path, body, req.get_header_value("Content-Type"));
                           std::lock_guard lock(mutex);
                           // A prefix test, so a charset after the media type still counts as a
                           // form. The path is stored without its leading "/tw/", four characters,
                           // to compare with the endpoint paths.
                           if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
                             forms.emplace_back(req.path.substr(4), body);
                           // If the game server cannot be reached, the client gets an empty body
                           // with status 500.
                           answer = got ? got->body : std::string();
                           res.status = got ? got->status : 500;
                           res.set_content(answer, "application/json");
                         });
  WebAPI::Settings settings;
  settings.domainURL = recorder.Url("");
  WebAPI api(settings);
  api.SetIdentity(me.uid, me.pid, kIkey, me.session);

  // The calls from here to the news file give the recorded operations something to return. Those
  // made through api also pass the recorder, so their forms come before the operations' own.
  WebAPI::Profile profile;
  profile.Name = "Mo";
  profile.Payload = R"({"Stage":12,"Heroes":[7,9]})";
  ASSERT_EQ(test::AwaitCode([&](auto cb) { api.SetProfile(profile, cb); }), RC::OK);
  ASSERT_EQ(test::AwaitCode([&](auto cb) {
              api.SetData({{"Wallet", R"({"Gold":120})"}, {"Heroes", "[7,9]"}}, cb);
            }),
            RC::OK);
  JSONNode gift = {{"Type", "Currency"}, {"Gold", 50}};
  WebAPI::MailDesc mail;
  mail.RecipientPID = me.pid;
  mail.TTL = 3600;
  mail.Title = "Gift";
  mail.Payload = gift;
  ASSERT_EQ(test::AwaitCode([&](auto cb) { ann->SendMail({mail}, cb); }), RC::OK);
  // ReadRank runs before SaveRank in Operations(), so the "stage" board needs a score beforehand.
  WebAPI::RankSaveDesc score;
  score.Name = "stage";
  score.Score = 7;
  ASSERT_EQ(std::get<0>(test::Await<RC, WebAPI::List<std::tuple<std::int32_t, std::int32_t, std::int32_t>>>(
                [&](auto cb) { ann->SaveRank({score}, cb); })),
            RC::OK);
  ASSERT_TRUE(engine::files::WriteAtomic(NewsFolder() / "notice.xlsx", "PK\x03\x04 news"));

  const auto& ops = Operations();
  // Runs one call to its callback, then writes the operation's index as the first byte and the
  // last recorded answer after it. The harness picks its operation by that byte: Login is entry 2,
  // so its seed starts with byte 2. Reordering Operations() changes what seeds already written
  // mean.
  auto record = [&](std::size_t index, const std::string& name, const std::function<void(std::function<void()>)>& run) {
    bool done = false;
    run([&] { done = true; });
    ASSERT_TRUE(test::DriveFrames([&] { return done; })) << name;
    std::lock_guard lock(mutex);
    Seed("web_api", name, std::string(1, static_cast<char>(index)) + answer);
  };
  for (std::size_t i = 0; i < ops.size(); ++i)
    record(i, std::string(ops[i].name), [&](std::function<void()> done) { ops[i].start(api, std::move(done)); });
  // The sign-in calls of a real player (the harness's own arguments name nobody).
  auto index = [&](std::string_view name) {
    for (std::size_t i = 0; i < ops.size(); ++i)
      if (ops[i].name == name) return i;
    // A name not found gives the size, 18, which the harness's modulo would turn into operation 0;
    // keep the names used below in step with Operations().
    return ops.size();
  };
  record(index("ValidateUID"), "ValidateUID-ok",
         [&](auto done) { api.ValidateUID(me.uid, std::nullopt, [done](RC) { done(); }); });
  // Comes last because a new login ends the player's earlier session, which the calls above use.
  record(index("Login"), "Login-ok", [&](auto done) { api.Login(me.uid, std::nullopt, [done](RC) { done(); }); });

  std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < forms.size() && i < 8; ++i)
    Seed("server_form", "form-" + std::to_string(i), forms[i].second);
  // Each endpoint's first form, with the player's own values as the server API harness's marks.
  const auto& paths = ServerApiPaths();
  std::set<std::string> seen;
  // Path and body are copies, so putting in the marks leaves the recorded forms as they were.
  for (auto [path, body] : forms) {
    auto at = std::find(paths.begin(), paths.end(), path);
    // Unknown paths are skipped; insert fails on a path already seen, which keeps the first form
    // of each endpoint.
    if (at == paths.end() || !seen.insert(path).second) continue;
    // "%40S" is "@S" URL-encoded, and the server API harness swaps it for a live session after
    // decoding. Session and uid are replaced before the player ids, so an id that happens to occur
    // inside one of them cannot break it up. The loop ends because a mark never contains the value
    // it replaces.
    for (auto [value, mark] : {std::pair{me.session, "%40S"}, std::pair{me.uid, "%40U"}, std::pair{ann.pid, "%40Q"},
                               std::pair{me.pid, "%40P"}})
      for (std::size_t i; (i = body.find(value)) != std::string::npos;) body.replace(i, value.size(), mark);
    // The file is named by what follows the first slash; a path without one gives npos + 1, which
    // is 0, and so the whole path.
    std::string name = path.substr(path.find('/') + 1);
    Seed("server_api", name, std::string(1, static_cast<char>(at - paths.begin())) + body);
  }
  // The endpoints the harness's client does not call.
  const std::vector<std::pair<std::string_view, std::string>> more = {
      {webapi::endpoint::InviteFriend, "SessionID=%40S&PID=%40Q&LifeTime=3600"},
      {webapi::endpoint::AcceptFrReq, "SessionID=%40S&PID=%40Q"},
      {webapi::endpoint::RejectFrReq, "SessionID=%40S&PID=%40Q"},
      {webapi::endpoint::SendMail,
       "SessionID=%40S&Data=" +
           engine::EncodeForm({{"", R"([{"TargetPID":"@Q","LifeTime":60,"Title":"Hi"}])"}}).substr(1)},
      {webapi::endpoint::GameLog3,
       "SessionID=%40S&Data=" +
           engine::EncodeForm({{"", R"({"battle":{"data":[["win",3]],"child_index":0}})"}}).substr(1)},
      {webapi::endpoint::Bind, "SessionID=%40S&UID=%40U&Type=1&AccountID=acc-1&IdentityToken=x.y.z"},
      {webapi::endpoint::Unbind, "SessionID=%40S&UID=%40U&Type=2"},
  };
  for (const auto& [path, body] : more) {
    // A form recorded from the client wins over the handwritten one.
    if (seen.count(std::string(path))) continue;
    auto at = std::find(paths.begin(), paths.end(), path);
    // Unlike the recorded forms above, a handwritten path the server does not list fails the test.
    ASSERT_NE(at, paths.end()) << path;
    Seed("server_api", std::string(path.substr(path.find('/') + 1)),
         std::string(1, static_cast<char>(at - paths.begin())) + body);
  }
  // What the client wrote after signing in.
  Seed("config", "signed-in", engine::files::Read(WebAPI::ConfigPath()).value_or(""));
}

TEST(Seeds, Config) {
  Seed("config", "uid-only", "{\"uid\":\"b1f0c5e2-uid\"}\n");
  // Well-formed JSON, but uid is a number where the seed above has a string.
  Seed("config", "damaged", "{\"uid\":12,\"session\":\"s\"}\n");
}

class LuaSeeds : public test::LuaTest {};

// The content's tables as the bridge writes them, and objects' JSON forms.
TEST_F(LuaSeeds, TablesAndObjectForms) {
  for (const char* table : {"tbl_config", "tbl_hero_base", "tbl_drop"}) {
    auto text = engine::files::Read(test::SourceDir() / "content" / "tables" / (std::string(table) + ".lua"));
    ASSERT_TRUE(text);
    // Running the file must set a global with the table's own name, which the next line reads.
    env().DoString(*text, table);
    auto t = env().GetGlobal(table).AsTable();
    auto json = Lua::Instance().ToJSONString(t);
    ASSERT_TRUE(json);
    Seed("lua_json", table, *json);
  }
  JSONNode hero = {{"Type", "Unit"},
                   {"Identifier", "Hero.7"},
                   {"Properties", {{"Level", 3}, {"Exp", 12.5}, {"Name", "Ari"}, {"Gear", {1, 2, 3}}}}};
  JSONNode item = {{"Type", "Item"}, {"Identifier", "Item.1"}, {"Parent", "Hero.7"}, {"Properties", {{"Count", 2}}}};
  // Holds a whole object form as a property value, next to a plain map of booleans.
  JSONNode nested = {{"Type", "Trait"},
                     {"Identifier", "Bag"},
                     {"Properties", {{"First", item}, {"Flags", {{"a", true}, {"b", false}}}}}};
  for (const auto& [name, form] :
       std::vector<std::pair<std::string, JSONNode>>{{"unit", hero}, {"item", item}, {"nested", nested}}) {
    auto object = Kernel::Create(form);
    ASSERT_TRUE(object) << name;
    // Writes what the object serializes, not the handwritten form, so the seed starts from the
    // serializer's own output.
    Seed("kernel", name, object->Serialize().dump());
  }
  // Object forms inside an ordinary table, so the bridge meets both in one text.
  auto account = Lua::Instance().FromJSON(JSONNode{{"Heroes", {hero}}, {"Wallet", {{"Gold", 1}}}});
  Seed("lua_json", "objects", *Lua::Instance().ToJSONString(account));
}

class NexusSeeds : public test::NexusTest {};

// Patch files and archives as moxa-pack's code publishes them for the archive manager's tests.
TEST_F(NexusSeeds, PatchFilesAndArchives) {
  auto built = test::Publish(
      patchDir_, {{"scripts", {test::TextAsset("startup", "return 1"), test::TextAsset("rules.a", "x = 2")}},
                  {"scenes", {{"Main", "scene", "scenes/Main.json", R"({"roots":[]})"}}, true}});
  // A file that cannot be read becomes an empty part, which keeps the three fields in place.
  auto read = [&](std::string_view file) { return engine::files::Read(patchDir_ / file).value_or(""); };
  Seed("manifest", "published", Joined({read("manifest.json"), read("manifest.sha256.json"), read("manifest.sig")}));
  // Publishes into the same folder, so the first seed has to be read before this call. The values
  // are a number and a string, 4294967295 being the largest unsigned 32-bit value.
  test::PublishManifestText(patchDir_, "{\"a\": 1, \"b\": \"4294967295\"}", {{"a", std::string(64, 'f')}});
  Seed("manifest", "text", Joined({read("manifest.json"), read("manifest.sha256.json"), read("manifest.sig")}));

  for (const auto& archive : built) {
    // The leading byte tells the two kinds of seed apart: 0 before the raw archive, 1 before its
    // unpacked texts.
    Seed("asset_bundle", archive.name + "-zip", std::string(1, '\0') + archive.bytes);
    std::vector<std::string> parts;
    // The index goes first wherever it stands in the archive; each other entry follows as a path
    // and its bytes: index, path 1, bytes 1, path 2, bytes 2.
    for (auto& [path, bytes] : Unzip(archive.bytes)) {
      if (path == "index.json")
        parts.insert(parts.begin(), bytes);
      else
        parts.insert(parts.end(), {path, bytes});
    }
    Seed("asset_bundle", archive.name + "-texts", std::string(1, '\1') + Joined(parts));
  }
}

// Workbooks as the reader's tests write them: typed cells, dates, two sheets.
TEST(Seeds, Workbooks) {
  std::map<std::string, std::string> books = {
      {"typed", test::MakeWorkbook([](lxw_workbook* wb) {
         lxw_worksheet* items = workbook_add_worksheet(wb, "tbl_items");
         lxw_format* date = workbook_add_format(wb);
         // A workbook stores a date as a day number, 45293 for 2 January 2024; only this format
         // marks the cell as a date.
         format_set_num_format(date, "yyyy-mm-dd");
         worksheet_write_string(items, 0, 0, "id", nullptr);
         worksheet_write_string(items, 0, 1, "name", nullptr);
         worksheet_write_number(items, 1, 0, 7, nullptr);
         worksheet_write_string(items, 1, 1, "Sword", nullptr);
         // This row puts a boolean under id and a number under name, against the types of the row
         // above.
         worksheet_write_boolean(items, 2, 0, 1, nullptr);
         worksheet_write_number(items, 2, 1, 2.5, nullptr);
         lxw_datetime when = {2024, 1, 2, 0, 0, 0};
         worksheet_write_datetime(items, 3, 0, &when, date);
         lxw_worksheet* second = workbook_add_worksheet(wb, "loca_title");
         worksheet_write_string(second, 0, 0, "key", nullptr);
         worksheet_write_string(second, 0, 1, "EN", nullptr);
         worksheet_write_string(second, 1, 0, "title", nullptr);
         worksheet_write_string(second, 1, 1, "Moxa", nullptr);
       })},
      {"sparse", test::MakeWorkbook([](lxw_workbook* wb) {
         lxw_worksheet* s = workbook_add_worksheet(wb, "sparse");
         // Rows and columns count from zero, so this is cell D5, with empty rows and columns
         // before it.
         worksheet_write_string(s, 4, 3, "far", nullptr);
         // libxlsxwriter does not calculate: the cell holds the formula with a stored result of 0,
         // not 2.
         worksheet_write_formula(s, 0, 0, "=1+1", nullptr);
       })},
  };
  for (const auto& [name, bytes] : books) {
    Seed("xlsx", name + "-zip", std::string(1, '\0') + bytes);
    auto entries = Unzip(bytes);
    std::vector<std::string> parts;
    for (auto part : XlsxParts()) {
      auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == part; });
      // A part the workbook lacks becomes an empty string, so the later ones stay at their
      // positions in XlsxParts().
      parts.push_back(it == entries.end() ? std::string() : it->second);
    }
    Seed("xlsx", name + "-parts", std::string(1, '\1') + Joined(parts));
  }
}

// The content's own templates and scenes.
TEST(Seeds, Documents) {
  // Both folders feed one corpus folder, so a file name must not occur in both.
  for (const char* folder : {"templates", "scenes"})
    for (const auto& e : std::filesystem::directory_iterator(test::SourceDir() / "content" / folder))
      Seed("documents", e.path().filename().string(), engine::files::Read(e.path()).value_or(""));
}

}  // namespace
}  // namespace moxa::fuzz
