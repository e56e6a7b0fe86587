#pragma once
// The application package's own archives, read before anything is patched: the boot scene and
// its templates come from them. The package's manifest is checked with the package's public
// key as a downloaded one would be, and each archive against its CRC and hash; only an
// archive that passes is read.
#include "engine/template.h"

#include <optional>
#include <string>

// A document source over the package's archives (templates from the asset archives, scenes
// from the scene archives, each in manifest order); nothing, with `error` set, when the
// manifest is missing or refused or one of its archives does not load.
std::optional<engine::DocumentSource> PackageDocuments(std::string& error);
