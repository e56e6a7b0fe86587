// The news family of GameData: the operators' news workbooks (server mails and notices),
// server mails posted to the own mailbox, and mail to other players.
#include "core/account.h"
#include "core/table.h"
#include "engine/log.h"
#include "engine/ui/signals.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"
#include "net/mail_hub.h"
#include "net/web_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

using moxa::JSONNode;
using moxa::WebAPI;

namespace {

// Turns the downloaded news workbooks into mails to the own mailbox and into notice rows.
// GetNewsList stores the answer in the family state and signals; NewsReadyProcess takes the list
// out, parses each workbook and hands it by key to ServerMailProcess or NoticeProcess. Server
// mails are filtered by key, dates and play time, then leave through SendMailToPid, whose answer
// decides whether their keys go into the profile. Between sending and that answer only the shared
// state knows about them.
struct NewsState {
  std::optional<std::vector<GameData::NewsFile>> newsList;
  std::map<int, JSONNode> notices;
  // Server-mail keys whose send is still unanswered: taken as sent, so a processing meanwhile
  // does not post them twice.
  std::set<std::string> sending;
};

NewsState& News() { return GameContext::Family<NewsState>(); }

constexpr const char* kServerMailFile = "server_mail";
constexpr const char* kNoticeFile = "notice";

// The replace handler puts a substitute character where a text is not valid UTF-8; the default
// handler would throw, and a log line could then stop the processing.
std::string Compact(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

// The sheet as a script global in the Dictionary shape; false, logged, when it is missing or
// a cell is not readable.
bool LoadSheet(const JSONNode& workbook, const std::string& sheet) {
  try {
    if (moxa::Table::Load(workbook, sheet, moxa::Table::Mode::Dictionary)) return true;
    engine::Log::Errorf("<GameData.News> the news workbook has no sheet {}", sheet);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameData.News> the sheet {} of the news does not load: {}", sheet, e.what());
  }
  return false;
}

// A row that is no object and an absent column both give nullopt, which the callers turn into an
// empty text before parsing.
std::optional<std::string> Cell(const JSONNode& row, const char* column) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(column);
  return it == row.end() ? std::nullopt : gamedata::CellText(*it);
}

// Empty parts are dropped, so "a,,b" gives a and b, and an empty profile text gives no keys
// instead of one empty key.
std::vector<std::string> ServerMailKeys(std::string_view joined) {
  std::vector<std::string> keys;
  for (auto part : gamedata::Split(joined, ','))
    if (!part.empty()) keys.emplace_back(part);
  return keys;
}

std::string FormatMillis(gamedata::DateTime t) {
  // The remainder is negative for times before 1970, so 1000 is added: -250 prints as 750.
  auto ms = (t.time_since_epoch() % std::chrono::seconds(1)).count();
  return fmt::format("{}.{:03}", gamedata::FormatDateTime(t), ms < 0 ? ms + 1000 : ms);
}

// Adds the keys to "ServerMail" of the account the mails were sent for.
void RecordServerMails(const std::weak_ptr<moxa::Account>& sentFor, const std::vector<std::string>& keys) {
  auto account = sentFor.lock();
  // The profile calls below take no account, so the one the mails were sent for must still be the
  // current one. Otherwise the keys would be written for another player.
  if (!account || account != GameData::PlayerAccount()) {
    engine::Log::Warning("<GameData.ServerMailProcess> the player changed before the send answered; nothing recorded");
    return;
  }
  // Read again here, not carried over from the time of sending, so keys recorded meanwhile are
  // kept. A profile "a,b" and the keys b and c end as "a,b,c".
  std::vector<std::string> sent = ServerMailKeys(GameData::GetProfile<std::string>(GameData::kServerMailKey));
  for (const auto& key : keys)
    if (std::find(sent.begin(), sent.end(), key) == sent.end()) sent.push_back(key);
  std::string joined;
  for (const auto& key : sent) joined += (joined.empty() ? "" : ",") + key;
  GameData::SetProfile(GameData::kServerMailKey, std::string_view(joined));
}

}  // namespace

std::optional<std::vector<GameData::NewsFile>>& GameData::NewsList() { return News().newsList; }

std::map<int, JSONNode>& GameData::NoticeDict() { return News().notices; }

void GameData::GetNewsList() {
  WebAPI::Instance().GetNews([](WebAPI::ResultCode code, WebAPI::List<NewsFile> list) {
    if (code != WebAPI::ResultCode::OK)
      engine::Log::Warningf("<GameData.GetNewsList> the news did not come ({})", moxa::webapi::ResultCodeName(code));
    // After a failed fetch the list is nullopt, yet the signal still goes out; NewsReadyProcess
    // then returns 0 at its first check.
    NewsList() = code == WebAPI::ResultCode::OK ? std::move(list) : std::nullopt;
    engine::Log::Info("發出信號，NEW處理完畢，已讀到 NewsList DICT");
    engine::ui::Signals::Send(kNewsSignal, kNewsReady, "");
  });
}

