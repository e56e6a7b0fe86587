/*
 * Stores object lists and derives filtered, sorted views from them. A change in a source marks the
 * view dirty and is passed on to the view's own subscribers, so views can be stacked on views. The
 * work itself waits for the next Count or Item, which calls Rebuild. Every change is stored before
 * it is announced, so a handler that reads back sees the new state.
 */
#include "core/collection.h"

#include "engine/log.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace moxa {

namespace {
// The count is made signed before 1 is taken off: an empty list then reads "outside 0..-1" and not
// a huge wrapped number.
[[noreturn]] void OutOfRange(const char* where, int index, std::size_t count) {
  throw std::out_of_range(std::string(where) + ": index " + std::to_string(index) + " is outside 0.." +
                          std::to_string(static_cast<long long>(count) - 1));
}
}  // namespace

// The base holds nothing and answers null for any index; the range check that throws belongs to
// the derived collections.
std::shared_ptr<Kernel> Collection::Item(int) const { return nullptr; }

// ---- MutableCollection ------------------------------------------------------------------------

std::shared_ptr<Kernel> MutableCollection::Item(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= collection_.size())
    OutOfRange("MOXA.MutableCollection", index, collection_.size());
  return collection_[static_cast<std::size_t>(index)];
}

void MutableCollection::Add(std::shared_ptr<Kernel> object) {
  collection_.push_back(std::move(object));
  InvokeCollectionChanged();
}

bool MutableCollection::Remove(const std::shared_ptr<Kernel>& object) {
  auto it = std::find(collection_.begin(), collection_.end(), object);
  bool removed = it != collection_.end();
  if (removed) collection_.erase(it);
  InvokeCollectionChanged();
  return removed;
}

void MutableCollection::RemoveAt(int index) {
  // Checked before anything is touched, so a bad index leaves the list as it was and announces
  // nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= collection_.size())
    OutOfRange("MOXA.MutableCollection.RemoveAt", index, collection_.size());
  collection_.erase(collection_.begin() + index);
  InvokeCollectionChanged();
}

// ---- FilteredCollection -----------------------------------------------------------------------

FilteredCollection::FilteredCollection(std::shared_ptr<Collection> source) : src_(std::move(source)) {
  // Nothing is announced here, as nobody can have subscribed to a view still being built. The
  // dirty flag makes the first read fill it.
  if (src_) {
    Subscribe();
    dirty_ = true;
  }
}

// The handler captures a bare this, so leaving it subscribed would let a later source change call
// into a destroyed view.
FilteredCollection::~FilteredCollection() { Unsubscribe(); }

void FilteredCollection::Subscribe() {
  // The handler refers to the view without owning it; the view unsubscribes when it goes.
  token_ = src_->OnCollectionChanged.Subscribe([this] {
    // Marked before the announcement, or a handler reading the view at once would get the old
    // list.
    dirty_ = true;
    InvokeCollectionChanged();
  });
}

void FilteredCollection::Unsubscribe() {
  if (src_ && token_) src_->OnCollectionChanged.Unsubscribe(token_);
  token_ = 0;
}

void FilteredCollection::SetSource(std::shared_ptr<Collection> source) {
  // Follows the chain of views down from the new source. If A shows B, then B.SetSource(A) visits
  // A, reaches B and throws; without this, a change would be announced round the ring without end.
  // The check comes before Unsubscribe, so a refused source leaves the view working as before.
  for (const Collection* c = source.get(); c;) {
    if (c == this) {
      const char* msg = "<MOXA.FilteredCollection.Source> a view cannot be its own source";
      engine::Log::Error(msg);
      throw std::invalid_argument(msg);
    }
    auto* view = dynamic_cast<const FilteredCollection*>(c);
    c = view ? view->src_.get() : nullptr;
  }
  Unsubscribe();
  src_ = std::move(source);
  dirty_ = true;
  if (src_) Subscribe();
  InvokeCollectionChanged();
}

void FilteredCollection::SetFilterFn(CollectionFilterFn fn) {
  // An empty function lets every entry through.
  filterFn_ = std::move(fn);
  dirty_ = true;
  InvokeCollectionChanged();
}

void FilteredCollection::SetComparisonFn(ComparisonFn fn) {
  // An empty function keeps the source's order.
  comparisonFn_ = std::move(fn);
  dirty_ = true;
  InvokeCollectionChanged();
}

void FilteredCollection::Rebuild() const {
  // A read from inside the predicate or the ordering answers from the list as it stands.
  if (!dirty_ || !src_ || rebuilding_) return;
  rebuilding_ = true;
  // Clears the flag on a throw as well; left set, it would stop every later rebuild.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{rebuilding_};
  // Built aside and moved in at the end, so a throwing predicate or ordering can't leave a
  // half-filled list in cached_.
  std::vector<std::shared_ptr<Kernel>> list;
  for (int i = 0; i < src_->Count(); ++i) {
    if (!filterFn_ || filterFn_(src_->Item(i))) list.push_back(src_->Item(i));
  }
  // A stable sort: an ordering that contradicts itself cannot make it run off the list.
  if (comparisonFn_)
    std::stable_sort(
        list.begin(), list.end(),
        [this](const std::shared_ptr<Kernel>& a, const std::shared_ptr<Kernel>& b) { return comparisonFn_(a, b) < 0; });
  cached_ = std::move(list);
  dirty_ = false;
}

int FilteredCollection::Count() const {
  Rebuild();
  return static_cast<int>(cached_.size());
}

std::shared_ptr<Kernel> FilteredCollection::Item(int index) const {
  Rebuild();
  if (index < 0 || static_cast<std::size_t>(index) >= cached_.size())
    OutOfRange("MOXA.FilteredCollection", index, cached_.size());
  return cached_[static_cast<std::size_t>(index)];
}

}  // namespace moxa
