/*
 * Finds an opponent through a chain of asynchronous server reads and leaves the result in
 * Global::State() for the battle scene. Start checks the own team and reads the own rank,
 * ReadCandidates fills candidates_ source by source, and TryNext walks that list until a team
 * passes CheckedTeam. Each server read is opened by Begin, and its reply and its timeout both ask
 * Current whether they still count. Found, Fail, the cancel button and OnDestroy set finished_,
 * which makes later replies and timeouts do nothing.
 */
#include "battle/search_opponent.h"

#include "core/account.h"
#include "core/msgbox.h"
#include "core/trait.h"
#include "core/trait_value.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "net/web_api.h"

#include <algorithm>
#include <cmath>
#include <memory>

using moxa::JSONNode;

namespace {

// A row that is no object, a missing key or a non-number gives 0; a fraction is cut toward zero,
// 12.9 to 12.
int IntOf(const JSONNode& row, const char* key) {
  auto it = row.is_object() ? row.find(key) : row.end();
  if (it == row.end() || !it->is_number()) return 0;
  return static_cast<int>(it->get<double>());
}

std::string TextOf(const JSONNode& row, const char* key) {
  auto it = row.is_object() ? row.find(key) : row.end();
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

// A stored value as JSON: numbers as numbers, text as text, anything else null.
JSONNode ValueJson(const moxa::TraitValue& v) {
  switch (v.kind()) {
    case moxa::TraitValue::Kind::Integer: return v.AsInteger();
    case moxa::TraitValue::Kind::Number: return v.AsNumber();
    case moxa::TraitValue::Kind::String: return v.AsString();
    default: return nullptr;
  }
}

// {hero id: {"LV", "QTY"}} as stored in the imported account of the player.
JSONNode RawMembers(const std::shared_ptr<moxa::Account>& account) {
  JSONNode raw = JSONNode::object();
  if (!account) return raw;
  for (int i = 0; i < account->Count(); ++i) {
    auto t = std::dynamic_pointer_cast<moxa::Trait>(account->Item(i));
    // Only heroes under an identified parent count; the parent's Identifier is the id by which
    // CheckedTeam looks them up.
    if (!t || t->GetProperty<std::optional<std::string>>("TYPE") != "hero" || !t->Parent() ||
        !t->Parent()->Identifier())
      continue;
    const std::string& id = *t->Parent()->Identifier();
    if (raw.contains(id)) continue;  // the first instance, as the team read takes it
    raw[id] = {{"LV", ValueJson(t->GetProperty<moxa::TraitValue>("LV"))},
               {"QTY", ValueJson(t->GetProperty<moxa::TraitValue>("QTY"))}};
  }
  return raw;
}

// A whole number within 1 .. max (no upper bound for a max below 1); nothing for another value.
std::optional<int> Whole(const JSONNode& v, int max) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  // Whole numbers out of range are clamped, not refused: with a max of 60, 75 becomes 60 and 0
  // becomes 1, while 2.5 was refused above. The 1e9 cap keeps the cast within int when no max
  // applies.
  d = std::max(d, 1.0);
  if (max >= 1) d = std::min(d, static_cast<double>(max));
  return static_cast<int>(std::min(d, 1e9));
}

}  // namespace

