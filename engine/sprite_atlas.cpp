/*
 * Answers whether an atlas holds a sprite from one process-wide table of names, asking the
 * installed loader on a miss and keeping its answer.
 */
#include "engine/sprite_atlas.h"

#include <map>
#include <set>

namespace engine {

namespace {
struct AtlasLibrary {
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> atlases;
  SpriteAtlases::Loader loader;
};
AtlasLibrary& Library() {
  static auto* lib = new AtlasLibrary();  // lives for the process
  return *lib;
}
}  // namespace

void SpriteAtlases::Register(const std::string& atlas, std::vector<std::string> sprites) {
  Library().atlases[atlas] = std::set<std::string, std::less<>>(sprites.begin(), sprites.end());
}

bool SpriteAtlases::Has(std::string_view atlas, std::string_view sprite) {
  auto& lib = Library();
  auto it = lib.atlases.find(atlas);
  if (it == lib.atlases.end()) {
    if (!lib.loader || atlas.empty()) return false;
    auto loaded = lib.loader(atlas);
    // A failed load isn't stored, so the next query for that atlas asks the loader again.
    if (!loaded) return false;
    it = lib.atlases.emplace(std::string(atlas), std::set<std::string, std::less<>>(loaded->begin(), loaded->end()))
             .first;
  }
  return it->second.contains(sprite);
}

void SpriteAtlases::SetLoader(Loader loader) { Library().loader = std::move(loader); }
// Drops the tables but keeps the loader, so atlases it supplied are loaded again on demand.
void SpriteAtlases::Clear() { Library().atlases.clear(); }

}  // namespace engine
