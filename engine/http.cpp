/*
 * Runs HTTP transfers on curl's multi interface without blocking the caller. `Send` hands a
 * request to `Http::Start`, which sets up a curl handle and keeps the request alive in `running`.
 * `Poll`, hooked into the runtime, drives the transfers, and the curl callbacks fill in the
 * request's headers, body, file and progress. An ended transfer passes through `Finish`, which
 * settles the file and the state and puts the request in `finished`. `Poll` then drains that queue
 * and runs the done handlers, so a handler is never called from inside `Send` or `Abort`.
 */
#include "engine/http.h"

#include "engine/log.h"
#include "engine/runtime.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace engine {

namespace {
// Limits how much of a non-200 answer to a file download is held in memory.
constexpr std::size_t kErrorBodyCap = 64 * 1024;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: `tolower` is undefined for negative values, which a plain char above 127 can
  // be.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}
}  // namespace

// What one transfer needs while curl works on it. `Poll` drops it before the done handler runs;
// results live on the request itself.
struct HttpRequest::Impl {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  // curl reads the form from here during the transfer without copying it, so it must live as long
  // as the handle.
  std::string postBody;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::FILE* file = nullptr;
  std::filesystem::path tempPath;
  // A callback can only tell curl to stop. These flags record why, and `Poll` turns them into the
  // final state and error text.
  bool writeFailed = false;
  bool capExceeded = false;
  bool abortRequested = false;
  bool toFileBody = false;  // decided at the first fragment: the body goes to the file

  ~Impl() {
    // The handle goes first because it still points at the header list and the mime data.
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    if (mime) curl_mime_free(mime);
    if (file) std::fclose(file);
  }
};

struct Http::State {
  CURLM* multi = nullptr;
  // This entry owns the request while curl holds raw pointers to it.
  std::map<CURL*, std::shared_ptr<HttpRequest>> running;
  // Finished requests whose handlers run at the next Poll.
  std::deque<std::shared_ptr<HttpRequest>> finished;
  bool polling = false;
};

// ---- HttpRequest ----

HttpRequest::HttpRequest(HttpMethod method, std::string url) : method_(method), url_(std::move(url)) {}
HttpRequest::~HttpRequest() = default;

// The factories return shared pointers because `Send` and `Finish` call `shared_from_this()`,
// which needs one to exist.
std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::shared_ptr<HttpRequest>(new HttpRequest(HttpMethod::Get, std::move(url)));
}
std::shared_ptr<HttpRequest> HttpRequest::Head(std::string url) {
  return std::shared_ptr<HttpRequest>(new HttpRequest(HttpMethod::Head, std::move(url)));
}
std::shared_ptr<HttpRequest> HttpRequest::PostForm(std::string url, FormFields fields) {
  auto r = std::shared_ptr<HttpRequest>(new HttpRequest(HttpMethod::Post, std::move(url)));
  r->form_ = std::move(fields);
  return r;
}

// Read by `Start`, so it has to be set before `Send`, and it matters for POST only.
HttpRequest& HttpRequest::Multipart(bool on) {
  multipart_ = on;
  return *this;
}
HttpRequest& HttpRequest::NoCache(bool on) {
  noCache_ = on;
  return *this;
}
HttpRequest& HttpRequest::Timeout(double seconds) {
  timeout_ = seconds;
  return *this;
}
HttpRequest& HttpRequest::Header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}
HttpRequest& HttpRequest::ToFile(std::filesystem::path path, bool syncToDisk) {
  file_ = std::move(path);
  fileSync_ = syncToDisk;
  return *this;
}
HttpRequest& HttpRequest::OnData(DataHandler handler) {
  onData_ = std::move(handler);
  return *this;
}
HttpRequest& HttpRequest::OnProgress(ProgressHandler handler) {
  onProgress_ = std::move(handler);
  return *this;
}
HttpRequest& HttpRequest::OnDone(DoneHandler handler) {
  onDone_ = std::move(handler);
  return *this;
}
// 0 means no limit.
HttpRequest& HttpRequest::MaxBodyBytes(std::uint64_t bytes) {
  maxBody_ = bytes;
  return *this;
}

