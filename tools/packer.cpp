/*
 * Turns a content folder into zip archives plus a manifest, a hash list and a signature. Pack
 * drives the steps: read the layout, load the assets into memory, validate the documents, bake
 * navigation, zip, sign, and only then write. Validation and baking both resolve templates through
 * DocumentScope, which installs itself as the source of engine::Templates and clears it at the
 * end, so two scopes must not overlap. Failures are thrown as PackError.
 */
#include "tools/packer.h"

#include "core/asset_source.h"
#include "core/component_types.h"
#include "core/nexus_manifest.h"
#include "engine/animator_controller.h"
#include "engine/asset_bundle.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/json_text.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_world.h"
#include "engine/reflection.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "tools/signing.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace moxa::pack {

namespace {
constexpr std::string_view kKnownTypes[] = {asset_type::kText,     asset_type::kXlsx,    asset_type::kPrefab,
                                            asset_type::kSprite,   asset_type::kTexture, asset_type::kMaterial,
                                            asset_type::kLighting, asset_type::kScene,   asset_type::kController};

// 1980-01-01 00:00:00, the earliest zip time: every entry gets it.
constexpr zip_uint16_t kDosTime = 0;
// The DOS date packs years since 1980 above bit 9, the month above bit 5 and the day below: 0, 1
// and 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Octal Unix mode of a regular file with rw-r--r--; it is shifted into the upper 16 bits of the
// zip attributes.
constexpr zip_uint32_t kFileMode = 0100644;

bool KnownType(std::string_view type) {
  return std::find(std::begin(kKnownTypes), std::end(kKnownTypes), type) != std::end(kKnownTypes);
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
// zip_discard drops an archive without writing it, which is what a throw before or during the
// close needs.
struct ZipFree {
  void operator()(zip_t* z) const { zip_discard(z); }
};

void Check(bool ok, zip_t* za, const std::string& what) {
  if (!ok) throw PackError(what + ": " + zip_strerror(za));
}
}  // namespace

std::vector<ArchiveLayout> ReadLayout(const std::filesystem::path& contentRoot) {
  auto file = contentRoot / std::string(kLayoutFile);
  auto text = engine::files::Read(file);
  if (!text) throw PackError("can't read " + file.string());
  auto doc = engine::ParseJson<nlohmann::json>(*text);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("archives") || !doc["archives"].is_array())
    throw PackError(file.string() + " is not an object with an \"archives\" list");
  std::vector<ArchiveLayout> out;
  std::set<std::string> names;
  for (const auto& a : doc["archives"]) {
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string())
      throw PackError("an archive in " + file.string() + " has no name");
    ArchiveLayout archive;
    archive.name = a["name"].get<std::string>();
    if (!manifest::IsValidArchiveName(archive.name))
      throw PackError("archive name \"" + archive.name +
                      "\" is not allowed (only [A-Za-z0-9._-], not starting with \".\", not a patch file name)");
    // A name becomes an output file name and a key of the hash list, so a second archive of the
    // same name would replace the first.
    if (!names.insert(archive.name).second) throw PackError("archive \"" + archive.name + "\" is listed twice");
    if (a.contains("scenes")) {
      if (!a["scenes"].is_boolean()) throw PackError("archive \"" + archive.name + "\": \"scenes\" is not a boolean");
      archive.scenes = a["scenes"].get<bool>();
    }
    if (!a.contains("folders") || !a["folders"].is_array() || a["folders"].empty())
      throw PackError("archive \"" + archive.name + "\" has no folders");
    for (const auto& f : a["folders"]) {
      if (!f.is_object() || !f.contains("path") || !f["path"].is_string() || !f.contains("type") ||
          !f["type"].is_string())
        throw PackError("archive \"" + archive.name + "\": a folder needs a \"path\" and a \"type\"");
      FolderLayout folder{f["path"].get<std::string>(), f["type"].get<std::string>()};
      // The path is joined to the content root for reading and also starts the entry paths in the
      // zip, so it has to stay inside both.
      if (!engine::archive::IsSafeEntryPath(folder.path))
        throw PackError("archive \"" + archive.name + "\": folder \"" + folder.path +
                        "\" is not a plain path inside the content");
      if (!KnownType(folder.type))
        throw PackError("archive \"" + archive.name + "\": unknown asset type \"" + folder.type + "\"");
      // The two flags must agree, which refuses both mixes: a text folder in an archive with
      // "scenes" true, and a scene folder in one where it is false or left out.
      bool sceneType = folder.type == asset_type::kScene;
      if (sceneType != archive.scenes)
        throw PackError("archive \"" + archive.name + "\": " +
                        (archive.scenes ? "a scene archive holds only scenes" : "scenes go into a scene archive"));
      std::error_code ec;
      if (!std::filesystem::is_directory(contentRoot / folder.path, ec))
        throw PackError("archive \"" + archive.name + "\": folder \"" + folder.path + "\" does not exist");
      archive.folders.push_back(std::move(folder));
    }
    out.push_back(std::move(archive));
  }
  return out;
}

