#pragma once
// MOXA.Account: a player's owned objects by identifier, with the well-known objects
// "Profile", "Wallet", "Journal" and "Teams". Once persisted, every insert, delete and
// announced property change of a held trait is logged for saving (AccountChangeLog).
//
// The player's own account is registered in the sandbox as "Account"; accounts imported from
// other players' public profiles are registered under those players' ids and never saved.
#include "core/account_change_log.h"
#include "core/account_store_link.h"
#include "core/collection.h"
#include "core/kernel.h"
#include "core/trait.h"
#include "engine/event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxa {

class Profile;

class Account : public Collection, private Kernel::Holder {
 public:
  static constexpr const char* kTag = "Account";
  static constexpr std::string_view kProfile = "Profile";
  static constexpr std::string_view kWallet = "Wallet";
  static constexpr std::string_view kJournal = "Journal";
  static constexpr std::string_view kTeams = "Teams";
  static constexpr std::string_view kNullInsert =
      "<MOXA.Account> Attempt to insert null object or object with null identifier.";
  static constexpr std::string_view kDuplicateInsert = "<MOXA.Account> Attempt to insert duplicate object ";

  // True for the identifiers every account holds for itself.
  static bool IsWellKnown(std::string_view identifier);

  Account() = default;
  ~Account() override;

  // OnCollectionChanged is raised after every insert and delete that changed the account.

  // Index access: the held objects in insertion order (kept across deletes); null outside
  // 0..Count-1.
  int Count() const override;
  KernelPtr Item(int index) const override;

  KernelPtr Get(const std::optional<std::string>& identifier) const;
  KernelPtr Get(std::string_view identifier) const;
  KernelPtr Get(const std::string& identifier) const { return Get(std::string_view(identifier)); }
  KernelPtr Get(const char* identifier) const { return identifier ? Get(std::string_view(identifier)) : nullptr; }
  // A held object renamed (its Identifier written) moves to its new key: on a persisted account
  // the old key is logged (as deleted) and the new one (as changed). A rename to nothing, or
  // to the identifier of another held object, is refused with std::invalid_argument.
  bool Insert(KernelPtr object);
  bool Delete(const KernelPtr& object);
  // The first held trait that has the identifier itself or among its ancestors.
  std::shared_ptr<Trait> FindExisting(std::string_view identifier) const;

  // Whether changes are logged for saving; once true it stays true.
  bool Persisted() const { return changeLog_.has_value(); }
  void SetPersisted(bool value);
  // The change log of a persisted account; null before.
  AccountChangeLog* ChangeLog() { return changeLog_ ? &*changeLog_ : nullptr; }
  const AccountChangeLog* ChangeLog() const { return changeLog_ ? &*changeLog_ : nullptr; }

  // The well-known objects, made (and inserted) on demand.
  std::shared_ptr<Trait> Journal();
  std::shared_ptr<Trait> Wallet();
  std::shared_ptr<Trait> Teams();
  std::shared_ptr<moxa::Profile> Profile();

  // Takes the next batch to save, resolving each logged identifier to the object held now
  // (null: the deletion). Nothing when not persisted, nothing logged, or a batch is out.
  std::optional<AccountChangeLog::Batch> TakeSaveBatch();

  // Reads the whole server store into the account. The callback runs once, on the main
  // thread: true when every stored value was read (or there were none, a new player); false
  // when a request failed or any value did not decipher or parse, and then nothing was
  // inserted.
  void Load(AccountStoreLink& link, std::function<void(bool)> callback);
  // Called by every pass of the frame pump. Sends the logged changes in one request, one
  // request at a time; what a failed request carried is sent again with the next, after a
  // back-off, and a lost session is renewed first (a bounded number of times). When the
  // request cannot be made at all the game stops: see OnSaveFatal.
  void Save(AccountStoreLink& link);

  static constexpr const char* kDataErrorKey = "data_error";
  static constexpr const char* kDataErrorTable = "loca_system";
  static constexpr double kSaveRetryFirst = 1.0;  // seconds of real time
  static constexpr double kSaveRetryMax = 60.0;
  static constexpr int kSaveReconnects = 3;
  // Raised on the fatal save path after the account left the sandbox, so the layers above
  // drop their caches (mail, public profiles); then the message box shows SaveFatalText and
  // its OK quits.
  static engine::Event<>& OnSaveFatal();
  // Where the text of the fatal message comes from (the game data's "data_error" term of
  // "loca_system"); without a source the key itself.
  static std::function<std::string()>& SaveFatalTextSource();
  static std::string SaveFatalText();

  bool Deserialize(const JSONNode& node) override;
  JSONNode Serialize(JSONNode node = nullptr) const override;

 protected:
  std::string_view TypeTag() const override { return kTag; }

 private:
  void SaveAnswered(AccountStoreLink& link, std::uint64_t batchId, AccountStoreLink::Outcome outcome);
  void BackOff();
  void SaveFatal(const std::string& what);
  struct SaveState {
    double notBefore = 0;  // unscaled time before which no save is tried
    int failures = 0;
    int reconnects = 0;
    bool reconnecting = false;
  };
  SaveState save_;
  template <class T>
  std::shared_ptr<T> WellKnown(std::string_view name);
  void Log(const std::string& identifier, const KernelPtr& object);
  void Watch(const std::shared_ptr<Trait>& trait);
  void CheckRename(const Kernel& object, const std::optional<std::string>& to) override;
  void Renamed(Kernel& object, const std::string& from) override;

  std::unordered_map<std::string, KernelPtr> _objects;
  // Identifiers in insertion order; a deleted one stays as a hole until the next rebuild.
  std::vector<std::string> order_;
  mutable std::optional<std::vector<KernelPtr>> _indexedCache;
  std::optional<AccountChangeLog> changeLog_;
  struct Watched {
    std::weak_ptr<Trait> trait;
    engine::EventToken token;
  };
  std::unordered_map<const Trait*, Watched> watched_;
};

// Item-consumption operations over an account.
class AccountExtension {
 public:
  // Uses up an amount of an owned item, given by identifier (its FindExisting) or as the trait.
  static bool ConsumeItem(Account& account, const std::string& identifier, double amount);
  static bool ConsumeItem(Account& account, const std::shared_ptr<Trait>& item, double amount);
  // "QTY" of FindExisting(identifier), 0 when the account has none.
  static double GetItemCount(const Account& account, std::string_view identifier);
  // "Stackable" of what the sandbox finds for the identifier (templates first).
  static bool IsItemStackable(const Account& account, std::string_view identifier);
};

}  // namespace moxa
