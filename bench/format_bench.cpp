// The same engine through both plug-in formats: one second of a low note with a kick every
// 500 ms, in host blocks of 320 frames at 48 kHz, default settings, through the built CLAP
// module and the built VST 3 module loaded as hosts load them. The difference between the two
// rows is what each boundary costs around the engine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "clap_host/audio_block.h"
#include "clap_host/host.h"
#include "clap_host/module.h"
#include "vst3_host/module.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 320;
constexpr uint32_t kBlocks = 150;  // one second

float bass(uint64_t i) { return static_cast<float>(0.4 * std::sin(2 * kPi * 55.0 * static_cast<double>(i) / kRate)); }
float kick(uint64_t i) { return i % 24000 < 480 ? 0.8f : 0.0f; }

void BM_ClapModule(benchmark::State& state) {
  tools::clap_host::Module module(SARNET_CLAP_PATH);
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module.factory();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), "io.tevo.wendmark.sarnet");
  p->init(p);
  tools::clap_host::activate(host, p, kRate, 1, kBlock);
  p->start_processing(p);
  std::vector<tools::clap_host::AudioBlock> blocks;
  blocks.reserve(kBlocks);
  for (uint32_t b = 0; b < kBlocks; ++b) {
    blocks.emplace_back(2, kBlock, 2);
    for (uint32_t i = 0; i < kBlock; ++i) {
      for (uint32_t c = 0; c < 2; ++c) {
        blocks.back().in(c)[i] = bass(uint64_t{b} * kBlock + i);
        blocks.back().side(c)[i] = kick(uint64_t{b} * kBlock + i);
      }
    }
  }
  std::vector<clap_process_t> records;
  records.reserve(blocks.size());
  for (auto& b : blocks) records.push_back(b.process(nullptr, nullptr));
  for (auto _ : state) {
    for (const auto& r : records) p->process(p, &r);
  }
  state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks * kBlock,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
}

void BM_Vst3Module(benchmark::State& state) {
  tools::vst3_host::Module module(SARNET_VST3_PATH);
  tools::vst3_host::Instance v(module);
  v.start(kRate, kBlock);
  std::vector<tools::vst3_host::Block> blocks;
  blocks.reserve(kBlocks);
  for (uint32_t b = 0; b < kBlocks; ++b) {
    blocks.emplace_back(2, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) {
      for (uint32_t c = 0; c < 2; ++c) {
        blocks.back().in(c)[i] = bass(uint64_t{b} * kBlock + i);
        blocks.back().side(c)[i] = kick(uint64_t{b} * kBlock + i);
      }
    }
  }
  std::vector<vst3::ProcessData*> records;
  records.reserve(blocks.size());
  for (auto& b : blocks) records.push_back(&b.data(nullptr, nullptr));
  for (auto _ : state) {
    for (vst3::ProcessData* r : records) v.processor->process(*r);
  }
  state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks * kBlock,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ClapModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vst3Module)->Unit(benchmark::kMillisecond);

}  // namespace
