/*
 * Sends the client's calls to the game server as form posts and returns each outcome to the caller
 * as a ResultCode with the answer's JSON. CreateRequest looks up the endpoint, the Request gathers
 * fields, Send posts them, and HandleAnswer interprets the reply. Failures decided locally go
 * through Finish into a queue that a runtime service hook drains. The WebAPI object also holds the
 * server address, the session, the stored configuration and the ciphers derived from the identity,
 * which are rebuilt when the identity or the envelope settings change. Requests refer to that
 * object through a shared cell cleared on destruction, so a late answer can tell it is gone.
 */
#include "net/web_api.h"

#include "engine/application.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cmath>
#include <limits>

namespace moxa {
namespace {

using nlohmann::json;
using ResultCode = WebAPI::ResultCode;

// Completions of calls that send nothing run at the start of the next frame, never inside the
// call, like those of the transport.
struct Deferred {
  std::vector<std::function<void()>> items;
};

Deferred& DeferredQueue() {
  // The static's initializer runs once, so the hook is registered on first use and not again.
  static Deferred* queue = [] {
    auto* d = new Deferred;  // lives for the whole process, like the runtime's service hooks
    engine::Runtime::Get().AddServiceHook([d] {
      if (d->items.empty()) return;
      // The batch is taken out before it runs: a callback that queues another completion appends
      // to the emptied list, which neither disturbs this loop nor runs before the next pass.
      auto batch = std::move(d->items);
      d->items.clear();
      for (auto& f : batch) f();
    });
    return d;
  }();
  return *queue;
}

void Deliver(std::string_view operation, const WebAPI::RequestCallback& callback, ResultCode code, const json& answer) {
  if (!callback) return;
  // Exceptions stop here, so one failing handler cannot keep the rest of a batch from running or
  // unwind into the transport.
  try {
    callback(code, answer);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<WebAPI.{}> answer handler failed: {}", operation, e.what());
  } catch (...) {
    engine::Log::Errorf("<WebAPI.{}> answer handler failed", operation);
  }
}

// "ResultCode" must be a whole JSON number; a text, a fraction or anything else is not usable.
std::optional<ResultCode> ReadResultCode(const json& answer) {
  auto it = answer.find(webapi::kResultCodeMember);
  if (it == answer.end()) return std::nullopt;
  // Tested before the signed case because the library counts unsigned numbers as integers too. A
  // value above the signed maximum would turn negative in the cast, so it becomes Unprocessed.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? ResultCode::Unprocessed
               : webapi::ParseResult(static_cast<std::int64_t>(v));
  }
  if (it->is_number_integer()) return webapi::ParseResult(it->get<std::int64_t>());
  if (it->is_number_float()) {
    double d = it->get<double>();
    // A float with no fractional part is accepted: 3.0 reads as 3, while 3.5 gives no code and
    // HandleAnswer reports Failed.
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The limits lie just inside the 64-bit range of about 9.22e18, since converting a double
    // beyond that range is undefined behaviour.
    if (d < -9.2e18 || d > 9.2e18) return ResultCode::Unprocessed;
    return webapi::ParseResult(static_cast<std::int64_t>(d));
  }
  return std::nullopt;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for bytes above 0x7F.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsLoopbackHost(const std::string& host, bool bracketed) {
  if (bracketed) {
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
    // In an IPv4-mapped address the IPv4 part starts at byte 12, so this applies the same
    // leading-127 test as the plain IPv4 case.
    return IN6_IS_ADDR_V4MAPPED(&a6) && a6.s6_addr[12] == 127;
  }
  in_addr a4{};
  // The address is stored in network order, so its first byte in memory is the first number of the
  // dotted form, whatever the machine's byte order. Other names are compared as text and not
  // resolved.
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (reinterpret_cast<const unsigned char*>(&a4.s_addr))[0] == 127;
  std::string h = Lower(host);
  return h == "localhost" || h == "localhost.";
}

std::string StripTrailingSlashes(std::string_view url) {
  std::size_t n = url.size();
  std::size_t scheme = url.find("://");
  // Trimming stops after the "://", so slashes behind a host are dropped while an address that is
  // only a scheme keeps its separator and is then refused for having no host.
  std::size_t floor = scheme == std::string_view::npos ? 0 : scheme + 3;
  while (n > floor && url[n - 1] == '/') --n;
  return std::string(url.substr(0, n));
}

}  // namespace

// ---- Request ----

struct WebAPI::Request::Data {
  // Points to a cell holding the client's address, not to the client, so a request neither keeps
  // the client alive nor uses it once it is destroyed.
  std::weak_ptr<WebAPI*> client;
  const webapi::Endpoint* endpoint = nullptr;  // nullptr: a path outside the catalogue
  engine::FormFields fields;
  RequestCallback callback;
  std::string_view operation() const { return endpoint ? endpoint->operation : std::string_view("CreateRequest"); }
};

// What has to outlive the Request after Send: the callback, and the operation name for the log if
// a handler throws.
struct WebAPI::Pending {
  std::string_view operation;
  RequestCallback callback;
};

WebAPI::Request::Request(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// Moving leaves the source without data, the state in which a Request counts as spent: its methods
// do nothing and its destructor reports nothing.
WebAPI::Request::Request(Request&&) noexcept = default;
WebAPI::Request& WebAPI::Request::operator=(Request&& other) noexcept {
  if (this != &other) {
    // Overwriting an unsent request reports it as Failed, so its callback still gets an answer.
    if (data_) WebAPI::Finish(std::move(data_->callback), ResultCode::Failed);
    data_ = std::move(other.data_);
  }
  return *this;
}

WebAPI::Request::~Request() {
  // A request dropped without Send still completes, as Failed; after Send the data is gone and
  // nothing is reported twice.
  if (data_) WebAPI::Finish(std::move(data_->callback), ResultCode::Failed);
}

WebAPI::Request& WebAPI::Request::AddField(std::string name, std::string value) {
  // Fields are appended in order, so a repeated name is sent twice and does not replace the
  // earlier value. After Send the call is ignored.
  if (data_) data_->fields.emplace_back(std::move(name), std::move(value));
  return *this;
}

void WebAPI::Request::Send() {
  if (!data_) return;
  // Taking the data out first makes the request spent, whichever way this function ends, so a
  // second Send does nothing.
  std::unique_ptr<Data> d = std::move(data_);
  auto self = d->client.lock();
  WebAPI* api = self ? *self : nullptr;
  if (!api || !d->endpoint) {
    WebAPI::Finish(std::move(d->callback), ResultCode::Failed);
    return;
  }
  if (d->endpoint->session) {
    // An endpoint that needs a session fails here without any traffic when there is none.
    if (!api->session_) {
      WebAPI::Finish(std::move(d->callback), ResultCode::Failed);
      return;
    }
    // The session is read at this point and not in CreateRequest, so a request prepared before a
    // login carries the session current when it is sent.
    d->fields.insert(d->fields.begin(), {std::string(webapi::kSessionField), *api->session_});
  }
  std::string url = api->domainURL_;
  url += webapi::kPathPrefix;
  url += d->endpoint->path;
  auto pending = std::make_shared<Pending>(Pending{d->endpoint->operation, std::move(d->callback)});
  // Long values go as multipart form data, as the server expects them.
  bool multipart = false;
  // One value longer than the threshold switches the whole form; a value of exactly the threshold
  // does not. This has to be settled before the fields are moved into the request below.
  for (const auto& field : d->fields) multipart = multipart || field.second.size() > kMultipartThreshold;
  auto req = engine::HttpRequest::PostForm(std::move(url), std::move(d->fields));
  req->Multipart(multipart);
  req->OnDone([client = d->client, pending](engine::HttpRequest& r) {
    auto alive = client.lock();
    // Two ways to be gone: the cell has been freed, or it still exists but the destructor has
    // cleared it.
    if (!alive || !*alive) {
      Deliver(pending->operation, pending->callback, ResultCode::Failed, json());
      return;
    }
    (*alive)->HandleAnswer(*pending, r.Answered(), r.status(), r.body());
  });
  req->Send();
}

// ---- WebAPI ----

WebAPI& WebAPI::Instance() {
  static WebAPI* instance = new WebAPI();  // lives for the whole process
  return *instance;
}

WebAPI::WebAPI() : WebAPI(Settings{}) {}

WebAPI::WebAPI(Settings settings) : envelope_(std::move(settings.envelope)), self_(std::make_shared<WebAPI*>(this)) {
  // A refused address does not stop construction; the default replaces it without passing the
  // check.
  if (!SetDomainURL(settings.domainURL)) {
    engine::Log::Warningf("<WebAPI.WebAPI> server address refused; using {}", kDefaultDomainURL);
    domainURL_ = kDefaultDomainURL;
  }
  // Has to come before GenerateCrypto, which derives a cipher from the uid loaded here.
  LoadConfiguration();
  GenerateCrypto();
}

WebAPI::~WebAPI() { *self_ = nullptr; }

bool WebAPI::IsAcceptableServerAddress(std::string_view url) {
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    // Whitespace, control and non-ASCII characters are refused, and so is "@", which would
    // introduce credentials. A "?" or "#" would swallow the endpoint path that Send appends.
    if (c <= 0x20 || c >= 0x7F || c == '\\' || c == '?' || c == '#' || c == '@') return false;
  }
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  std::string scheme = Lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.empty()) return false;

