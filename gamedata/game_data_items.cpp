// The owned-items family of GameData: templates from the item tables, lookups and changes of
// the account's objects, the item views, the profile values and the wallet.
#include "core/account.h"
#include "core/collection.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "core/trait_extension.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"

#include <cmath>
#include <limits>

using moxa::JSONNode;
using moxa::Trait;
using moxa::TraitValue;

namespace {

// Null stays null and an object that is no trait becomes null, so callers can pass the result of
// Get straight in and test once.
std::shared_ptr<Trait> TraitOf(const moxa::KernelPtr& k) { return std::dynamic_pointer_cast<Trait>(k); }

// The account's profile object, when it has one (reads never make one).
std::shared_ptr<moxa::Profile> ProfileOf(const moxa::Account& account) {
  return std::dynamic_pointer_cast<moxa::Profile>(account.Get(moxa::Account::kProfile));
}

// The account's traits in index order.
template <class F>
void EachTrait(const moxa::Account& account, F&& f) {
  // Objects that are no traits are skipped. The visitor returns true to go on and false to stop.
  // It runs on the live account by index, so it must not add or remove objects.
  for (int i = 0; i < account.Count(); ++i)
    if (auto t = TraitOf(account.Item(i)))
      if (!f(t)) return;
}

bool TextIs(const Trait& t, std::string_view key, std::string_view text) {
  // A property that reads as nothing equals no text, not even an empty one.
  return t.GetProperty<std::optional<std::string>>(key) == text;
}

JSONNode Match(const Trait& t) {
  // "id" names the template and "identifier" the owned object itself; an object without an
  // identifier gives an empty text.
  return JSONNode{{"id", GameData::TemplateId(t)}, {"identifier", t.Identifier().value_or("")}};
}

// Table cells may hold a flag as a boolean, a number or text. Any number but 0 is true; as text
// only the three spellings of true count, after trimming, so the text "1" is false. A missing
// column is false.
bool RowBoolean(const JSONNode& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    std::string_view s = gamedata::Trim(it->get_ref<const std::string&>());
    return s == "true" || s == "True" || s == "TRUE";
  }
  return false;
}

double NowUnixSeconds() {
  // Cut to whole milliseconds first, so the result has at most three decimals: 1234567 ms becomes
  // 1234.567.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(engine::Runtime::Get().clock().UtcNow());
  return static_cast<double>(ms.time_since_epoch().count()) / 1000.0;
}