std::vector<Asset> CollectAssets(const std::filesystem::path& contentRoot, const ArchiveLayout& archive) {
  std::vector<Asset> out;
  for (const auto& folder : archive.folders) {
    auto root = contentRoot / folder.path;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A failed open or increment sets ec and ends the loop, so the check after the loop tells a
    // listing error from a normal end.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      auto leaf = it->path().filename().string();
      if (!leaf.empty() && leaf.front() == '.') {
        // Skipping the entry alone would still descend into a hidden folder; recursion has to be
        // turned off before the iterator moves on.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      auto shown = (std::filesystem::path(folder.path) / it->path().lexically_relative(root)).generic_string();
      // Three cases: a regular file is kept, anything that is neither file nor folder is refused,
      // and so is a folder whose name has an extension. That last test also catches a folder
      // called "v1.2", as ".2" counts as an extension.
      if (it->is_regular_file()) {
        files.push_back(it->path());
      } else if (!it->is_directory()) {
        throw PackError("\"" + shown + "\" is neither a file nor a folder");
      } else if (it->path().has_extension()) {
        // Named like an asset file: an asset that would silently go missing.
        throw PackError("\"" + shown + "\" is a folder, not a " + folder.type + " file");
      }
    }
    if (ec) throw PackError("can't list " + root.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      auto rel = p.lexically_relative(root);
      std::string name;
      for (auto part = rel.begin(); part != rel.end(); ++part) {
        auto next = std::next(part);
        // Only the last piece loses its extension, and only the last one: "battle/stage.lua" gives
        // "battle" and "stage", joined as "battle.stage". "a/b.lua" and "a.b.lua" both become
        // "a.b", a clash that BuildArchive refuses within one type.
        std::string piece = next == rel.end() ? part->stem().string() : part->string();
        if (!manifest::IsPlainName(piece))
          throw PackError("file \"" + (std::filesystem::path(folder.path) / rel).string() +
                          "\" gives an asset name outside [A-Za-z0-9._-]");
        if (!name.empty()) name.push_back('.');
        name += piece;
      }
      auto bytes = engine::files::Read(p);
      if (!bytes) throw PackError("can't read " + p.string());
      out.push_back(
          {name, folder.type, (std::filesystem::path(folder.path) / rel).generic_string(), std::move(*bytes)});
    }
  }
  return out;
}

std::string BuildArchive(std::vector<Asset> assets, bool scenes) {
  // Sorting by entry path makes the result independent of the order of folders in the layout and
  // of baked assets being appended at the end.
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  std::set<std::pair<std::string, std::string>> keys;
  std::set<std::string> paths;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& a : assets) {
    // The key is type and name together, so a text and a sprite may share a name while two texts
    // may not.
    if (!keys.insert({a.type, a.name}).second)
      throw PackError(a.type + " asset \"" + a.name + "\" is given twice (again by \"" + a.path + "\")");
    // The index is added under its own fixed name below, so no asset may take that path.
    if (!engine::archive::IsSafeEntryPath(a.path) || a.path == engine::archive::kIndexName ||
        !paths.insert(a.path).second)
      throw PackError("entry path \"" + a.path + "\" is unsafe or repeated");
    list.push_back({{"name", a.name}, {"type", a.type}, {"path", a.path}});
  }
  nlohmann::ordered_json index = {
      {"format", engine::archive::kFormat}, {"scenes", scenes}, {"assets", std::move(list)}};
  std::string indexText = index.dump(1) + "\n";

  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back(engine::archive::kIndexName, std::move(indexText));
  // The strings are moved out, so this has to come after the index has been built from the same
  // paths.
  for (auto& a : assets) files.emplace_back(std::move(a.path), std::move(a.bytes));
  return ZipFiles(files);
}

