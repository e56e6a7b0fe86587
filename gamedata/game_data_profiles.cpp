// The public-profile family of GameData: the cache of fetched profiles, publishing the own
// profile with the whole account, and rebuilding another player's account from a payload.
#include "core/account.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/web_api.h"

#include <utility>

using moxa::JSONNode;
using moxa::WebAPI;

namespace {

// Caches public profiles by player id, publishes the own account and rebuilds other players'
// accounts in the sandbox. FetchProfile serves GetAccountProfile and Export and fills the shared
// cache. Export updates a copy of the cached profile from the live account, stores it back and
// uploads selected fields. Import goes past the cache, fetches the payload itself and lets
// ImportPayload check it before the account is registered. Web answers come through callbacks, so
// conditions tested before a request are tested again afterwards.
struct ProfileState {
  std::map<std::string, GameData::Profile> cache;
};

constexpr const char* kTypeMember = "Type";

std::string Compact(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

// The profile of pid from the cache or fetched with its payload; `done` always runs, with null
// when there is none.
void FetchProfile(const std::string& pid, bool forceReload, std::function<void(const GameData::Profile*)> done) {
  engine::Log::Info("GetAccountProfile: " + pid);
  auto& cache = GameData::AccountProfiles();
  if (auto it = cache.find(pid); it != cache.end()) {
    if (!forceReload) {
      // On a cache hit the callback runs before FetchProfile returns, otherwise when the web
      // answer comes; callers must cope with both.
      done(&it->second);
      return;
    }
    // Dropped before the request, so a failed reload ends without a profile instead of quietly
    // serving the old one, unless another fetch has filled the entry meanwhile.
    cache.erase(it);
  }
  WebAPI::Instance().GetProfile(
      {pid}, true, [pid, done = std::move(done)](WebAPI::ResultCode code, WebAPI::List<WebAPI::Profile> profiles) {
        auto& cache = GameData::AccountProfiles();
        // Kept under the id asked for: an answer never files a profile under another id.
        if (code == WebAPI::ResultCode::OK && profiles)
          for (auto& p : *profiles) cache[pid] = std::move(p);
        // Looked up whatever the result code was: an entry stored by a parallel fetch still serves
        // this caller.
        auto it = cache.find(pid);
        if (it == cache.end()) {
          engine::Log::Warningf("<GameData.GetAccountProfile> no public profile came ({})",
                                moxa::webapi::ResultCodeName(code));
          done(nullptr);
          return;
        }
        // The pointer leads into the cache and holds only while that entry stays, so a callback
        // that wants to keep the profile must copy it.
        done(&it->second);
      });
}

void Refuse(const GameData::AccountCallback& callback, const char* why) {
  engine::Log::Warningf("<GameData.Import> {}; nothing is imported", why);
  if (callback) callback(nullptr);
}

// The account of one fetched payload, registered under pid; null (logged) when refused.
std::shared_ptr<moxa::Account> ImportPayload(const std::string& pid, const JSONNode& form) {
  if (form.is_discarded()) {
    engine::Log::Warning("<GameData.Import> a published account is not JSON; nothing is imported");
    return nullptr;
  }
  auto type = form.is_object() ? form.find(kTypeMember) : form.end();
  // The order matters: the iterator is compared only for an object, and get_ref would throw if the
  // member were not a string.
  if (!form.is_object() || type == form.end() || !type->is_string() ||
      type->get_ref<const std::string&>() != moxa::Account::kTag) {
    engine::Log::Warning("<GameData.Import> a published payload is not an account; nothing is imported");
    return nullptr;
  }
  const auto& own = WebAPI::Instance().PID();
  auto& sandbox = moxa::Sandbox::Instance();
  // Import tests the same ids before its request, but the player may have signed in or another
  // import may have registered the id since then.
  if ((own && *own == pid) || pid == moxa::Sandbox::kAccount || sandbox->Get(pid)) {
    engine::Log::Warning("<GameData.Import> the id of a published account is taken; nothing is imported");
    return nullptr;
  }
  // The form names its own type, so the cast makes sure that what was built really is an account.
  auto account = std::dynamic_pointer_cast<moxa::Account>(moxa::Kernel::Create(form));
  if (!account) {
    engine::Log::Warning("<GameData.Import> a published account does not read as one; nothing is imported");
    return nullptr;
  }
  account->Profile()->SetPID(pid);
  // The id asked for, whatever the payload calls itself.
  if (!sandbox->Insert(pid, account)) {
    engine::Log::Warning("<GameData.Import> the sandbox refused an imported account; nothing is imported");
    return nullptr;
  }
  return account;
}

}  // namespace

std::map<std::string, GameData::Profile>& GameData::AccountProfiles() {
  return GameContext::Family<ProfileState>().cache;
}

void GameData::GetAccountProfile(const std::string& pid, ProfileCallback callback, bool ForceReload,
                                 std::function<void()> failed) {
  FetchProfile(pid, ForceReload, [callback = std::move(callback), failed = std::move(failed)](const Profile* p) {
    if (!p) {
      if (failed) failed();
      return;
    }
    if (!callback) return;
    // The caller's own copy: what it does to the cache cannot pull the profile from under it.
    Profile copy = *p;
    callback(copy);
  });
}

void GameData::Export(DoneCallback callback) {
  engine::Log::Info("打包上傳到 member 資料表 Export");
  auto fail = [callback](const char* why) {
    engine::Log::Warningf("<GameData.Export> {}; nothing is published", why);
    if (callback) callback(false);
  };
  const auto& own = WebAPI::Instance().PID();
  if (!own || !PlayerAccount()) return fail("not signed in");
  // The id is copied so that the callback can compare it with the id signed in when the answer
  // arrives.
  std::string pid = *own;
  FetchProfile(pid, false, [pid, callback, fail](const Profile* got) {
    auto account = PlayerAccount();
    if (!got) return fail("the own public profile could not be fetched");
    // The fetch may take time. Without this second check one player's account could be published
    // under another's id.
    if (!account || WebAPI::Instance().PID() != pid) return fail("the player signed out meanwhile");
    Profile p = *got;
    auto profile = account->Profile();
    // Brief and icon are worked out only when the fetched profile has none; an existing one is
    // kept. The name is always taken from the account.
    if (p.Brief.value_or("").empty()) p.Brief = profile->AggregateBrief();
    if (p.Icon.value_or("").empty()) p.Icon = profile->AggregateIconDefinition();
    p.Name = GetProfile<std::string>("Name");
    int server = GetProfile<int>("Server");
    int stage = Global::ConvertStageToScore(GetProfile<std::string>(kStageKey));

    std::optional<std::string> brief;
    int rank = Global::State().LastMyRank;
    // A negative rank means none is known. The brief then stays unset in the upload, though the
    // cached copy may have been given one above.
    if (rank >= 0) {
      engine::Log::Info("打包上傳有Rank資料，更Brief: " + *p.Brief);
      // With exceptions switched off, bad JSON gives a discarded value, which is no object either,
      // so both cases restart from an empty brief.
      JSONNode b = JSONNode::parse(*p.Brief, nullptr, false);
      if (!b.is_object()) {
        engine::Log::Warning("<GameData.Export> the cached brief is not a JSON object; it starts again empty");
        b = JSONNode::object();
      }
      b[kRankMember] = rank;
      brief = Compact(b);
      p.Brief = brief;
    }
    JSONNode form = account->Serialize();
    form[moxa::webapi::profile::kIdentifierMember] = pid;
    p.Payload = Compact(form);
    // Stored before the upload is answered, so later readers see the new profile at once, even if
    // the upload then fails.
    AccountProfiles()[pid] = p;

    // A fresh profile carries only the fields set here; the rest of the fetched one is not sent
    // back.
    Profile upload;
    upload.SubSrvID = server;
    upload.Name = p.Name;
    upload.Icon = p.Icon;
    upload.Brief = brief;
    upload.Payload = p.Payload;
    upload.Stage = stage;
    WebAPI::Instance().SetProfile(upload, [callback](WebAPI::ResultCode code) {
      if (callback) callback(code == WebAPI::ResultCode::OK);
    });
  });
}

void GameData::Import(const std::string& pid, AccountCallback callback) {
  const auto& own = WebAPI::Instance().PID();
  if (own && *own == pid) {
    if (callback) callback(PlayerAccount());
    return;
  }
  // "Account" names the own account in the sandbox, never another player's.
  if (pid == moxa::Sandbox::kAccount) return Refuse(callback, "\"Account\" is no player id");
  // An account already in the sandbox is handed out as it is, without a request, so importing an
  // id again does not refresh it.
  if (auto held = std::dynamic_pointer_cast<moxa::Account>(moxa::Sandbox::Instance()->Get(pid))) {
    if (callback) callback(held);
    return;
  }
  WebAPI::Instance().GetProfile(
      {pid}, true, [pid, callback](WebAPI::ResultCode code, WebAPI::List<WebAPI::Profile> profiles) {
        if (code != WebAPI::ResultCode::OK || !profiles) {
          engine::Log::Warningf("<GameData.Import> the public profile could not be fetched ({})",
                                moxa::webapi::ResultCodeName(code));
          return;
        }
        for (const auto& p : *profiles) {
          if (!p.Payload) continue;
          JSONNode form = JSONNode::parse(*p.Payload, nullptr, false);
          // A payload holding the JSON literal null ends here without a log line. Text that is not
          // JSON is discarded, not null, and goes on to ImportPayload, which logs and refuses it.
          if (form.is_null()) {
            if (callback) callback(nullptr);
            continue;
          }
          // Imports of one id may cross: the first one registered is everybody's.
          auto held = std::dynamic_pointer_cast<moxa::Account>(moxa::Sandbox::Instance()->Get(pid));
          auto account = held ? held : ImportPayload(pid, form);
          if (callback) callback(account);
        }
      });
}

// Uploads nothing but the brief and leaves the cached own profile as it was.
void GameData::UpdateMyMemberBrief(const JSONNode& brief, DoneCallback callback) {
  Profile upload;
  upload.Brief = Compact(brief);
  WebAPI::Instance().SetProfile(upload, [callback](WebAPI::ResultCode code) {
    bool ok = code == WebAPI::ResultCode::OK;
    if (ok) engine::Log::Info("上傳我的 Brief 資料 OK");
    if (callback) callback(ok);
  });
}
