// moxa-pack: what it refuses, and that the same content always packs to the same bytes.
#include "core/nexus_manifest.h"
#include "engine/asset_bundle.h"
#include "engine/files.h"
#include "engine/reflection.h"
#include "engine/template.h"
#include "tests/support/paths.h"
#include "tests/support/runtime_fixture.h"
#include "tools/packer.h"
#include "tools/signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

namespace moxa::test {
namespace {

// Gives each test a temporary folder for its content, keys and output. Content builds a source
// folder there, and Key supplies the pair the packs are signed with.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeTempDir("moxa-pack"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Writes a content folder: archives.json and files by relative path.
  std::filesystem::path Content(const std::string& name, const std::string& layout,
                                const std::map<std::string, std::string>& files) {
    auto dir = root_ / name;
    // Cases reuse one folder name, so files of the case before must go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::files::WriteAtomic(dir / "archives.json", layout);
    // Paths may have folders in them, as in "scripts/battle/stage.lua"; only `dir` is made here,
    // so WriteAtomic has to make the rest.
    for (auto& [path, body] : files) engine::files::WriteAtomic(dir / path, body);
    return dir;
  }
  const pack::KeyPair& Key() {
    // Made at the first call and kept for the whole process, so every pack in these tests is
    // signed with the same key.
    static const pack::KeyPair key = pack::GenerateKeyPair();
    return key;
  }
  std::filesystem::path root_;
};

// Each case has one fault in its layout or file names, and has to fail with its own message before
// anything is written. The last part runs the built tool on one of these faults to check its exit
// code and output.
TEST_F(PackTest, RefusesBadLayoutsAndNamesAndWritesNothing) {
  const std::map<std::string, std::string> scripts = {{"scripts/startup.lua", "x"}};
  // Wraps the text as {"archives": [...]}. The text may hold several archives with commas between
  // them, as the duplicate name case does.
  auto one = [](const std::string& archive) { return "{\"archives\": [" + archive + "]}"; };
  // A bare member without braces, to be placed after the name inside an archive object.
  const std::string textFolder = R"("folders": [{"path": "scripts", "type": "text"}])";
  struct Case {
    const char* name;
    std::string layout;
    std::map<std::string, std::string> files;
    const char* error;
  };
  // The last case clashes because a slash in a path becomes a dot in the asset name:
  // battle/stage.lua and battle.stage.lua both give "battle.stage".
  std::vector<Case> cases = {
      {"not JSON", "{", scripts, "is not an object"},
      {"duplicate archive names", one(R"({"name": "a", )" + textFolder + R"(}, {"name": "a", )" + textFolder + "}"),
       scripts, "listed twice"},
      {"archive name climbing out", one(R"({"name": "../a", )" + textFolder + "}"), scripts, "not allowed"},
      {"archive name with a slash", one(R"({"name": "a/b", )" + textFolder + "}"), scripts, "not allowed"},
      {"archive name with a space", one(R"({"name": "a b", )" + textFolder + "}"), scripts, "not allowed"},
      {"archive name of dots", one(R"({"name": "..", )" + textFolder + "}"), scripts, "not allowed"},
      {"archive named like a patch file", one(R"({"name": "manifest.json", )" + textFolder + "}"), scripts,
       "not allowed"},
      {"archive without folders", one(R"({"name": "a", "folders": []})"), scripts, "has no folders"},
      {"folder outside the content", one(R"({"name": "a", "folders": [{"path": "../x", "type": "text"}]})"), scripts,
       "not a plain path"},
      {"absolute folder", one(R"({"name": "a", "folders": [{"path": "/etc", "type": "text"}]})"), scripts,
       "not a plain path"},
      {"missing folder", one(R"({"name": "a", "folders": [{"path": "nothing", "type": "text"}]})"), scripts,
       "does not exist"},
      {"unknown type", one(R"({"name": "a", "folders": [{"path": "scripts", "type": "sound"}]})"), scripts,
       "unknown asset type"},
      {"scenes in an asset archive", one(R"({"name": "a", "folders": [{"path": "scripts", "type": "scene"}]})"),
       scripts, "scenes go into a scene archive"},
      {"assets in a scene archive", one(R"({"name": "a", "scenes": true, )" + textFolder + "}"), scripts,
       "holds only scenes"},
      {"file name outside the allowed set",
       one(R"({"name": "a", )" + textFolder + "}"),
       {{"scripts/bad name.lua", "x"}},
       "outside [A-Za-z0-9._-]"},
      {"two files giving one asset name",
       one(R"({"name": "a", )" + textFolder + "}"),
       {{"scripts/battle/stage.lua", "x"}, {"scripts/battle.stage.lua", "y"}},
       "given twice"},
  };
  for (auto& c : cases) {
    auto dir = Content("c", c.layout, c.files);
    auto out = root_ / "out";
    // Removed before each case so that the check below sees only what this pack did.
    std::filesystem::remove_all(out);
    try {
      pack::Pack(dir, Key().privatePem, {out});
      ADD_FAILURE() << c.name << ": packed";
    } catch (const pack::PackError& e) {
      // The message must hold the expected part, so a case refused for another reason still fails.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
    }
    // Not even the empty folder may be there, so a refusal has to come before the output is
    // created.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }

  // The tool says why and exits non-zero.
  auto tool = BinaryDir() / "app" / "moxa-pack";
  auto dir = Content("c", one(R"({"name": "a b", )" + textFolder + "}"), scripts);
  auto keyFile = root_ / "key.pem";
  engine::files::WriteAtomic(keyFile, Key().privatePem);
  auto log = root_ / "log.txt";
  // Both output streams go into the log, so the message is found whichever one the tool writes to.
  std::string cmd = tool.string() + " pack --content " + dir.string() + " --key " + keyFile.string() + " --out " +
                    (root_ / "out").string() + " > " + log.string() + " 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_NE(rc, 0);
  // The exit code alone would not do: a shell that cannot start the tool also returns non-zero.
  // The message shows that the tool ran and refused the name.
  EXPECT_NE(engine::files::Read(log).value_or("").find("archive name \"a b\" is not allowed"), std::string::npos);
}

// Packs two equal content folders and compares the output byte by byte, then verifies the manifest
// and opens the archives to check that the content is right and not merely repeatable.
TEST_F(PackTest, TheSameContentPacksToTheSameBytesInManifestOrder) {
  // The archives are deliberately out of alphabetical order, so sorting them by name would fail
  // the order check below. "zeta" also joins two folders into one archive.
  const std::string layout = R"({"archives": [
    {"name": "zeta", "folders": [{"path": "scripts", "type": "text"}, {"path": "tables", "type": "text"}]},
    {"name": "alpha", "folders": [{"path": "templates", "type": "prefab"}]},
    {"name": "scenes", "scenes": true, "folders": [{"path": "scenes", "type": "scene"}]}]})";
  const std::map<std::string, std::string> files = {
      {"scripts/startup.lua", "function Startup() end"},
      {"scripts/battle/stage.lua", "function gamestart() end"},
      {"scripts/.hidden.lua", "skipped"},
      {"tables/tbl_config.lua", "tbl_config = {}"},
      {"templates/Msgbox.json", R"({"root": {"name": "Msgbox"}})"},
      {"scenes/Lobby.json", R"({"roots": [{"name": "Main"}]})"},
  };
  auto a = Content("a", layout, files);
  auto b = Content("b", layout, files);
  // Other file times and permissions must not change the bytes.
  std::filesystem::last_write_time(b / "scripts/startup.lua",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(100));
  ::chmod((b / "tables/tbl_config.lua").c_str(), 0600);

  auto outA = root_ / "outA";
  auto outB1 = root_ / "outB1";
  auto outB2 = root_ / "outB2";
  auto resultA = pack::Pack(a, Key().privatePem, {outA});
  // One call fills two output folders, which must match each other as well as the pack of the
  // first content folder.
  pack::Pack(b, Key().privatePem, {outB1, outB2});

  // The signature is compared too, so this holds only while both packs use the same key and
  // signing gives the same result for the same input.
  for (const char* file : {"zeta", "alpha", "scenes", "manifest.json", "manifest.sha256.json", "manifest.sig"}) {
    auto x = engine::files::Read(outA / file);
    // Without this, a file missing from all the folders would pass, since empty optionals compare
    // equal.
    ASSERT_TRUE(x) << file;
    EXPECT_EQ(x, engine::files::Read(outB1 / file)) << file;
    EXPECT_EQ(x, engine::files::Read(outB2 / file)) << file;
  }

  auto manifestText = engine::files::Read(outA / "manifest.json").value();
  std::string why;
  auto verified =
      manifest::Verify(Key().publicPem, manifestText, engine::files::Read(outA / "manifest.sha256.json").value(),
                       engine::files::Read(outA / "manifest.sig").value(), why);
  ASSERT_TRUE(verified) << why;
  // The bundle checks below index entries 0 and 2, so a wrong count has to end the test here.
  ASSERT_EQ(verified->archives.size(), 3u);
  std::vector<std::string> order;
  for (auto& arch : verified->archives) {
    order.push_back(arch.name);
    auto bytes = engine::files::Read(outA / arch.name).value();
    // Both sums are worked out again from the bytes on disk, so the manifest is checked against
    // the files themselves and not against what the packer reported.
    EXPECT_EQ(arch.crc, engine::archive::Crc32(bytes)) << arch.name;
    EXPECT_EQ(verified->sha256.at(arch.name), manifest::Sha256Hex(bytes)) << arch.name;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"zeta", "alpha", "scenes"}));
  EXPECT_EQ(resultA.archives.at(0).first, "zeta");

  auto zeta = engine::AssetBundle::LoadFromFile(outA / "zeta", verified->archives[0].crc);
  ASSERT_TRUE(zeta);
  // The folder and the extension are dropped and the names are sorted across both folders. The
  // file starting with a dot, .hidden.lua, gives no asset.
  EXPECT_EQ(zeta->GetAllAssetNames(), (std::vector<std::string>{"battle.stage", "startup", "tbl_config"}));
  EXPECT_EQ(zeta->LoadAsset("battle.stage", "text").value_or(""), "function gamestart() end");
  auto scenes = engine::AssetBundle::LoadFromFile(outA / "scenes", verified->archives[2].crc);
  ASSERT_TRUE(scenes);
  EXPECT_TRUE(scenes->isStreamedSceneAssetBundle());
  EXPECT_EQ(scenes->GetAllScenePaths(), (std::vector<std::string>{"Lobby"}));

  // Changed content changes only its own archive.
  engine::files::WriteAtomic(a / "templates/Msgbox.json", R"({"root": {"name": "Msgbox2"}})");
  // Packs over the existing outA. Entry 0 is "zeta", which must keep its name and sum; entry 1 is
  // "alpha", which holds the changed template.
  auto resultA2 = pack::Pack(a, Key().privatePem, {outA});
  EXPECT_EQ(resultA2.archives[0], resultA.archives[0]);
  EXPECT_NE(resultA2.archives[1], resultA.archives[1]);
}

