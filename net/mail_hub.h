#pragma once
// MOXA.MailHub: the process-wide cache of the player's mail. The frame pump calls Update every
// frame; it fetches new mail every five minutes (or in the next Update after Fetch), files each
// mail under its category, and posts the automatic mails the scripts define to the player
// itself, once each, while their window is open and their requirement holds.
//
// Mail ids are kept per player id: the fetch asks for mail after the highest id seen by the
// signed-in player, so a switch of account fetches the new account's mail from its start, and
// an answer that arrives after the account changed (or after a Clear) is dropped. Only one fetch is in flight at
// a time, and after failed fetches a forced Fetch waits out a growing delay instead of asking
// again at once.
//
// The cached mails are shared objects: a mail a script or screen holds sees the state Mark
// gives it.
#include "core/lua/value.h"
#include "net/web_api.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moxa {

class MailHub {
 public:
  using MailDesc = WebAPI::MailDesc;
  using MailPtr = std::shared_ptr<MailDesc>;
  using MailList = std::vector<MailPtr>;
  using MarkCallback = std::function<void(std::int64_t mailID)>;

  static constexpr std::int64_t kFetchPeriod = 300;  // seconds between fetches
  // Forced fetches after a failure wait this long, doubled for each further failure, up to
  // the fetch period.
  static constexpr std::int64_t kRetryDelay = 10;
  static constexpr const char* kAutoMailObject = "AutoMail";
  static constexpr const char* kAutoMailState = "State";
  static constexpr const char* kAutoMailFailed = "AutoMail failed.";
  static constexpr const char* kAccount = "Account";

  // The single hub over WebAPI::Instance(), made on first use; the account's fatal save path
  // clears it.
  static MailHub& Instance();

  explicit MailHub(WebAPI& webAPI);
  ~MailHub();
  MailHub(const MailHub&) = delete;
  MailHub& operator=(const MailHub&) = delete;

  // The cached list of a category, in arrival order; an empty one is made and kept when there
  // is none. Valid until Clear.
  MailList& GetCategoryMail(const std::string& category);
  MailList& operator[](const std::string& category) { return GetCategoryMail(category); }
  // The categories in the order they were first filed or asked for.
  std::vector<std::string> Categories() const;

  // The automatic mail definitions (a table of definitions under whole-number keys); the next
  // Update runs a pass over them.
  void SetAutoMailSource(lua::Table source);

  // Empties the cache and forgets the ids seen, so the next fetch brings every mail the server
  // holds back (a fetch on its way is dropped and made again). The source stays.
  void Clear();
  // The next Update fetches (unless failed fetches hold it back for a while).
  void Fetch();
  // The first cached mail with that id, categories in their order, each list from its start.
  MailPtr GetMail(std::int64_t id) const;
  // Asks the server to set the state of the mails; for every id the server accepted, each
  // cached mail with that id takes the state and the callback is called with its id. Nothing
  // changes when the request fails.
  void Mark(const std::vector<std::int64_t>& mailIDs, MailDesc::States mailState, MarkCallback callback);

  // The per-frame step: with a session, fetches when due, then runs the automatic-mail pass
  // when due.
  void Update();

  // The highest mail id fetched for a player id (the signed-in one when none is given).
  std::optional<std::int64_t> LatestMailID(std::optional<std::string> pid = std::nullopt) const;
  bool FetchInFlight() const { return fetchInFlight_; }
  int MarksInFlight() const { return marksInFlight_; }
  std::int64_t LastFetchTime() const { return lastFetchTime_; }
  std::int64_t LastAutoMailTime() const { return lastAutoMailTime_; }

 private:
  void FetchPart(std::int64_t now);
  void AutoMailPart(std::int64_t now);
  void FileMail(const std::string& pid, std::vector<MailDesc> mails);
  std::int64_t RetryWait() const;
  std::string CurrentPID() const;

  WebAPI& webAPI_;
  lua::Table autoMailSource_;
  std::int64_t lastAutoMailTime_ = 0;
  std::int64_t lastFetchTime_ = 0;
  std::int64_t lastAttemptTime_ = 0;
  int failedFetches_ = 0;
  bool fetchInFlight_ = false;
  int marksInFlight_ = 0;
  std::uint64_t clears_ = 0;                          // a fetch answer from before the last Clear is dropped
  std::map<std::string, std::int64_t> latestMailID_;  // by player id
  std::list<std::pair<std::string, MailList>> mail_;  // categories in first-use order
  // Completions find the hub through this; it expires with the hub.
  std::shared_ptr<MailHub*> self_;
};

}  // namespace moxa
