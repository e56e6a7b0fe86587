#pragma once
// The one client of the game server. Every operation is a form post to DomainURL + "/tw/" +
// endpoint; every answer is a JSON object with "ResultCode" in the server's numbering; every
// call ends in exactly one callback with a ResultCode, on the main thread, never inside the
// call that started it.
//
// Endpoint operations follow one pattern: wrap the caller's callback with Reply (which reads
// the answer and turns a malformed one into Failed), CreateRequest, add the fields in their
// wire order, Send. "SessionID" is added first by the request itself for the endpoints that
// carry it; without a session such a request is not sent and completes as Failed.
//
//   Reply(std::move(cb), [](const nlohmann::json& a) { return std::tuple{a.at("UID").get<std::string>()}; })
//
// The identity (UID, PID, CryptoKey, Session), "config.json" and the payload ciphers live
// here. Nothing secret (session, ids, key texts, form values) is ever written to the log.
#include "net/envelope.h"
#include "net/web_api_friends.h"
#include "net/web_api_mail.h"
#include "net/web_api_news.h"
#include "net/web_api_profile.h"
#include "net/web_api_rank.h"
#include "net/web_api_wire.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace moxa {

namespace detail {
// std::function and function pointers may be empty; lambdas never are.
template <typename F>
bool IsSet(const F& f) {
  if constexpr (std::is_constructible_v<bool, const F&>)
    return static_cast<bool>(f);
  else
    return true;
}
}  // namespace detail

class WebAPI {
 public:
  using ResultCode = webapi::ResultCode;
  // The parsed answer is a JSON object, or null when there is none (Failed).
  using RequestCallback = std::function<void(ResultCode resultCode, const nlohmann::json& jsonResult)>;
  using GenericCallback = std::function<void(ResultCode resultCode)>;

  static constexpr const char* kConfigFileName = "config.json";
  static constexpr const char* kConfigUid = "uid";
  static constexpr const char* kConfigSession = "session";
  // Replaced by the boot and sign-in scenes before their first request.
  static constexpr const char* kDefaultDomainURL = "http://127.0.0.1:8080";
  // A form with a field value longer than this is sent as multipart form data.
  static constexpr std::size_t kMultipartThreshold = 256;
  // The heartbeat goes out when more than this many seconds passed since the last one.
  static constexpr std::int64_t kPingIntervalSeconds = 60;

  struct Settings {
    std::string domainURL = kDefaultDomainURL;
    Crypto::EnvelopeSettings envelope;
  };

  // A request being put together; Send it once. One dropped unsent completes as Failed.
  class Request {
   public:
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();

    Request& AddField(std::string name, std::string value);
    void Send();

   private:
    friend class WebAPI;
    struct Data;
    explicit Request(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
  };

  // The process-wide client, created on first use: reads "config.json" from the persistent
  // data folder and builds the ciphers.
  static WebAPI& Instance();

  WebAPI();
  explicit WebAPI(Settings settings);
  ~WebAPI();
  WebAPI(const WebAPI&) = delete;
  WebAPI& operator=(const WebAPI&) = delete;

  // ---- server address ----
  const std::string& DomainURL() const { return domainURL_; }
  // Takes scheme and host (a trailing "/" is dropped); http only for a loopback address
  // (127.0.0.0/8, ::1, localhost), https otherwise. A refused address leaves the old one.
  bool SetDomainURL(std::string_view url);
  static bool IsAcceptableServerAddress(std::string_view url);

  // ---- identity ----
  const std::string& UID() const { return uid_; }
  const std::optional<std::string>& PID() const { return pid_; }
  const std::optional<std::string>& CryptoKey() const { return cryptoKey_; }
  const std::optional<std::string>& Session() const { return session_; }
  bool IsConnected() const { return session_.has_value(); }
  // What a successful login gives; the ciphers are rebuilt.
  void SetIdentity(std::string uid, std::string pid, std::string cryptoKey, std::string session);

