// Cost per sample of the whole engine at 48 kHz, against the bare dry delay plus crossover
// (the least any lookahead band-split must do) measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include "common/dsp/filters/delay_ring.h"
#include "common/dsp/filters/flush_to_zero.h"
#include "sarnet/core/crossover.h"
#include "sarnet/core/engine.h"
#include "sarnet/core/engine_state.h"
#include "support/workload.h"

namespace {

using namespace sarnet::core;

constexpr float kRate = 48000.0f;
constexpr size_t kBlock = 48000;  // one second of audio per iteration
// The engine runs in host blocks of 320 frames, which divide the editor's snapshot interval
// (1600 frames at 48 kHz): "everything on" writes a snapshot after every fifth block.
constexpr size_t kHostBlock = 320;
constexpr size_t kSnapshotInterval = 1600;
static_assert(kBlock % kHostBlock == 0 && kSnapshotInterval % kHostBlock == 0);

// A bass note and a kick every 500 ms; made once.
const test::BassAndKick& input() {
  static const test::BassAndKick in = test::bass_and_kick(kRate, kBlock, 24000);
  return in;
}

// The audio thread runs with flush-to-zero and denormals-are-zero on (the shell sets them
// around every block); the benchmark does the same so decaying envelopes cost what they do there.
using FlushToZero = common::dsp::FlushToZeroGuard;

// Processor time of the timed loop, so other processes on the machine do not count.
struct CpuClock {
  std::clock_t start = std::clock();
  double seconds() const { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }
};

// ns per sample frame, and the real-time factor (seconds of audio per second of processor).
void report(benchmark::State& state, double cpu_seconds) {
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kBlock);
  state.counters["ns_per_sample"] = cpu_seconds * 1e9 / frames;
  state.counters["rtf"] = frames / static_cast<double>(kRate) / cpu_seconds;
}

void BM_Baseline_DelayAndCrossover(benchmark::State& state) {
  const bool stereo = state.range(0) == 2;
  common::dsp::DelayRing<Frame> dry(3888);
  std::array<Crossover, 2> xs;
  for (auto& x : xs) x.design(kRate, 90.0f);
  const test::BassAndKick& in = input();
  const FlushToZero ftz;
  const CpuClock clock;
  for (auto _ : state) {
    float acc = 0.0f;
    for (size_t i = 0; i < kBlock; ++i) {
      const Frame d = dry.push_pop({in.l[i], stereo ? in.r[i] : 0.0f});
      const Bands a = xs[0].split_sample(d.l);
      acc += a.low + a.high;
      if (stereo) {
        const Bands b = xs[1].split_sample(d.r);
        acc += b.low + b.high;
      }
    }
    benchmark::DoNotOptimize(acc);
  }
  report(state, clock.seconds());
}

enum Variant : int64_t { kDefault, kGhost, kKickLock, kEverything };

void BM_Engine(benchmark::State& state) {
  const auto channels = static_cast<uint32_t>(state.range(0));
  const auto variant = static_cast<Variant>(state.range(1));
  auto engine = Engine::create(kRate, channels).engine;
  Settings s = variant == kEverything ? test::everything_on() : Settings{};
  if (variant == kGhost) s.ghost = 100;
  if (variant == kKickLock) s.kick_lock = true;
  engine->apply_settings(s);
  engine->state().voice_commands.start_note(33.0f, false);
  const MonitorFlags flags{false, variant == kEverything, false};
  const test::BassAndKick& in = input();
  Feedback fb;
  const FlushToZero ftz;
  const CpuClock clock;
  std::vector<float> out_l(kBlock), out_r(kBlock);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; i += kHostBlock) {
      engine->process({&in.l[i], &in.r[i], &in.kick[i], &out_l[i], &out_r[i], kHostBlock}, flags);
      if (variant == kEverything && (i + kHostBlock) % kSnapshotInterval == 0) engine->write_feedback(fb);
    }
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
  }
  report(state, clock.seconds());
}

}  // namespace

// On a shared or virtual machine other work only ever adds time: with repetitions
// (--benchmark_repetitions=N --benchmark_enable_random_interleaving=true) the minimum is the
// figure to compare.
double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Baseline_DelayAndCrossover)
    ->ArgName("channels")
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_Engine)
    ->ArgNames({"channels", "variant"})
    ->ArgsProduct({{2, 1}, {kDefault, kGhost, kKickLock, kEverything}})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimum);
