#include "core/kernel.h"

#include <fmt/format.h>

#include <random>
#include <stdexcept>

namespace moxa {

void Kernel::Update(float) {}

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
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff, hi & 0xffff, lo >> 48,
                     lo & 0xffffffffffffULL);
}

namespace {
Kernel::Lookup& LookupFn() {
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
