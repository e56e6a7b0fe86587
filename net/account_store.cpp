/*
 * Adapts the web API client to the AccountStoreLink interface. Each call is forwarded with a
 * lambda that owns the caller's callback, converts the rows and reduces the result code to an
 * Outcome. The adapter keeps only a reference to the client, which must outlive it.
 */
#include "net/account_store.h"

#include <stdexcept>

namespace moxa {

using RC = WebAPI::ResultCode;

WebAPIAccountStore& WebAPIAccountStore::ForClient() {
  // Allocated and not deleted, so no static destructor takes it away at exit while something still
  // uses it.
  static auto* store = new WebAPIAccountStore(WebAPI::Instance());  // lives as long as the client
  return *store;
}

AccountStoreLink::Outcome WebAPIAccountStore::ToOutcome(RC code) {
  if (code == RC::OK) return Outcome::OK;
  // Kept apart from other failures so a caller can tell when logging in again may help.
  if (code == RC::InvalidSession) return Outcome::SessionLost;
  return Outcome::Failed;
}

void WebAPIAccountStore::GetKeys(KeysCallback callback) {
  api_.GetKeys([callback = std::move(callback)](RC code, std::vector<WebAPI::KeyInfo> keys) {
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (auto& k : keys) names.push_back(std::move(k.key));
    // Names are passed on whatever the code, so callers must look at the outcome first.
    callback(ToOutcome(code), std::move(names));
  });
}

void WebAPIAccountStore::GetValues(const std::vector<std::string>& keys, ValuesCallback callback) {
  api_.GetData(keys, [callback = std::move(callback)](RC code, std::vector<WebAPI::DataEntry> rows) {
    std::vector<Value> values;
    values.reserve(rows.size());
    for (auto& row : rows) {
      Value v;
      v.key = std::move(row.key);
      v.text = std::move(row.value);
      // The server said the key holds a value, but it did not decipher.
      v.unreadable = row.status == RC::OK && !v.text;
      values.push_back(std::move(v));
    }
    callback(ToOutcome(code), std::move(values));
  });
}

void WebAPIAccountStore::SetValues(const std::vector<Row>& rows, DoneCallback callback) {
  bool writes = false;
  // Only non-empty texts need the cipher: a batch of empty ones passes without it, while one
  // non-empty row is enough to require it. The throw comes before SetData, so nothing is sent and
  // the callback is not called.
  for (const auto& row : rows) writes |= !row.second.empty();
  if (writes && !api_.Crypto_iKey())
    throw std::runtime_error("no player cipher: the account store was used before sign-in");
  api_.SetData(rows, [callback = std::move(callback)](RC code) { callback(ToOutcome(code)); });
}

void WebAPIAccountStore::Reconnect(DoneCallback callback) {
  api_.Login([callback = std::move(callback)](RC code) { callback(ToOutcome(code)); });
}

}  // namespace moxa
