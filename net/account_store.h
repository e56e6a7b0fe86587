#pragma once
// The account's view of the server store, over the web API client's store and login calls.
#include "core/account_store_link.h"
#include "net/web_api.h"

namespace moxa {

class WebAPIAccountStore final : public AccountStoreLink {
 public:
  explicit WebAPIAccountStore(WebAPI& api) : api_(api) {}
  // The store over the client's own web API client (WebAPI::Instance()), made on first use;
  // scripts load and save accounts through it.
  static WebAPIAccountStore& ForClient();

  void GetKeys(KeysCallback callback) override;
  void GetValues(const std::vector<std::string>& keys, ValuesCallback callback) override;
  void SetValues(const std::vector<Row>& rows, DoneCallback callback) override;
  void Reconnect(DoneCallback callback) override;

  static Outcome ToOutcome(WebAPI::ResultCode code);

 private:
  WebAPI& api_;
};

}  // namespace moxa