// A whole number as a 64-bit integer, anything else as a double.
TraitValue Balance(double value) {
  // The upper bound is exclusive because 2^63 itself does not fit a signed 64-bit integer, while
  // -2^63 does. Infinities fail the range test and NaN fails the comparison with itself, so
  // neither reaches the cast.
  if (value == std::trunc(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
    return static_cast<std::int64_t>(value);
  return value;
}

}  // namespace

// May be null while no account is loaded; the methods here test for that and then read as empty or
// change nothing.
std::shared_ptr<moxa::Account> GameData::PlayerAccount() { return moxa::Sandbox::Instance()->PlayerAccount(); }

bool GameData::IsOwnAccount(const moxa::Account& account) {
  moxa::ProfileService* service = moxa::ProfileService::Current();
  std::optional<std::string> signedIn = service ? service->SignedInPID() : std::nullopt;
  auto profile = ProfileOf(account);
  // Without a profile the signed-in id is compared with itself, so such an account counts as the
  // player's own. GetTrait relies on this before it inserts anything.
  return (profile ? profile->PID() : signedIn) == signedIn;
}

std::string GameData::TemplateId(const Trait& object) {
  // An object made from a template answers with its parent's identifier; one without a parent,
  // such as a template, answers with its own. The result is empty when that identifier is missing.
  const auto& parent = object.Parent();
  return (parent ? parent->Identifier() : object.Identifier()).value_or(std::string());
}

// The sandbox lookup can also hit an object that belongs to an account. One held by the player's
// account is accepted, one held by another account is refused, and whatever no account holds is
// taken as the template.
moxa::KernelPtr GameData::FindTemplate(std::string_view id) {
  auto& sandbox = moxa::Sandbox::Instance();
  moxa::KernelPtr found = sandbox->Get(id);
  if (!found) return nullptr;
  auto own = sandbox->PlayerAccount();
  // Compares the objects themselves, not just the ids: the account may hold a different object
  // under the same identifier.
  if (own && own->Get(id) == found) return found;
  for (const auto& account : sandbox->Accounts())
    if (account != own && account->Get(id) == found) return nullptr;
  return found;
}

// Registers a template for each row of an item table directly in the sandbox, not in an account.
// FindTemplate needs these, so the tables must be loaded before the JSON and quantity forms of
// UpdateTrait can make items.
void GameData::TraitLoad(std::string_view table) {
  engine::Log::Infof("初始化模版: {}", table);
  JSONNode all = GetTableAll(table);
  if (!all.is_object() && !all.is_array()) return;
  auto& sandbox = moxa::Sandbox::Instance();
  for (const auto& row : all) {
    std::optional<std::string> id =
        row.is_object() && row.contains("id") ? gamedata::CellText(row["id"]) : std::nullopt;
    // One bad row is logged and passed over; the rest of the table still loads.
    if (!id || id->empty()) {
      engine::Log::Errorf("<GameData.TraitLoad> {}: a row without an \"id\" is passed over", table);
      continue;
    }
    auto t = std::make_shared<Trait>();
    t->SetIdentifier(*id);
    t->SetProperty("Name", *id);
    t->SetProperty("Stackable", RowBoolean(row, "Stackable"));
    sandbox->Insert(t);
  }
}

// Looks an object up by its own identifier, not by its template. With AutoInsert a missing one is
// made, but only under a non-empty identifier and in the player's own account; otherwise the
// result is null.
std::shared_ptr<Trait> GameData::GetTrait(std::string_view identifier, bool AutoInsert) {
  auto account = PlayerAccount();
  if (!account) return nullptr;
  if (auto t = TraitOf(account->Get(identifier))) return t;
  if (!AutoInsert || identifier.empty() || !IsOwnAccount(*account)) return nullptr;
  auto t = std::make_shared<Trait>();
  // The new trait is made from no template and starts with nothing but its identifier.
  t->SetIdentifier(std::string(identifier));
  if (!account->Insert(t)) return nullptr;
  return t;
}

// Goes from a template id to the first owned object made from it, in the account's index order.
// When several are owned the later ones are not seen, which also holds for the callers built on
// this.
std::optional<std::string> GameData::GetIdentifierFromId(std::string_view id) {
  auto account = PlayerAccount();
  if (!account) return std::nullopt;
  std::optional<std::string> found;
  EachTrait(*account, [&](const std::shared_ptr<Trait>& t) {
    if (TemplateId(*t) != id) return true;
    found = t->Identifier();
    return false;
  });
  return found;
}

// Asks for one particular object by its identifier; CheckExistingFromId asks whether anything made
// from a template is owned.
bool GameData::CheckExisting(std::string_view identifier) {
  auto account = PlayerAccount();
  return account && TraitOf(account->Get(identifier)) != nullptr;
}

bool GameData::CheckExistingFromId(std::string_view id) { return GetIdentifierFromId(id).has_value(); }

std::optional<std::string> GameData::GetTraitValue(std::string_view identifier, std::string_view key) {
  // Empty arguments, a missing account and a missing trait all give an empty text, while a trait
  // that is there answers with whatever its property reads as, possibly nothing. Callers join the
  // two cases with value_or.
  if (identifier.empty() || key.empty()) return std::string();
  auto account = PlayerAccount();
  if (!account) return std::string();
  auto t = TraitOf(account->Get(identifier));
  if (!t) {
    engine::Log::Warningf("抓不到資料。務必確認程式有判斷空值。 GetTraitValue: Identifier:{}, Key:{}. 錯誤訊息: {}",
                          identifier, key, "the account holds no trait under this identifier");
    return std::string();
  }
  return t->GetProperty<std::optional<std::string>>(key);
}

// Gives an array of id and identifier pairs for every owned trait whose property has exactly this
// text; no account or no match gives an empty array, never null. The longer forms below need both
// conditions on the same trait.
JSONNode GameData::GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val) {
  JSONNode out = JSONNode::array();
  if (auto account = PlayerAccount())
    EachTrait(*account, [&](const std::shared_ptr<Trait>& t) {
      if (TextIs(*t, type, type_val)) out.push_back(Match(*t));
      return true;
    });
  return out;
}

