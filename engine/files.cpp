/*
 * Reads whole files and replaces them atomically: WriteAtomic fills a temporary file beside the
 * target, syncs it, then renames it over the target, so readers see either the old content or the
 * new.
 */
#include "engine/files.h"

#include "engine/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine::files {

std::optional<std::string> Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file isn't an error and gives an empty string.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool EnsureDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  // A bare file name has an empty parent path, so there is nothing to create.
  if (dir.empty()) return true;
  std::filesystem::create_directories(dir, ec);
  return !ec && std::filesystem::is_directory(dir, ec);
}

bool WriteAtomic(const std::filesystem::path& path, std::string_view data, bool ownerOnly) {
  static std::atomic<unsigned> counter{0};
  if (!EnsureDirectory(path.parent_path())) {
    Log::Errorf("<files.WriteAtomic> can't create the folder of {}", path.string());
    return false;
  }
  auto tmp = path;
  // Process id and counter keep concurrent writers apart; the same folder keeps the rename within
  // one filesystem.
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  if (fd < 0) {
    Log::Errorf("<files.WriteAtomic> can't write {}: {}", path.string(), std::strerror(errno));
    return false;
  }
  // The mode given to open applies only to a newly created file.
  if (ownerOnly) ::fchmod(fd, 0600);
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  // write may take fewer bytes than asked, so continue from where it stopped.
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  // Synced before the rename, so the target name never points at data not yet flushed.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    Log::Errorf("<files.WriteAtomic> can't write {}: {}", path.string(), std::strerror(errno));
    ::unlink(tmp.c_str());
  }
  return ok;
}

}  // namespace engine::files
