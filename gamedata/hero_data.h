#pragma once
// HeroData: the hero roster of the hero screens (every hero of "tbl_hero_base", split into the
// heroes the player owns and those not owned yet) and the five hero teams of five positions.
// Its state lives in HeroData::State() (gamedata/context.h); the component only marks the
// scene that has one, as State().Instance. Main thread only.
#include "engine/component.h"

#include <map>
#include <string>

// One hero of the roster, owned or not.
struct HeroInfo {
  std::string Identifier;  // the owned instance's identifier, or a new GUID for a hero not owned
  std::string HeroId;      // the template id
  int LV = 0;
  int SKILL_LV = 0;
  int QTY = 0;
  int USE = 0;
  int POS = 0;
  std::string WEAPON_TYPE;  // a HeroType name
  bool Owned = false;
  std::string Rarity;  // a NormalRarity name
};

class HeroData : public engine::Component {
  ENGINE_COMPONENT(HeroData)
 public:
  struct Statics {
    engine::Ref<HeroData> Instance;
    // By hero id, in bytewise order of the ids.
    std::map<std::string, HeroInfo> OwnedHero;
    std::map<std::string, HeroInfo> UnownedHero;
    // Team number, "-" and position ("1-3") -> hero id; memory only.
    std::map<std::string, std::string> TeamHero;
  };
  static Statics& State();

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};
