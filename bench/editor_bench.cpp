// What the editor costs. The audio thread's share: process calls of the built module on a bass
// signal with its editor closed and open (drawing a frame every 15 ms of audio, outside the
// timed part), in the same run, so the two can be compared as a ratio. The editor's own share:
// one frame of the editor drawn headless (layout and draw lists, no GL) with a note sounding.
// The window's share: frames drawn per second and the process's CPU seconds per second with
// the editor closed, open and idle, and open while a bass plays, in real time as a host runs
// them (the frame count is the test hook's: SARNET_TEST_HOOKS=1, as with_xvfb.sh sets).
// Needs an X display for the open cases: run it with tests/sarnet/with_xvfb.sh.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "sarnet/editor_session.h"
#include "support/ui/headless_editor.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 240;    // 5 ms
constexpr int kBlocksPerFrame = 3;  // a frame every 15 ms of audio

void fill(tools::clap_host::AudioBlock& block, uint64_t& t) {
  for (uint32_t i = 0; i < kBlock; ++i, ++t) {
    const double x = static_cast<double>(t) / kRate;
    const float bass = static_cast<float>(0.4 * std::sin(2 * M_PI * 55 * x) + 0.08 * std::sin(2 * M_PI * 165 * x));
    block.in(0)[i] = bass;
    block.in(1)[i] = 0.9f * bass;
    const uint64_t k = t % 24000;
    block.side(0)[i] = block.side(1)[i] = k < 400 ? static_cast<float>(0.9 * std::exp(-double(k) / 80.0)) : 0.0f;
  }
}

// range(0): 0 editor closed, 1 editor open.
void BM_ModuleProcess(benchmark::State& state) {
  const bool open = state.range(0) == 1;
  test::EditorSession s;
  if (s.plugin == nullptr || (open && !s.open())) {
    state.SkipWithError("the module or its editor did not open");
    return;
  }
  tools::clap_host::activate(s.host, s.plugin, kRate, 1, kBlock);
  s.plugin->start_processing(s.plugin);
  tools::clap_host::AudioBlock block(2, kBlock, 2);
  tools::clap_host::EventList in;
  tools::clap_host::OutputEvents out;
  uint64_t t = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill(block, t);
    if (open && ++n % kBlocksPerFrame == 0) s.run(1);
    const clap_process_t p = block.process(in.in(), out.out());
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.plugin->process(s.plugin, &p));
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  s.plugin->stop_processing(s.plugin);
  s.plugin->deactivate(s.plugin);
}
// A fixed count: with the editor open every third block also draws a frame (not timed).
BENCHMARK(BM_ModuleProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(1500);

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// range(0): 0 closed, 1 open; range(1): 0 no audio, 1 a bass played in real time (a block of
// 15 ms every 15 ms, processed on this thread between turns of the host's loop). Three
// seconds each, after a second for the window to settle.
void BM_EditorWindowLoad(benchmark::State& state) {
  const bool open = state.range(0) == 1;
  const bool playing = state.range(1) == 1;
  test::EditorSession s;
  if (s.plugin == nullptr || !s.open()) {
    state.SkipWithError("the module or its editor did not open");
    return;
  }
  if (!open) s.gui->destroy(s.plugin);
  tools::clap_host::activate(s.host, s.plugin, kRate, 1, kBlock);
  s.plugin->start_processing(s.plugin);
  tools::clap_host::AudioBlock block(2, kBlock, 2);
  tools::clap_host::EventList in;
  tools::clap_host::OutputEvents out;
  uint64_t t = 0;
  const auto turn = [&] {
    if (playing) {
      for (int i = 0; i < kBlocksPerFrame; ++i) {
        fill(block, t);
        const clap_process_t p = block.process(in.in(), out.out());
        s.plugin->process(s.plugin, &p);
      }
    }
    s.run(15);
  };
  for (int i = 0; i < 66; ++i) turn();
  for (auto _ : state) {
    const uint64_t frames = s.frames_drawn();
    const double cpu = process_cpu_seconds();
    const auto wall = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) turn();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    state.counters["frames_per_s"] = static_cast<double>(s.frames_drawn() - frames) / seconds;
    state.counters["cpu_s_per_s"] = (process_cpu_seconds() - cpu) / seconds;
  }
  s.plugin->stop_processing(s.plugin);
  s.plugin->deactivate(s.plugin);
}
BENCHMARK(BM_EditorWindowLoad)
    ->ArgNames({"open", "playing"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One editor frame with a note sounding (a fresh snapshot every frame), at 100 % and 150 %.
void BM_EditorFrameHeadless(benchmark::State& state) {
  sarnet::test::HeadlessEditor editor(static_cast<float>(state.range(0)) / 100.0f);
  sarnet::core::Feedback f{};
  f.note_valid = true;
  f.note_midi = 40;
  f.note_hz = 82.4f;
  f.low_band_db = -20.0f;
  f.new_sub_db = -9.0f;
  for (size_t i = 0; i < f.scope_new.size(); ++i) {
    f.scope_new[i] = 0.35f * std::sin(static_cast<float>(i) * 0.1f);
    f.scope_low_band[i] = 0.1f * std::sin(static_cast<float>(i) * 0.1f);
  }
  editor.frames(5);
  for (auto _ : state) {
    editor.link().feedback_queue.force_push(f);
    benchmark::DoNotOptimize(editor.frame());
  }
}
BENCHMARK(BM_EditorFrameHeadless)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
