/*
 * Binds the mail records, the mail hub and the loading and saving of accounts to the names scripts
 * use. One guarded entry point runs the three registration functions. Most members bind directly;
 * small lambdas step in where a script needs another form, such as a table for a JSON payload, a
 * copied list for a reference, or the client's own account store for an argument.
 */
#include "net/lua_exports.h"

#include "core/account.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "net/account_store.h"
#include "net/mail_hub.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace moxa {
namespace {

using MailDesc = WebAPI::MailDesc;
using States = MailDesc::States;

void RegisterMail() {
  lua::Enum<States>("MOXA.WebAPI.MailDesc.States")
      .Value("Unread", States::Unread)
      .Value("Read", States::Read)
      .Value("Collected", States::Collected)
      .Value("Deleted", States::Deleted);

  // Bound as a shared class because the hub hands out shared pointers: a script that keeps a mail
  // sees a later change of its State. The Payload getter converts the JSON on each read, so a
  // change to the returned table reaches the mail only when the table is assigned back.
  lua::SharedClass<MailDesc>("MOXA.WebAPI.MailDesc")
      .Constructor<>()
      .Field("ID", &MailDesc::ID)
      .Field("Timestamp", &MailDesc::Timestamp)
      .Field("TTL", &MailDesc::TTL)
      .Field("Category", &MailDesc::Category)
      .Field("RecipientPID", &MailDesc::RecipientPID)
      .Field("SenderName", &MailDesc::SenderName)
      .Field("SenderPID", &MailDesc::SenderPID)
      .Field("Title", &MailDesc::Title)
      .Field("Text", &MailDesc::Text)
      .Field("State", &MailDesc::State)
      // The record keeps the payload as JSON; scripts get and give a table (nil for none).
      .Property(
          "Payload", [](const MailDesc& m) { return m.Payload ? Lua::Instance().FromJSON(*m.Payload) : lua::Table(); },
          [](MailDesc& m, const lua::Value& payload) {
            // Nil removes the payload, whereas an empty table is still stored as JSON. If the
            // conversion throws, the assignment does not happen and the old payload stays.
            if (payload.IsNil())
              m.Payload.reset();
            else if (payload.IsTable())
              m.Payload = Lua::Instance().ToJSON(payload.AsTable());
            else
              throw std::invalid_argument("a mail payload is a table or nil");
          });
}

void RegisterMailHub() {
  using MailList = std::vector<MailHub::MailPtr>;
  // The explicit MailList return type makes the lambdas copy the list, so a script's array
  // outlives Clear. Reading an unknown category still adds an empty list to the hub, which is why
  // they take it non-const.
  lua::SingletonClass<MailHub>("MOXA.MailHub")
      .StaticReadOnly("Instance", []() -> MailHub& { return MailHub::Instance(); })
      // A script gets a snapshot of the list (an array from 1); the mails in it are the
      // cached ones.
      .Indexer([](MailHub& hub, const std::string& category) -> MailList { return hub[category]; })
      .Method("GetCategoryMail", [](MailHub& hub, const std::string& category) -> MailList { return hub[category]; })
      .WriteOnly("AutoMailSource", [](MailHub& hub, lua::Table source) { hub.SetAutoMailSource(std::move(source)); })
      .Method("Clear", &MailHub::Clear)
      .Method("Fetch", &MailHub::Fetch)
      .Method("GetMail", [](const MailHub& hub, std::int64_t id) { return hub.GetMail(id); })
      .Method("Mark", [](MailHub& hub, const std::vector<std::int64_t>& ids, States state,
                         std::function<void(std::int64_t)> callback) { hub.Mark(ids, state, std::move(callback)); })
      .Method("Update", &MailHub::Update);
}

// Scripts load and save an account through the client's own web API client: they pass nil
// for it, or leave it out.
void ClientsOwn(const lua::Value& webAPI) {
  // Anything but nil is refused, false included, and the error names the type that was passed.
  if (!webAPI.IsNil())
    throw std::invalid_argument("the web API client is the client's own: pass nil or leave it out, not " +
                                std::string(lua::Value::TypeName(webAPI.type())));
}

void RegisterAccountStore() {
  using Done = std::function<void(bool)>;
  lua::SharedClass<Account>("MOXA.Account")
      .Method("Load", [](Account& a, Done done) { a.Load(WebAPIAccountStore::ForClient(), std::move(done)); })
      .Method("Load",
              [](Account& a, const lua::Value& webAPI, Done done) {
                // Checked before the load starts, so a wrong argument raises an error with the
                // account untouched and done not called.
                ClientsOwn(webAPI);
                a.Load(WebAPIAccountStore::ForClient(), std::move(done));
              })
      .Method("Save", [](Account& a) { a.Save(WebAPIAccountStore::ForClient()); })
      .Method("Save", [](Account& a, const lua::Value& webAPI) {
        ClientsOwn(webAPI);
        a.Save(WebAPIAccountStore::ForClient());
      });
}

}  // namespace

void RegisterNetLuaExports() {
  static std::once_flag once;
  // If a registration throws, call_once leaves the flag unset and the next call starts again from
  // RegisterMail.
  std::call_once(once, [] {
    RegisterMail();
    RegisterMailHub();
    RegisterAccountStore();
  });
}

}  // namespace moxa