void HttpRequest::Send() {
  // A request is sent once; a later call, also after it finished or was aborted, does nothing.
  if (state_ != HttpState::NotSent) return;
  state_ = HttpState::InProgress;
  Http::Instance().Start(shared_from_this());
}

void HttpRequest::Abort() {
  if (state_ == HttpState::NotSent) {
    // A request that was never sent is not queued, so its done handler does not run.
    state_ = HttpState::Aborted;
    return;
  }
  if (state_ != HttpState::InProgress) return;
  if (impl_) impl_->abortRequested = true;
  // The handle leaves curl before the request is finished, so no callback can reach a request that
  // has already ended.
  Http::Instance().Remove(*this);
  Finish(HttpState::Aborted, "aborted");
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  // Names are stored in lower case, so the lookup ignores case.
  auto it = responseHeaders_.find(Lower(name));
  if (it == responseHeaders_.end()) return std::nullopt;
  return it->second;
}

float HttpRequest::downloadProgress() const {
  // Without a known length there is no fraction to give: 0 until the request is done, then 1.
  // Otherwise 250 of 1000 bytes gives 0.25.
  if (contentLength_ <= 0) return state_ == HttpState::Done ? 1.0f : 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(received_) / static_cast<double>(contentLength_)));
}

// Every way a transfer can end comes through here: the file is kept only when whole.
void HttpRequest::Finish(HttpState state, std::string error) {
  // The first outcome stands, and a request that has already ended is not queued a second time.
  if (IsFinished()) return;
  if (impl_ && impl_->file) {
    bool ok = std::fflush(impl_->file) == 0;
    // The call stands before `&& ok` so that it runs even after a failed flush; the close below is
    // written the same way, so the file is closed in every case.
    if (fileSync_) ok = ::fsync(fileno(impl_->file)) == 0 && ok;
    ok = std::fclose(impl_->file) == 0 && ok;
    impl_->file = nullptr;
    // Buffered data may fail to reach the disk only now, which turns a finished transfer into a
    // failed one.
    if (!ok && state == HttpState::Done) {
      state = HttpState::Failed;
      error = "could not write " + file_->string();
    }
  }
  if (file_ && impl_ && !impl_->tempPath.empty()) {
    std::error_code ec;
    // With a stated length of 1000 and 900 bytes received, the part file is removed and the target
    // is left alone. A negative length means none was stated, and then only the state and status
    // count.
    bool whole = state == HttpState::Done && status_ == 200 &&
                 (contentLength_ < 0 || received_ == static_cast<std::uint64_t>(contentLength_));
    if (whole) {
      // The file is closed by now, and the rename puts the full content in place in one step.
      std::filesystem::rename(impl_->tempPath, *file_, ec);
      if (ec) {
        state = HttpState::Failed;
        error = "could not move the download into " + file_->string() + ": " + ec.message();
        std::filesystem::remove(impl_->tempPath, ec);
      }
    } else {
      std::filesystem::remove(impl_->tempPath, ec);
    }
  } else if (file_ && state == HttpState::Done && status_ == 200) {
    // An empty body still makes the file.
    if (std::FILE* f = std::fopen(file_->c_str(), "wb")) std::fclose(f);
  }
  state_ = state;
  error_ = std::move(error);
  if (state_ == HttpState::Failed)
    Log::Warningf("<Http> {} {} failed: {}",
                  method_ == HttpMethod::Post   ? "POST"
                  : method_ == HttpMethod::Head ? "HEAD"
                                                : "GET",
                  url_, error_);
  auto& http = Http::Instance();
  // Only queued here; the handler runs when `Poll` drains the list.
  http.state_->finished.push_back(shared_from_this());
}

// ---- curl callbacks (run inside curl_multi_perform, on the polling thread) ----

