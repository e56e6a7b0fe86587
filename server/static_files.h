#pragma once
// Files served as they are from one folder (the patch files, the news workbooks). Only plain
// names are served: letters, digits, ".", "_" and "-", not starting with ".", so no request
// reaches outside the folder.
#include "server/http_server.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxa::server {

bool IsServableName(std::string_view name);
// The regular files of the folder with servable names, in name order; empty when it is missing.
std::vector<std::string> ListServableFiles(const std::filesystem::path& folder);
// The answer with the file (status 200), or nullopt when the name is not servable or there is
// no such file.
std::optional<HttpResponse> ServeFile(const std::filesystem::path& folder, const std::string& name);

}  // namespace moxa::server
