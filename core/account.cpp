/*
 * Keeps objects in a hash map by identifier, beside a vector that records their order and a list
 * built on demand for index access. Insert, Delete and Renamed change map and vector together,
 * drop the list, log the identifier and only then raise the collection event, so handlers see a
 * finished change. Held traits are also subscribed to, so that their property changes reach the
 * same log. That log exists only after SetPersisted(true); TakeSaveBatch later looks each logged
 * identifier up again. The consumption helpers at the end build on FindExisting and Delete.
 */
#include "core/account.h"

#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/log.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace moxa {

// The once_flag lets this run both from the static initializer below and from explicit calls,
// while the two tags are registered a single time.
void RegisterAccountTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    Kernel::RegisterType(Account::kTag, [] { return std::make_shared<Account>(); });
    Kernel::RegisterType(Profile::kTag, [] { return std::make_shared<Profile>(); });
  });
}

namespace {
// Forms of accounts and profiles read from the server need their tags known before anything
// of ours runs.
const bool g_typesRegistered = (RegisterAccountTypes(), true);
}  // namespace

bool Account::IsWellKnown(std::string_view identifier) {
  return identifier == kProfile || identifier == kWallet || identifier == kJournal || identifier == kTeams;
}

Account::~Account() {
  // The subscribed lambdas capture this, so each trait that outlives the account must drop its
  // subscription here. Traits already gone fail the lock and need nothing.
  for (auto& [raw, w] : watched_)
    if (auto trait = w.trait.lock()) trait->OnPropertyChanged.Unsubscribe(w.token);
  for (auto& [id, object] : _objects) object->RemoveHolder(this);
}

int Account::Count() const {
  // Rebuilt only after a change reset it; repeated index loops then cost one map lookup per object
  // in total.
  if (!_indexedCache) {
    std::vector<KernelPtr> list;
    list.reserve(order_.size());
    for (const auto& id : order_) {
      auto it = _objects.find(id);
      if (it != _objects.end()) list.push_back(it->second);
    }
    _indexedCache = std::move(list);
  }
  return static_cast<int>(_indexedCache->size());
}

KernelPtr Account::Item(int index) const {
  // The order of the tests matters: Count() fills _indexedCache, so the dereference below is
  // reached only once the list exists.
  if (index < 0 || index >= Count()) return nullptr;
  return (*_indexedCache)[static_cast<std::size_t>(index)];
}

KernelPtr Account::Get(const std::optional<std::string>& identifier) const {
  return identifier ? Get(std::string_view(*identifier)) : nullptr;
}

KernelPtr Account::Get(std::string_view identifier) const {
  auto it = _objects.find(std::string(identifier));
  return it == _objects.end() ? nullptr : it->second;
}

void Account::Log(const std::string& identifier, const KernelPtr& object) {
  if (changeLog_) changeLog_->Log(identifier, object);
}

void Account::Watch(const std::shared_ptr<Trait>& trait) {
  // Entries are keyed by raw address. A trait deleted and inserted again is still subscribed, and
  // a second subscription is avoided. An expired entry belongs to a destroyed trait whose address
  // has been reused, so it is replaced.
  auto found = watched_.find(trait.get());
  if (found != watched_.end()) {
    if (!found->second.trait.expired()) return;  // still subscribed from an earlier insert
    watched_.erase(found);
  }
  Trait* raw = trait.get();
  engine::EventToken token = trait->OnPropertyChanged.Subscribe([this, raw](Trait* changed, const std::string&) {
    const auto& id = changed ? changed->Identifier() : raw->Identifier();
    // Once an identifier is pending, further changes add nothing; Take empties the log, after
    // which the next change is logged again.
    if (!id || !changeLog_ || changeLog_->Contains(*id)) return;
    auto w = watched_.find(raw);
    KernelPtr self = w != watched_.end() ? KernelPtr(w->second.trait.lock()) : nullptr;
    changeLog_->Log(*id, std::move(self));
  });
  watched_[raw] = Watched{trait, token};
}

bool Account::Insert(KernelPtr object) {
  if (!object || !object->Identifier()) {
    engine::Log::Error(kNullInsert);
    return false;
  }
  // Copied because the string serves as map key, order entry and log entry. A second object under
  // a held identifier is refused, never swapped in.
  const std::string id = *object->Identifier();
  if (_objects.count(id)) {
    engine::Log::Errorf("{}{}", kDuplicateInsert, id);
    return false;
  }
  _objects.emplace(id, object);
  order_.push_back(id);
  object->AddHolder(this);
  if (auto trait = std::dynamic_pointer_cast<Trait>(object)) Watch(trait);
  _indexedCache.reset();
  Log(id, object);
  InvokeCollectionChanged();
  return true;
}

bool Account::Delete(const KernelPtr& object) {
  // The lookup goes by identifier alone, without comparing pointers. A caller that means one
  // particular object has to compare first, as ConsumeItem does.
  if (!object || !object->Identifier()) return false;
  const std::string id = *object->Identifier();
  auto it = _objects.find(id);
  if (it == _objects.end()) return false;
  it->second->RemoveHolder(this);
  _objects.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), id));
  _indexedCache.reset();
  // The deleted trait stays watched: a later change of it logs its identifier again, and
  // the save then sends the deletion once more.
  Log(id, object);
  InvokeCollectionChanged();
  return true;
}

// Only checks and throws; the account is not touched. Writing an object's current identifier again
// passes, because the entry found is the object itself.
void Account::CheckRename(const Kernel& object, const std::optional<std::string>& to) {
  const std::string& from = object.Identifier().value_or(std::string());
  if (!to) throw std::invalid_argument("<MOXA.Account> " + from + " is held by an account and keeps an identifier");
  auto it = _objects.find(*to);
  if (it != _objects.end() && it->second.get() != &object)
    throw std::invalid_argument("<MOXA.Account> " + from + " cannot take the identifier " + *to +
                                ": the account holds another object under it");
}