  // ---- local configuration ----
  static std::filesystem::path ConfigPath();
  const nlohmann::json& Config() const { return config_; }
  // Reads "config.json" into Config and sets UID from its "uid" (empty when missing). A file
  // that is missing, unreadable or damaged leaves UID as it was and gives an empty object;
  // only a missing one goes without a warning.
  const nlohmann::json& LoadConfiguration();
  // Makes `jsonConfig` (an object) the configuration and writes it, readable by its owner only.
  // False when it is not an object or the file cannot be written; Config keeps the new values.
  bool SaveConfiguration(const nlohmann::json& jsonConfig);
  // Sets one text member of Config and saves.
  bool StoreConfig(std::string_view key, std::string value);

  // ---- ciphers ----
  const std::optional<Crypto::Aes>& Crypto_PID() const { return cryptoPid_; }
  const std::optional<Crypto::Aes>& Crypto_UID() const { return cryptoUid_; }
  const std::optional<Crypto::Aes>& Crypto_iKey() const { return cryptoIKey_; }
  const std::optional<Crypto::Aes>& Crypto_Plain() const { return cryptoPlain_; }
  // Rebuilds the PID, UID and iKey ciphers from the texts present and not empty (keeping the
  // old cipher otherwise) and builds the public-profile cipher when it is missing.
  void GenerateCrypto();
  // A cipher for another key text (a mail recipient's player id).
  Crypto::Aes GenerateCrypto(std::string_view keyText) const;
  const Crypto::EnvelopeSettings& EnvelopeSettings() const { return envelope_; }
  // New shared values: every cipher is built again. Throws std::invalid_argument for a nonce
  // that is not 16 ASCII characters.
  void SetEnvelopeSettings(Crypto::EnvelopeSettings settings);

  // ---- requests ----
  static int GetPlatformID();
  static ResultCode ParseResult(std::int64_t wapiResult) { return webapi::ParseResult(wapiResult); }

  // A POST to DomainURL + "/tw/" + apiFunction, which must be in the catalogue. Its completion
  // reads the answer (see the .cpp) and then runs the callback; an exception thrown by the
  // callback is logged and goes no further.
  Request CreateRequest(std::string_view apiFunction, RequestCallback callback);
  // Ends a call that sends nothing: the callback gets (code, null) in the next frame.
  static void Finish(RequestCallback callback, ResultCode code);

  // A RequestCallback that reads an OK answer with `read` (returning a std::tuple of the values
  // the caller's callback takes after its ResultCode) and calls `callback` once. A reader that
  // throws (a missing member, a wrong type) turns the outcome into Failed; any other outcome
  // passes default values.
  template <typename Callback, typename Reader>
  static RequestCallback Reply(Callback callback, Reader read);
  // For callbacks that take only the outcome.
  template <typename Callback>
  static RequestCallback Reply(Callback callback);

  // ---- heartbeat ----
  // Called every frame: the first call starts the clock; later, when more than a minute passed
  // since the last stamp, stamps and sends one heartbeat. True when one was sent.
  bool Ping();
  // Sends one heartbeat now.
  void Ping(GenericCallback callback);
  std::int64_t LastPingTime() const { return lastPingTime_; }

  // ---- sign-in and user ids (web_api_login.cpp) ----
  enum class SignInProvider : std::int32_t { None = 0, Apple = 1, Facebook = 2, Google = 3 };
  using GetBindUIDCallback = std::function<void(ResultCode resultCode, std::optional<std::string> uid)>;
  // The provider's proof of the account, sent with "GetBindUID" and "Bind".
  static constexpr const char* kIdentityTokenField = "IdentityToken";
  // A login answered InvalidSession is sent again, at most this many times in all.
  static constexpr int kMaxLoginAttempts = 3;

  // The "Type" text of a provider: Apple "3", Facebook "2", Google "1", anything else "0".
  static std::string FromSignInProvider(SignInProvider signInProvider);
  // A new user id, stored as "uid" of the configuration (UID itself is not changed).
  void CreateUID(GenericCallback callback);
  void ValidateUID(std::string uid, std::optional<std::string> password, GenericCallback callback);
  // ValidateUID, then on OK stores uid as "uid" of the configuration.
  void SetUID(std::string uid, std::optional<std::string> password, GenericCallback callback);
  // With the configuration's "uid", creating one first when there is none.
  void Login(GenericCallback callback);
  // On OK the identity and the ciphers are replaced and "session" is stored.
  void Login(std::string uid, std::optional<std::string> password, GenericCallback callback);
  // The provider token for the account comes from the platform's sign-in service.
  void BindUID(std::string uid, std::string accountID, SignInProvider signInProvider, GenericCallback callback);
  void GetBindUID(std::string accountID, SignInProvider signInProvider, GetBindUIDCallback callback);
  void UnbindUID(std::string uid, SignInProvider signInProvider, GenericCallback callback);

