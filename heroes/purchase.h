#pragma once
// The two rules every spending screen shares.
//
// Purchase pays a price from the wallet and, only when the debit went through, applies what
// was bought in the same call: no frame passes between the two, so the next save carries the
// debit and the change together or neither.
//
//   Purchase("GLD", cost, [&] { GameData::UpdateTrait(identifier, "LV", lv + 1); });
//
// CopyToken is the copy-token upgrade: spare copies ("QTY") raise an owned item's level key by
// the "Token" of the level table's row whose "Level" is the next level, up to a configured
// maximum. A level key that is not set counts as level 1. One CopyToken reads each level's
// cost and the maximum once (a list asks for every row); a new one sees changed tables.
//
//   CopyToken skill = CopyToken::HeroSkill();
//   if (skill.CanRise(identifier)) skill.Rise(identifier);
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// False (logged, nothing written) for a price of 0 or less, an unknown currency or a short
// balance; else the debit, then apply, then true.
bool Purchase(std::string_view currency, std::int64_t price, const std::function<void()>& apply);

class CopyToken {
 public:
  static constexpr const char* kLevelColumn = "Level";
  static constexpr const char* kTokenColumn = "Token";
  static constexpr const char* kQtyKey = "QTY";
  static constexpr const char* kMaxText = "Max";

  CopyToken(std::string levelTable, std::string levelKey, std::string maxConfigKey)
      : levelTable_(std::move(levelTable)), levelKey_(std::move(levelKey)), maxConfigKey_(std::move(maxConfigKey)) {}
  // "SKILL_LV" by "tbl_hero_skillup" up to "HeroSkillMaxLevel".
  static CopyToken HeroSkill() { return CopyToken("tbl_hero_skillup", "SKILL_LV", "HeroSkillMaxLevel"); }

  struct State {
    int level = 1;             // L
    int qty = 0;               // Q
    int max = 0;               // M
    std::optional<int> token;  // T for level L + 1; nothing at the maximum or without a row
    bool AtMax() const { return level >= max; }
    bool CanRise() const { return !AtMax() && token && qty >= *token; }
  };
  // What the item holds now; nothing when there is no such owned item.
  std::optional<State> Read(std::string_view identifier) const;
  bool CanRise(std::string_view identifier) const;
  // Re-checks L < M and Q >= T, then writes L + 1 and Q - T together; false changes nothing.
  bool Rise(std::string_view identifier) const;

  const std::string& levelTable() const { return levelTable_; }
  const std::string& levelKey() const { return levelKey_; }
  int MaxLevel() const;
  // The "Token" of the row for that level; nothing (logged) without one or for a cost below 1.
  std::optional<int> TokenFor(int level) const;

 private:
  std::string levelTable_, levelKey_, maxConfigKey_;
  mutable std::optional<int> max_;
  mutable std::map<int, std::optional<int>> tokens_;
};