  std::string host;
  std::string_view port;
  // Brackets mark an IPv6 literal, whose own colons would otherwise be taken for the start of the
  // port.
  bool bracketed = authority.front() == '[';
  if (bracketed) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
  } else {
    // The first colon ends the host, so any further colon falls into the port and fails its digit
    // check.
    std::size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty()) return false;
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  if (!port.empty()) {
    // Five digits are enough for 65535 and keep the sum below from overflowing. "0" and "65536"
    // pass this length test but fail the range check.
    if (port.size() > 5) return false;
    long n = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return false;
  }
  // Plain http is accepted only for a loopback host, where the traffic stays on the device; https
  // is accepted for any host that got this far.
  return scheme == "https" || IsLoopbackHost(host, bracketed);
}

bool WebAPI::SetDomainURL(std::string_view url) {
  // Slashes are trimmed before the check, and the member is assigned only after it, so a refusal
  // leaves the previous address in use.
  std::string normalized = StripTrailingSlashes(url);
  if (!IsAcceptableServerAddress(normalized)) {
    // Not echoed: a refused address may carry credentials.
    engine::Log::Warning(
        "<WebAPI.DomainURL> server address refused: https is required unless the host is a loopback address");
    return false;
  }
  domainURL_ = std::move(normalized);
  return true;
}

