#include "net/mail_hub.h"

#include "core/account.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <algorithm>
#include <set>

namespace moxa {

MailHub& MailHub::Instance() {
  static MailHub* instance = [] {
    auto* hub = new MailHub(WebAPI::Instance());  // lives for the whole process
    // The fatal save path takes the account away; its mail goes with it.
    Account::OnSaveFatal().Subscribe([hub] { hub->Clear(); });
    return hub;
  }();
  return *instance;
}

MailHub::MailHub(WebAPI& webAPI) : webAPI_(webAPI), self_(std::make_shared<MailHub*>(this)) {}

MailHub::~MailHub() = default;

MailHub::MailList& MailHub::GetCategoryMail(const std::string& category) {
  for (auto& [name, list] : mail_)
    if (name == category) return list;
  return mail_.emplace_back(category, MailList{}).second;
}

std::vector<std::string> MailHub::Categories() const {
  std::vector<std::string> names;
  for (const auto& entry : mail_) names.push_back(entry.first);
  return names;
}

void MailHub::SetAutoMailSource(lua::Table source) {
  autoMailSource_ = std::move(source);
  lastAutoMailTime_ = 0;
}

void MailHub::Clear() {
  mail_.clear();
  latestMailID_.clear();
  ++clears_;
}

void MailHub::Fetch() { lastFetchTime_ = 0; }

MailHub::MailPtr MailHub::GetMail(std::int64_t id) const {
  for (const auto& entry : mail_)
    for (const MailPtr& mail : entry.second)
      if (mail->ID == id) return mail;
  return nullptr;
}

std::optional<std::int64_t> MailHub::LatestMailID(std::optional<std::string> pid) const {
  auto it = latestMailID_.find(pid ? *pid : CurrentPID());
  if (it == latestMailID_.end()) return std::nullopt;
  return it->second;
}

std::string MailHub::CurrentPID() const { return webAPI_.PID().value_or(std::string()); }

void MailHub::Update() {
  if (!webAPI_.IsConnected()) return;
  const std::int64_t now = engine::Runtime::Get().clock().UnixSeconds();
  FetchPart(now);
  AutoMailPart(now);
}

std::int64_t MailHub::RetryWait() const {
  if (failedFetches_ == 0) return 0;
  std::int64_t wait = kRetryDelay;
  for (int i = 1; i < failedFetches_ && wait < kFetchPeriod; ++i) wait *= 2;
  return std::min(wait, kFetchPeriod);
}

void MailHub::FetchPart(std::int64_t now) {
  if (now - lastFetchTime_ < kFetchPeriod) return;
  // One fetch at a time: a second one from the same id would bring the same mails again.
  if (fetchInFlight_) return;
  // A forced fetch after failures waits; the periodic one is never held back by this.
  if (now - lastAttemptTime_ < RetryWait()) return;
  lastFetchTime_ = now;
  lastAttemptTime_ = now;
  fetchInFlight_ = true;
  const std::string pid = CurrentPID();
  const std::optional<std::int64_t> from = LatestMailID(pid);
  std::weak_ptr<MailHub*> alive = self_;
  const std::uint64_t clears = clears_;
  webAPI_.GetMail(std::nullopt, from.value_or(0),
                  [alive, pid, clears](WebAPI::ResultCode code, WebAPI::List<MailDesc> mails) {
                    auto self = alive.lock();
                    if (!self) return;
                    MailHub& hub = **self;
                    hub.fetchInFlight_ = false;
                    if (clears != hub.clears_) {
                      // It asked from an id the hub has forgotten; the next Update asks again from the start.
                      hub.lastFetchTime_ = 0;
                      return;
                    }
                    if (code != WebAPI::ResultCode::OK) {
                      ++hub.failedFetches_;
                      return;
                    }
                    hub.failedFetches_ = 0;
                    if (mails) hub.FileMail(pid, std::move(*mails));
                  });
}

void MailHub::FileMail(const std::string& pid, std::vector<MailDesc> mails) {
  // Mail of an account that is no longer signed in belongs to nobody here; its ids stay
  // unseen, so that account gets it when it signs in again.
  if (pid != CurrentPID()) return;
  // Mail at or below the highest id seen was had already, whatever the server sends.
  const std::optional<std::int64_t> seen = LatestMailID(pid);
  for (MailDesc& mail : mails) {
    if (seen && mail.ID <= *seen) continue;
    auto [it, added] = latestMailID_.try_emplace(pid, mail.ID);
    if (!added) it->second = std::max(it->second, mail.ID);
    std::string category = mail.Category.value_or(std::string());
    GetCategoryMail(category).push_back(std::make_shared<MailDesc>(std::move(mail)));
  }
}

void MailHub::Mark(const std::vector<std::int64_t>& mailIDs, MailDesc::States mailState, MarkCallback callback) {
  std::vector<WebAPI::MailMark> marks;
  marks.reserve(mailIDs.size());
  for (std::int64_t id : mailIDs) marks.emplace_back(id, mailState);
  std::weak_ptr<MailHub*> alive = self_;
  ++marksInFlight_;
  webAPI_.MarkMail(marks,
                   [alive, mailState, callback = std::move(callback)](
                       WebAPI::ResultCode code, WebAPI::List<std::pair<std::int64_t, WebAPI::ResultCode>> results) {
                     auto self = alive.lock();
                     if (!self) return;
                     --(**self).marksInFlight_;
                     if (code != WebAPI::ResultCode::OK || !results) return;
                     std::set<std::int64_t> accepted;
                     for (const auto& [id, result] : *results)
                       if (result == WebAPI::ResultCode::OK) accepted.insert(id);
                     if (accepted.empty()) return;
                     // Collected first: a callback may change the cache.
                     std::vector<MailPtr> marked;
                     for (const auto& entry : (**self).mail_)
                       for (const MailPtr& mail : entry.second)
                         if (accepted.count(mail->ID)) marked.push_back(mail);
                     for (const MailPtr& mail : marked) {
                       mail->State = mailState;
                       if (!callback) continue;
                       try {
                         callback(mail->ID);
                       } catch (const std::exception& e) {
                         // The other mails still hear of their change.
                         engine::Log::Errorf("<MOXA.MailHub.Mark> callback failed: {}", e.what());
                       }
                     }
                   });
}

}  // namespace moxa
