// Global.GetImageFromUrl: downloaded images, kept as PNG files named by the SHA-256 of their
// whole address, so two addresses that end alike never share a file.
#include "core/nexus_manifest.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/texture.h"
#include "gamedata/global.h"

#include <filesystem>
#include <system_error>

namespace {

// The sprite over the whole image, its pivot at the lower left; null when it does not decode.
std::shared_ptr<engine::Sprite> Decode(std::string_view bytes) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  if (!texture->LoadImage(bytes)) return nullptr;
  engine::Rect whole(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
  return engine::Sprite::Create(texture, whole, engine::Vector2(0, 0));
}

void Download(const std::string& url, const std::filesystem::path& file, Global::SpriteCallback callback) {
  engine::Log::Infof("<Global.GetImageFromUrl> {}", url);
  auto request = engine::HttpRequest::Get(url);
  request->OnDone([file, callback = std::move(callback)](engine::HttpRequest& r) {
    if (!r.Answered()) {
      engine::Log::Errorf("<Global.GetImageFromUrl> the download failed: {}", r.error());
      return;
    }
    if (r.status() != 200) {
      engine::Log::Errorf("<Global.GetImageFromUrl> the download failed: {} {}", r.status(), r.statusMessage());
      return;
    }
    auto sprite = Decode(r.body());
    if (!sprite) return;
    if (!engine::files::WriteAtomic(file, sprite->texture()->EncodeToPNG()))
      engine::Log::Errorf("<Global.GetImageFromUrl> the image could not be kept in {}", file.string());
    if (callback) callback(std::move(sprite));
  });
  request->Send();
}

}  // namespace

std::string Global::ImageCachePath(std::string_view url) {
  return (engine::Application::persistentDataPath() / kDownloadFolder / (moxa::manifest::Sha256Hex(url) + ".png"))
      .string();
}

void Global::GetImageFromUrl(const std::string& url, SpriteCallback callback) {
  std::filesystem::path file = ImageCachePath(url);
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) {
    engine::Log::Infof("<Global.GetImageFromUrl> making the image cache {}", file.parent_path().string());
    engine::files::EnsureDirectory(file.parent_path());
  }
  if (std::filesystem::exists(file, ec)) {
    if (auto bytes = engine::files::Read(file))
      if (auto sprite = Decode(*bytes)) {
        if (callback) callback(std::move(sprite));
        return;
      }
    // A damaged cache file is fetched again.
    std::filesystem::remove(file, ec);
  }
  Download(url, file, std::move(callback));
}
