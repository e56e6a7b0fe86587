/*
 * Manages an object's identifier, makes new instances under fresh identifiers, and forwards
 * identifier lookups to a replaceable function. A rename runs over the holders twice, first asking
 * and then telling. The lookup function and the random generator are shared by the whole process
 * and take no lock.
 */
#include "core/kernel.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

namespace moxa {

void Kernel::Update(float) {}

void Kernel::SetIdentifier(std::optional<std::string> id) {
  if (holders_.empty()) {
    identifier_ = std::move(id);
    return;
  }
  if (id == identifier_) return;
  const std::vector<Holder*> holders = holders_;  // a holder may let go while it hears
  // All holders are asked before anything changes, so a throw here leaves the old identifier in
  // place with no holder told of a rename.
  for (Holder* h : holders) h->CheckRename(*this, id);
  std::optional<std::string> from = std::exchange(identifier_, std::move(id));
  // Holders see the new identifier already set on the object; an absent old one reaches them as an
  // empty string.
  for (Holder* h : holders) h->Renamed(*this, from.value_or(std::string()));
}

void Kernel::AddHolder(Holder* holder) {
  if (std::find(holders_.begin(), holders_.end(), holder) == holders_.end()) holders_.push_back(holder);
}

void Kernel::RemoveHolder(Holder* holder) { std::erase(holders_, holder); }

std::shared_ptr<Kernel> Kernel::OnInstantiate(std::shared_ptr<Kernel> instance) {
  return instance ? instance : std::make_shared<Kernel>();
}

std::shared_ptr<Kernel> Kernel::Instantiate() {
  std::shared_ptr<Kernel> instance = OnInstantiate(nullptr);
  if (!instance)
    throw std::logic_error(fmt::format("<MOXA.Kernel.Instantiate> {} ({}) makes no instances",
                                       identifier_.value_or("(no identifier)"), TypeTag()));
  instance->SetIdentifier(identifier_.value_or(std::string()) + " [" + NewGuid() + "]");
  return instance;
}

std::string Kernel::NewGuid() {
  // Main thread only, like the whole object model.
  static std::mt19937_64 gen = [] {
    std::random_device rd;
    std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t hi = gen(), lo = gen();
  hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  // The first three groups come from hi and the last two from lo, so the third group starts with 4
  // and the fourth with 8, 9, a or b.
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff, hi & 0xffff, lo >> 48,
                     lo & 0xffffffffffffULL);
}

namespace {
Kernel::Lookup& LookupFn() {
  // A function-local static exists from its first use, so SetLookup also works during static
  // initialisation.
  static Kernel::Lookup fn;
  return fn;
}
}  // namespace

void Kernel::SetLookup(Lookup lookup) { LookupFn() = std::move(lookup); }

std::shared_ptr<Kernel> Kernel::LookUp(const std::string& identifier) {
  const Lookup& fn = LookupFn();
  return fn ? fn(identifier) : nullptr;
}

}  // namespace moxa
