/*
 * Lists a folder's files and builds the answers that serve them, both through one name check, so a
 * listed name can be fetched from that folder while its file stays.
 */
#include "server/static_files.h"

#include <algorithm>

namespace moxa::server {

bool IsServableName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::vector<std::string> ListServableFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Kept apart from ec, so an entry whose type can't be read is skipped without ending the
    // listing.
    std::error_code typeError;
    if (IsServableName(name) && it->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<HttpResponse> ServeFile(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  auto path = folder / name;
  // The name is checked before the disk is touched: joining an absolute name such as "/a" drops
  // the folder from the path.
  if (!IsServableName(name) || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  HttpResponse res;
  const auto ext = path.extension();
  // Case matters here: "a.JSON" goes out as application/octet-stream.
  res.contentType = ext == ".json"   ? "application/json"
                    : ext == ".html" ? "text/html; charset=utf-8"
                                     : "application/octet-stream";
  res.headers.emplace_back("Cache-Control", "no-cache");
  res.file = std::move(path);
  return res;
}

}  // namespace moxa::server
