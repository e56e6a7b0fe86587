// Template and scene documents: moxa-pack's validator and the document builder must agree on
// every text, and a template they take must load and instantiate.
#include "app/component_registry.h"
#include "engine/scene.h"
#include "engine/template.h"
#include "fuzz/harness.h"
#include "tools/packer.h"

namespace moxa::fuzz {

void Documents(std::string_view input) {
  ScratchDir();
  app::RegisterEveryComponentType();
  const std::string text(input);
  const std::string name = "Fuzz";
  bool packPrefab = pack::ValidateDocuments({{name, "prefab", "templates/Fuzz.json", text}}).empty();
  bool packScene = pack::ValidateDocuments({{name, "scene", "scenes/Fuzz.json", text}}).empty();

  auto root = engine::Templates::Build(name, text);
  MOXA_FUZZ_CHECK((root != nullptr) == packPrefab);
  root.reset();
  engine::Scene scene(name, -1);
  MOXA_FUZZ_CHECK(engine::Templates::BuildScene(name, text, scene) == packScene);

  if (!packPrefab) return;
  engine::Templates::SetSource([&](std::string_view n, std::string_view type) -> std::optional<std::string> {
    if (n == name && type == engine::Templates::kPrefab) return text;
    return std::nullopt;
  });
  MOXA_FUZZ_CHECK(engine::Templates::Check(name, engine::Templates::kPrefab).empty());
  engine::Templates::SetSource(nullptr);
}

}  // namespace moxa::fuzz
