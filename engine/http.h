#pragma once
// The client's only transport: libcurl's multi interface, driven once per frame from the
// runtime, so every callback (data, progress, completion) runs on the main thread inside
// Http::Poll. TLS peers and host names are always verified; only http and https are spoken and
// redirects are not followed.
//
//   auto req = engine::HttpRequest::PostForm(url, {{"uid", uid}});
//   req->OnDone([](engine::HttpRequest& r) { if (r.Answered() && r.status() == 200) use(r.body()); });
//   req->Send();
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class HttpMethod { Get, Head, Post };

enum class HttpState {
  NotSent,     // made, Send not called yet
  InProgress,  // sent, not finished
  Done,        // the server answered (with any status)
  Failed,      // no answer: refused, timed out, TLS or protocol error, local write failure
  Aborted,     // cancelled by Abort or by a data handler
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
 public:
  using DoneHandler = std::function<void(HttpRequest&)>;
  // Returns false to abort the transfer.
  using DataHandler = std::function<bool(std::string_view fragment)>;
  using ProgressHandler = std::function<void(std::uint64_t received, std::uint64_t total)>;

  static std::shared_ptr<HttpRequest> Get(std::string url);
  static std::shared_ptr<HttpRequest> Head(std::string url);
  static std::shared_ptr<HttpRequest> PostForm(std::string url, FormFields fields);

  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Set-up, before Send.
  // Sends a form as multipart/form-data instead of URL-encoded.
  HttpRequest& Multipart(bool on = true);
  HttpRequest& NoCache(bool on = true);
  // Whole-transfer limit in seconds (0: none; a stalled transfer still ends, see Http).
  HttpRequest& Timeout(double seconds);
  HttpRequest& Header(std::string name, std::string value);
  // Streams the body into `path`: written to a temporary file beside it and renamed over it
  // only when the whole body arrived with status 200. Anything else leaves `path` untouched.
  // `syncToDisk` false skips the flush to disk before the rename, for files checked before
  // every use anyway (the archive cache).
  HttpRequest& ToFile(std::filesystem::path path, bool syncToDisk = true);
  HttpRequest& OnData(DataHandler handler);
  HttpRequest& OnProgress(ProgressHandler handler);
  HttpRequest& OnDone(DoneHandler handler);
  // Bodies larger than this end the transfer as Failed (0: no cap; not applied to ToFile).
  HttpRequest& MaxBodyBytes(std::uint64_t bytes);

  // Starts the transfer; a second call does nothing.
  void Send();
  void Abort();

  HttpMethod method() const { return method_; }
  const std::string& url() const { return url_; }
  HttpState state() const { return state_; }
  bool IsFinished() const {
    return state_ == HttpState::Done || state_ == HttpState::Failed || state_ == HttpState::Aborted;
  }
  bool Answered() const { return state_ == HttpState::Done; }
  long status() const { return status_; }
  const std::string& statusMessage() const { return statusMessage_; }
  const std::string& body() const { return body_; }
  // Header of the answer, by case-insensitive name.
  std::optional<std::string> header(std::string_view name) const;
  // Why the transfer failed (transport text), empty when it did not.
  const std::string& error() const { return error_; }
  std::uint64_t bytesReceived() const { return received_; }
  // Declared length of the body, or -1 when unknown.
  std::int64_t contentLength() const { return contentLength_; }
  // bytesReceived / contentLength, 0 while unknown; never divides by zero.
  float downloadProgress() const;

 private:
  friend class Http;
  friend class HttpCallbacks;
  struct Impl;
  HttpRequest(HttpMethod method, std::string url);
  void Finish(HttpState state, std::string error);

  HttpMethod method_;
  std::string url_;
  FormFields form_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool noCache_ = false;
  bool multipart_ = false;
  double timeout_ = 0;
  std::optional<std::filesystem::path> file_;
  bool fileSync_ = true;
  std::uint64_t maxBody_ = 0;
  DataHandler onData_;
  ProgressHandler onProgress_;
  DoneHandler onDone_;

  HttpState state_ = HttpState::NotSent;
  long status_ = 0;
  std::string statusMessage_;
  std::map<std::string, std::string> responseHeaders_;  // lower-case names
  std::string body_;
  std::string error_;
  std::uint64_t received_ = 0;
  std::int64_t contentLength_ = -1;
  std::unique_ptr<Impl> impl_;
};

class Http {
 public:
  static Http& Instance();

  // Drives every running transfer without blocking and delivers what finished. The runtime
  // calls it at the start of each frame; tools outside a frame loop call it or Wait.
  void Poll();
  // Polls (sleeping in the socket wait) until nothing runs or `seconds` pass; true when idle.
  bool Wait(double seconds);
  // Sleeps in the socket wait until a running transfer has something to do or `seconds` pass,
  // without delivering anything; returns at once when nothing runs or a result is waiting.
  void AwaitActivity(double seconds);
  std::size_t ActiveCount() const;
  // Aborts every transfer (their done handlers run with Aborted).
  void AbortAll();

  // Settings. A transfer that moves under `lowSpeedBytes` per second for `stallSeconds` ends
  // as Failed, so a dead peer never hangs a request without its own timeout.
  void SetConnectTimeout(double seconds) { connectTimeout_ = seconds; }
  void SetStallLimit(double seconds, long lowSpeedBytes = 1) {
    stallSeconds_ = seconds;
    lowSpeed_ = lowSpeedBytes;
  }
  // Extra certificate authority bundle (empty: the system's).
  void SetCaFile(std::filesystem::path path) { caFile_ = std::move(path); }

  ~Http();

 private:
  friend class HttpRequest;
  struct State;
  Http();
  void Start(const std::shared_ptr<HttpRequest>& req);
  void Remove(HttpRequest& req);
  std::unique_ptr<State> state_;
  double connectTimeout_ = 10;
  double stallSeconds_ = 30;
  long lowSpeed_ = 1;
  std::filesystem::path caFile_;
};

// Form encoding of fields (application/x-www-form-urlencoded).
std::string EncodeForm(const FormFields& fields);
std::string UrlEncode(std::string_view text);

}  // namespace engine