int GameData::NewsReadyProcess() {
  if (!NewsList()) return 0;
  // Taken first: a receiver the processing wakes finds nothing left to do.
  std::vector<NewsFile> files = std::move(*NewsList());
  // Moving the vector out leaves the optional engaged, so it is this reset that makes a nested or
  // second call return 0.
  NewsList().reset();
  engine::Log::Info("新聞===============開始");
  int mails = 0;
  for (const auto& file : files) {
    if (!file.Data) {
      engine::Log::Warningf("<GameData.NewsReadyProcess> the news file {} did not decipher; skipped", file.Key);
      continue;
    }
    JSONNode workbook;
    // A workbook that cannot be parsed costs only its own file; the loop goes on with the next
    // one.
    try {
      workbook = moxa::JSON::FromXLSX(*file.Data);
    } catch (const std::exception& e) {
      engine::Log::Warningf("<GameData.NewsReadyProcess> the news file {} is no readable workbook ({}); skipped",
                            file.Key, e.what());
      continue;
    }
    engine::Log::Info("Key: " + file.Key);
    engine::Log::Info("FileName: " + file.Name);
    engine::Log::Info(Compact(workbook));
    if (file.Key == kServerMailFile)
      mails += ServerMailProcess(workbook);
    else if (file.Key == kNoticeFile)
      NoticeProcess(workbook);
  }
  engine::Log::Info("新聞===============結束");
  return mails;
}

int GameData::ServerMailProcess(const JSONNode& workbook) {
  // The sheets are read by name further down, so all three must be loaded before the first row is
  // looked at. One that fails ends the run with nothing sent.
  for (const char* sheet : {kServerMailSheet, kTitleSheet, kContentSheet})
    if (!LoadSheet(workbook, sheet)) return 0;
  const auto& own = WebAPI::Instance().PID();
  auto account = PlayerAccount();
  if (!own || !account) {
    engine::Log::Warning("<GameData.ServerMailProcess> not signed in; no server mail is sent");
    return 0;
  }
  std::vector<std::string> sent = ServerMailKeys(GetProfile<std::string>(kServerMailKey));
  auto& sending = News().sending;
  const auto& cache = AccountProfiles();
  auto mine = cache.find(*own);
  const std::string& lang = Global::State().Lang;
  // Taken once, so all rows of the sheet are judged at the same moment.
  gamedata::DateTime now = Global::GetTodayDate();

  std::vector<MailDesc> mails;
  std::vector<std::string> keys;
  JSONNode rows = GetTableAll(kServerMailSheet);
  for (const auto& row : rows.is_object() || rows.is_array() ? rows : JSONNode::array()) {
    std::string key(gamedata::Trim(Cell(row, "key").value_or("")));
    engine::Log::Info("==郵件KEY： " + key);
    if (key.empty()) continue;
    // A key counts as done when the profile lists it or when its send is still unanswered.
    if (std::find(sent.begin(), sent.end(), key) != sent.end() || sending.count(key)) {
      engine::Log::Info("收過此封信：" + key);
      continue;
    }
    engine::Log::Info("沒有收過此封信：" + key);
    gamedata::Source where{kServerMailSheet, key};
    auto playtime = gamedata::ParseInt64(Cell(row, "playtime").value_or(""), where);
    auto ttl = gamedata::ParseInt(Cell(row, "ttl").value_or(""), where);
    auto start = gamedata::ParseDate(Cell(row, "start_time").value_or(""), where);
    auto end = gamedata::ParseDate(Cell(row, "end_time").value_or(""), where);
    // All four values are needed to decide. A row that fails here is skipped alone, and its key is
    // not recorded, so a later processing looks at it again.
    if (!playtime || !ttl || !start || !end) {
      engine::Log::Errorf("<GameData.ServerMailProcess> the server mail {} is not readable; skipped", key);
      continue;
    }
    bool open = true;
    // Both ends belong to the window: a mail is open at exactly its start time and still open at
    // exactly its end time.
    if (now < *start) {
      engine::Log::Info("時間還未到，不可領取：" + FormatMillis(*start));
      open = false;
    } else if (now > *end) {
      engine::Log::Info("時間已超過，不可領取：" + FormatMillis(*end));
      open = false;
    }
    // Without the own profile cached the play time is unknown: the mail waits for the next time.
    bool earned = mine != cache.end() && mine->second.PlayTime >= *playtime;
    if (!open || !earned) {
      engine::Log::Info("不能領取，可能時間還沒到、或是過了截止時間，或 PlayTime 不夠資格領取");
      continue;
    }
    MailDesc mail;
    mail.RecipientPID = *own;
    mail.TTL = *ttl;
    // A title or text missing for the current language does not hold the mail back; it goes out
    // with that part empty.
    mail.Title = GetTableKeyValue(kTitleSheet, std::string_view(key), lang).value_or("");
    mail.Text = GetTableKeyValue(kContentSheet, std::string_view(key), lang).value_or("");
    mail.Category = kGeneralCategory;
    // Only a filled array or object becomes the payload; a plain text or an empty list in that
    // cell leaves the mail without one.
    if (auto it = row.find("payload"); it != row.end() && (it->is_array() || it->is_object()) && !it->empty())
      mail.Payload = *it;
    mails.push_back(std::move(mail));
    keys.push_back(key);
    engine::Log::Info("發郵件給自己");
  }
  if (mails.empty()) {
    engine::Log::Info("沒有郵件要寄出");
    return 0;
  }
  engine::Log::Info("有郵件要寄出： " + std::to_string(mails.size()));
  // Marked before the call, so that even an answer arriving at once finds the keys to erase.
  for (const auto& key : keys) sending.insert(key);
  // Held weakly, so a pending send does not keep a signed-out account alive.
  std::weak_ptr<moxa::Account> sentFor = account;
  SendMailToPid(mails, [keys, sentFor](bool ok) {
    for (const auto& key : keys) News().sending.erase(key);
    // A failed send records nothing: those mails go out at the next processing.
    if (ok) RecordServerMails(sentFor, keys);
  });
  // Counts the mails handed over, not delivered: the send may still fail after this returns.
  return static_cast<int>(mails.size());
}

