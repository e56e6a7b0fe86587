/*
 * Spends wallet currency and spare copies in one pattern: check first, write after, and answer
 * false on refusal. CopyToken::Read gathers level, copies, maximum and next cost into a State, and
 * that State decides for both CanRise and Rise. The maximum and the costs are cached per object,
 * while level and copies are read afresh each time.
 */
#include "heroes/purchase.h"

#include "engine/log.h"
#include "gamedata/game_data.h"
#include "gamedata/parse.h"

bool Purchase(std::string_view currency, std::int64_t price, const std::function<void()>& apply) {
  // Has to come before the debit: a price of -50 would pass the balance check and then add 50 to
  // the wallet.
  if (price <= 0) {
    engine::Log::Errorf("<Purchase> {} costs {}: refused", currency, price);
    return false;
  }
  std::int64_t balance = GameData::GetWallet(currency);
  if (currency.empty() || balance < price) {
    engine::Log::Infof("<Purchase> {} {} short: {} held", price, currency, balance);
    return false;
  }
  if (!GameData::UpdateWallet(currency, -static_cast<double>(price))) {
    engine::Log::Errorf("<Purchase> the wallet refused {} {}", price, currency);
    return false;
  }
  if (apply) apply();
  return true;
}

int CopyToken::MaxLevel() const {
  if (!max_) max_ = GameData::GetConfig<int>(maxConfigKey_);
  return *max_;
}

std::optional<int> CopyToken::TokenFor(int level) const {
  auto cached = tokens_.find(level);
  if (cached != tokens_.end()) return cached->second;
  std::optional<int> token;
  std::string key = std::to_string(level);
  auto cell = GameData::SelectValWhereColIsKey(levelTable_, kTokenColumn, kLevelColumn, key);
  if (cell && !cell->empty()) token = gamedata::ParseInt(*cell, {levelTable_, key});
  // A cost of nothing or less would give levels away: such a row counts as none.
  if (token && *token <= 0) token.reset();
  if (!token) engine::Log::Errorf("<CopyToken> {} has no positive \"Token\" for level {}", levelTable_, level);
  // A missing cost is cached as well, so its error is logged once per level and object, not for
  // each row of a list.
  tokens_.emplace(level, token);
  return token;
}

std::optional<CopyToken::State> CopyToken::Read(std::string_view identifier) const {
  if (identifier.empty() || !GameData::CheckExisting(identifier)) return std::nullopt;
  State s;
  std::optional<std::string> level = GameData::GetTraitValue(identifier, levelKey_);
  if (level && !level->empty()) s.level = gamedata::ParseInt(*level, {identifier, levelKey_}).value_or(1);
  s.qty =
      gamedata::ParseInt(GameData::GetTraitValue(identifier, kQtyKey).value_or("0"), {identifier, kQtyKey}).value_or(0);
  s.max = MaxLevel();
  // At the maximum no cost is looked up, so a table that ends there logs no error. At level 4 of 5
  // with 12 copies and a cost of 10, the State can rise, and Rise writes level 5 and 2 copies.
  if (!s.AtMax()) s.token = TokenFor(s.level + 1);
  return s;
}

bool CopyToken::CanRise(std::string_view identifier) const {
  auto s = Read(identifier);
  return s && s->CanRise();
}

bool CopyToken::Rise(std::string_view identifier) const {
  auto s = Read(identifier);
  // CanRise is false without a token, which is what allows the dereference of s->token below.
  if (!s || !s->CanRise()) {
    engine::Log::Infof("<CopyToken.Rise> {} cannot rise in {}", identifier, levelKey_);
    return false;
  }
  GameData::UpdateTrait(identifier, levelKey_, static_cast<std::int64_t>(s->level + 1));
  GameData::UpdateTrait(identifier, kQtyKey, static_cast<std::int64_t>(s->qty - *s->token));
  return true;
}
