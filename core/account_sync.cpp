// Loading the player's account from the server store and saving its changes back.
#include "core/account.h"

#include "core/msgbox.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace moxa {

namespace {

using Outcome = AccountStoreLink::Outcome;

// Retries wait in real time: a headless run steps game time far faster than that.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

std::string Account::SaveFatalText() {
  // The source is asked on each call, so a text source set later still takes effect.
  if (auto& text = SaveFatalTextSource()) return text();
  return std::string(kDataErrorKey);
}

std::function<std::string()>& Account::SaveFatalTextSource() {
  // Allocated once and never freed, so the reference stays valid even during static destruction.
  static auto* source = new std::function<std::string()>();
  return *source;
}

engine::Event<>& Account::OnSaveFatal() {
  static auto* event = new engine::Event<>("MOXA.Account.OnSaveFatal");
  return *event;
}

void Account::Load(AccountStoreLink& link, std::function<void(bool)> callback) {
  // The account must be owned by a shared_ptr. The callbacks keep only a weak reference, so a load
  // under way does not prolong its life; the link is captured by reference and must outlive the
  // key request. On an account already persisted, the inserts below would be logged as changes, so
  // load before SetPersisted(true).
  std::weak_ptr<Account> self = std::static_pointer_cast<Account>(shared_from_this());
  auto finish = [callback = std::move(callback)](bool ok) {
    if (callback) callback(ok);
  };
  link.GetKeys([self, &link, finish](Outcome outcome, std::vector<std::string> keys) mutable {
    if (outcome != Outcome::OK) {
      engine::Log::Warning("<MOXA.Account.Load> the key list could not be read");
      return finish(false);
    }
    if (keys.empty()) return finish(true);  // a new player
    link.GetValues(keys, [self, finish](Outcome outcome, std::vector<AccountStoreLink::Value> values) mutable {
      auto account = self.lock();
      // The account was released while the request was on its way; the caller still gets its one
      // answer.
      if (!account) return finish(false);
      if (outcome != Outcome::OK) {
        engine::Log::Warning("<MOXA.Account.Load> the stored values could not be read");
        return finish(false);
      }
      // Every value is read before anything is inserted: one that cannot be read fails the
      // whole load, so a half account is never taken for the player's.
      std::vector<JSONNode> forms;
      forms.reserve(values.size());
      for (const auto& v : values) {
        if (v.unreadable) {
          engine::Log::Errorf("<MOXA.Account.Load> the stored value of {} does not decipher", v.key);
          return finish(false);
        }
        // A key without text counts as absent, not as a failure, and so does JSON that is not an
        // object.
        if (!v.text || v.text->empty()) continue;
        JSONNode form = engine::ParseJson<JSONNode>(*v.text);
        if (form.is_discarded()) {
          engine::Log::Errorf("<MOXA.Account.Load> the stored value of {} is not JSON", v.key);
          return finish(false);
        }
        if (!form.is_object()) continue;
        forms.push_back(std::move(form));
      }
      // In order: a form naming an earlier object of this account as parent finds it.
      for (const auto& form : forms) account->Insert(Kernel::Create(form));
      finish(true);
    });
  });
}

void Account::Save(AccountStoreLink& link) {
  AccountChangeLog* log = ChangeLog();
  // An empty log or an unanswered batch ends the call here, which keeps the per-frame cost small
  // and allows one request at a time.
  if (!log || log->BatchOut() || log->Empty()) return;
  if (save_.reconnecting || Now() < save_.notBefore) return;

  auto batch = TakeSaveBatch();
  if (!batch) return;
  std::vector<AccountStoreLink::Row> rows;
  rows.reserve(batch->rows.size());
  for (const auto& row : batch->rows) {
    // The object was gone when the batch was taken; an empty value deletes its key.
    if (!row.object) {
      rows.emplace_back(row.identifier, std::string());
      continue;
    }
    JSONNode form;
    try {
      form = row.object->Serialize();
    } catch (const std::exception& e) {
      // The server keeps the form it has; the object's next change logs it again.
      engine::Log::Errorf("<MOXA.Account.Save> {} cannot be written and is not saved: {}", row.identifier, e.what());
      continue;
    }
    if (form.is_null()) {
      engine::Log::Errorf("<MOXA.Account.Save> {} has no stored form and is not saved", row.identifier);
      continue;
    }
    // Invalid UTF-8 is replaced instead of making dump throw, which matters because this call
    // stands outside the try block.
    rows.emplace_back(row.identifier, form.dump(-1, ' ', false, JSONNode::error_handler_t::replace));
  }
  // Every row was skipped, so no request goes out and no answer will come. Without this Confirm
  // the batch would stay out and block all later saves.
  if (rows.empty()) {
    log->Confirm(batch->id);
    return;
  }

  std::weak_ptr<Account> self = std::static_pointer_cast<Account>(shared_from_this());
  std::uint64_t id = batch->id;
  try {
    link.SetValues(rows, [self, id, &link](Outcome outcome) {
      if (auto account = self.lock()) account->SaveAnswered(link, id, outcome);
    });
  } catch (const std::exception& e) {
    // The request was never handed over, so no callback will close the batch; its identifiers
    // return to the log first.
    log->PutBack(id);
    SaveFatal(e.what());
  }
}

void Account::SaveAnswered(AccountStoreLink& link, std::uint64_t batchId, Outcome outcome) {
  AccountChangeLog* log = ChangeLog();
  if (!log) return;
  if (outcome == Outcome::OK) {
    log->Confirm(batchId);
    // One stored batch clears the whole failure history, so the next trouble starts again from the
    // shortest delay and with all sign-in attempts available.
    save_.failures = 0;
    save_.reconnects = 0;
    save_.notBefore = 0;
    return;
  }
  // Nothing is lost: the batch goes back ahead of what changed meanwhile.
  log->PutBack(batchId);
  // Sign-ins are counted until a save succeeds, not per batch. With kSaveReconnects at 3, a fourth
  // lost session without a success in between is treated as an ordinary failure and backs off.
  if (outcome == Outcome::SessionLost && save_.reconnects < kSaveReconnects) {
    ++save_.reconnects;
    save_.reconnecting = true;
    engine::Log::Warning("<MOXA.Account.Save> the session is gone; signing in again before the next save");
    std::weak_ptr<Account> self = std::static_pointer_cast<Account>(shared_from_this());
    link.Reconnect([self](Outcome result) {
      auto account = self.lock();
      if (!account) return;
      // Cleared whatever the result, since Save returns early while it is set. After a successful
      // sign-in no delay is added, so the next pass may send at once.
      account->save_.reconnecting = false;
      if (result != Outcome::OK) account->BackOff();
    });
    return;
  }
  BackOff();
}

void Account::BackOff() {
  // Incremented before use, so the shift below starts at 0; the cap of 16 keeps it at 15 or less,
  // well within an int.
  save_.failures = std::min(save_.failures + 1, 16);
  // The delays run 1, 2, 4, 8, 16 and 32 seconds; the seventh would be 64 and is held to 60, as
  // are all later ones.
  double delay = std::min(kSaveRetryMax, kSaveRetryFirst * static_cast<double>(1 << (save_.failures - 1)));
  save_.notBefore = Now() + delay;
  engine::Log::Warningf("<MOXA.Account.Save> the save failed; trying again in {} s", delay);
}

void Account::SaveFatal(const std::string& what) {
  engine::Log::Errorf("<MOXA.Account.Save> the save request could not be made: {}", what);
  auto& rt = engine::Runtime::Get();
  // Stops game time while the message box is open; its OK handler restores the scale before
  // quitting.
  rt.clock().SetTimeScale(0);
  auto keep = shared_from_this();  // the sandbox may hold the last reference
  if (auto& sandbox = Sandbox::Instance()) {
    // Removes the sandbox's account only if it is this very object, so another account registered
    // there is left alone.
    if (sandbox->Get(Sandbox::kAccount).get() == this) sandbox->Delete(keep);
  }
  OnSaveFatal().Invoke();
  Msgbox::Show(
      [] {
        engine::Runtime::Get().clock().SetTimeScale(1);
        engine::Application::Quit(1);
      },
      SaveFatalText());
}

}  // namespace moxa
