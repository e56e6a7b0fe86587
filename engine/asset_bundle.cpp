/*
 * Opens zip archives held in memory, checks them against their index.json and hands out assets by
 * name and type. A file load passes through ReadWhole, the size, CRC and verifier checks, and then
 * Open, which builds the lookup tables that Find and LoadAsset use. The asynchronous variants go
 * through one process-wide LoadQueue: file jobs run on worker threads, asset reads run in the
 * frame hook, and both report from there. The queue has no lock, so loads must be started on the
 * thread that runs the hook; workers touch just their own job's data.
 */
#include "engine/asset_bundle.h"

#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <nlohmann/json.hpp>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <unordered_map>
#include <utility>

namespace engine {

namespace {
// 16 << 20 is 16777216 bytes. Open passes this cap to ReadEntry, which compares it with the
// declared size before allocating.
constexpr std::uint64_t kMaxIndexBytes = 16u << 20;
// Far above any asset we ship; an entry claiming more is refused instead of allocated.
constexpr std::uint64_t kMaxAssetBytes = 512u << 20;

}  // namespace

// What a worker hands back to the main thread. A null bundle means failure, and the error then
// says why.
struct FileLoad {
  std::shared_ptr<AssetBundle> bundle;
  std::string error;
};

// Asynchronous loads. Archive files are read and checked on worker threads, a few at a time;
// every completion is delivered on the main thread at the start of a later frame (after the
// HTTP poll), never inside the call that started the load.
struct LoadQueue {
  // Each started job gets its own thread, so this bounds the threads and the archives being read
  // at once. With 10 files pushed together, 8 start and 2 wait until Run has collected finished
  // ones.
  static constexpr std::size_t kWorkers = 8;
  // A job waits while its future is invalid and has been started once it is valid; StartWaiting
  // and Run both rely on that to tell the two apart. The job also holds the request, so the caller
  // may drop its handle.
  struct FileJob {
    std::shared_ptr<AssetBundleCreateRequest> req;
    std::function<FileLoad()> work;
    std::future<FileLoad> result;
  };
  std::deque<std::function<void()>> steps;
  std::deque<FileJob> files;
  // Jobs started but not yet collected by Run. A worker that has finished still holds its slot
  // until then.
  std::size_t running = 0;
  bool hooked = false;

  // Installs the frame hook once, on the first load; a second hook would call Run twice a frame.
  // The hook captures this, so the queue must never be destroyed while the runtime can call it.
  void Hook() {
    if (hooked) return;
    hooked = true;
    Runtime::Get().AddServiceHook([this] { Run(); });
  }
  void Push(std::function<void()> step) {
    Hook();
    steps.push_back(std::move(step));
  }
  // Reading may begin at once if a slot is free, but the completion still waits for a later Run.
  void PushFile(FileJob job) {
    Hook();
    files.push_back(std::move(job));
    StartWaiting();
  }
  void StartWaiting() {
    // Goes from the front, so waiting files start in the order they were pushed.
    for (auto& job : files) {
      if (running >= kWorkers) return;
      if (job.result.valid()) continue;
      // The async policy forces a real thread. A deferred job would never report ready to the
      // zero-second poll in Run and would stay queued for good. The work is copied into the task,
      // so erasing the job later does not affect it.
      job.result = std::async(std::launch::async, job.work);
      ++running;
    }
  }
  // Contains an exception to the one completion that threw it, so the remaining completions of the
  // frame still run and the exception does not reach the runtime's hook call.
  static void Guard(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Errorf("<AssetBundle.Load> completion failed: {}", e.what());
    } catch (...) {
      Log::Error("<AssetBundle.Load> completion failed");
    }
  }
  // One frame's work: first the queued asset reads, then the finished files. Finished jobs are
  // moved to a separate list before their callbacks run, because a callback may push another file
  // and change the queue while it is being walked.
  void Run() {
    // Only what was queued before this frame: a load started by a completion waits a frame.
    std::deque<std::function<void()>> batch;
    batch.swap(steps);
    for (auto& step : batch) Guard(step);

    std::vector<std::pair<std::shared_ptr<AssetBundleCreateRequest>, FileLoad>> done;
    for (auto it = files.begin(); it != files.end();) {
      // A zero wait just polls, so the frame never blocks on a slow disk.
      if (it->result.valid() && it->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        FileLoad r;
        // get rethrows what the worker threw, for instance when memory runs out. It becomes an
        // ordinary load error with a null bundle, so the request still completes.
        try {
          r = it->result.get();
        } catch (const std::exception& e) {
          r.error = e.what();
        }
        --running;
        done.emplace_back(std::move(it->req), std::move(r));
        it = files.erase(it);
      } else {
        ++it;
      }
    }
    // Refills the freed slots before the callbacks, so files already waiting start ahead of those
    // the callbacks push.
    StartWaiting();
    for (auto& [req, r] : done) Guard([&] { AssetBundle::Complete(*req, std::move(r.bundle), std::move(r.error)); });
  }
};

