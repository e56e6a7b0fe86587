// User ids, logins and the binding of sign-in provider accounts.
#include "net/web_api.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/sign_in.h"

namespace moxa {
namespace {

using nlohmann::json;
using ResultCode = WebAPI::ResultCode;
using SignInProvider = WebAPI::SignInProvider;
namespace endpoint = webapi::endpoint;

// Callers may pass an empty std::function, and calling one would throw std::bad_function_call, so
// completions end through here.
void Done(const WebAPI::GenericCallback& callback, ResultCode code) {
  if (callback) callback(code);
}

// An answer member that must be a text with something in it.
std::string Text(const json& answer, const char* member) {
  // A missing member or one that is not a string throws from the JSON library, an empty one throws
  // below. Called from a reader, each of these is caught by Reply and turns the outcome into
  // Failed.
  std::string value = answer.at(member).get<std::string>();
  if (value.empty()) throw std::invalid_argument(std::string(member) + " is empty");
  return value;
}

// Gives null once the client is gone. The pointer carries no ownership, so use it only within the
// completion that asked for it and do not keep it.
WebAPI* Lock(const std::shared_ptr<WebAPI*>& alive) { return alive ? *alive : nullptr; }

std::optional<engine::platform::SignInProvider> PlatformProvider(SignInProvider provider) {
  switch (provider) {
    case SignInProvider::Apple: return engine::platform::SignInProvider::Apple;
    case SignInProvider::Google: return engine::platform::SignInProvider::Google;
    case SignInProvider::Facebook: return engine::platform::SignInProvider::Facebook;
    case SignInProvider::None: break;
  }
  // None and values outside the enumeration end here; AddIdentityToken then adds no field.
  return std::nullopt;
}

// Adds the provider's proof of the account, when the platform gives one; without it the
// server refuses the call.
void AddIdentityToken(WebAPI::Request& request, SignInProvider provider, const std::string& accountID,
                      std::string_view operation) {
  auto platformProvider = PlatformProvider(provider);
  std::optional<std::string> token;
  if (platformProvider) token = engine::platform::SignInService::Instance().IdentityToken(*platformProvider, accountID);
  if (!token) {
    // Only the operation name is logged, since account ids must stay out of the log. The request
    // itself is left intact and the caller still sends it.
    engine::Log::Warningf("<WebAPI.{}> no identity token for this provider account", operation);
    return;
  }
  request.AddField(WebAPI::kIdentityTokenField, std::move(*token));
}

void AddPassword(WebAPI& api, WebAPI::Request& request, const std::string& uid,
                 const std::optional<std::string>& password) {
  // Under the key of the user id it goes with, which is UID's own cipher when they are the
  // same; a new installation has no UID cipher yet.
  if (password && !password->empty()) request.AddField("Password", api.GenerateCrypto(uid).Encrypt(*password, false));
}

// Creates a user id, stores it as "uid" of the configuration and hands it on.
void CreateUidThen(WebAPI& api, std::function<void(ResultCode, std::string)> then) {
  // The id counts as created only if the client still exists to store it; otherwise an OK becomes
  // Failed before `then` runs. The id is copied into the configuration because `then` receives it
  // as well.
  auto onAnswer = [alive = api.Alive(), then = std::move(then)](ResultCode code, std::string uid) {
    if (code == ResultCode::OK) {
      if (WebAPI* self = Lock(alive.lock()))
        self->StoreConfig(WebAPI::kConfigUid, uid);
      else
        code = ResultCode::Failed;
    }
    then(code, std::move(uid));
  };
  api.CreateRequest(endpoint::CreateUID,
                    WebAPI::Reply(std::move(onAnswer), [](const json& a) { return std::tuple{Text(a, "UID")}; }))
      .AddField("Platform", std::to_string(WebAPI::GetPlatformID()))
      .AddField("DeviceID", engine::Application::deviceUniqueIdentifier())
      .Send();
}

// `then` gets the bare outcome. Nothing is stored here, which is why ValidateUID leaves the
// configuration alone and SetUID adds its own storing step.
void ValidateUidThen(WebAPI& api, const std::string& uid, const std::optional<std::string>& password,
                     WebAPI::GenericCallback then) {
  auto request = api.CreateRequest(endpoint::ValidateUID, WebAPI::Reply(std::move(then)));
  request.AddField("UID", uid);
  AddPassword(api, request, uid, password);
  request.Send();
}

// The four values are carried as one optional, so a completion sees either a full identity or
// none.
struct LoginAnswer {
  std::string uid, pid, iKey, session;
};

// Sends one login and, from its completion, possibly the next. `attempt` counts from 1: with a
// limit of 3, InvalidSession on attempts 1 and 2 leads to another send, and on attempt 3 it goes
// to the callback. The callback is moved along the chain, so it still runs just once.
void SendLogin(WebAPI& api, std::string uid, std::optional<std::string> password, WebAPI::GenericCallback callback,
               int attempt) {
  // `uid` is copied into the capture because the fields below still need it. The lambda is mutable
  // so that a resend can move `uid` and the callback out of it.
  auto onAnswer = [alive = api.Alive(), uid, callback = std::move(callback), attempt](
                      ResultCode code, std::optional<LoginAnswer> answer) mutable {
    WebAPI* self = Lock(alive.lock());
    if (code == ResultCode::OK && answer) {
      // Without the client there is no identity to set, so a login the server accepted is still
      // reported as Failed.
      if (!self) return Done(callback, ResultCode::Failed);
      // The identity and ciphers are replaced before the callback runs, so the callback can start
      // requests that need the session right away.
      self->SetIdentity(answer->uid, answer->pid, answer->iKey, answer->session);
      self->StoreConfig(WebAPI::kConfigSession, answer->session);
      return Done(callback, ResultCode::OK);
    }
    // The same login again, without the password; a server that keeps answering so ends it.
    if (code == ResultCode::InvalidSession && self && attempt < WebAPI::kMaxLoginAttempts) {
      // The number logged is that of the coming attempt: the first resend reads "2 of 3".
      engine::Log::Warningf("<WebAPI.Login> answered InvalidSession; sending it again ({} of {})", attempt + 1,
                            WebAPI::kMaxLoginAttempts);
      // This does not nest deeper with each attempt, since a completion never runs inside the call
      // that started its request.
      return SendLogin(*self, std::move(uid), std::nullopt, std::move(callback), attempt + 1);
    }
    Done(callback, code);
  };
  auto read = [](const json& a) {
    // Every text is checked before SetIdentity is reached, so an answer lacking one of them, say
    // "iKey", fails the login and leaves the old identity whole.
    return std::tuple{
        std::optional<LoginAnswer>(LoginAnswer{Text(a, "UID"), Text(a, "PID"), Text(a, "iKey"), Text(a, "Session")})};
  };
  auto request = api.CreateRequest(endpoint::Login, WebAPI::Reply(std::move(onAnswer), read));
  request.AddField("Platform", std::to_string(WebAPI::GetPlatformID()))
      .AddField("DeviceID", engine::Application::deviceUniqueIdentifier())
      .AddField("UID", uid)
      .AddField("LoginType", "0")
      .AddField("CreateUID", "0");
  AddPassword(api, request, uid, password);
  request.Send();
}

}  // namespace

// The wire texts are not the enumeration's numbers: Apple is 1 but sent as "3", Google is 3 but
// sent as "1". Converting the value directly would swap the two.
std::string WebAPI::FromSignInProvider(SignInProvider signInProvider) {
  switch (signInProvider) {
    case SignInProvider::Apple: return "3";
    case SignInProvider::Facebook: return "2";
    case SignInProvider::Google: return "1";
    case SignInProvider::None: break;
  }
  return "0";
}

void WebAPI::CreateUID(GenericCallback callback) {
  // The new id is not handed to the caller, who finds it under "uid" in Config after an OK.
  CreateUidThen(*this, [callback = std::move(callback)](ResultCode code, const std::string&) { Done(callback, code); });
}

void WebAPI::ValidateUID(std::string uid, std::optional<std::string> password, GenericCallback callback) {
  ValidateUidThen(*this, uid, password, std::move(callback));
}

void WebAPI::SetUID(std::string uid, std::optional<std::string> password, GenericCallback callback) {
  // The configuration changes only after the server has accepted the id, so a refused one leaves
  // the stored "uid" as it was.
  auto then = [alive = Alive(), uid, callback = std::move(callback)](ResultCode code) {
    if (code == ResultCode::OK) {
      if (WebAPI* self = Lock(alive.lock()))
        self->StoreConfig(kConfigUid, uid);
      else
        code = ResultCode::Failed;
    }
    Done(callback, code);
  };
  ValidateUidThen(*this, uid, password, std::move(then));
}

void WebAPI::Login(GenericCallback callback) {
  auto stored = config_.find(kConfigUid);
  // A "uid" that is missing, not a string or empty is treated alike: it gives empty text and leads
  // to creating a new id.
  std::string uid = stored != config_.end() && stored->is_string() ? stored->get<std::string>() : std::string();
  if (!uid.empty()) return Login(std::move(uid), std::nullopt, std::move(callback));
  // A new installation: a user id first, then the login with it.
  CreateUidThen(*this, [alive = Alive(), callback = std::move(callback)](ResultCode code, std::string newUid) mutable {
    WebAPI* self = Lock(alive.lock());
    // A failed creation keeps its own code. An OK turns into Failed only when the client is gone
    // and cannot log in.
    if (code != ResultCode::OK || !self) return Done(callback, code == ResultCode::OK ? ResultCode::Failed : code);
    self->Login(std::move(newUid), std::nullopt, std::move(callback));
  });
}

void WebAPI::Login(std::string uid, std::optional<std::string> password, GenericCallback callback) {
  SendLogin(*this, std::move(uid), std::move(password), std::move(callback), 1);
}

void WebAPI::BindUID(std::string uid, std::string accountID, SignInProvider signInProvider, GenericCallback callback) {
  auto request = CreateRequest(endpoint::Bind, Reply(std::move(callback)));
  // `accountID` is copied here, not moved, because the token lookup on the next line still needs
  // it.
  request.AddField("AccountID", accountID).AddField("Type", FromSignInProvider(signInProvider)).AddField("UID", uid);
  AddIdentityToken(request, signInProvider, accountID, "BindUID");
  request.Send();
}

void WebAPI::GetBindUID(std::string accountID, SignInProvider signInProvider, GetBindUIDCallback callback) {
  // The id is wrapped in an optional so that any outcome but OK gives the callback nullopt, not an
  // empty text.
  auto read = [](const json& a) { return std::tuple{std::optional<std::string>(Text(a, "UID"))}; };
  auto request = CreateRequest(endpoint::GetBindUID, Reply(std::move(callback), read));
  request.AddField("AccountID", accountID).AddField("Type", FromSignInProvider(signInProvider));
  AddIdentityToken(request, signInProvider, accountID, "GetBindUID");
  request.Send();
}

void WebAPI::UnbindUID(std::string uid, SignInProvider signInProvider, GenericCallback callback) {
  CreateRequest(endpoint::Unbind, Reply(std::move(callback)))
      .AddField("Type", FromSignInProvider(signInProvider))
      .AddField("UID", std::move(uid))
      .Send();
}

}  // namespace moxa
