/*
 * Keeps one unowned pointer to the current source; installing another never deletes it.
 */
#include "core/asset_source.h"

namespace moxa {
namespace {
AssetSource* g_source = nullptr;
}
AssetSource* AssetSource::Current() { return g_source; }
void AssetSource::SetCurrent(AssetSource* source) { g_source = source; }
}  // namespace moxa
