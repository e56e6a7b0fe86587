// The automatic mails: definitions the scripts hand over, posted by the client to its own
// player once each. The marks of what was posted live in the account object "AutoMail", so
// they are saved with the account and a mail is never posted twice, also across reinstalls.
#include "net/mail_hub.h"

#include "core/account.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/requirement.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace moxa {
namespace {

std::optional<std::string> TextMember(const lua::Table& def, const char* key) {
  lua::Value v = def.Get(key);
  if (v.IsString()) return v.AsString();
  return std::nullopt;
}

// Missing (or non-numeric) numbers read as 0; fractions are rounded, halves to even.
std::int64_t WholeMember(const lua::Table& def, const char* key, std::int64_t lo, std::int64_t hi) {
  lua::Value v = def.Get(key);
  if (v.IsInteger()) return std::clamp(v.AsInteger(), lo, hi);
  if (v.IsFloat()) {
    double d = std::nearbyint(v.AsNumber());
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

// The trait holding the marks; made and inserted when missing. Null when the name is taken by
// an object of another kind: marks that could not be saved would post the mails again.
std::shared_ptr<Trait> MarksOf(Account& account) {
  KernelPtr held = account.Get(std::string_view(MailHub::kAutoMailObject));
  if (auto trait = std::dynamic_pointer_cast<Trait>(held)) return trait;
  auto trait = std::make_shared<Trait>();
  trait->SetIdentifier(std::string(MailHub::kAutoMailObject));
  if (!account.Insert(trait)) {
    engine::Log::Error("<MOXA.MailHub> the account's \"AutoMail\" is not a trait; no automatic mail is posted");
    return nullptr;
  }
  return trait;
}

}  // namespace

void MailHub::AutoMailPart(std::int64_t now) {
  if (now - lastAutoMailTime_ < kFetchPeriod || !autoMailSource_) return;
  lastAutoMailTime_ = now;
  std::shared_ptr<Account> account = Sandbox::Instance()->PlayerAccount();
  if (!account) return;
  const std::optional<std::string>& pid = webAPI_.PID();
  if (!pid) return;
  std::shared_ptr<Trait> marks = MarksOf(*account);
  if (!marks) return;
  lua::Table state = marks->GetProperty<lua::Table>(kAutoMailState);
  if (!state) {
    state = Lua::Instance().env.NewTable();
    marks->SetProperty(kAutoMailState, state);
  }

  // By ascending key. Only whole-number keys: the marks table must come back from the
  // account's JSON form with the same keys.
  std::vector<std::pair<std::int64_t, lua::Table>> definitions;
  for (auto& [key, value] : autoMailSource_.Pairs()) {
    if (!key.IsInteger() || !value.IsTable()) {
      engine::Log::Errorf("<MOXA.MailHub> automatic mail {} is not a table under a whole-number key", key.ToString());
      continue;
    }
    definitions.emplace_back(key.AsInteger(), value.AsTable());
  }
  std::sort(definitions.begin(), definitions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::vector<MailDesc> mails;
  for (const auto& [key, def] : definitions) {
    if (state.Has(key)) continue;
    std::optional<std::string> category = TextMember(def, "Category");
    std::optional<std::string> title = TextMember(def, "Title");
    std::optional<std::string> content = TextMember(def, "Content");
    if (!category || !title || !content) continue;
    const std::int64_t start = WholeMember(def, "Start", kMin, kMax);
    const std::int64_t expire = WholeMember(def, "Expire", kMin, kMax);
    if (start > now || expire < now) continue;
    lua::Value requirement = def.Get("Requirement");
    try {
      if (!Requirement::Validate(requirement.IsTable() ? requirement.AsTable() : lua::Table())) continue;
    } catch (const std::exception& e) {
      // One broken rule script must not stop the other mails or the frame.
      engine::Log::Errorf("<MOXA.MailHub> the requirement of automatic mail {} failed: {}", key, e.what());
      continue;
    }

    MailDesc mail;
    mail.RecipientPID = *pid;
    mail.SenderPID = *pid;
    mail.Category = std::move(category);
    mail.TTL = static_cast<std::int32_t>(
        WholeMember(def, "TTL", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    mail.Title = std::move(title);
    mail.Text = std::move(content);
    lua::Value payload = def.Get("Payload");
    if (payload.IsTable()) {
      try {
        mail.Payload = Lua::Instance().ToJSON(payload.AsTable());
      } catch (const std::exception& e) {
        // Left unmarked: it is tried again in the next pass.
        engine::Log::Errorf("<MOXA.MailHub> automatic mail {} has a payload that cannot be sent: {}", key, e.what());
        continue;
      }
    }
    mails.push_back(std::move(mail));
    state.Set(key, true);
  }
  if (mails.empty()) return;
  // Set again so the account logs the marks for its next save.
  marks->SetProperty(kAutoMailState, state);
  webAPI_.SendMail(mails, [](WebAPI::ResultCode code) {
    if (code != WebAPI::ResultCode::OK) engine::Log::Error(kAutoMailFailed);
  });
}

}  // namespace moxa