std::string SearchOpponent::CleanName(std::string_view name) {
  std::string plain;
  bool inTag = false;
  for (char c : name) {
    // An opening '<' drops text up to the next '>', or to the end of the name if none follows. A
    // '>' outside a tag stays, and bytes below 0x20 are left out.
    if (c == '<')
      inTag = true;
    else if (c == '>' && inTag)
      inTag = false;
    else if (!inTag && static_cast<unsigned char>(c) >= 0x20)
      plain += c;
  }
  // At most kNameLength characters of UTF-8.
  std::size_t chars = 0, end = 0;
  while (end < plain.size() && chars < kNameLength) {
    // Bytes of the form 10xxxxxx continue a character, so the cut falls between characters: 24
    // two-byte letters keep all 48 bytes.
    ++end;
    while (end < plain.size() && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return plain.substr(0, end);
}

std::optional<JSONNode> SearchOpponent::CheckedTeam(const JSONNode& team, const JSONNode& raw) {
  if (!team.is_object() || !team.contains("TeamHeroId") || !team["TeamHeroId"].is_object()) return std::nullopt;
  const JSONNode& members = team["TeamHeroId"];
  int maxLevel = GameData::GetConfig<int>("HeroMaxLevel");
  int maxQty = GameData::GetConfig<int>("HeroSkillMaxLevel");
  JSONNode ids = JSONNode::object(), records = JSONNode::object();
  for (int pos = 1; pos <= kTeamSize; ++pos) {
    auto it = members.find(std::to_string(pos));
    if (it == members.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    const std::string& id = it->get_ref<const std::string&>();
    JSONNode row = GameData::GetHeroDataJson(id);
    if (!row.is_object() || row.empty() || !GameData::FindTemplate(id)) {
      engine::Log::Warningf("<SearchOpponent> the team has an unknown hero \"{}\"", id);
      return std::nullopt;
    }
    // The levels come from the stored account, not from the team data; one hero the account does
    // not hold fails the whole team.
    const JSONNode* stored = raw.is_object() && raw.contains(id) ? &raw[id] : nullptr;
    auto level = stored ? Whole((*stored)["LV"], maxLevel) : std::nullopt;
    auto qty = stored ? Whole((*stored)["QTY"], maxQty) : std::nullopt;
    if (!level || !qty) {
      engine::Log::Warningf("<SearchOpponent> hero \"{}\" has no whole-number LV and QTY", id);
      return std::nullopt;
    }
    ids[std::to_string(pos)] = id;
    // Other fields the team gives for the hero are kept, while HeroId, LV and QTY are overwritten
    // with the checked values. Records are keyed by hero id, so a hero placed twice shares one
    // record.
    JSONNode record =
        team.contains("HeroIdJson") && team["HeroIdJson"].contains(id) ? team["HeroIdJson"][id] : JSONNode::object();
    if (!record.is_object()) record = JSONNode::object();
    record["HeroId"] = id;
    record["LV"] = *level;
    record["QTY"] = *qty;
    records[id] = std::move(record);
  }
  return JSONNode{{"TeamHeroId", std::move(ids)}, {"HeroIdJson", std::move(records)}};
}

bool SearchOpponent::OwnTeamComplete() {
  JSONNode team = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), Global::State().LastSelectTeamNumber);
  int members = 0;
  for (int pos = 1; pos <= kTeamSize; ++pos) {
    auto it = team.find(std::to_string(pos));
    if (it != team.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) ++members;
  }
  return members == kTeamSize;
}

void SearchOpponent::Start() {
  Instance = engine::Ref<SearchOpponent>(this);
  if (StatusTxt) StatusTxt->SetText(GameData::GetTrans(kSearching, GameData::kSystemTexts));
  if (!OwnTeamComplete()) return Fail(kTeamIncomplete);
  engine::Ref<SearchOpponent> self(this);
  // The step is opened before the request, so an answer given at once already finds its number
  // current.
  int step = Begin();
  GameData::ReadMyRank(
      kBoard,
      [self, step](const JSONNode& mine) {
        SearchOpponent* s = self.Get();
        if (!s || !s->Current(step)) return;
        auto& state = Global::State();
        // Off the board: rank 0, score 0.
        state.LastMyRank = IntOf(mine, "Rank");
        state.LastMyScore = IntOf(mine, "Score");
        s->ReadCandidates();
      },
      -1);
}

void SearchOpponent::OnDestroy() {
  finished_ = true;
  if (Instance.Get() == this) Instance = {};
}

int SearchOpponent::Begin() {
  // Raising step_ makes the previous step's answer and timer stale together. Timers are not
  // cancelled: with step 2 open, the timer of step 1 still fires, fails Current and does nothing.
  int step = ++step_;
  engine::Ref<SearchOpponent> self(this);
  engine::Invoke(
      this, StepTimeout,
      [self, step] {
        SearchOpponent* s = self.Get();
        if (!s || !s->Current(step)) return;
        engine::Log::Warningf("<SearchOpponent> step {} had no answer in {} s", step, StepTimeout);
        s->Fail(kNoOpponent);
      },
      true);
  return step;
}

void SearchOpponent::ReadCandidates() {
  engine::Ref<SearchOpponent> self(this);
  // Each read adds its players and then runs the next; the last one starts the imports.
  using JsonCallback = GameData::JsonCallback;
  auto then = [self](std::function<void(JsonCallback)> read, std::function<void()> next) {
    SearchOpponent* s = self.Get();
    if (!s) return;
    int step = s->Begin();
    read([self, step, next](const JSONNode& rows) {
      SearchOpponent* s = self.Get();
      if (!s || !s->Current(step)) return;
      // Rows that are no array add nothing and the chain still goes on, so one empty source does
      // not end the search.
      s->Add(rows);
      next();
    });
  };
  auto strangers = [](JsonCallback cb) { GameData::GetStrangers(std::move(cb)); };
  auto friends = [](JsonCallback cb) { GameData::GetFriends(std::move(cb)); };
  auto imports = [self] {
    if (SearchOpponent* s = self.Get()) s->TryNext();
  };
  if (Global::State().GameStartType == gameStartType::COOP) {
    // The nesting sets the order of candidates_, and with it who is tried first.
    then(friends, [then, strangers, imports] { then(strangers, imports); });
    return;
  }
  int rank = Global::State().LastMyRank;
  // Rank 12 asks for places 7 to 17, rank 3 for 1 to 8, and rank 0, off the board, for 1 to 5.
  int low = std::max(1, rank - kRankWindow), high = std::max(1, rank + kRankWindow);
  auto board = [low, high](JsonCallback cb) { GameData::ReadRank(kBoard, low, high, false, std::move(cb), -1); };
  then(board,
       [then, strangers, friends, imports] { then(strangers, [then, friends, imports] { then(friends, imports); }); });
}

void SearchOpponent::Add(const JSONNode& rows) {
  if (!rows.is_array()) return;
  const auto& own = moxa::WebAPI::Instance().PID();
  for (const auto& row : rows) {
    Candidate c{TextOf(row, "pid"), TextOf(row, "name"), IntOf(row, "rank"), IntOf(row, "score")};
    if (c.pid.empty() || (own && c.pid == *own)) continue;
    // A player met in two sources keeps the first entry, with its rank and score, and uses up only
    // one try.
    bool known =
        std::any_of(candidates_.begin(), candidates_.end(), [&](const Candidate& k) { return k.pid == c.pid; });
    if (!known) candidates_.push_back(std::move(c));
  }
}

void SearchOpponent::TryNext() {
  if (next_ >= candidates_.size() || next_ >= static_cast<std::size_t>(kMaxCandidates)) return Fail(kNoOpponent);
  // The index moves on before the request, so a refused candidate is not asked again.
  Candidate c = candidates_[next_++];
  engine::Ref<SearchOpponent> self(this);
  int step = Begin();
  HeroData::GetTeamDataFromPid(c.pid, [self, step, c](const JSONNode& team) {
    SearchOpponent* s = self.Get();
    if (!s || !s->Current(step)) return;
    std::optional<JSONNode> checked;
    if (!team.is_null()) {
      // The account came with the team: it is imported now, so this read needs no request.
      JSONNode raw;
      // The callback fills raw by reference, so CheckedTeam below relies on it having run when
      // Import returns.
      GameData::Import(c.pid, [&raw](std::shared_ptr<moxa::Account> account) { raw = RawMembers(account); });
      checked = CheckedTeam(team, raw);
    }
    if (!checked) {
      engine::Log::Infof("<SearchOpponent> {} has no team to fight; next", c.pid);
      return s->TryNext();
    }
    s->Found(c, std::move(*checked));
  });
}

void SearchOpponent::Found(const Candidate& c, JSONNode team) {
  // The step's timer is still running. After an answer at 9.8 s it fires 0.2 s later, before the
  // 0.5 s load delay is over, and finished_ keeps it from failing a search that succeeded.
  finished_ = true;
  auto& state = Global::State();
  state.LastOpponentName = CleanName(c.name);
  state.LastOpponentPid = c.pid;
  state.LastOpponentRank = c.rank;
  state.LastOpponentScore = c.score;
  state.LastOpponentTeamJson = std::move(team);
  engine::Log::Infof("<SearchOpponent> opponent {} ({}), rank {}", state.LastOpponentName, c.pid, c.rank);
  engine::Invoke(
      this, kLoadDelay, [] { Global::LoadSceneSingle(kStageScene); }, true);
}

void SearchOpponent::Fail(const char* text) {
  finished_ = true;
  // As with cancelling, no token stays pending when no battle follows.
  Global::State().PendingCoopToken = 0;
  Msgbox::Show([] { Global::LoadSceneSingle(kLobbyScene); }, GameData::GetTrans(text, GameData::kSystemTexts));
}

void SearchOpponent::_BtnCancel() {
  Global::ButtonClose();
  // An answer still on its way is dropped from here on.
  finished_ = true;
  // Backing out pays nothing.
  Global::State().PendingCoopToken = 0;
  Global::LoadSceneSingle(kLobbyScene);
}
