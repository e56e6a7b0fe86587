#pragma once
// Files served as they are from one folder (the patch files, the news workbooks). Only plain
// names are served: letters, digits, ".", "_" and "-", not starting with ".", so no request
// reaches outside the folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Response;
}

namespace moxa::server {

bool IsServableName(std::string_view name);
// The regular files of the folder with servable names, in name order; empty when it is missing.
std::vector<std::string> ListServableFiles(const std::filesystem::path& folder);
// Answers with the file (status 200), or 404 when the name is not servable or no such file.
void ServeFile(const std::filesystem::path& folder, const std::string& name, httplib::Response& res);

}  // namespace moxa::server
