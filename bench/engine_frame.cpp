// Cost of one frame with N objects whose component has an empty Update.
#include "engine/game_object.h"
#include "engine/runtime.h"

#include <benchmark/benchmark.h>

namespace {

class Empty : public engine::Component {
  ENGINE_COMPONENT(Empty)
 protected:
  // The barrier keeps the compiler from treating the call as having no effect.
  void Update() override { benchmark::ClobberMemory(); }
};

void BM_Frame(benchmark::State& state) {
  engine::Runtime::Reset();
  auto& rt = engine::Runtime::Get();
  for (int64_t i = 0; i < state.range(0); ++i) engine::GameObject::Create("o")->AddComponent<Empty>();
  // The first frame after creation runs untimed, keeping one-off start work out.
  rt.Step();
  for (auto _ : state) rt.Step();
  // Inverted rate, so time per object: a 50 microsecond frame with 10000 objects shows as 5 ns.
  state.counters["ns_per_object"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  engine::Runtime::Reset();
}
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
