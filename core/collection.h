#pragma once
// Indexed collections of objects with a change event: the base MOXA.Collection (the account is
// one), the plain list MOXA.MutableCollection, and MOXA.FilteredCollection, a filtered and
// optionally sorted view of another collection that rebuilds lazily when its source changes.
//
// Indexes are 0-based; an index outside 0..Count-1 throws std::out_of_range. A collection's
// JSON form is the plain kernel form, and its instance a plain kernel.
#include "core/kernel.h"
#include "engine/event.h"

#include <functional>
#include <memory>
#include <vector>

namespace moxa {

class Collection : public Kernel {
 public:
  virtual int Count() const { return 0; }
  virtual std::shared_ptr<Kernel> Item(int index) const;

  // Handlers take no arguments.
  engine::Event<> OnCollectionChanged{"MOXA.Collection.OnCollectionChanged"};

 protected:
  void InvokeCollectionChanged() {
    if (!OnCollectionChanged.Empty()) OnCollectionChanged();
  }
};

class MutableCollection : public Collection {
 public:
  int Count() const override { return static_cast<int>(collection_.size()); }
  std::shared_ptr<Kernel> Item(int index) const override;

  // Null entries and repeats are allowed.
  void Add(std::shared_ptr<Kernel> object);
  // Removes the first entry that is this very object; announces the change either way.
  bool Remove(const std::shared_ptr<Kernel>& object);
  void RemoveAt(int index);

 private:
  std::vector<std::shared_ptr<Kernel>> collection_;
};

class FilteredCollection : public Collection {
 public:
  using CollectionFilterFn = std::function<bool(std::shared_ptr<Kernel>)>;
  // Negative, zero or positive, as a orders before, with or after b.
  using ComparisonFn = std::function<int(std::shared_ptr<Kernel>, std::shared_ptr<Kernel>)>;

  explicit FilteredCollection(std::shared_ptr<Collection> source = nullptr);
  // A view lives only as long as someone holds it: it stops listening when it goes.
  ~FilteredCollection() override;

  const std::shared_ptr<Collection>& Source() const { return src_; }
  // Throws std::invalid_argument (and logs) when the view would end up a source of itself.
  void SetSource(std::shared_ptr<Collection> source);
  void SetFilterFn(CollectionFilterFn fn);
  void SetComparisonFn(ComparisonFn fn);
  // Marks the view for a rebuild without announcing anything: for changes inside the
  // source's objects, which the source does not announce.
  void Invalidate() { dirty_ = true; }

  // Both rebuild first when the view is dirty and has a source. A predicate or ordering that
  // throws leaves the view dirty and its last list in place.
  int Count() const override;
  std::shared_ptr<Kernel> Item(int index) const override;

 private:
  void Rebuild() const;
  void Subscribe();
  void Unsubscribe();

  std::shared_ptr<Collection> src_;
  engine::EventToken token_ = 0;
  CollectionFilterFn filterFn_;
  ComparisonFn comparisonFn_;
  mutable std::vector<std::shared_ptr<Kernel>> cached_;
  mutable bool dirty_ = false;
  mutable bool rebuilding_ = false;
};

}  // namespace moxa
