/*
 * Takes prices off the wallet, gives them back, and runs a claim so that its record never stands
 * without a grant. The steps of a claim run before Claim returns.
 */
#include "meta/purchase.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "gamedata/game_data.h"

#include <algorithm>

namespace meta {

bool IsTokenType(std::string_view code) {
  return std::find(kTokenTypes.begin(), kTokenTypes.end(), code) != kTokenTypes.end();
}

PayResult Spend(std::string_view currency, std::int64_t amount) {
  // A negative amount is refused here because the negation below would turn it into a gain.
  if (!IsTokenType(currency) || amount < 0) {
    engine::Log::Errorf("<Spend> {} {}: no such currency or a negative price", currency, amount);
    return PayResult::Failed;
  }
  if (GameData::GetWallet(currency) < amount) return PayResult::InsufficientBalance;
  if (amount == 0) return PayResult::OK;
  return GameData::UpdateWallet(currency, -static_cast<double>(amount)) ? PayResult::OK : PayResult::Failed;
}

void Refund(std::string_view currency, std::int64_t amount) {
  if (amount > 0 && !GameData::UpdateWallet(currency, static_cast<double>(amount)))
    engine::Log::Errorf("<Refund> {} {} could not be given back", currency, amount);
}

void ShowSystemMessage(const char* key) { Msgbox::Show(GameData::GetTrans(key, GameData::kSystemTexts)); }

moxa::JSONNode Claim(const ClaimSteps& steps) {
  // A failed recheck ends quietly, with no message and nothing to undo.
  if (steps.recheck && !steps.recheck()) return moxa::JSONNode();
  if (steps.record) steps.record();
  moxa::JSONNode granted = steps.grant ? steps.grant() : moxa::JSONNode();
  // An empty list counts as a failed grant just as null does, so the record written above is taken
  // back.
  if (granted.is_null() || (granted.is_array() && granted.empty())) {
    if (steps.undo) steps.undo();
    ShowSystemMessage(kFailed);
    return moxa::JSONNode();
  }
  return granted;
}

}  // namespace meta