void WebAPI::SetIdentity(std::string uid, std::string pid, std::string cryptoKey, std::string session) {
  uid_ = std::move(uid);
  pid_ = std::move(pid);
  cryptoKey_ = std::move(cryptoKey);
  session_ = std::move(session);
  // The ciphers are derived from the values just stored, so they have to be rebuilt after the
  // assignments.
  GenerateCrypto();
}

std::filesystem::path WebAPI::ConfigPath() { return engine::Application::persistentDataPath() / kConfigFileName; }

const nlohmann::json& WebAPI::LoadConfiguration() {
  const auto path = ConfigPath();
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  // Emptied before anything can fail, so each early return leaves an empty object. Those returns
  // do not touch uid_.
  config_ = json::object();
  // A missing file sets no error code; a failed lookup does, and falls through to the warning
  // below.
  if (!exists && !ec) return config_;  // a new installation
  auto text = exists ? engine::files::Read(path) : std::nullopt;
  if (!text) {
    engine::Log::Warning("<WebAPI.LoadConfiguration> config.json cannot be read; starting without it");
    return config_;
  }
  // The parser's message would quote the file, so only the fact is logged.
  json parsed = engine::ParseJson<json>(*text);
  auto uid = parsed.is_object() ? parsed.find(kConfigUid) : parsed.end();
  // The uid may be absent, but one that is not text condemns the whole file and not just that
  // member.
  if (!parsed.is_object() || (uid != parsed.end() && !uid->is_string())) {
    engine::Log::Warning("<WebAPI.LoadConfiguration> config.json is damaged; starting without it");
    return config_;
  }
  // Read before parsed is moved away, because the iterator points into it. A file without a uid
  // clears the one held.
  uid_ = uid != parsed.end() ? uid->get<std::string>() : std::string();
  config_ = std::move(parsed);
  return config_;
}

bool WebAPI::SaveConfiguration(const nlohmann::json& jsonConfig) {
  if (!jsonConfig.is_object()) {
    engine::Log::Error("<WebAPI.SaveConfiguration> the configuration must be a JSON object");
    return false;
  }
  // Memory is updated before the write, so when the write fails the new values stay in use
  // although false is returned.
  config_ = jsonConfig;
  // Invalid UTF-8 is written as replacement characters; the library's default handler would throw
  // on it.
  std::string text = config_.dump(-1, ' ', false, json::error_handler_t::replace);
  text += '\n';
  return engine::files::WriteAtomic(ConfigPath(), text, /*ownerOnly=*/true);
}

bool WebAPI::StoreConfig(std::string_view key, std::string value) {
  // Works on a copy of the current configuration, so the other keys are written back along with
  // the changed one.
  json next = config_;
  next[std::string(key)] = std::move(value);
  return SaveConfiguration(next);
}

