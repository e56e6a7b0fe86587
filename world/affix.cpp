/*
 * Runs an affix's life on an actor: attach, timed updates, detach. The three script functions are
 * looked up at each call along the chain of parent affixes, so one set on the affix itself hides
 * the template's. SetTarget drives the attach and detach functions, and Update counts the time
 * left and calls the update function.
 */
#include "world/affix.h"

#include "core/lua/host.h"
#include "world/actor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace moxa {

namespace {

// The first function set along the chain of affixes.
template <class F>
F Effective(const Affix* affix, F Affix::*member, const Affix* (*parent)(const Affix*)) {
  // With none on the affix and one on its template, the template's is returned; with none
  // anywhere, the result is an empty function, which callers must test.
  for (const Affix* a = affix; a; a = parent(a))
    if (a->*member) return a->*member;
  return {};
}

}  // namespace

Affix::Affix(std::shared_ptr<Trait> parent) { SetParent(std::move(parent)); }

// A parent that is not an Affix gives null, which ends the chain.
const Affix* Affix::ParentAffix() const { return dynamic_cast<const Affix*>(Parent().get()); }

void Affix::SetOnAttach(OnAttachDelegate fn) { onAttach_ = std::move(fn); }
void Affix::SetOnDetach(OnDetachDelegate fn) { onDetach_ = std::move(fn); }
void Affix::SetOnUpdate(OnUpdateDelegate fn) { onUpdate_ = std::move(fn); }

Affix::OnAttachDelegate Affix::EffOnAttach() const {
  return Effective(this, &Affix::onAttach_, [](const Affix* a) { return a->ParentAffix(); });
}
Affix::OnDetachDelegate Affix::EffOnDetach() const {
  return Effective(this, &Affix::onDetach_, [](const Affix* a) { return a->ParentAffix(); });
}
Affix::OnUpdateDelegate Affix::EffOnUpdate() const {
  return Effective(this, &Affix::onUpdate_, [](const Affix* a) { return a->ParentAffix(); });
}

std::int32_t Affix::Stacks() const {
  // 0 gives 1, 2.9 gives 2, and 3e9 gives the largest 32-bit value. NaN also gives 1, since
  // std::max keeps its first argument when the comparison fails.
  double s = std::max(1.0, GetProperty<double>(kStacks));
  // Converting a double beyond the integer's range is undefined, so large values stop here.
  if (!(s < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(s);
}

Actor* Affix::Owner() const { return owner_.Get(); }
void Affix::SetOwner(Actor* owner) { owner_ = owner; }
Actor* Affix::Target() const { return target_.Get(); }

// The detach function runs while Target() is still the old actor, the attach function once it is
// the new one. A null target only detaches, with transferred false. Setting the same target again
// runs both functions with transferred true.
void Affix::SetTarget(Actor* target, lua::Table parameters) {
  Actor* old = target_.Get();
  bool transferred = old && target;
  if (old)
    if (auto detach = EffOnDetach()) detach(this, transferred);
  target_ = target;
  if (target)
    if (auto attach = EffOnAttach()) attach(this, std::move(parameters), transferred);
}

const lua::Table& Affix::Status() {
  if (!status_) status_ = Lua::Instance().env.NewTable();
  return status_;
}

bool Affix::Matches(std::string_view text) const {
  if (Identifier() && *Identifier() == text) return true;
  std::optional<std::string> category = Category();
  return category && *category == text;
}

// Looks one level up only: a template's own template does not match.
bool Affix::Matches(const Affix* other) const { return other && (other == this || other == Parent().get()); }

void Affix::Update(float elapsed) {
  if (new_) {
    new_ = false;
    elapsed = 0;
  }
  if (ttl_ <= 0) return;
  // The update function also runs on the tick that uses up the time: with 0.1 left and 0.25
  // elapsed, it gets the full 0.25, and the next tick returns early.
  ttl_ -= elapsed;
  if (auto update = EffOnUpdate()) update(this, elapsed);
}

bool Affix::Deserialize(const JSONNode&) { return false; }

JSONNode Affix::Serialize(JSONNode) const { return nullptr; }

std::shared_ptr<Kernel> Affix::OnInstantiate(std::shared_ptr<Kernel>) { return nullptr; }

}  // namespace moxa