  // ---- account store (web_api_store.cpp) ----
  // Values travel enciphered under Crypto_iKey; an empty value is sent as empty text and
  // deletes the key.
  struct KeyInfo {
    std::string key;
    std::int32_t number = 0;  // handed on as the server sends it
  };
  struct DataEntry {
    ResultCode status = ResultCode::OK;  // the server's per-key status, taken as it is
    std::string key;                     // the requested key of this row
    std::optional<std::string> value;    // the text stored; none when missing or not deciphered
    std::int32_t number = 0;
  };
  using StoreData = std::vector<std::pair<std::string, std::string>>;
  using GetKeysCallback = std::function<void(ResultCode resultCode, std::vector<KeyInfo> keys)>;
  using GetDataCallback = std::function<void(ResultCode resultCode, std::vector<DataEntry> dataList)>;
  // Without a session: InvalidSession in the next frame, nothing sent.
  void GetKeys(GetKeysCallback callback);
  // One entry per requested key, in request order.
  void GetData(const std::vector<std::string>& keyList, GetDataCallback callback);
  // The list is copied into the request; the caller keeps its own until the callback.
  void SetData(const StoreData& dataList, GenericCallback callback);

  // ---- version (web_api_version.cpp) ----
  using GetVersionCallback = std::function<void(ResultCode resultCode, std::optional<std::string> latestVersion,
                                                std::optional<std::string> minVersion, nlohmann::json extraInfo)>;
  void GetVersion(GetVersionCallback callback);

  // Expires with the client: completions that need it after their answer hold this.
  std::weak_ptr<WebAPI*> Alive() const { return self_; }
  // ---- public profiles, friends, leaderboards, news, logs, counters, mail ----
  // Their records are in net/web_api_{profile,friends,rank,news,mail}.h; each operation is in
  // the matching .cpp. Lists are nullopt unless the outcome is OK.
  using Profile = webapi::Profile;
  using FriendDesc = webapi::FriendDesc;
  using RankReadDesc = webapi::RankReadDesc;
  using RankSaveDesc = webapi::RankSaveDesc;
  using RankRow = webapi::RankRow;
  using NewsFile = webapi::NewsFile;
  using LogValue = webapi::LogValue;
  using LogEntry = webapi::LogEntry;
  using MailDesc = webapi::MailDesc;
  template <typename T>
  using List = std::optional<std::vector<T>>;
  using GetProfileCallback = std::function<void(ResultCode, List<Profile> profiles)>;
  using GetFriendsCallback = std::function<void(ResultCode, List<FriendDesc> friends, List<FriendDesc> incomingInvites,
                                                List<FriendDesc> outgoingInvites)>;
  using GetStrangersCallback = std::function<void(ResultCode, List<FriendDesc> strangers)>;
  using RankReadCallback = std::function<void(ResultCode, std::int32_t cycle, std::int64_t nextCycleTime,
                                              std::int32_t population, List<RankRow> dataList)>;
  // The per-record results are never filled.
  using RankSaveCallback =
      std::function<void(ResultCode, List<std::tuple<std::int32_t, std::int32_t, std::int32_t>> dataList)>;
  using GetNewsCallback = std::function<void(ResultCode, List<NewsFile> newsList)>;
  using GlobalValueCallback = std::function<void(ResultCode, double value)>;
  using GetMailCallback = std::function<void(ResultCode, List<MailDesc> mailList)>;
  using MailMark = std::pair<std::int64_t, MailDesc::States>;
  using MarkMailCallback = std::function<void(ResultCode, List<std::pair<std::int64_t, ResultCode>> results)>;