JSONNode GameData::GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val, std::string_view keyword,
                                           std::string_view val) {
  JSONNode out = JSONNode::array();
  if (auto account = PlayerAccount())
    EachTrait(*account, [&](const std::shared_ptr<Trait>& t) {
      if (TextIs(*t, type, type_val) && TextIs(*t, keyword, val)) out.push_back(Match(*t));
      return true;
    });
  return out;
}

JSONNode GameData::GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val, std::string_view keyword,
                                           int val) {
  JSONNode out = JSONNode::array();
  if (auto account = PlayerAccount())
    EachTrait(*account, [&](const std::shared_ptr<Trait>& t) {
      // Here the second condition is compared as a 32-bit number, not as text.
      if (TextIs(*t, type, type_val) && t->GetProperty<std::int32_t>(keyword) == val) out.push_back(Match(*t));
      return true;
    });
  return out;
}

std::shared_ptr<moxa::FilteredCollection> GameData::GetCollection(std::string_view Type) {
  auto view = std::make_shared<moxa::FilteredCollection>();
  // The filter runs after this call has returned, so it holds its own copy of the type; the view
  // passed in could be dangling by then.
  std::string type(Type);
  view->SetFilterFn([type](const moxa::KernelPtr& k) {
    auto t = TraitOf(k);
    return t && TextIs(*t, "TYPE", type);
  });
  // The view is tied to the account loaded at this moment. After a change of account
  // UpdateCollection has to run again to make new ones.
  view->SetSource(PlayerAccount());
  return view;
}

void GameData::UpdateCollection() {
  engine::Log::Infof("<GameData.UpdateCollection> start {}", engine::Time::realtimeSinceStartup());
  // Each run replaces the views in the shared state with new ones. Code that kept an earlier
  // pointer goes on holding the earlier view.
  auto& s = State();
  s.guardianCollection = GetCollection("guardian");
  s.magicCollection = GetCollection("magic");
  s.albumCollection = GetCollection("album");
  s.heroCollection = GetCollection("hero");
  s.towerCollection = GetCollection("tower");
  s.weaponCollection = GetCollection("weapon");
  s.helmetCollection = GetCollection("helmet");
  s.armorCollection = GetCollection("armor");
  s.accessoryCollection = GetCollection("accessory");
  engine::Log::Infof("<GameData.UpdateCollection> done {}", engine::Time::realtimeSinceStartup());
}

void GameData::UpdateTrait(std::string_view identifier, const std::string& key, std::int64_t value) {
  // Makes the trait when it is missing, without asking for a template. When GetTrait gives null,
  // as for an account that is not the player's own, the write is dropped silently.
  if (auto t = GetTrait(identifier, true)) t->SetProperty(key, value);
}

// The same path for text; the value is stored as given and not turned into a number, unlike in the
// JSON form.
void GameData::UpdateTrait(std::string_view identifier, const std::string& key, std::string_view value) {
  if (auto t = GetTrait(identifier, true)) t->SetProperty(key, value);
}

