#pragma once
// The enumerations game state and data share with the screens. Their names are also table,
// key and asset names, so each has its name table: Name gives the enumeration name, Parse* the
// value of a name (nothing for an unknown one).
#include <cstdint>
#include <optional>
#include <string_view>

enum class RedDot : std::int32_t {
  None = 0,
  StarReward = 1,
  ArenaReward = 2,
  UnreadMail = 3,
  DailyReward = 4,
  QuestReward = 5,
  AdCollect = 6,
  AlbumWeapon = 7,
  AlbumGear = 8,
  AlbumFairy = 9,
  FreeGift = 10,
  PassStage = 11,
  PassLevel = 12,
  QuestDaily = 13,
  QuestRepeat = 14,
  QuestNewbie = 15,
  Mission = 16,
};

// The album kinds; an album kind v's dot is the RedDot of value v + 6.
enum class AlbumType : std::int32_t { None = 0, Weapon = 1, Gear = 2, Fairy = 3 };

enum class gameStartType : std::int32_t { PVP = 0, COOP = 1 };

enum class ElementalType : std::int32_t { Fire = 0, Water = 1, Wind = 2 };

enum class BtnState : std::int32_t { Enable = 0, Disable = 1 };

enum class GameMode : std::int32_t {
  Normal = 0,
  dungeon_dia = 1,
  dungeon_gld = 2,
  dungeon_element_fire = 3,
  dungeon_element_water = 4,
  dungeon_element_wind = 5,
  dungeon_skill = 6,
  dungeon_tower = 7,
  game001 = 8,
};

// The kinds of training: keys of the account item "train" and, after "train_", of the
// configuration values of their highest levels.
enum class TrainType : std::int32_t {
  ATK = 0,
  HP = 1,
  RHP = 2,
  CRITACC = 3,
  CRITFAC = 4,
  Double_CRITACC = 5,
  Double_CRITFAC = 6,
  Final_ATK = 7,
  Normal_ATK = 8,
};

// Weapon classes of heroes and weapons.
enum class HeroType : std::int32_t { None = 0, Sword = 1, Axe = 2, Gun = 3, Spear = 4, Bow = 5, Staff = 6, All = 7 };

// Rarity grades; the value is the rank (a higher one is rarer).
enum class NormalRarity : std::int32_t {
  None = 0,
  N = 1,
  S = 2,
  SS = 3,
  SSS = 4,
  C1 = 5,
  C2,
  C3,
  C4,
  C5,
  C6,
  B1 = 11,
  B2,
  B3,
  B4,
  B5,
  B6,
  A1 = 17,
  A2,
  A3,
  A4,
  A5,
  A6,
  S1 = 23,
  S2,
  S3,
  S4,
  S5,
  S6,
  SS1 = 29,
  SS2,
  SS3,
  SS4,
  SS5,
  SS6,
};

std::string_view Name(GameMode mode);
std::optional<GameMode> ParseGameMode(std::string_view name);
std::string_view Name(TrainType type);
std::string_view Name(HeroType type);
std::optional<HeroType> ParseHeroType(std::string_view name);
std::string_view Name(NormalRarity rarity);
std::string_view Name(AlbumType type);
std::optional<NormalRarity> ParseNormalRarity(std::string_view name);
