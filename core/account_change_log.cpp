/*
 * Holds pending identifiers in a vector for order, with index_ as a set of the same identifiers
 * for quick duplicate checks; the two must change together. A copy of the batch in flight stays in
 * out_ and blocks Take until Confirm or PutBack is called with its id.
 */
#include "core/account_change_log.h"

namespace moxa {

bool AccountChangeLog::Log(const std::string& identifier, KernelPtr object) {
  if (!index_.insert(identifier).second) return false;
  pending_.push_back(Entry{identifier, std::move(object)});
  return true;
}

bool AccountChangeLog::Contains(std::string_view identifier) const {
  return index_.find(std::string(identifier)) != index_.end();
}

std::optional<AccountChangeLog::Batch> AccountChangeLog::Take(const Resolve& resolve) {
  if (out_ || pending_.empty()) return std::nullopt;
  Batch batch;
  batch.id = ++nextBatch_;
  batch.rows.reserve(pending_.size());
  for (Entry& e : pending_) {
    KernelPtr now = resolve ? resolve(e.identifier) : nullptr;
    batch.rows.push_back(Row{std::move(e.identifier), std::move(now)});
  }
  pending_.clear();
  index_.clear();
  out_ = batch;
  return batch;
}

bool AccountChangeLog::Confirm(std::uint64_t batchId) {
  // An answer carrying any other id changes nothing.
  if (!out_ || out_->id != batchId) return false;
  out_.reset();
  return true;
}

bool AccountChangeLog::PutBack(std::uint64_t batchId) {
  if (!out_ || out_->id != batchId) return false;
  std::vector<Entry> merged;
  std::unordered_set<std::string> seen;
  merged.reserve(out_->rows.size() + pending_.size());
  // The older rows go first and duplicates are dropped: batch a, b with pending b, c becomes a, b,
  // c.
  for (Row& r : out_->rows)
    if (seen.insert(r.identifier).second) merged.push_back(Entry{std::move(r.identifier), std::move(r.object)});
  for (Entry& e : pending_)
    if (seen.insert(e.identifier).second) merged.push_back(std::move(e));
  pending_ = std::move(merged);
  index_ = std::move(seen);
  out_.reset();
  return true;
}

}  // namespace moxa