std::string ZipFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!out) throw PackError(std::string("can't make an archive: ") + zip_error_strerror(&zerr));
  std::unique_ptr<zip_t, ZipFree> za(zip_open_from_source(out, ZIP_TRUNCATE, &zerr));
  if (!za) {
    zip_source_free(out);
    throw PackError(std::string("can't make an archive: ") + zip_error_strerror(&zerr));
  }
  zip_source_keep(out);                                 // read back after the close
  std::unique_ptr<zip_source_t, SourceFree> kept(out);  // freed on every way out, a refused entry too
  auto add = [&](const std::string& path, const std::string& bytes) {
    // The last argument 0 leaves the bytes with the caller: libzip copies nothing and reads them
    // during zip_close, so `files` must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(za.get(), bytes.data(), bytes.size(), 0);
    Check(src != nullptr, za.get(), "can't add " + path);
    zip_int64_t idx = zip_file_add(za.get(), path.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure, such as a
      // repeated path, it is still ours to free.
      zip_source_free(src);
      Check(false, za.get(), "can't add " + path);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    Check(zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 9) == 0, za.get(), "can't compress " + path);
    Check(zip_file_set_dostime(za.get(), i, kDosTime, kDosDate, 0) == 0, za.get(), "can't stamp " + path);
    // Marking the attributes as Unix makes readers take the upper 16 bits as the file mode.
    Check(zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX, kFileMode << 16) == 0, za.get(),
          "can't set the mode of " + path);
  };
  for (const auto& [path, bytes] : files) add(path, bytes);
  // zip_close frees the archive only on success. After a failure the handle is still valid, so its
  // error text can be read and ZipFree discards it; after success it must be released or it would
  // be freed twice.
  if (zip_close(za.get()) != 0) throw PackError(std::string("can't write the archive: ") + zip_strerror(za.get()));
  (void)za.release();  // closed

  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  // The size counts only when its valid flag is set, and opening comes last so that the close
  // below is reached just for a source that did open.
  bool ok = zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(out) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = zip_source_read(out, bytes.data(), st.size);
    ok = n >= 0 && static_cast<zip_uint64_t>(n) == st.size;
    zip_source_close(out);
  }
  if (!ok) throw PackError("can't read back the archive");
  return bytes;
}

// The steps form a chain: the hash list takes the SHA-256 of each archive and of the finished
// manifest, and the signature is made over the hash list. One signature thus covers the whole set,
// and the order can't be changed.
PatchFiles MakePatchFiles(const std::vector<BuiltArchive>& archives, std::string_view privateKeyPem) {
  std::vector<manifest::Archive> list;
  manifest::Hashes hashes;
  std::set<std::string> names;
  for (const auto& a : archives) {
    if (!manifest::IsValidArchiveName(a.name)) throw PackError("archive name \"" + a.name + "\" is not allowed");
    if (!names.insert(a.name).second) throw PackError("archive \"" + a.name + "\" is listed twice");
    list.push_back({a.name, engine::archive::Crc32(a.bytes)});
    hashes.archives.emplace_back(a.name, manifest::Sha256Hex(a.bytes));
    hashes.sizes[a.name] = a.bytes.size();
  }
  PatchFiles out;
  out.manifest = manifest::WriteManifest(list);
  hashes.manifest = manifest::Sha256Hex(out.manifest);
  out.hashes = manifest::WriteHashes(hashes);
  out.signature = SignHex(privateKeyPem, out.hashes);
  return out;
}

