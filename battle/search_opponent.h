#pragma once
// The controller of scene "SearchOpponent": finds the other player of the next merge-defense
// battle and loads "StagePVP" alone. The arena takes the players within five places of the own
// rank, then strangers, then friends; co-op takes friends, then strangers. Each candidate in
// turn (at most ten) has its account and team imported; the first whose team passes the
// checks becomes the opponent. Nobody found, or a server step unanswered for 10 s of real
// time, shows "no_opponent", whose confirmation goes back to the lobby: never a battle against
// a made-up player. The cancel button goes back to the lobby at once.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"

#include <optional>
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

class SearchOpponent : public engine::Component {
  ENGINE_COMPONENT(SearchOpponent)
 public:
  static constexpr const char* kStageScene = "StagePVP";
  static constexpr const char* kLobbyScene = "Lobby";
  static constexpr const char* kBoard = "Arena";
  static constexpr const char* kNoOpponent = "no_opponent";
  static constexpr const char* kTeamIncomplete = "team_incomplete";
  static constexpr const char* kSearching = "searching";
  static constexpr int kRankWindow = 5;
  static constexpr int kMaxCandidates = 10;
  static constexpr int kTeamSize = 5;
  static constexpr std::size_t kNameLength = 24;  // characters
  static constexpr float kLoadDelay = 0.5f;       // real seconds
  static constexpr float kStepTimeout = 10;       // real seconds
  static inline engine::Ref<SearchOpponent> Instance;
  // Real seconds a server step may take; tests shorten it.
  static inline float StepTimeout = kStepTimeout;

  struct Candidate {
    std::string pid, name;
    int rank = 0, score = 0;
  };

  engine::Ref<engine::ui::Text> StatusTxt;
  engine::Ref<engine::GameObject> CancelBtn;

  void _BtnCancel();

  // The name as shown: markup removed, at most 24 characters.
  static std::string CleanName(std::string_view name);
  // The team data of GetTeamDataFromPid made safe to fight: five members, each a known hero
  // with a template, "LV" and "QTY" whole numbers clamped to 1 .. the maxima; nothing when the
  // data fails a check. `raw` gives each member's stored "LV" and "QTY" as they were imported.
  static std::optional<moxa::JSONNode> CheckedTeam(const moxa::JSONNode& team, const moxa::JSONNode& raw);
  // Whether the own battle team has five heroes.
  static bool OwnTeamComplete();

 protected:
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  // One server step: `step` counts them; an answer for an older step is dropped, and a step
  // left unanswered fails the search.
  int Begin();
  bool Current(int step) const { return !finished_ && step == step_; }
  void ReadCandidates();
  void Add(const moxa::JSONNode& rows);
  void TryNext();
  void Found(const Candidate& c, moxa::JSONNode team);
  void Fail(const char* text);

  int step_ = 0;
  bool finished_ = false;
  std::vector<Candidate> candidates_;
  std::size_t next_ = 0;
};