// Unlike the two forms above, this one needs a known template and builds a missing object from it,
// so the object has a parent. Several properties can be written in one call.
void GameData::UpdateTrait(std::string_view identifier, const JSONNode& properties) {
  moxa::KernelPtr found = FindTemplate(identifier);
  if (!found) {
    engine::Log::Infof("無此模版資料 Id: {}", identifier);
    return;
  }
  // The replace handler puts a substitute character for invalid UTF-8; with the default handler
  // dump would throw, and a log line would stop the update.
  engine::Log::Infof("更新 {}: {}", identifier, properties.dump(-1, ' ', false, JSONNode::error_handler_t::replace));
  auto account = PlayerAccount();
  if (!account) {
    engine::Log::Warning("=== 找不到 account 資料");
    return;
  }
  std::shared_ptr<Trait> target = TraitOf(account->Get(identifier));
  bool made = false;
  if (!target) {
    target = TraitOf(found->Instantiate());
    if (!target) {
      engine::Log::Errorf("<GameData.UpdateTrait> {} makes no trait", identifier);
      return;
    }
    // Set only when the object is made, so later updates keep the first time, unless the
    // properties themselves carry a "BD".
    target->SetProperty("BD", NowUnixSeconds());
    made = true;
  }
  if (properties.is_object())
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      std::string text = gamedata::CellText(it.value()).value_or("");
      // Cells are stored by what their text reads as: both 3 and "3" become the number 3.0, while
      // "hero" stays text. A cell that gives no text is handled as an empty one.
      if (auto number = gamedata::TryParseDecimal(text))
        target->SetProperty(it.key(), *number);
      else
        target->SetProperty(it.key(), text);
    }
  // Inserted last, so the account receives the object with all its properties already set.
  if (made) account->Insert(target);
}

// For an owned item QTY is an amount to add and LV a level to set: holding 4, a call with QTY 3
// and LV 0 leaves 7 at the old level. Type is not used in that case.
void GameData::UpdateTrait(std::string_view id, int QTY, int LV, std::string_view Type) {
  if (id.empty()) {
    engine::Log::Info("ID 不可為空");
    return;
  }
  auto account = PlayerAccount();
  if (!FindTemplate(id)) {
    engine::Log::Infof("無此模版資料 Id: {}", id);
  } else if (auto owned = account ? account->FindExisting(id) : nullptr) {
    owned->SetProperty("QTY", owned->GetProperty<double>("QTY") + QTY);
    if (LV > 0) owned->SetProperty("LV", LV);
  } else {
    UpdateTrait(id, JSONNode{{"TYPE", std::string(Type)}, {"QTY", 1}, {"LV", 1}, {"USE", 0}, {"POS", 0}});
  }
  engine::Log::Infof("更新 Id: {}, QTY: {}, LV: {}", id, QTY, LV);
}

// The rows name templates by "id", as the results of GetTraitKeywordMatchVal do. Each is resolved
// to the first owned object made from it, so one object per row is written.
void GameData::UpdateOwnedTrait(const JSONNode& rows, const std::string& key, std::int64_t value) {
  if (!rows.is_array() && !rows.is_object()) return;
  for (const auto& row : rows) {
    std::string id = row.is_object() && row.contains("id") ? gamedata::CellText(row["id"]).value_or("") : "";
    // A template the account owns nothing of is logged and passed over; resolving the identifier
    // first keeps UpdateTrait from making a new object.
    if (auto identifier = GetIdentifierFromId(id))
      UpdateTrait(*identifier, key, value);
    else
      engine::Log::Infof("無此物件，無法更新。DataJson: {}, Key: {}, Value: {}",
                         rows.dump(-1, ' ', false, JSONNode::error_handler_t::replace), key, value);
  }
}

void GameData::UpdateOwnedTrait(const JSONNode& rows, const std::string& key, std::string_view value) {
  if (!rows.is_array() && !rows.is_object()) return;
  for (const auto& row : rows) {
    std::string id = row.is_object() && row.contains("id") ? gamedata::CellText(row["id"]).value_or("") : "";
    // Rows without an owned object are passed over as in the form above, but without a log line.
    if (auto identifier = GetIdentifierFromId(id)) UpdateTrait(*identifier, key, value);
  }
}