class HttpCallbacks {
 public:
  static size_t Header(char* data, size_t size, size_t n, void* user) {
    auto* req = static_cast<HttpRequest*>(user);
    // curl's data has no terminating zero, so the length has to come from the arguments.
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (after 100 Continue, say) starts a fresh header set.
      req->responseHeaders_.clear();
      req->statusMessage_.clear();
      auto sp1 = line.find(' ');
      if (sp1 != std::string_view::npos) {
        auto sp2 = line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos) req->statusMessage_ = Trim(line.substr(sp2 + 1));
        // In "HTTP/1.1 404 Not Found" the first space is at 8, so the code is the three characters
        // from 9, and the text after the space at 12 becomes the message.
        req->status_ = std::strtol(std::string(line.substr(sp1 + 1, 3)).c_str(), nullptr, 10);
      }
      return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = Lower(Trim(line.substr(0, colon)));
      std::string value = Trim(line.substr(colon + 1));
      if (name == "content-length") {
        char* end = nullptr;
        long long v = std::strtoll(value.c_str(), &end, 10);
        // The whole value must be a number that isn't negative; "12x" or "-5" leaves the length as
        // it was.
        if (end && *end == '\0' && v >= 0) req->contentLength_ = v;
      }
      // When a header comes more than once, the last value wins.
      req->responseHeaders_[name] = value;
    }
    // curl takes any other return value as an error, so lines without a colon, such as the blank
    // one at the end, report their full length too.
    return line.size();
  }

  static size_t Write(char* data, size_t size, size_t n, void* user) {
    auto* req = static_cast<HttpRequest*>(user);
    auto& impl = *req->impl_;
    size_t len = size * n;
    if (impl.abortRequested) return 0;
    req->received_ += len;
    std::string_view fragment(data, len);
    // The handler can stop the transfer by returning false, which ends the request as aborted, not
    // failed.
    if (req->onData_ && !req->onData_(fragment)) {
      impl.abortRequested = true;
      return 0;
    }
    if (req->file_ && req->status_ == 200) {
      // The part file is opened at the first fragment, so an answer without a body never creates
      // one.
      if (!impl.file) {
        impl.tempPath = *req->file_;
        impl.tempPath += ".part";
        std::error_code ec;
        std::filesystem::create_directories(req->file_->parent_path(), ec);
        impl.file = std::fopen(impl.tempPath.c_str(), "wb");
        if (!impl.file) {
          impl.writeFailed = true;
          return 0;
        }
      }
      if (std::fwrite(data, 1, len, impl.file) != len) {
        impl.writeFailed = true;
        return 0;
      }
      return len;
    }
    // With a data handler the fragment has already been delivered and is not kept in `body_` as
    // well.
    if (req->onData_) return len;
    // Error pages of file downloads are kept short; other bodies obey the caller's cap.
    std::uint64_t cap = req->file_ ? kErrorBodyCap : req->maxBody_;
    // A fragment is taken whole or not at all. With a cap of 1000, 900 bytes held and 200
    // arriving, the 200 are dropped and the request fails. For a file download the same case drops
    // the fragment but lets the transfer run on, so that the request still ends with its real
    // status.
    if (cap && req->body_.size() + len > cap) {
      if (req->file_) return len;
      impl.capExceeded = true;
      return 0;
    }
    req->body_.append(data, len);
    return len;
  }

  static int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* req = static_cast<HttpRequest*>(user);
    // A nonzero return makes curl end the transfer, even while no data arrives.
    if (req->impl_->abortRequested) return 1;
    // A length from the headers is kept; curl's total only fills the gap. curl gives 0 for an
    // unknown total, and the handler gets that 0 too.
    if (dltotal > 0 && req->contentLength_ < 0) req->contentLength_ = dltotal;
    if (req->onProgress_ && dlnow > 0)
      req->onProgress_(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(std::max<curl_off_t>(dltotal, 0)));
    return 0;
  }
};

// ---- Http ----

Http& Http::Instance() {
  static Http* http = new Http();  // lives for the whole process
  return *http;
}

Http::Http() : state_(std::make_unique<State>()) {
  // Global setup has to come before any other curl call.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  state_->multi = curl_multi_init();
  // The hook captures `this`, which holds because the single instance is never deleted.
  Runtime::Get().AddServiceHook([this] { Poll(); });
}

Http::~Http() {
  // Takes the running handles out of the multi handle before that is freed.
  AbortAll();
  if (state_->multi) curl_multi_cleanup(state_->multi);
}

