#include "server/static_files.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <memory>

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
    std::error_code typeError;
    if (IsServableName(name) && it->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ServeFile(const std::filesystem::path& folder, const std::string& name, httplib::Response& res) {
  std::error_code ec;
  auto path = folder / name;
  if (!IsServableName(name) || !std::filesystem::is_regular_file(path, ec)) {
    res.status = 404;
    return;
  }
  auto size = std::filesystem::file_size(path, ec);
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (ec || !*in) {
    res.status = 404;
    return;
  }
  const auto ext = path.extension();
  const char* type = ext == ".json"   ? "application/json"
                     : ext == ".html" ? "text/html; charset=utf-8"
                                      : "application/octet-stream";
  res.set_header("Cache-Control", "no-cache");
  res.set_content_provider(static_cast<std::size_t>(size), type,
                           [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             char buf[64 * 1024];
                             in->seekg(static_cast<std::streamoff>(offset));
                             std::size_t n = std::min(length, sizeof buf);
                             in->read(buf, static_cast<std::streamsize>(n));
                             auto got = static_cast<std::size_t>(in->gcount());
                             // A file that shrank while it was sent ends the answer short; the client's checks refuse
                             // it.
                             if (got == 0) return false;
                             return sink.write(buf, got);
                           });
}

}  // namespace moxa::server