// Does nothing without an account or the trait; it looks the trait up directly so that a removal
// never makes one.
void GameData::DeleteTraitProperty(std::string_view identifier, std::string_view key) {
  auto account = PlayerAccount();
  if (!account) return;
  if (auto t = TraitOf(account->Get(identifier))) t->DeleteProperty(key);
}

bool GameData::DeleteIdentifier(std::optional<std::string_view> identifier) {
  // No identifier at all returns false without a log line, while an unknown one is logged.
  if (!identifier) return false;
  auto account = PlayerAccount();
  auto t = account ? TraitOf(account->Get(*identifier)) : nullptr;
  if (!t) {
    engine::Log::Infof("！刪除失敗，查無此物件：{}", *identifier);
    return false;
  }
  // The account has the last word: its answer is both logged and returned, so true means the
  // account reported the deletion.
  bool deleted = account->Delete(t);
  if (deleted)
    engine::Log::Infof("雲端物件刪除成功：{}", *identifier);
  else
    engine::Log::Infof("！雲端物件刪除失敗：{}", *identifier);
  return deleted;
}

namespace {

// The stored profile value; none without an account or a profile.
TraitValue ProfileValue(std::string_view key) {
  auto account = GameData::PlayerAccount();
  if (!account) {
    engine::Log::Warningf("<GameData.GetProfile> no account is loaded; {} reads as nothing", key);
    return {};
  }
  auto profile = ProfileOf(*account);
  return profile ? moxa::TraitExtension::GetProperty(*profile, key) : TraitValue();
}

template <class I>
I WholeProfileValue(std::string_view key) {
  // The stored kind decides the path: nothing is 0, text is parsed here so that a bad number is
  // logged under its key, and numbers go through a trait's conversion.
  TraitValue v = ProfileValue(key);
  switch (v.kind()) {
    case TraitValue::Kind::None: return 0;
    case TraitValue::Kind::String: {
      auto parsed = gamedata::ParseInt64(v.AsString(), {"Profile", key});
      // Text is parsed in 64 bits and then checked against the wanted type, so "3000000000" reads
      // as 0 for int but in full for std::int64_t. Casting without the check would give a
      // different number.
      if (parsed && *parsed >= std::numeric_limits<I>::min() && *parsed <= std::numeric_limits<I>::max())
        return static_cast<I>(*parsed);
      return 0;
    }
    default: {
      // Integers and doubles (rounded half to even) through the trait's own read.
      moxa::Trait holder;
      // A throwaway trait lends its typed read; it belongs to no account, so nothing is stored.
      holder.SetProperty("v", v);
      return holder.GetProperty<I>("v");
    }
  }
}

}  // namespace

template <>
TraitValue GameData::GetProfile<TraitValue>(std::string_view key) {
  return ProfileValue(key);
}
template <>
int GameData::GetProfile<int>(std::string_view key) {
  return WholeProfileValue<std::int32_t>(key);
}
template <>
std::int64_t GameData::GetProfile<std::int64_t>(std::string_view key) {
  return WholeProfileValue<std::int64_t>(key);
}
template <>
double GameData::GetProfile<double>(std::string_view key) {
  TraitValue v = ProfileValue(key);
  // Text that is no number reads as 0. The other kinds, including no value, take the trait's own
  // conversion.
  if (v.kind() == TraitValue::Kind::String) return gamedata::ParseDecimal(v.AsString(), {"Profile", key}).value_or(0);
  moxa::Trait holder;
  holder.SetProperty("v", v);
  return holder.GetProperty<double>("v");
}
template <>
std::optional<std::string> GameData::GetProfile<std::optional<std::string>>(std::string_view key) {
  moxa::Trait holder;
  // Keeps the difference between no text and an empty one; the std::string form below folds both
  // into an empty string.
  holder.SetProperty("v", ProfileValue(key));
  return holder.GetProperty<std::optional<std::string>>("v");
}
template <>
std::string GameData::GetProfile<std::string>(std::string_view key) {
  return GetProfile<std::optional<std::string>>(key).value_or(std::string());
}