void Http::Start(const std::shared_ptr<HttpRequest>& req) {
  req->impl_ = std::make_unique<HttpRequest::Impl>();
  auto& impl = *req->impl_;
  CURL* e = curl_easy_init();
  if (!e) {
    req->Finish(HttpState::Failed, "could not create a transfer");
    return;
  }
  impl.easy = e;
  curl_easy_setopt(e, CURLOPT_URL, req->url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx answer ends the request like any other, with its "location"
  // header readable.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_ * 1000));
  // 0 or less sets no limit on the whole transfer; 2.5 becomes 2500 ms.
  if (req->timeout_ > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(req->timeout_ * 1000));
  if (stallSeconds_ > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, lowSpeed_);
    // curl counts whole seconds here and takes 0 as "off", so 0.4 is raised to 1 instead of
    // disabling the check.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, stallSeconds_)));
  }
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl.errbuf);
  // Large downloads: fewer, bigger reads and writes (the size the curl tool itself uses).
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 100L * 1024);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpCallbacks::Header);
  // curl gets a raw pointer, valid because `running` holds the request until its handle is
  // removed.
  curl_easy_setopt(e, CURLOPT_HEADERDATA, req.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpCallbacks::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, req.get());
  // Despite the name, 0 is what turns the progress callback on.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpCallbacks::Progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, req.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, req.get());

  if (req->noCache_) {
    impl.headers = curl_slist_append(impl.headers, "Cache-Control: no-cache");
    impl.headers = curl_slist_append(impl.headers, "Pragma: no-cache");
  }
  for (auto& [name, value] : req->headers_) {
    std::string line = name + ": " + value;
    // curl copies the string, so the local one may go out of scope.
    impl.headers = curl_slist_append(impl.headers, line.c_str());
  }
  switch (req->method_) {
    case HttpMethod::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
    case HttpMethod::Post:
      // No "Expect: 100-continue" round trip for large forms.
      impl.headers = curl_slist_append(impl.headers, "Expect:");
      if (req->multipart_) {
        // One part per field, in order; curl copies names and values.
        impl.mime = curl_mime_init(e);
        for (auto& [name, value] : req->form_) {
          curl_mimepart* part = curl_mime_addpart(impl.mime);
          curl_mime_name(part, name.c_str());
          curl_mime_data(part, value.data(), value.size());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, impl.mime);
        break;
      }
      impl.postBody = EncodeForm(req->form_);
      impl.headers = curl_slist_append(impl.headers, "Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // curl keeps only the pointer, so `postBody` must not change until the transfer has ended.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, impl.postBody.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl.postBody.size()));
      break;
    case HttpMethod::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
  }
  if (impl.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl.headers);

  // On failure the request never enters `running`; it still reaches its done handler through the
  // finished queue.
  if (curl_multi_add_handle(state_->multi, e) != CURLM_OK) {
    req->Finish(HttpState::Failed, "could not start the transfer");
    return;
  }
  state_->running[e] = req;
}

void Http::Remove(HttpRequest& req) {
  if (!req.impl_ || !req.impl_->easy) return;
  CURL* e = req.impl_->easy;
  auto it = state_->running.find(e);
  // A transfer that has already ended is no longer listed, and its handle must not be removed
  // twice.
  if (it == state_->running.end()) return;
  curl_multi_remove_handle(state_->multi, e);
  // Keep the request alive until its done handler has run.
  state_->running.erase(it);
}

