#pragma once
// A replaced operator new that counts every allocation, for benchmarks that show what a call
// allocates after warm-up. Include it in one source file of a benchmark binary only: it defines
// the process's operator new and delete.
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long> g_allocations{0};
}  // namespace bench

// Out of line, so that no caller sees malloc and free behind them.
__attribute__((noinline)) void* operator new(std::size_t n) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