namespace {

LoadQueue& Queue() {
  static LoadQueue* q = new LoadQueue();  // lives for the whole process, like the runtime
  return *q;
}

// The whole file in one allocation; nothing is read of a file whose size is not the expected
// one (`why` says so).
std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::optional<std::uint64_t> expected,
                                     std::string& why) {
  // Size and file type are then taken from this descriptor rather than from the path, so they
  // describe the very file that is read even if the path is replaced meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && expected && static_cast<std::uint64_t>(st.st_size) != *expected) {
    why = fmt::format("size mismatch (file {} bytes, expected {})", st.st_size, *expected);
    regular = false;
  }
  if (regular) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < data.size()) {
      ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      // A signal interrupted the read before it got any bytes; try again from the same offset.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Zero means the file ended early, perhaps because it was shortened after fstat. The bytes
        // so far are kept: 60 read of 100 gives a 60-byte string, which the CRC check in
        // LoadFromFile then judges. A negative result fails the read.
        ok = n == 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (ok) {
      data.resize(got);
      out = std::move(data);
    }
  }
  ::close(fd);
  return out;
}

// The newline separates the two parts, so type "ab" with name "c" does not share a key with type
// "a" and name "bc".
std::string Key(std::string_view name, std::string_view type) {
  std::string k(type);
  k.push_back('\n');
  k.append(name);
  return k;
}

// Unpacks one entry completely or returns nothing with the error set. The declared size is
// compared with the cap before the buffer is allocated.
std::optional<std::string> ReadEntry(zip_t* za, std::uint64_t index, std::uint64_t cap, std::string& error) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = "can't stat an entry";
    return std::nullopt;
  }
  if (st.size > cap) {
    error = "an entry is larger than allowed";
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) {
    error = zip_strerror(za);
    return std::nullopt;
  }
  std::string out(static_cast<std::size_t>(st.size), '\0');
  std::uint64_t got = 0;
  while (got < st.size) {
    zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // Reading to the end makes libzip check the entry's own CRC.
  char extra;
  // Zero is the good answer. A returned byte means the entry holds more than it declared, and a
  // negative value means a read or CRC failure. An empty entry skips the loop but is still checked
  // here.
  zip_int64_t tail = got == st.size ? zip_fread(f, &extra, 1) : -1;
  if (got != st.size || tail != 0) {
    // The message belongs to the open entry, so it is copied before the close.
    error = std::string("damaged entry: ") + zip_file_strerror(f);
    zip_fclose(f);
    return std::nullopt;
  }
  zip_fclose(f);
  return out;
}
}  // namespace

namespace archive {

// Accepts relative paths with forward slashes whose parts are neither empty nor "." or "..". Names
// that merely contain dots, such as "a..b", pass.
bool IsSafeEntryPath(std::string_view path) {
  if (path.empty() || path.size() > 1024 || path.front() == '/') return false;
  std::size_t start = 0;
  // The comparison includes the end so that a trailing slash is seen as an empty last part: "a/"
  // has size 2, the second round starts at 2, and the path is refused. Directory entries are
  // therefore refused as well.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      // Where char is signed, UTF-8 bytes from 0x80 up would be negative and look like control
      // characters without this cast.
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
    }
    start = end + 1;
  }
  return true;
}

std::uint32_t Crc32(std::string_view bytes) {
  // The first call with a null buffer yields zlib's starting value, so empty input gives 0. The _z
  // variant takes a size_t length, which avoids narrowing the size to 32 bits.
  uLong crc = crc32_z(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  return static_cast<std::uint32_t>(crc);
}

}  // namespace archive

