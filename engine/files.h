#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::files {

std::optional<std::string> Read(const std::filesystem::path& path);
// Writes to a temporary file beside the target, flushes it to disk and renames it over the
// target, so readers see the old or the new content, never half of it. `ownerOnly` makes the
// file readable and writable by its owner only.
bool WriteAtomic(const std::filesystem::path& path, std::string_view data, bool ownerOnly = false);
bool EnsureDirectory(const std::filesystem::path& dir);

}  // namespace engine::files