// A component that names a template, as game components do.
class PackSpawner : public engine::Component {
  ENGINE_COMPONENT(PackSpawner)
 public:
  // Filled in a document by {"asset": "Row", "type": "prefab"}, which names a template rather than
  // an object of the same document.
  engine::Ref<engine::GameObject> Template;
};

// Each case adds faulty documents to good ones and expects an error naming the file and, where
// there is one, the path of the object in it. The good documents must stay out of the message, and
// must pack once the faults are gone.
TEST_F(PackTest, DocumentErrorsRefuseThePackNamingFileAndObjectPath) {
  // Registered before any pack: otherwise PackSpawner would itself be an unknown component, and
  // the missing template case would fail for the wrong reason.
  engine::TypeRegistry::Get().Register<PackSpawner>().Field("Template", &PackSpawner::Template);
  const std::string layout = R"({"archives": [
    {"name": "ui", "folders": [{"path": "templates", "type": "prefab"}, {"path": "controllers", "type": "controller"}]},
    {"name": "scenes", "scenes": true, "folders": [{"path": "scenes", "type": "scene"}]}]})";
  const std::string controller = R"({"name": "Good", "layers": [{"name": "Base", "states": [{"name": "Idle"}]}]})";
  // A template that others name, and a scene that names it: both fine.
  const std::string row = R"({"root": {"name": "Row", "components": [{"type": "Text", "fields": {"text": "row"}}]}})";
  // A reference is an object path, "#" and a component type. Inside a template the path starts
  // below the root, so it is "Yes#Image" and not "List/Yes#Image".
  const std::string good = R"({"root": {"name": "List", "children": [
    {"name": "Yes", "components": [{"type": "Image"}, {"type": "Button", "fields": {"targetGraphic": {"ref": "Yes#Image"}}}]}]}})";
  // In a scene the path starts with the root's name. Pool refers to Icon, which comes after it, so
  // references cannot be resolved while the objects are still being read in order.
  const std::string scene = R"({"roots": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pool", "components": [{"type": "Button", "fields": {"targetGraphic": {"ref": "Canvas/Icon#Image"}}}]},
    {"name": "Icon", "components": [{"type": "Image"}]}]}]})";
  // Hostile documents: nested far too deep (the packer and the builder once recursed through
  // them until the stack gave out), and a template that is a folder.
  constexpr int kDeep = 20000;
  // Opens kDeep objects, each inside the children of the one before, and then closes them all.
  // With a depth of 2 the middle would be {"name": "N", "children": [{"name": "N", "children":
  // []}]}.
  auto nestedChildren = [](const std::string& open, const std::string& close) {
    std::string text = open;
    for (int i = 0; i < kDeep; ++i) text += R"({"name": "N", "children": [)";
    for (int i = 0; i < kDeep; ++i) text += "]}";
    return text + close;
  };
  // The same depth inside a single field value: for 3 the value would be [[[]]].
  const std::string deepValue = R"({"root": {"name": "Deep", "components": [{"type": "Text", "fields": {"text": )" +
                                std::string(kDeep, '[') + std::string(kDeep, ']') + "}}]}}";
  // Built from the engine's own constant, so the expected text follows a change of the limit.
  // kDeep has to stay above it for these cases to fail as expected.
  const std::string limit = "nested deeper than " + std::to_string(engine::Templates::kDefaultMaxDepth) + " levels";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> errors;  // each a piece of one error line
    const char* folder = nullptr;     // a folder made where a file belongs
  };
  // A file written below "templates/Row.json/" turns Row.json into a folder that is not empty. An
  // empty one cannot be made by writing files, so the last case uses `folder`.
  std::vector<Case> cases = {
      {"unknown component",
       {{"templates/Row.json", row},
        {"templates/Popup.json",
         R"({"root": {"name": "Popup", "children": [{"name": "Panel", "components": [{"type": "Buton"}]}]}})"}},
       {"templates/Popup.json: Popup/Panel: ", "Buton"}},
      {"unknown field",
       {{"templates/Row.json",
         R"({"root": {"name": "Row", "components": [{"type": "Text", "fields": {"txet": "x"}}]}})"}},
       {"templates/Row.json: Row: ", "txet"}},
      {"dangling reference inside a template",
       {{"templates/List.json", R"({"root": {"name": "List", "children": [{"name": "Yes", "components": [
          {"type": "Button", "fields": {"targetGraphic": {"ref": "No#Image"}}}]}]}})"}},
       {"templates/List.json: List/Yes: ", "No"}},
      {"dangling reference inside a scene",
       {{"scenes/Lobby.json", R"({"roots": [{"name": "Canvas", "children": [{"name": "Pool", "components": [
          {"type": "Button", "fields": {"targetGraphic": {"ref": "Canvas/Nothing#Image"}}}]}]}]})"}},
       {"scenes/Lobby.json: Canvas/Pool: ", "Nothing"}},
      {"a template that is not there",
       {{"templates/Row.json", row}, {"scenes/Lobby.json", R"({"roots": [{"name": "Holder", "components": [
          {"type": "PackSpawner", "fields": {"Template": {"asset": "Rwo", "type": "prefab"}}}]}]})"}},
       {"scenes/Lobby.json: Holder: ", "Rwo"}},
      {"not a document", {{"templates/Row.json", "{\"root\": "}}, {"templates/Row.json: "}},
      {"every bad document is named",
       {{"templates/A.json", R"({"root": {"name": "A", "components": [{"type": "Nope"}]}})"},
        {"templates/B.json", R"({"root": {"name": "B", "components": [{"type": "Image", "fields": {"colour": 1}}]}})"}},
       {"templates/A.json: A: ", "templates/B.json: B: "}},
      {"a template's children nested 20,000 deep",
       {{"templates/Deep.json", nestedChildren(R"({"root": )", "}")}},
       {"templates/Deep.json: N/N/N/", "objects " + limit}},
      {"a scene's children nested 20,000 deep",
       {{"scenes/Deep.json", nestedChildren(R"({"roots": [)", "]}")}},
       {"scenes/Deep.json: N/N/N/", "objects " + limit}},
      {"a field value of arrays nested 20,000 deep",
       {{"templates/Deep.json", deepValue}},
       {"templates/Deep.json: Deep: ", "field 'text' " + limit}},
      {"a controller whose state machine does not parse",
       {{"controllers/Walk.json",
         R"({"name": "Walk", "layers": [{"name": "Base", "states": [{"name": "Go", "clip": "Run"}]}]})"}},
       {"controllers/Walk.json: ", "Run"}},
      {"a template that is a folder", {{"templates/Row.json/x.json", "{}"}}, {"\"templates/Row.json\" is a folder"}},
      {"an empty folder named as a template", {}, {"\"templates/Empty.json\" is a folder"}, "templates/Empty.json"},
  };
  for (auto& c : cases) {
    auto files = c.files;
    // The good documents also keep all three folders of the layout in place, since a missing
    // folder is an error of its own. No case uses these names, so emplace never meets an existing
    // entry.
    files.emplace("templates/Good.json", good);
    files.emplace("scenes/Start.json", scene);
    files.emplace("controllers/Good.json", controller);
    auto dir = Content("docs", layout, files);
    // Made after Content, which clears the whole content folder first.
    if (c.folder) std::filesystem::create_directories(dir / c.folder);
    auto out = root_ / "out";
    std::filesystem::remove_all(out);
    try {
      pack::Pack(dir, Key().privatePem, {out});
      ADD_FAILURE() << c.name << ": packed";
    } catch (const pack::PackError& e) {
      std::string what = e.what();
      // All pieces must be in the one message. The case with two bad templates therefore needs the
      // packer to go on checking after the first error and report both.
      for (auto& piece : c.errors) EXPECT_NE(what.find(piece), std::string::npos) << c.name << ": " << what;
      // The good documents are not blamed.
      EXPECT_EQ(what.find("Good.json"), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find("Start.json"), std::string::npos) << c.name << ": " << what;
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }

  // The same documents without the faults pack, and the scene may name templates.
  auto dir = Content("docs", layout,
                     {{"templates/Row.json", row},
                      {"templates/Good.json", good},
                      {"scenes/Start.json", scene},
                      {"controllers/Good.json", controller},
                      {"scenes/Lobby.json", R"({"roots": [{"name": "Holder", "components": [
          {"type": "PackSpawner", "fields": {"Template": {"asset": "Row", "type": "prefab"}}}]}]})"}});
  // The scene is in one archive and the template it names in the other, so references are checked
  // over the whole content and not archive by archive.
  auto result = pack::Pack(dir, Key().privatePem, {root_ / "out"});
  EXPECT_EQ(result.archives.size(), 2u);
}