void Account::Renamed(Kernel& object, const std::string& from) {
  auto it = _objects.find(from);
  // The object already carries its new identifier here, so it can be found only under the old one.
  // The pointer comparison ignores an object that this account does not hold under that key.
  if (it == _objects.end() || it->second.get() != &object) return;
  // Taken out of the map first, so the object stays alive while its entry is erased.
  KernelPtr held = std::move(it->second);
  _objects.erase(it);
  const std::string to = *held->Identifier();
  _objects.emplace(to, held);
  std::replace(order_.begin(), order_.end(), from, to);  // it keeps its place
  _indexedCache.reset();
  // One key per object on the server: the old one goes, the new one comes.
  Log(from, held);
  Log(to, held);
  InvokeCollectionChanged();
}

std::shared_ptr<Trait> Account::FindExisting(std::string_view identifier) const {
  // Insertion order decides, not closeness of the match: if a trait descending from "sword" was
  // inserted before "sword" itself, the descendant is returned.
  for (const auto& id : order_) {
    auto it = _objects.find(id);
    if (it == _objects.end()) continue;
    auto trait = std::dynamic_pointer_cast<Trait>(it->second);
    if (!trait) continue;
    for (const Trait* t = trait.get(); t; t = t->Parent().get())
      if (t->Identifier() && *t->Identifier() == identifier) return trait;
  }
  return nullptr;
}

void Account::SetPersisted(bool value) {
  // The log starts empty, so objects held before this call are not saved until they change.
  // Without the second test, a repeated call would replace the log and lose its pending entries
  // and the batch out.
  if (value && !changeLog_) changeLog_.emplace();
}

template <class T>
std::shared_ptr<T> Account::WellKnown(std::string_view name) {
  // A held object of another class fails the cast and falls through to the refused insert; the
  // caller then gets an object the account does not hold.
  if (auto held = std::dynamic_pointer_cast<T>(Get(name))) return held;
  auto made = std::make_shared<T>();
  made->SetIdentifier(std::string(name));
  Insert(made);  // refused (and logged) when another class holds the name
  return made;
}

std::shared_ptr<Trait> Account::Journal() { return WellKnown<Trait>(kJournal); }
std::shared_ptr<Trait> Account::Wallet() { return WellKnown<Trait>(kWallet); }
std::shared_ptr<Trait> Account::Teams() { return WellKnown<Trait>(kTeams); }
std::shared_ptr<moxa::Profile> Account::Profile() { return WellKnown<moxa::Profile>(kProfile); }

std::optional<AccountChangeLog::Batch> Account::TakeSaveBatch() {
  if (!changeLog_) return std::nullopt;
  return changeLog_->Take([this](const std::string& id) { return Get(id); });
}

JSONNode Account::Serialize(JSONNode node) const {
  node = Kernel::Serialize(std::move(node));
  JSONNode objects = JSONNode::object();
  for (const auto& id : order_) {
    auto it = _objects.find(id);
    if (it != _objects.end()) objects[id] = it->second->Serialize();
  }
  node["Objects"] = std::move(objects);
  return node;
}

bool Account::Deserialize(const JSONNode& node) {
  Kernel::Deserialize(node);
  if (!node.is_object()) return true;
  auto objects = node.find("Objects");
  if (objects == node.end() || !objects->is_object()) return true;
  for (auto it = objects->begin(); it != objects->end(); ++it) {
    if (!it.value().is_object()) continue;
    // An entry from which no object can be made is skipped and the rest are still read.
    KernelPtr made = Kernel::Create(it.value());
    if (!made) continue;
    // Read forms fill the map as they are: no watching, no log, no event.
    if (!_objects.count(it.key())) order_.push_back(it.key());
    // A key already held gets the new object but keeps its place, since order_ grows only for new
    // keys.
    _objects[it.key()] = std::move(made);
  }
  _indexedCache.reset();
  return true;
}

namespace {
bool IsStackable(const Trait& t) { return t.GetProperty<bool>("Stackable"); }
}  // namespace

bool AccountExtension::ConsumeItem(Account& account, const std::string& identifier, double amount) {
  return ConsumeItem(account, account.FindExisting(identifier), amount);
}

bool AccountExtension::ConsumeItem(Account& account, const std::shared_ptr<Trait>& item, double amount) {
  if (!item) return false;
  // Only an item this account holds can be used up: anything else would be reported as
  // spent while nothing was taken (or another object under the same name deleted).
  if (account.Get(item->Identifier()) != item) return false;
  // With "QTY" 5, consuming 2 leaves 3, consuming 5 deletes the item, and consuming 6 is refused
  // with nothing changed.
  if (IsStackable(*item)) {
    double quantity = item->GetProperty<double>("QTY");
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(amount > 0) || quantity < amount) return false;
    if (quantity - amount > 0) {
      item->SetProperty("QTY", quantity - amount);
      return true;
    }
    return account.Delete(item);
  }
  // An item that does not stack is used up whole, so 1 is the only amount accepted.
  if (amount != 1) return false;
  return account.Delete(item);
}

double AccountExtension::GetItemCount(const Account& account, std::string_view identifier) {
  // Counts the first match only; quantities of several matching traits are not added up.
  auto trait = account.FindExisting(identifier);
  return trait ? trait->GetProperty<double>("QTY") : 0.0;
}

bool AccountExtension::IsItemStackable(const Account&, std::string_view identifier) {
  auto found = std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get(identifier));
  return found && IsStackable(*found);
}

}  // namespace moxa