void Http::Poll() {
  if (state_->polling) return;  // a handler that polls would re-enter curl
  state_->polling = true;
  if (!state_->running.empty()) {
    int stillRunning = 0;
    curl_multi_perform(state_->multi, &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(state_->multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      // Copied out now, because the message is no longer valid once its handle is removed.
      CURLcode code = msg->data.result;
      auto it = state_->running.find(e);
      if (it == state_->running.end()) continue;
      // A second owner is needed, since erasing the entry below could otherwise free the request
      // in use.
      auto req = it->second;
      curl_multi_remove_handle(state_->multi, e);
      state_->running.erase(it);
      auto& impl = *req->impl_;
      // Success means that an answer came in full, whatever its status: a 404 also ends as `Done`.
      // For the other codes the flags are asked first, because curl reports a stop by a callback
      // only in general terms.
      if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        req->status_ = status;
        req->Finish(HttpState::Done, "");
      } else if (impl.abortRequested) {
        req->Finish(HttpState::Aborted, "aborted");
      } else if (impl.writeFailed) {
        req->Finish(HttpState::Failed,
                    "could not write " + (req->file_ ? req->file_->string() : std::string("the body")));
      } else if (impl.capExceeded) {
        req->Finish(HttpState::Failed, "the answer is larger than allowed");
      } else {
        // The buffer holds the more detailed text when curl has written one.
        std::string text = impl.errbuf[0] ? impl.errbuf : curl_easy_strerror(code);
        req->Finish(HttpState::Failed, text);
      }
    }
  }
  // Handlers run last, outside curl, and may start new requests.
  while (!state_->finished.empty()) {
    auto req = state_->finished.front();
    state_->finished.pop_front();
    // Requests that failed early in `Start` come through here too, so a failed start is reported
    // the same way as a failed transfer.
    if (req->impl_) {
      req->impl_.reset();  // frees the transfer; results stay on the request
    }
    if (!req->onDone_) continue;
    // Moved into a local so that whatever it captured is let go after this pass, even if it holds
    // the request itself.
    auto handler = std::move(req->onDone_);
    // An exception that escaped would leave `polling` set, and every later `Poll` would return at
    // once.
    try {
      handler(*req);
    } catch (const std::exception& ex) {
      Log::Errorf("<Http> done handler of {} failed: {}", req->url(), ex.what());
    } catch (...) {
      Log::Errorf("<Http> done handler of {} failed", req->url());
    }
  }
  state_->polling = false;
}

bool Http::Wait(double seconds) {
  // The steady clock keeps the wait right when the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Polls before looking at the deadline, so a wait of 0 still does one round of work.
    Poll();
    if (state_->running.empty() && state_->finished.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Sleeps at most 20 ms at a time and wakes earlier when a socket has something to do.
    curl_multi_poll(state_->multi, nullptr, 0, 20, nullptr);
  }
}

void Http::AwaitActivity(double seconds) {
  // Returns at once if a handler is waiting to be run, so that it isn't delayed by sleeping on the
  // network.
  if (state_->running.empty() || !state_->finished.empty()) return;
  // Only waits, without moving data or running handlers; `Poll` has to follow. 0.25 becomes 250
  // ms, and a negative time becomes 0.
  curl_multi_poll(state_->multi, nullptr, 0, std::max(0, static_cast<int>(seconds * 1000)), nullptr);
}

// Counts requests whose handlers are still to run, but not the one whose handler is running, as it
// has left the queue.
std::size_t Http::ActiveCount() const { return state_->running.size() + state_->finished.size(); }

void Http::AbortAll() {
  std::vector<std::shared_ptr<HttpRequest>> all;
  // Collected first because `Abort` erases from `running`, which would break a loop over it. Their
  // done handlers stay queued for the next `Poll`.
  for (auto& [e, r] : state_->running) all.push_back(r);
  for (auto& r : all) r->Abort();
}

// ---- encoding ----

std::string UrlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The worst case is three characters per byte, so the string never has to grow.
  out.reserve(text.size() * 3);
  // Reading the bytes as unsigned keeps those above 127 positive, as `isalnum` and the table index
  // need.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // The form encoding of a space. A real plus sign becomes "%2B", so the two can't be
      // confused.
      out.push_back('+');
    } else {
      out.push_back('%');
      // The high four bits come first: "/" is 0x2F, so 2 and 15 give "%2F".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string EncodeForm(const FormFields& fields) {
  std::string out;
  for (auto& [k, v] : fields) {
    // After the first field the text holds at least its "=", so this test is right even for an
    // empty name and value. Fields a="1 2" and b="&" give "a=1+2&b=%26".
    if (!out.empty()) out.push_back('&');
    out += UrlEncode(k);
    out.push_back('=');
    out += UrlEncode(v);
  }
  return out;
}

}  // namespace engine