// Covers the life of a key pair: made when absent, kept when present, with the public half written
// again from the private one.
TEST_F(PackTest, KeyPairIsMadeOnceAndThePrivateKeyIsOwnerOnly) {
  auto priv = root_ / "keys" / "content-key.pem";
  auto pub = root_ / "keys" / "content-key.pub.pem";
  pack::EnsureKeyPair(priv, pub);
  auto first = engine::files::Read(priv).value();
  struct stat st {};
  ASSERT_EQ(::stat(priv.c_str(), &st), 0);
  // The mask leaves only the permission bits; 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // With only the public file gone, the second call must derive it from the private key. A new
  // private key would no longer match content signed with the first.
  std::filesystem::remove(pub);
  pack::EnsureKeyPair(priv, pub);
  EXPECT_EQ(engine::files::Read(priv).value(), first);
  EXPECT_EQ(engine::files::Read(pub).value(), pack::PublicKeyOf(first));

  auto sig = pack::SignHex(first, "message");
  std::string why;
  EXPECT_TRUE(manifest::VerifySignature(engine::files::Read(pub).value(), "message", sig, why)) << why;
  // One letter differs from the signed message, which is enough to make the signature fail.
  EXPECT_FALSE(manifest::VerifySignature(engine::files::Read(pub).value(), "massage", sig, why));
  // A public key given where the private one belongs must raise PackError, not return a signature.
  EXPECT_THROW(pack::SignHex(engine::files::Read(pub).value(), "message"), pack::PackError);
}