void WriteOutput(const std::filesystem::path& dir, const std::vector<BuiltArchive>& archives, const PatchFiles& files) {
  auto write = [&](std::string_view name, std::string_view bytes) {
    if (!engine::files::WriteAtomic(dir / std::string(name), bytes))
      throw PackError("can't write " + (dir / std::string(name)).string());
  };
  // The manifest goes last, so a manifest from this run appears only once the files it describes
  // are in place.
  for (const auto& a : archives) write(a.name, a.bytes);
  write(manifest::kHashesFile, files.hashes);
  write(manifest::kSignatureFile, files.signature);
  write(manifest::kManifestFile, files.manifest);
}

namespace {

// Templates and scenes read from a set of assets while alive; prototypes built meanwhile belong
// to no game and are dropped at the end.
class DocumentScope {
 public:
  // Keeps pointers into `assets`, so the vector must outlive the scope and not change meanwhile.
  // Component types are registered first because the documents are checked and built against them.
  // Of two assets with the same type and name, emplace keeps the first.
  explicit DocumentScope(const std::vector<Asset>& assets) {
    RegisterComponentTypes();
    for (const auto& a : assets)
      if (a.type == asset_type::kPrefab || a.type == asset_type::kScene) byKey_.emplace(std::pair{a.type, a.name}, &a);
    engine::Templates::SetSource([this](std::string_view name, std::string_view type) -> std::optional<std::string> {
      auto it = byKey_.find(std::pair{std::string(type), std::string(name)});
      if (it == byKey_.end()) return std::nullopt;
      return it->second->bytes;
    });
  }
  ~DocumentScope() { engine::Templates::SetSource(nullptr); }
  // The installed source captures `this`, so a copy would leave it pointing at the wrong object,
  // and the copy's destructor would clear it early.
  DocumentScope(const DocumentScope&) = delete;
  DocumentScope& operator=(const DocumentScope&) = delete;
  const std::map<std::pair<std::string, std::string>, const Asset*, std::less<>>& documents() const { return byKey_; }

 private:
  std::map<std::pair<std::string, std::string>, const Asset*, std::less<>> byKey_;
};

// The first component of the tree registered under `type`, on its root or below.
engine::Component* FindRegistered(const engine::GameObject& root, std::string_view type) {
  auto& registry = engine::TypeRegistry::Get();
  for (auto* c : root.GetComponentsInChildren<engine::Component>(true))
    if (const engine::TypeInfo* t = registry.Of(*c); t && t->name() == type) return c;
  return nullptr;
}

constexpr std::string_view kNavDataTag = "Tag.NavData";
constexpr std::string_view kNavConfigTag = "Tag.NavConfig";

}  // namespace

// Collects errors instead of stopping at the first. Templates and scenes come in map order, by
// type and then name; controllers follow in asset order, since the scope doesn't hold them and
// they have their own parser.
std::vector<std::string> ValidateDocuments(const std::vector<Asset>& assets) {
  DocumentScope scope(assets);
  std::vector<std::string> out;
  for (const auto& [key, asset] : scope.documents()) {
    for (const auto& e : engine::Templates::Validate(asset->name, asset->type, asset->bytes))
      out.push_back(asset->path + ": " + (e.path.empty() ? std::string() : e.path + ": ") + e.message);
  }
  for (const auto& a : assets) {
    if (a.type != asset_type::kController) continue;
    std::string error;
    if (!engine::AnimatorController::Parse(a.bytes, error)) out.push_back(a.path + ": " + error);
  }
  return out;
}