  // One profile per requested id, in request order; the payload only with getFullProfile, and
  // only when it deciphers, stays under the inflation cap and names the id asked for.
  void GetProfile(const std::vector<std::string>& pidList, bool getFullProfile, GetProfileCallback callback);
  // Sends the texts present; the payload enciphered and compressed under the public cipher.
  void SetProfile(const Profile& profile, GenericCallback callback);

  void GetFriends(bool retrievePayload, GetFriendsCallback callback);
  // Without a search text: players seen in the last 1,000,000 seconds.
  void GetStrangers(const std::optional<std::string>& searchStr, bool retrievePayload, GetStrangersCallback callback);
  void AcceptFriend(const std::string& pid, GenericCallback callback);
  void InviteFriend(const std::string& pid, std::int32_t requestTTL, GenericCallback callback);
  void RejectFriend(const std::string& pid, GenericCallback callback);
  // One FriendDesc per row, in order; throws std::runtime_error for a row that is not an array.
  static std::vector<FriendDesc> ParseFriendDescListFromJSON(const nlohmann::json& jsonList);

  void ReadRank(const RankReadDesc& input, RankReadCallback callback);
  void SaveRank(const std::vector<RankSaveDesc>& input, RankSaveCallback callback);

  void GetNews(GetNewsCallback callback);
  // One batch; the caller keeps or drops it by the outcome.
  void SendLog(const std::vector<LogEntry>& logEntries, GenericCallback callback);
  // Value 1 raises the counter, 0 only reads it; the callback gets the server's value.
  void UpdateGlobalKeyValue(const std::string& key, double value, GlobalValueCallback callback);

  // Mails in answer order. With a start id only mails after it come back (a mail at or before
  // it is dropped even when the server sends it), so asking from the highest id seen never
  // delivers a mail twice.
  void GetMail(const std::optional<std::string>& category, std::optional<std::int64_t> startID,
               GetMailCallback callback);
  // A result per change the server reports; 0 (OK) means accepted.
  void MarkMail(const std::vector<MailMark>& mailList, MarkMailCallback callback);
  // Each payload enciphered under its recipient's player id.
  void SendMail(const std::vector<MailDesc>& mailList, GenericCallback callback);

 private:
  struct Pending;
  static void ReportReaderFault(const char* what);
  void HandleAnswer(const Pending& pending, bool answered, long status, const std::string& body);

  std::string domainURL_;
  Crypto::EnvelopeSettings envelope_;
  nlohmann::json config_ = nlohmann::json::object();
  std::string uid_;
  std::optional<std::string> pid_, cryptoKey_, session_;
  std::optional<Crypto::Aes> cryptoPid_, cryptoUid_, cryptoIKey_, cryptoPlain_;
  std::int64_t lastPingTime_ = 0;
  // Completions of requests in flight find the client through this; it expires with it.
  std::shared_ptr<WebAPI*> self_;
};

template <typename Callback, typename Reader>
WebAPI::RequestCallback WebAPI::Reply(Callback callback, Reader read) {
  return
      [callback = std::move(callback), read = std::move(read)](ResultCode code, const nlohmann::json& answer) mutable {
        using Values = std::decay_t<std::invoke_result_t<Reader&, const nlohmann::json&>>;
        Values values{};
        if (code == ResultCode::OK) {
          try {
            values = read(answer);
          } catch (const nlohmann::json::parse_error&) {
            // Its message quotes the text it read, which may be anything.
            ReportReaderFault(nullptr);
            code = ResultCode::Failed;
            values = Values{};
          } catch (const std::exception& e) {
            ReportReaderFault(e.what());
            code = ResultCode::Failed;
            values = Values{};
          }
        }
        if (detail::IsSet(callback))
          std::apply([&](auto&&... v) { callback(code, std::move(v)...); }, std::move(values));
      };
}

template <typename Callback>
WebAPI::RequestCallback WebAPI::Reply(Callback callback) {
  return [callback = std::move(callback)](ResultCode code, const nlohmann::json&) {
    if (detail::IsSet(callback)) callback(code);
  };
}

}  // namespace moxa