void GameData::NoticeProcess(const JSONNode& workbook) {
  auto& notices = NoticeDict();
  // Cleared before the sheet is loaded, so notices of an earlier workbook or language do not
  // survive. When the sheet is missing the dictionary stays empty and no signal is sent.
  notices.clear();
  std::string sheet = kNoticeSheetPrefix + Global::State().Lang;
  if (!LoadSheet(workbook, sheet)) return;
  // By position in the sheet: its header names the columns.
  const JSONNode& rows = workbook[sheet];
  const JSONNode& header = rows.empty() ? JSONNode::array() : rows.front();
  // Row 0 is the header, so the data starts at 1. A header of id and title over a row of 7 and
  // "Hi" gives {"id": 7, "title": "Hi"}. Null cells and cells beyond the header are left out.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    JSONNode row = JSONNode::object();
    for (std::size_t c = 0; c < header.size() && c < rows[r].size(); ++c) {
      auto name = gamedata::CellText(header[c]);
      if (name && !rows[r][c].is_null()) row[*name] = rows[r][c];
    }
    auto id = gamedata::ParseInt(Cell(row, "id").value_or(""), {sheet, std::to_string(r)});
    if (!id) continue;
    if (!notices.emplace(*id, std::move(row)).second)
      engine::Log::Warningf("<GameData.NoticeProcess> the notice id {} is repeated; its first row is kept", *id);
  }
  engine::Log::Info("發出信號，可以顯示公告 Notice Ready");
  engine::ui::Signals::Send(kNewsSignal, kNoticeReady, "");
}

void GameData::SendMailToPid(const std::vector<MailDesc>& mails, DoneCallback sent) {
  WebAPI::Instance().SendMail(mails, [sent](WebAPI::ResultCode code) {
    bool ok = code == WebAPI::ResultCode::OK;
    if (ok) {
      engine::Log::Info("郵件發送成功");
      // Fetched on each success, before the caller's callback, since the mail may have gone to the
      // own mailbox.
      moxa::MailHub::Instance().Fetch();
    } else {
      engine::Log::Info("郵件發送失敗：" + moxa::webapi::ResultCodeName(code));
    }
    if (sent) sent(ok);
  });
}

// The gift travels as a payload array holding one object, such as [{"Item": "12", "Amount": 3}].
// No callback is passed, so a failed send shows only in the log.
void GameData::SendHeroPartToPid(const std::string& pid, const std::string& heroId, int Amount) {
  const auto& own = WebAPI::Instance().PID();
  MailDesc mail;
  mail.RecipientPID = pid;
  mail.SenderPID = own.value_or("");
  mail.TTL = kFriendGiftTTL;
  mail.Category = kHeroPartCategory;
  mail.Title = kFriendGiftTitle;
  mail.Text = "";
  JSONNode part = {{"Item", heroId}, {"Amount", Amount}};
  mail.Payload = JSONNode::array({std::move(part)});
  SendMailToPid({mail});
}