std::vector<Asset> BakeNavData(const std::vector<Asset>& archive, const std::vector<Asset>& all,
                               engine::physics::LayerMask walkable) {
  DocumentScope scope(all);
  // Baked data becomes text assets, so only text names of this archive can clash. Each target name
  // is inserted as it is used, which also catches two blocks naming the same asset.
  std::set<std::string> taken;
  for (const auto& a : archive)
    if (a.type == asset_type::kText) taken.insert(a.name);
  std::vector<Asset> out;
  for (const auto& a : archive) {
    // A cheap text search spares building templates that don't mention the tag. The string may
    // also stand in some other value, so the built tree is searched as well, and a block without
    // the component is skipped.
    if (a.type != asset_type::kPrefab || a.bytes.find(kNavDataTag) == std::string::npos) continue;
    auto block = engine::Templates::Build(a.name, a.bytes);
    if (!block) throw PackError(a.path + ": the block can't be built for its navigation");
    engine::Component* tag = FindRegistered(*block, kNavDataTag);
    if (!tag) continue;
    engine::AssetRef target;
    const engine::FieldInfo* field = engine::TypeRegistry::Get().Of(*tag)->FindField("navData");
    // The type lookup can't be null here, as FindRegistered matched the tag through the same
    // registry.
    if (!field || !field->Get(*tag, target) || target.empty())
      throw PackError(a.path + ": its " + std::string(kNavDataTag) + " names no asset for the nav data");
    if (!manifest::IsPlainName(target.name) || !taken.insert(target.name).second)
      throw PackError(a.path + ": nav data name \"" + target.name + "\" is not allowed or already taken");
    engine::navigation::NavSettings settings;
    // Without the config component or its field, the default tile size of NavSettings stays.
    if (engine::Component* config = FindRegistered(*block, kNavConfigTag)) {
      const engine::FieldInfo* size = engine::TypeRegistry::Get().Of(*config)->FindField("TileSize");
      if (size) size->Get(*config, settings.tileSize);
    }
    // The world places a block's copy at the block's position, unturned.
    block->transform()->localPosition = engine::Vector3(0);
    // Only position and rotation are reset; the root's scale stays as the document gives it.
    block->transform()->localRotation = engine::math::Identity();
    engine::navigation::NavGeometry geometry;
    engine::navigation::CollectGeometry(*block, walkable, geometry);
    auto data = engine::navigation::NavWorld::Bake(settings, geometry);
    out.push_back(Asset{target.name, std::string(asset_type::kText), "navdata/" + target.name,
                        engine::navigation::WriteNavData(data)});
  }
  return out;
}

PackResult Pack(const std::filesystem::path& contentRoot, std::string_view privateKeyPem,
                const std::vector<std::filesystem::path>& outDirs, const PackOptions& options) {
  auto layout = ReadLayout(contentRoot);
  std::vector<std::vector<Asset>> collected;
  std::vector<Asset> all;
  // `all` holds copies across the archives, so a block may use a template packed in another one.
  // It is filled before baking and so holds no nav data.
  for (const auto& archive : layout) {
    collected.push_back(CollectAssets(contentRoot, archive));
    all.insert(all.end(), collected.back().begin(), collected.back().end());
  }
  if (auto errors = ValidateDocuments(all); !errors.empty()) {
    std::string message = std::to_string(errors.size()) + " error(s) in the content's documents:";
    for (const auto& e : errors) message += "\n  " + e;
    throw PackError(message);
  }
  for (auto& archive : collected) {
    // BakeNavData returns a separate vector, so the archive grows only after it has been read
    // through.
    auto baked = BakeNavData(archive, all, options.navigationLayers);
    archive.insert(archive.end(), baked.begin(), baked.end());
  }
  std::vector<BuiltArchive> built;
  // `collected` has one entry per layout entry in the same order, so index i pairs the name and
  // scene flag with their assets.
  for (std::size_t i = 0; i < layout.size(); ++i)
    built.push_back({layout[i].name, BuildArchive(std::move(collected[i]), layout[i].scenes)});
  auto files = MakePatchFiles(built, privateKeyPem);
  // Reached only when all archives are built and signed, so a refusal in an earlier step leaves
  // the output folders untouched.
  for (const auto& dir : outDirs) WriteOutput(dir, built, files);
  PackResult result;
  for (const auto& a : built) result.archives.emplace_back(a.name, engine::archive::Crc32(a.bytes));
  return result;
}

}  // namespace moxa::pack
