#pragma once
// MOXA.Affix: a timed status effect (buff, debuff, shield, stun, damage over time) attached to
// an actor. The battle scripts register template affixes in the sandbox with their script
// functions and defaults ("TTL", "Category", "Icon", "Name", "Stacks"); the actor's
// CreateAffix makes a fresh affix whose parent is the template, so every value and function
// the affix does not set itself comes from the template chain. Affixes are never saved: no
// JSON form, and Instantiate refuses them.
#include "core/lua/value.h"
#include "core/trait.h"
#include "engine/object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace moxa {

class Actor;

class Affix : public Trait {
 public:
  static constexpr const char* kTag = "Affix";
  static constexpr const char* kTTL = "TTL";
  static constexpr const char* kCategory = "Category";
  static constexpr const char* kIcon = "Icon";
  static constexpr const char* kName = "Name";
  static constexpr const char* kStacks = "Stacks";

  // `transferred`: the affix moves straight from one actor to another.
  using OnAttachDelegate = std::function<void(Affix* affix, lua::Table parameters, bool transferred)>;
  using OnDetachDelegate = std::function<void(Affix* affix, bool transferred)>;
  using OnUpdateDelegate = std::function<void(Affix* affix, float elapsed)>;

  Affix() = default;
  explicit Affix(std::shared_ptr<Trait> parent);

  std::int32_t Layer = 0;

  void SetOnAttach(OnAttachDelegate fn);
  void SetOnDetach(OnDetachDelegate fn);
  void SetOnUpdate(OnUpdateDelegate fn);
  // The first function set along the chain of affixes from this one up its parents.
  OnAttachDelegate EffOnAttach() const;
  OnDetachDelegate EffOnDetach() const;
  OnUpdateDelegate EffOnUpdate() const;

  std::optional<std::string> Category() const { return GetProperty<std::optional<std::string>>(kCategory); }
  void SetCategory(std::optional<std::string> v) { SetText(kCategory, std::move(v)); }
  std::optional<std::string> Icon() const { return GetProperty<std::optional<std::string>>(kIcon); }
  void SetIcon(std::optional<std::string> v) { SetText(kIcon, std::move(v)); }
  std::optional<std::string> Name() const { return GetProperty<std::optional<std::string>>(kName); }
  void SetName(std::optional<std::string> v) { SetText(kName, std::move(v)); }
  // At least 1: "Stacks" read as a double, truncated.
  std::int32_t Stacks() const;
  void SetStacks(std::int32_t stacks) { SetProperty(kStacks, static_cast<double>(stacks)); }

  double TTL() const { return ttl_; }
  void SetTTL(double ttl) { ttl_ = ttl; }
  double LifeSpan() const { return lifeSpan_; }
  // Also restarts the time left.
  void SetLifeSpan(double lifeSpan) { lifeSpan_ = ttl_ = lifeSpan; }
  bool Volatile() const { return volatile_; }
  void SetVolatile(bool v) { volatile_ = v; }
  bool IsNew() const { return new_; }

  Actor* Owner() const;
  void SetOwner(Actor* owner);
  Actor* Target() const;
  // Detaches from the old target (its detach function), then attaches to the new one (its
  // attach function with the parameters). Moves the affix between no lists.
  void SetTarget(Actor* target, lua::Table parameters = {});

  const lua::Table& StatTransforms() const { return statTransforms_; }
  void SetStatTransforms(lua::Table t) { statTransforms_ = std::move(t); }
  // The affix's script table, made empty on the first read.
  const lua::Table& Status();

  // The text is the identifier, or the affix's "Category".
  bool Matches(std::string_view text) const;
  // The other is this affix or its template.
  bool Matches(const Affix* other) const;

  // One tick: the first tick counts as no time; with time left, the time goes down and the
  // update function runs.
  void Update(float elapsed) override;
  bool Deserialize(const JSONNode& node) override;
  JSONNode Serialize(JSONNode node = nullptr) const override;

 protected:
  std::string_view TypeTag() const override { return kTag; }
  std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance) override;

 private:
  friend class Actor;
  void SetText(const char* key, std::optional<std::string> v) {
    SetProperty(key, v ? TraitValue(std::move(*v)) : TraitValue());
  }
  const Affix* ParentAffix() const;

  OnAttachDelegate onAttach_;
  OnDetachDelegate onDetach_;
  OnUpdateDelegate onUpdate_;
  engine::Ref<Actor> owner_;
  engine::Ref<Actor> target_;
  bool new_ = true;
  lua::Table statTransforms_;
  double lifeSpan_ = 0;
  double ttl_ = 1;
  bool volatile_ = false;
  lua::Table status_;
  // The actor's walk over its affixes marks what it ticked.
  std::uint64_t walk_ = 0;
};

using AffixPtr = std::shared_ptr<Affix>;

}  // namespace moxa