void WebAPI::GenerateCrypto() {
  // Each cipher is built only when its key text is present. The plain one needs no key and is made
  // once, until SetEnvelopeSettings resets it.
  if (pid_ && !pid_->empty()) cryptoPid_ = Crypto::Aes::FromKeyText(*pid_, envelope_);
  if (!uid_.empty()) cryptoUid_ = Crypto::Aes::FromKeyText(uid_, envelope_);
  if (cryptoKey_ && !cryptoKey_->empty()) cryptoIKey_ = Crypto::Aes::FromKeyText(*cryptoKey_, envelope_);
  if (!cryptoPlain_) cryptoPlain_ = Crypto::Aes::Plain(envelope_);
}

Crypto::Aes WebAPI::GenerateCrypto(std::string_view keyText) const {
  return Crypto::Aes::FromKeyText(keyText, envelope_);
}

void WebAPI::SetEnvelopeSettings(Crypto::EnvelopeSettings settings) {
  // Checked before anything is assigned, so a throw leaves the old settings and ciphers in force.
  if (!Crypto::Aes::FormIv(settings.iv))
    throw std::invalid_argument("the envelope nonce setting must be 16 ASCII characters");
  envelope_ = std::move(settings);
  // Cleared first because GenerateCrypto skips ciphers without key text and keeps an existing
  // plain one; those would otherwise stay on the old envelope.
  cryptoPid_.reset();
  cryptoUid_.reset();
  cryptoIKey_.reset();
  cryptoPlain_.reset();
  GenerateCrypto();
}

int WebAPI::GetPlatformID() {
  const std::string platform = engine::Application::platform();
  if (platform == "Android") return 1;
  if (platform == "IPhonePlayer") return 2;
  return 3;
}

WebAPI::Request WebAPI::CreateRequest(std::string_view apiFunction, RequestCallback callback) {
  auto data = std::make_unique<Request::Data>();
  data->client = self_;
  data->endpoint = webapi::FindEndpoint(apiFunction);
  data->callback = std::move(callback);
  // An unknown name is only logged here. The caller still gets a Request, and its callback
  // receives Failed once that is sent or dropped.
  if (!data->endpoint) engine::Log::Errorf("<WebAPI.CreateRequest> {} is not an endpoint of the server", apiFunction);
  return Request(std::move(data));
}

void WebAPI::Finish(RequestCallback callback, ResultCode code) {
  if (!callback) return;
  DeferredQueue().items.push_back(
      [callback = std::move(callback), code] { Deliver("Finish", callback, code, json()); });
}

void WebAPI::ReportReaderFault(const char* what) {
  engine::Log::Warningf("<WebAPI.Reply> the answer could not be read: {}", what ? what : "malformed");
}

void WebAPI::HandleAnswer(const Pending& pending, bool answered, long status, const std::string& body) {
  // Failed with a null answer is the starting point; only status 200 with a JSON object and a
  // readable code replaces it. The handler then gets the whole object, even when the code is an
  // error.
  ResultCode code = ResultCode::Failed;
  json answer;
  if (answered && status == 200) {
    json parsed = engine::ParseJson<json>(body);
    if (parsed.is_object()) {
      if (auto mapped = ReadResultCode(parsed)) {
        code = *mapped;
        answer = std::move(parsed);
      }
    }
  }
  // Dropped before the handler runs, so a retry from inside it fails locally instead of posting
  // the dead session, and a new session it sets is not wiped afterwards.
  if (code == ResultCode::InvalidSession) session_.reset();
  Deliver(pending.operation, pending.callback, code, answer);
}

bool WebAPI::Ping() {
  const std::int64_t now = engine::Runtime::Get().clock().UnixSeconds();
  // Zero means the timer has not started, so the first call only records the time and sends
  // nothing.
  if (lastPingTime_ == 0) {
    lastPingTime_ = now;
    return false;
  }
  if (now - lastPingTime_ <= kPingIntervalSeconds) return false;
  // Stamped before the connection check, so a client found offline waits out another full interval
  // before it tries again.
  lastPingTime_ = now;
  if (!IsConnected()) return false;
  Ping(GenericCallback{});
  return true;
}

void WebAPI::Ping(GenericCallback callback) {
  CreateRequest(webapi::endpoint::ActionLog, Reply(std::move(callback)))
      .AddField("PF", std::to_string(GetPlatformID()))
      .Send();
}

}  // namespace moxa
