/*
 * Translates enumeration values to their names and back. Game modes, training types, hero types
 * and album types use constant pair tables searched from the front, while rarities use an array
 * whose index is the enumeration value. The returned views point into static storage, so callers
 * need not copy them to keep them.
 */
#include "gamedata/enums.h"

#include <array>
#include <string>
#include <utility>

namespace {

// N must equal the number of rows. With too few, the rest become value 0 with an empty name, and
// ValueIn would then find a value for "".
template <class E, std::size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

// An empty view means the value has no row, as after a cast from an unlisted number.
template <class E, std::size_t N>
std::string_view NameIn(const Names<E, N>& names, E value) {
  for (const auto& [v, n] : names)
    if (v == value) return n;
  return {};
}

// The match is exact and case-sensitive, so "sword" finds nothing where "Sword" does.
template <class E, std::size_t N>
std::optional<E> ValueIn(const Names<E, N>& names, std::string_view name) {
  for (const auto& [v, n] : names)
    if (n == name) return v;
  return std::nullopt;
}

constexpr Names<GameMode, 9> kGameModes{{
    {GameMode::Normal, "Normal"},
    {GameMode::dungeon_dia, "dungeon_dia"},
    {GameMode::dungeon_gld, "dungeon_gld"},
    {GameMode::dungeon_element_fire, "dungeon_element_fire"},
    {GameMode::dungeon_element_water, "dungeon_element_water"},
    {GameMode::dungeon_element_wind, "dungeon_element_wind"},
    {GameMode::dungeon_skill, "dungeon_skill"},
    {GameMode::dungeon_tower, "dungeon_tower"},
    {GameMode::game001, "game001"},
}};

constexpr Names<TrainType, 9> kTrainTypes{{
    {TrainType::ATK, "ATK"},
    {TrainType::HP, "HP"},
    {TrainType::RHP, "RHP"},
    {TrainType::CRITACC, "CRITACC"},
    {TrainType::CRITFAC, "CRITFAC"},
    {TrainType::Double_CRITACC, "Double_CRITACC"},
    {TrainType::Double_CRITFAC, "Double_CRITFAC"},
    {TrainType::Final_ATK, "Final_ATK"},
    {TrainType::Normal_ATK, "Normal_ATK"},
}};

constexpr Names<HeroType, 8> kHeroTypes{{
    {HeroType::None, "None"},
    {HeroType::Sword, "Sword"},
    {HeroType::Axe, "Axe"},
    {HeroType::Gun, "Gun"},
    {HeroType::Spear, "Spear"},
    {HeroType::Bow, "Bow"},
    {HeroType::Staff, "Staff"},
    {HeroType::All, "All"},
}};

constexpr Names<AlbumType, 4> kAlbumTypes{{
    {AlbumType::None, "None"},
    {AlbumType::Weapon, "Weapon"},
    {AlbumType::Gear, "Gear"},
    {AlbumType::Fairy, "Fairy"},
}};

// None, N, S, SS, SSS, then the graded families C, B, A, S, SS with tiers 1 to 6.
const std::array<std::string, 35>& RarityNames() {
  // Built on first use and kept, because Name returns views into these strings.
  static const std::array<std::string, 35> names = [] {
    std::array<std::string, 35> n{"None", "N", "S", "SS", "SSS"};
    // The first graded name goes to index 5, the value of C1. Each family takes six places, so SS3
    // lands at 5 + 4 * 6 + 2 = 31, matching the enumeration. Reordering families or changing the
    // tiers here must go with the same change in NormalRarity.
    std::size_t i = 5;
    for (const char* family : {"C", "B", "A", "S", "SS"})
      for (int tier = 1; tier <= 6; ++tier) n[i++] = std::string(family) + std::to_string(tier);
    return n;
  }();
  return names;
}

}  // namespace

std::string_view Name(GameMode mode) { return NameIn(kGameModes, mode); }
std::optional<GameMode> ParseGameMode(std::string_view name) { return ValueIn(kGameModes, name); }
std::string_view Name(TrainType type) { return NameIn(kTrainTypes, type); }
std::string_view Name(HeroType type) { return NameIn(kHeroTypes, type); }
std::optional<HeroType> ParseHeroType(std::string_view name) { return ValueIn(kHeroTypes, name); }
std::string_view Name(AlbumType type) { return NameIn(kAlbumTypes, type); }

std::string_view Name(NormalRarity rarity) {
  // A negative value turns into a huge index, so the one upper bound check below catches it too.
  auto i = static_cast<std::size_t>(rarity);
  return i < RarityNames().size() ? std::string_view(RarityNames()[i]) : std::string_view();
}

std::optional<NormalRarity> ParseNormalRarity(std::string_view name) {
  const auto& names = RarityNames();
  // Ungraded and graded names stay apart: "S" gives 2 and "S1" gives 23.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<NormalRarity>(i);
  return std::nullopt;
}
