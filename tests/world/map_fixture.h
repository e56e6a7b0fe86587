#pragma once
// A battle scene whose root is a MOXA.Kosmos with a path finder below it, over the content's
// map blocks and map definitions (content/templates/maps, content/scripts/codex.lua), their nav
// data baked as moxa-pack bakes it, and the content's lighting assets. Block templates arrive
// for asynchronous loads when the test releases them, in the order it chooses.
#include "core/asset_source.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/navigation/nav_world.h"
#include "engine/navigation/steering.h"
#include "engine/template.h"
#include "engine/template_find.h"
#include "tests/support/memory_asset_source.h"
#include "tests/support/paths.h"
#include "tests/world/world_fixture.h"
#include "tools/packer.h"
#include "world/kosmos.h"
#include "world/layers.h"
#include "world/navigation.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moxa::test {

// Holds each asynchronous block request until the test releases it.
class HeldKosmos : public Kosmos {
  ENGINE_COMPONENT(HeldKosmos)
 public:
  struct Request {
    std::string asset;
    std::function<void(engine::GameObject*)> arrived;
  };
  std::vector<Request> held;

  // The template's copy (or null, as the archives answer for a missing one) reaches the world.
  void Release(std::size_t i) {
    auto arrived = std::move(held.at(i).arrived);
    held.at(i).arrived = nullptr;
    ASSERT_TRUE(arrived) << "request " << i << " was released already";
    engine::GameObject* proto = engine::FindTemplate(held[i].asset);
    arrived(proto ? engine::Instantiate(*proto, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0)) : nullptr);
  }
  using Kosmos::SetTileSize;

 protected:
  void RequestBlock(const std::string& asset, std::function<void(engine::GameObject*)> arrived) override {
    held.push_back(Request{asset, std::move(arrived)});
  }
};

class MapTest : public WorldTest {
 protected:
  static constexpr double kFrame = 0.02;

  void SetUp() override {
    WorldTest::SetUp();
    Sandbox::Instance()->ClearForTests();
    InstallLayers(rt().physics());
    std::vector<pack::Asset> blocks;
    for (const char* name : {"Field", "Plain"}) {
      auto doc = engine::files::Read(SourceDir() / "content" / "templates" / "maps" / (std::string(name) + ".json"));
      ASSERT_TRUE(doc) << name;
      docs_[std::string("maps.") + name] = *doc;
      blocks.push_back(pack::Asset{std::string("maps.") + name, "prefab", std::string("maps/") + name + ".json", *doc});
    }
    for (const char* name : {"Dusk", "Noon"}) {
      auto doc = engine::files::Read(SourceDir() / "content" / "lighting" / (std::string(name) + ".json"));
      ASSERT_TRUE(doc) << name;
      source_.Put("templates", name, asset_type::kLighting, *doc);
    }
    for (auto& baked : pack::BakeNavData(blocks, blocks, NavigationLayers()))
      source_.Put("templates", baked.name, baked.type, baked.bytes);
    Nexus::Instance();  // made first, it would make itself the current source
    AssetSource::SetCurrent(&source_);
    engine::Templates::SetSource([this](std::string_view name, std::string_view type) -> std::optional<std::string> {
      auto it = docs_.find(std::string(name));
      if (type != engine::Templates::kPrefab || it == docs_.end()) return std::nullopt;
      return it->second;
    });
    auto codex = engine::files::Read(SourceDir() / "content" / "scripts" / "codex.lua");
    ASSERT_TRUE(codex);
    env().DoString(*codex, "codex");

    rt().SetVirtualFrame(kFrame);
    LoadLaunch();
    rt().scenes().Register("Battle", [](engine::Scene& s) {
      HeldKosmos* k = AddRoot<HeldKosmos>(s, "Battle");
      engine::GameObject::Create("Navigation", k->gameObject())->AddComponent<engine::navigation::PathFinder>();
    });
    LoadBattle();
  }
  // The battle scene, loaded afresh; `root` in the scripts.
  void LoadBattle() {
    if (rt().scenes().GetSceneByName("Battle")) {
      rt().scenes().UnloadScene("Battle");
      Frames(1);
    }
    rt().scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
    Frames(2);
    root_ = rt().scenes().GetSceneByName("Battle")->Find("Battle")->GetComponent<HeldKosmos>();
    ASSERT_TRUE(root_ && root_->HasStartedPumping());
    env().SetGlobal("root", static_cast<Kosmos*>(root_));
  }
  void TearDown() override {
    engine::Templates::SetSource(nullptr);
    AssetSource::SetCurrent(nullptr);
    Sandbox::Instance()->ClearForTests();
    WorldTest::TearDown();
  }

  engine::navigation::NavWorld& Nav() { return root_->Pathfinder()->world(); }
  // Replaces the map definitions with a script's function body of (mapId).
  void DefineMaps(const std::string& body) {
    env().DoString("function Codex.GetMapDefinition(mapId) " + body + " end", "maps");
  }

  std::map<std::string, std::string> docs_;
  MemoryAssetSource source_;
  HeldKosmos* root_ = nullptr;
};

}  // namespace moxa::test
