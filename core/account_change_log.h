#pragma once
// The change log of a persisted account: the identifiers to send to the server, each once,
// in the order first logged. Saving is three steps so that nothing is lost while a save is
// on its way:
//
//   Take     moves everything logged into the one batch out, each identifier resolved to the
//            object the account holds at that moment (null: the object was deleted);
//   Confirm  the server stored the batch: it is done;
//   PutBack  the save failed: its identifiers are logged again, ahead of what was logged
//            since, and the next Take resolves them afresh.
//
// Changes logged while a batch is out wait for the next batch.
#include "core/kernel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace moxa {

class AccountChangeLog {
 public:
  struct Entry {
    std::string identifier;
    KernelPtr logged;  // the object logged first under it since the last take
  };
  struct Row {
    std::string identifier;
    KernelPtr object;  // null: delete the key
  };
  struct Batch {
    std::uint64_t id = 0;
    std::vector<Row> rows;
  };
  using Resolve = std::function<KernelPtr(const std::string& identifier)>;

  // Logs the identifier unless it is logged already; true when it was added.
  bool Log(const std::string& identifier, KernelPtr object);
  bool Contains(std::string_view identifier) const;
  bool Empty() const { return pending_.empty(); }
  std::size_t Size() const { return pending_.size(); }
  const std::vector<Entry>& Pending() const { return pending_; }

  bool BatchOut() const { return out_.has_value(); }
  const std::optional<Batch>& Outstanding() const { return out_; }

  // Nothing when nothing is logged or a batch is already out.
  std::optional<Batch> Take(const Resolve& resolve);
  // False for a batch that is not the one out.
  bool Confirm(std::uint64_t batchId);
  bool PutBack(std::uint64_t batchId);

 private:
  std::vector<Entry> pending_;
  std::unordered_set<std::string> index_;
  std::optional<Batch> out_;
  std::uint64_t nextBatch_ = 0;
};

}  // namespace moxa
