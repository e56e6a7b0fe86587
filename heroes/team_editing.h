#pragma once
// The five teams of five: the team bar (TeamGroup: choose a team, see its tiles), the
// replacement screen (HeroReplace: put the profile's hero on a tile's position; a hero already
// in the team swaps places with the one it replaces), and the support list (OwnHeroList: the
// owned heroes the player's stars allow, one picked for the friend screen).
#include "engine/component.h"
#include "engine/game_object.h"

#include <string>
#include <vector>

class TeamGroup : public engine::Component {
  ENGINE_COMPONENT(TeamGroup)
 public:
  static inline engine::Ref<TeamGroup> Instance;

  struct Tile {
    std::string heroId;
    int position = 0;
    engine::Ref<engine::GameObject> tile;
  };

  engine::Ref<engine::GameObject> TeamHeroLayer, heroToggleGroup;
  // Hero id to tile, in position order, filled positions only (a hero met twice keeps its last).
  std::vector<Tile> TeamObjPelk;

  void ToggleButtonInit();
  void BuildTeamHero(int team);
  void toggleSetting(int team);
  void _BtnTeamSelect(int team);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};

class HeroReplace : public engine::Component {
  ENGINE_COMPONENT(HeroReplace)
 public:
  static constexpr const char* kHeroMenuScene = "HeroMenu";
  static constexpr float kArmDelay = 0.01f;

  engine::Ref<engine::GameObject> HeroIconLayer, TeamGroupLayer, TeamGroupPrefab;

  void TeamHeroInit();
  void HeroReplaceThis(const std::string& heroId, int position);
  void StopTween();
  void _BtnCancel();
  void _LoadSceneAdditive(const std::string& sceneName);

 protected:
  void Awake() override;
  void Start() override;
  bool WantsUpdate() const override { return false; }

 private:
  TeamGroup* Bar() const;
};

class OwnHeroList : public engine::Component {
  ENGINE_COMPONENT(OwnHeroList)
 public:
  static constexpr const char* kRequiredKey = "HeroPartSupportRequired";
  static constexpr const char* kStarKey = "STAR";

  engine::Ref<engine::GameObject> ContentLayer, HeroIconPrefab;

  void LoadOwnedHeros();
  void NeedHero(const std::string& heroId);
  void StopTween();
  void _BtnCloseMe();

 protected:
  void Start() override { LoadOwnedHeros(); }
  bool WantsUpdate() const override { return false; }
};
