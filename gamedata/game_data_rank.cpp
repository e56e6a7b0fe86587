// The leaderboard family of GameData: the arena's Elo changes, submitting the own score, and
// reading the own rank and ranges of ranks with the season they belong to.
#include "core/msgbox.h"
#include "core/trait_value.h"
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "net/web_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

using moxa::JSONNode;
using moxa::WebAPI;

namespace {

constexpr const char* kServerKey = "Server";
constexpr const char* kPortraitKey = "PORTRAIT";
constexpr const char* kNetworkError = "network_error";

// The leaderboard branch: the profile's "Server", else 1.
std::int32_t Branch() {
  // Asking for the raw value first tells a missing entry from a stored 0, which is passed on as it
  // is.
  if (GameData::GetProfile<moxa::TraitValue>(kServerKey).IsNone()) return 1;
  return GameData::GetProfile<int>(kServerKey);
}

// Keeps the stored type, so a number stays a JSON number and not quoted text. A missing entry
// becomes null.
JSONNode ProfileValueJson(std::string_view key) {
  moxa::TraitValue v = GameData::GetProfile<moxa::TraitValue>(key);
  switch (v.kind()) {
    case moxa::TraitValue::Kind::None: return nullptr;
    case moxa::TraitValue::Kind::Boolean: return v.AsBoolean();
    case moxa::TraitValue::Kind::Integer: return v.AsInteger();
    case moxa::TraitValue::Kind::Number: return v.AsNumber();
    default: return GameData::GetProfile<std::string>(key);
  }
}

// Writes one line without indentation. Invalid UTF-8 is replaced by a substitute character, where
// the default handler would throw.
std::string Compact(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

// Both rank reads call this after a successful reply, so the shared season follows the latest
// answer. The hours left turn negative once the end time has passed.
void SetSeason(std::int32_t cycle, std::int64_t nextCycleTime) {
  auto& g = Global::State();
  g.CurrentCycle = cycle;
  g.nextCycleTime = gamedata::FromUnixSeconds(static_cast<double>(nextCycleTime));
  auto left = std::chrono::duration<double, std::ratio<3600>>(g.nextCycleTime - Global::GetTodayDate()).count();
  engine::Log::Infof("目前賽季: {}, 結束時間: {}, 剩餘 {:.2f} 小時", cycle, gamedata::FormatDateTime(g.nextCycleTime),
                     left);
}

// score is the lowest score that belongs to the tier; id finds its other columns through
// TierValue.
struct Tier {
  std::int64_t id = 0;
  std::int64_t score = 0;
};

// The rows of the rank table by "id"; rows without whole-number "id" and "score" are left out.
std::vector<Tier> Tiers() {
  JSONNode all = GameData::GetTableAll(GameData::kRankTable);
  std::vector<Tier> tiers;
  auto add = [&](const JSONNode& row) {
    if (!row.is_object()) return;
    auto cell = [&](const char* column) -> std::optional<std::int64_t> {
      auto it = row.find(column);
      if (it == row.end()) return std::nullopt;
      return gamedata::TryParseInt64(gamedata::CellText(*it).value_or(""));
    };
    auto id = cell("id"), score = cell("score");
    if (!id || !score) {
      engine::Log::Errorf("<GameData.CalcBattleResult> a row of {} has no whole-number id and score; it is left out",
                          GameData::kRankTable);
      return;
    }
    tiers.push_back({*id, *score});
  };
  if (all.is_object() || all.is_array())
    for (const auto& row : all) add(row);
  // CalcBattleResult stops at the first threshold above the score, so it relies on thresholds that
  // rise with the id.
  std::stable_sort(tiers.begin(), tiers.end(), [](const Tier& a, const Tier& b) { return a.id < b.id; });
  return tiers;
}

// The whole-number id selects the number-keyed row. A cell that does not parse counts as 0.
float TierValue(std::int64_t id, const char* column) {
  std::string text = GameData::GetTableKeyValue(GameData::kRankTable, id, column);
  return static_cast<float>(gamedata::ParseDecimal(text, {GameData::kRankTable, column}).value_or(0));
}

}  // namespace

JSONNode GameData::CalcBattleResult(int ScoreA, int ScoreB) {
  std::vector<Tier> tiers = Tiers();
  // These zeros remain when there are no tiers, and K = 0 makes all four changes 0.
  float K = 0, c = 0;
  if (tiers.empty()) {
    engine::Log::Errorf("<GameData.CalcBattleResult> {} has no tiers; the scores do not change", kRankTable);
  } else {
    // The last tier whose threshold A reached; below the first threshold, the first tier.
    const Tier* tier = &tiers.front();
    // With thresholds 0, 1000 and 2000, a ScoreA of 1500 ends on the tier of 1000. Only A's score
    // picks the tier, and its values serve B's changes as well.
    for (const auto& t : tiers) {
      if (t.score > ScoreA) break;
      tier = &t;
    }
    K = TierValue(tier->id, "kkk");
    c = TierValue(tier->id, "ccc");
  }
  float a = static_cast<float>(ScoreA), b = static_cast<float>(ScoreB);
  // The Elo expectation: equal scores give 0.5, and a lead of 400 gives 1 / (1 + 0.1), about 0.91.
  // ea and eb add up to 1 apart from rounding.
  float ea = 1.0f / (1.0f + std::pow(10.0f, (b - a) / 400.0f));
  float eb = 1.0f / (1.0f + std::pow(10.0f, (a - b) / 400.0f));
  // The new score first, the old one taken away after, in double precision.
  auto change = [&](double score, float expected, double result) {
    return static_cast<std::int64_t>(std::round((score + (result - static_cast<double>(expected)) * K) - score));
  };
  // c raises only the winner's side: with c = 0.5 in the same example a win gives 32, while a loss
  // stays at -16.
  double A = ScoreA, B = ScoreB, win = 1.0 + static_cast<double>(c);
  return {{"ResultAWin", change(A, ea, win)},
          {"ResultALose", change(A, ea, 0.0)},
          {"ResultBWin", change(B, eb, win)},
          {"ResultBLose", change(B, eb, 0.0)}};
}

// The local score changes only after the server has accepted the upload; a failed one leaves the
// profile as it was and reports false.
void GameData::SaveRank(const std::string& board, int Score, DoneCallback callback) {
  engine::Log::Infof("===準備上傳分數 SaveRank: {}, {}", board, Score);
  WebAPI::RankSaveDesc record;
  record.Name = board;
  record.Score = Score;
  record.Remark = Compact(JSONNode{{"Portrait", ProfileValueJson(kPortraitKey)}});
  record.Branch = Branch();
  // Score and callback are captured by value, so the reply does not depend on this call's
  // parameters still existing.
  WebAPI::Instance().SaveRank({record}, [Score, callback](WebAPI::ResultCode code, auto) {
    if (code != WebAPI::ResultCode::OK) {
      Msgbox::Show(GetTrans(kNetworkError, kSystemTexts));
      engine::Log::Info("===SaveRank 分數上傳失敗: " + std::to_string(Score));
      if (callback) callback(false);
      return;
    }
    engine::Log::Info("===SaveRank 分數上傳成功: " + std::to_string(Score));
    SetProfile(kScoreKey, static_cast<std::int64_t>(Score));
    // The caller hears back only once Export has finished. The true stands for the upload;
    // Export's own flag is not passed on.
    Export([callback](bool) {
      if (callback) callback(true);
    });
  });
}

// The callback runs only after a successful read. Without a sign-in or after a failed read there
// is just a log line, so callers must not wait for an answer.
void GameData::ReadMyRank(const std::string& board, JsonCallback callback, int cycle) {
  engine::Log::Info("ReadMyRank 讀取我的排名跟分數：" + board);
  const auto& own = WebAPI::Instance().PID();
  if (!own) {
    engine::Log::Warning("<GameData.ReadMyRank> not signed in; nothing is read");
    return;
  }
  WebAPI::RankReadDesc read;
  read.Name = board;
  read.Filter = WebAPI::RankReadDesc::Filters::PID;
  read.IDs = std::vector<std::string>{*own};
  read.Branch = Branch();
  read.Cycle = cycle;
  // The inner cycle hides the requested one: from here on it is the season the server answered
  // with.
  WebAPI::Instance().ReadRank(read, [callback](WebAPI::ResultCode code, std::int32_t cycle, std::int64_t next,
                                               std::int32_t, WebAPI::List<WebAPI::RankRow> rows) {
    if (code != WebAPI::ResultCode::OK) {
      engine::Log::Warningf("<GameData.ReadMyRank> the read failed ({})", moxa::webapi::ResultCodeName(code));
      return;
    }
    SetSeason(cycle, next);
    JSONNode result = JSONNode::object();
    // Anything but exactly one row, such as a player without a rank, leaves an empty object.
    // Callers should test for "Rank" before using it.
    if (rows && rows->size() == 1)
      result = {{"Rank", rows->front().Rank},
                {"Score", rows->front().Score},
                {"CurrentCycle", cycle},
                {"nextCycleTime", next}};
    if (callback) callback(result);
  });
}

void GameData::ReadRank(const std::string& board, int Minima, int Maxima, bool IncludeMe, JsonCallback callback,
                        int cycle) {
  engine::Log::Infof("讀取排名區間的使用者ReadRank: Name:{}, Min:{}, Max:{}", board, Minima, Maxima);
  WebAPI::RankReadDesc read;
  read.Name = board;
  read.Filter = WebAPI::RankReadDesc::Filters::Rank;
  // Ranks start at 1. A range built around a high place can fall below that: -2 to 3 becomes 1 to
  // 3. The log lines keep the numbers as asked.
  read.Minima = std::max(Minima, 1);
  read.Maxima = std::max(Maxima, 1);
  read.Branch = Branch();
  read.Cycle = cycle;
  WebAPI::Instance().ReadRank(read, [board, Minima, Maxima, IncludeMe, callback](
                                        WebAPI::ResultCode code, std::int32_t cycle, std::int64_t next, std::int32_t,
                                        WebAPI::List<WebAPI::RankRow> rows) {
    if (code != WebAPI::ResultCode::OK) {
      engine::Log::Infof("讀取失敗： {}, Name:{}, Min:{}, Max:{} ", moxa::webapi::ResultCodeName(code), board, Minima,
                         Maxima);
      return;
    }
    SetSeason(cycle, next);
    JSONNode list = JSONNode::array();
    engine::Log::Info("總共筆數：" + std::to_string(rows ? rows->size() : 0));
    // Read when the reply arrives, so the comparison below uses the player signed in at that
    // moment.
    const auto& own = WebAPI::Instance().PID();
    if (rows)
      for (const auto& row : *rows) {
        engine::Log::Info("對手pid: " + row.PID);
        // Without a known own PID no row can be recognised as the player's, and all are listed.
        if (!IncludeMe && own && row.PID == *own) continue;
        list.push_back(
            {{"name", row.Name}, {"pid", row.PID}, {"score", row.Score}, {"rank", row.Rank}, {"remark", row.Remark}});
      }
    // A successful reply without rows still calls back, with an empty array.
    if (callback) callback(list);
  });
}

// Answers from shared state without a request; ReadMyRank does not update this number.
int GameData::GetAccountRank() { return Global::State().LastMyRank; }