struct AssetBundle::Zip {
  zip_t* za = nullptr;
  std::unordered_map<std::string, std::size_t> byKey;
  ~Zip() {
    // Discard closes the archive without trying to write anything back.
    if (za) zip_discard(za);
  }
};

AssetBundle::AssetBundle() : zip_(std::make_unique<Zip>()) {}
// Defaulted here because the unique_ptr can delete Zip just where its definition is visible.
AssetBundle::~AssetBundle() = default;

// Fills a fresh bundle and is meant to run once per object. On failure the tables may be partly
// filled, so the caller must drop the bundle, as LoadFromMemory does.
bool AssetBundle::Open(std::string bytes, std::string& error) {
  bytes_ = std::move(bytes);
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The source borrows the buffer instead of copying it (the 0 means libzip must not free it), so
  // bytes_ must not change or move while the archive is open.
  zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &zerr);
  if (!src) {
    error = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  if (!za) {
    error = std::string("not a zip archive: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    // A failed open leaves the source with the caller; after a successful one the archive owns it.
    zip_source_free(src);
    return false;
  }
  zip_error_fini(&zerr);
  // From here on an early return needs no cleanup, since the Zip destructor closes the archive.
  zip_->za = za;

  zip_int64_t count = zip_get_num_entries(za, 0);
  // Covers entries the index does not mention too, so one bad name refuses the whole archive.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name || !archive::IsSafeEntryPath(name)) {
      error = std::string("unsafe entry path \"") + (name ? name : "") + "\"";
      return false;
    }
  }

  zip_int64_t indexAt = zip_name_locate(za, std::string(archive::kIndexName).c_str(), ZIP_FL_ENC_RAW);
  if (indexAt < 0) {
    error = "no index.json";
    return false;
  }
  auto indexText = ReadEntry(za, static_cast<std::uint64_t>(indexAt), kMaxIndexBytes, error);
  if (!indexText) return false;
  auto index = engine::ParseJson<nlohmann::json>(*indexText);
  if (index.is_discarded() || !index.is_object()) {
    error = "index.json is not a JSON object";
    return false;
  }
  auto format = index.find("format");
  if (format == index.end() || !format->is_number_integer() || format->get<int>() != archive::kFormat) {
    error = "index.json has an unknown format";
    return false;
  }
  auto scenes = index.find("scenes");
  if (scenes != index.end()) {
    if (!scenes->is_boolean()) {
      error = "index.json: \"scenes\" is not a boolean";
      return false;
    }
    scenes_ = scenes->get<bool>();
  }
  auto assets = index.find("assets");
  if (assets == index.end() || !assets->is_array()) {
    error = "index.json has no asset list";
    return false;
  }
  for (const auto& a : *assets) {
    // Gives an empty string for a missing key, a value that is not a string or an asset that is
    // not an object, so the single test below catches them all.
    auto text = [&](const char* key) -> std::string {
      auto it = a.is_object() ? a.find(key) : a.end();
      return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    Entry e{text("name"), text("type"), text("path")};
    if (e.name.empty() || e.type.empty() || e.path.empty()) {
      error = "index.json has an asset without a name, type or path";
      return false;
    }
    if (!archive::IsSafeEntryPath(e.path) || e.path == archive::kIndexName) {
      error = "index.json names an unsafe path \"" + e.path + "\"";
      return false;
    }
    zip_int64_t at = zip_name_locate(za, e.path.c_str(), ZIP_FL_ENC_RAW);
    if (at < 0) {
      error = "index.json names a missing entry \"" + e.path + "\"";
      return false;
    }
    // The current size is the position the entry is about to take, so the first asset maps to 0.
    // The same name may appear under different types; a repeated pair fails the load.
    if (!zip_->byKey.emplace(Key(e.name, e.type), entries_.size()).second) {
      error = "index.json lists " + e.type + " \"" + e.name + "\" twice";
      return false;
    }
    // Both vectors grow together: the entry at position i has its zip index at position i of
    // entryIndex_. LoadAsset depends on this.
    entries_.push_back(std::move(e));
    entryIndex_.push_back(static_cast<std::uint64_t>(at));
  }
  return true;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string* error) {
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  std::string why;
  if (!bundle->Open(std::move(bytes), why)) {
    if (error) *error = why;
    return nullptr;
  }
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path, std::uint32_t crc,
                                                       const Verifier& verify, std::string* error,
                                                       std::optional<std::uint64_t> size) {
  // Runs the cheap checks first and parses the zip last, so bytes with the wrong size or CRC, or
  // refused by the verifier, never reach libzip.
  auto fail = [&](std::string why) -> std::shared_ptr<AssetBundle> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("missing");
  std::string why;
  auto bytes = ReadWhole(path, size, why);
  // An empty reason means the open, the file type or a read failed; a size mismatch brings its own
  // text.
  if (!bytes) return fail(why.empty() ? "unreadable" : why);
  std::uint32_t actual = archive::Crc32(*bytes);
  if (actual != crc) return fail(fmt::format("CRC mismatch (file {}, expected {})", actual, crc));
  if (verify) {
    std::string why;
    if (!verify(*bytes, why)) return fail(why.empty() ? "refused" : why);
  }
  return LoadFromMemory(std::move(*bytes), error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(
    std::filesystem::path path, std::uint32_t crc, Verifier verify, std::function<void(AssetBundleCreateRequest&)> done,
    std::optional<std::uint64_t> size) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  req->onDone_ = std::move(done);
  // The verifier runs on the worker thread with the file's bytes.
  Queue().PushFile({req,
                    [path = std::move(path), crc, verify = std::move(verify), size] {
                      FileLoad r;
                      r.bundle = LoadFromFile(path, crc, verify, &r.error, size);
                      return r;
                    },
                    {}});
  return req;
}

void AssetBundle::Complete(AssetBundleCreateRequest& req, std::shared_ptr<AssetBundle> bundle, std::string error) {
  // Cancelling does not stop a read in progress. Its result is dropped here and the callback is
  // not called.
  if (req.cancelled_) return;
  req.result_ = std::move(bundle);
  req.error_ = req.result_ ? std::string() : std::move(error);
  req.done_ = true;
  // Fields are set first so the callback sees a finished request. Moving the callback to a local
  // releases whatever it captured once it returns, even if it captured the request itself.
  if (auto fn = std::move(req.onDone_)) fn(req);
}

const AssetBundle::Entry* AssetBundle::Find(std::string_view name, std::string_view type) const {
  auto it = zip_->byKey.find(Key(name, type));
  return it == zip_->byKey.end() ? nullptr : &entries_[it->second];
}

bool AssetBundle::Contains(std::string_view name, std::string_view type) const { return Find(name, type) != nullptr; }

std::optional<std::string> AssetBundle::LoadAsset(std::string_view name, std::string_view type) const {
  const Entry* e = Find(name, type);
  if (!e) return std::nullopt;
  std::string error;
  // The pointer's distance from the start of entries_ gives the position in entryIndex_. Nothing
  // is cached, so each call unpacks the entry again.
  auto bytes = ReadEntry(zip_->za, entryIndex_[static_cast<std::size_t>(e - entries_.data())], kMaxAssetBytes, error);
  if (!bytes) Log::Errorf("<AssetBundle.LoadAsset> {} \"{}\": {}", e->type, e->name, error);
  return bytes;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string name, std::string type,
                                                                std::function<void(AssetBundleRequest&)> done) const {
  auto req = std::make_shared<AssetBundleRequest>();
  req->onDone_ = std::move(done);
  // Holds the archive until the load ran; archives stay loaded for the process anyway.
  Queue().Push([req, self = shared_from_this(), name = std::move(name), type = std::move(type)] {
    if (req->cancelled_) return;
    req->result_ = self->LoadAsset(name, type);
    req->done_ = true;
    if (auto fn = std::move(req->onDone_)) fn(*req);
  });
  return req;
}

// Names come in index order, and one listed under two types appears twice.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (auto& e : entries_) out.push_back(e.name);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  // The index's "scenes" flag decides first: without it the list is empty even if entries have the
  // scene type.
  if (!scenes_) return out;
  for (auto& e : entries_)
    if (e.type == archive::kSceneType) out.push_back(e.name);
  return out;
}

// Counts waiting and running loads, including cancelled ones the queue has not reached yet. Run
// takes its batch out before calling completions, so a completion does not count itself.
std::size_t AssetBundle::PendingLoads() { return Queue().steps.size() + Queue().files.size(); }

}  // namespace engine
