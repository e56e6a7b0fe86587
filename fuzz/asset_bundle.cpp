// Asset archives: the input as the archive's bytes (libzip over a memory buffer, then the
// index), and as the texts of a well-formed zip, so the index itself is what varies.
#include "engine/asset_bundle.h"
#include "fuzz/harness.h"
#include "tools/packer.h"

namespace moxa::fuzz {
namespace {

void Open(std::string bytes) {
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), &error);
  if (!bundle) {
    MOXA_FUZZ_CHECK(!error.empty());
    return;
  }
  for (const auto& e : bundle->entries()) {
    MOXA_FUZZ_CHECK(engine::archive::IsSafeEntryPath(e.path));
    MOXA_FUZZ_CHECK(bundle->Contains(e.name, e.type));
    bundle->LoadAsset(e.name, e.type);
  }
  bundle->GetAllAssetNames();
  bundle->GetAllScenePaths();
}

}  // namespace

// Input: a first byte, then either the archive's bytes (byte even) or its texts (byte odd):
// index.json NUL path NUL bytes NUL path NUL bytes ...
void AssetBundle(std::string_view input) {
  if (input.empty()) return;
  std::string_view rest = input.substr(1);
  if ((input[0] & 1) == 0) return Open(std::string(rest));
  constexpr std::size_t kEntries = 4;
  auto parts = Parts(rest, 1 + 2 * kEntries);
  std::vector<std::pair<std::string, std::string>> files{{"index.json", std::string(parts[0])}};
  for (std::size_t i = 0; i < kEntries; ++i)
    if (!parts[1 + 2 * i].empty()) files.emplace_back(parts[1 + 2 * i], parts[2 + 2 * i]);
  std::string zip;
  try {
    zip = pack::ZipFiles(files);
  } catch (const pack::PackError&) {
    return;  // a path libzip will not write
  }
  Open(std::move(zip));
}

}  // namespace moxa::fuzz