// A zip of given entries is an archive the client reads; an entry libzip refuses throws and
// leaks nothing (the sanitizer build checks the leak).
TEST(ZipFiles, WritesAnArchiveAndRefusesARepeatedPath) {
  // The index ties an asset's name and type to its path in the zip. The bundle is asked for "note"
  // and "text", never for "texts/note.txt".
  nlohmann::json index = {{"format", engine::archive::kFormat},
                          {"scenes", false},
                          {"assets", {{{"name", "note"}, {"type", "text"}, {"path", "texts/note.txt"}}}}};
  std::string zip =
      pack::ZipFiles({{std::string(engine::archive::kIndexName), index.dump()}, {"texts/note.txt", "hi"}});
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(zip, &error);
  ASSERT_NE(bundle, nullptr) << error;
  EXPECT_TRUE(bundle->Contains("note", "text"));
  EXPECT_THROW(pack::ZipFiles({{"a.txt", "1"}, {"a.txt", "2"}}), pack::PackError);
}

// The build packs content/ into the package and patch folders with the build's own key.
TEST(BuiltContent, PackageAndPatchFoldersHoldTheSignedContentPack) {
  // Reads what the build left in its own folders, so the content must have been packed before this
  // test runs.
  auto build = BinaryDir();
  auto package = build / "package";
  auto patch = build / "patch";
  auto text = [](const std::filesystem::path& p) { return engine::files::Read(p).value_or(""); };
  std::string why;
  // Verified with the key that lies in the package itself, so the package is complete without the
  // build's key folder.
  auto verified = manifest::Verify(text(package / "content-key.pem"), text(package / "manifest.json"),
                                   text(package / "manifest.sha256.json"), text(package / "manifest.sig"), why);
  ASSERT_TRUE(verified) << why;
  // A file that cannot be read gives empty text, and two of those would compare equal. The
  // verification above rules that out here, as it needs a usable key.
  EXPECT_EQ(text(package / "content-key.pem"), text(build / "keys" / "content-key.pub.pem"));
  EXPECT_FALSE(std::filesystem::exists(package / "content-key.pub.pem"));
  for (const char* file : {"manifest.json", "manifest.sha256.json", "manifest.sig"})
    EXPECT_EQ(text(package / file), text(patch / file)) << file;
  bool startup = false;
  for (auto& a : verified->archives) {
    // Equal text alone could mean that both files are missing; loading the package's copy with the
    // manifest's sum shows that it is there and whole.
    EXPECT_EQ(text(package / a.name), text(patch / a.name)) << a.name;
    auto bundle = engine::AssetBundle::LoadFromFile(package / a.name, a.crc);
    ASSERT_TRUE(bundle) << a.name;
    // Any one archive may hold the startup script, so moving it to another archive does not break
    // the test.
    startup = startup || bundle->Contains("startup", "text");
  }
  EXPECT_TRUE(startup);
}

}  // namespace
}  // namespace moxa::test