namespace {
template <class V>
void StoreProfile(std::string_view key, V value) {
  if (key.empty()) {
    engine::Log::Error("key 不可為空");
    return;
  }
  engine::Log::Infof("更新 profile: {}, {}", key, value);
  auto account = GameData::PlayerAccount();
  if (!account) {
    engine::Log::Warning("=== 找不到 account 資料");
    return;
  }
  // Writes use the account's Profile() and not ProfileOf, which gives null when there is no
  // profile object.
  account->Profile()->SetProperty(std::string(key), value);
}
}  // namespace

void GameData::SetProfile(std::string_view key, std::int64_t value) { StoreProfile(key, value); }
void GameData::SetProfile(std::string_view key, std::string_view value) { StoreProfile(key, value); }

void GameData::AppendToProfileList(std::string_view key, int value) {
  std::string list = GetProfile<std::string>(key);
  // A new list starts with "0", so adding 3 and then 4 gives "0,3" and "0,3,4". Readers of the
  // list must expect that leading 0, and duplicates are not filtered.
  if (list.empty()) list = "0";
  SetProfile(key, list + "," + std::to_string(value));
}

std::int64_t GameData::GetWallet(std::optional<std::string_view> currency) {
  if (!currency) {
    engine::Log::Error("Currency幣值不可為空");
    return 0;
  }
  auto account = PlayerAccount();
  auto wallet = account ? TraitOf(account->Get(moxa::Account::kWallet)) : nullptr;
  // A currency with no wallet behind it counts as 0, which makes UpdateWallet refuse any deduction
  // from it.
  return wallet ? wallet->GetProperty<std::int64_t>(*currency) : 0;
}

// Adds a signed amount: positive pays in, negative takes out. False means nothing was stored, and
// it comes back for no currency, an amount of 0, no account or too small a balance. Win uses this
// to notice a missing ticket.
bool GameData::UpdateWallet(std::optional<std::string_view> currency, double Amount) {
  if (!currency) {
    engine::Log::Error("Currency幣值不可為空");
    return false;
  }
  if (Amount == 0) {
    engine::Log::Warning("金額不可為0");
    return false;
  }
  auto account = PlayerAccount();
  if (!account) {
    engine::Log::Info("=== UpdateWallet account 帳號不存在");
    return false;
  }
  std::int64_t balance = GetWallet(currency);
  double result = static_cast<double>(balance) + Amount;
  // Only deductions can be refused. Taking 5 from 5 is allowed and leaves 0, taking 6 is not;
  // paying 20 into a balance of -50 goes through and gives -30.
  if (Amount < 0 && result < 0) {
    engine::Log::Error("金額不夠");
    return false;
  }
  // Whole amounts add in 64 bits, so large balances keep every unit.
  TraitValue stored = Balance(result);
  // A double can't hold every whole number above 2^53: 9007199254740992 + 1 would come back
  // unchanged, so the integer sum replaces it. The limit of 9.0e18 lies below 2^63 and keeps the
  // cast in range.
  if (Amount == std::trunc(Amount) && std::fabs(Amount) < 9.0e18) {
    std::int64_t sum = 0;
    // The builtin returns true on overflow; the double result from Balance is then kept instead of
    // a wrapped sum.
    if (!__builtin_add_overflow(balance, static_cast<std::int64_t>(Amount), &sum)) stored = sum;
  }
  account->Wallet()->SetProperty(std::string(*currency), stored);
  // Sent after the store, so a header that reloads on it reads the new balance.
  engine::ui::Signals::Send(kHeaderSignal, kReloadSignal);
  return true;
}
