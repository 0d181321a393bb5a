// libFuzzer target for the plug-in's own clap.state load, the way a host reaches it: any bytes
// as the document, framed and handed out by a host stream in chunks of varying size, through
// the ABI entry to the applied parameters and a rebuilt engine. Every run starts from a fresh
// instance's state. A refused load leaves every parameter as it was, unless the values loaded
// and the engine refused them (the previous engine then keeps its own settings); an accepted
// load leaves the engine running exactly the loaded settings; a block processed afterwards is
// finite either way.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "clap_host/audio_block.h"
#include "clap_host/host.h"
#include "clap_host/streams.h"
#include "common/clap/ext/state.h"
#include "sarnet/host/clap_tables.h"
#include "sarnet/host/entry.h"
#include "sarnet/host/host_boundary.h"
#include "support/state_stream.h"

using namespace sarnet;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "module state fuzzer: %s\n", what);
  std::abort();
}

struct Instance {
  // A host that offers no extension and ignores every request.
  tools::clap_host::Host host{{.latency = false, .params = false, .thread_check = false, .gui = false,
                               .voice_info = false, .name = "fuzz"}};
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_state_t* state = nullptr;
  std::string fresh;  // the state a fresh instance saves

  Instance() {
    const clap_plugin_factory_t& f = plugin_factory();
    plugin = f.create_plugin(&f, host.host(), kPluginId);
    if (plugin == nullptr || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, 256))
      fail("the instance did not start");
    state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    if (state == nullptr) fail("no clap.state");
    tools::clap_host::MemoryOStream saved;
    if (!state->save(plugin, saved.stream())) fail("a fresh instance does not save");
    fresh.assign(saved.bytes.begin() + 8, saved.bytes.end());
  }
  HostBoundary& boundary() const { return *HostBoundary::from(plugin); }
  // Hands the framed document out in chunks of 1 to 13 bytes, the sizes following `seed`.
  bool load(std::string_view doc, uint32_t seed) const {
    tools::clap_host::MemoryIStream in(test::framed_state_bytes(doc), [seed]() mutable {
      seed = seed * 1664525u + 1013904223u;
      return uint64_t{1 + (seed >> 28) % 13};
    });
    return state->load(plugin, in.stream());
  }
};

const Instance& instance() {
  static Instance i;  // not const: the host object records what the plug-in asks of it
  return i;
}

std::array<uint32_t, kParamCount> values(const SarnetParams& p) {
  std::array<uint32_t, kParamCount> v{};
  for (uint32_t i = 0; i < kParamCount; ++i) v[i] = std::bit_cast<uint32_t>(p.base_plain(i));
  return v;
}

// One short stereo block through the process entry; false when any output is not finite.
bool processes_finite(const clap_plugin_t* plugin) {
  constexpr uint32_t kFrames = 64;
  tools::clap_host::AudioBlock block(2, kFrames, -1, true);
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t i = 0; i < kFrames; ++i) block.in(c)[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  }
  const clap_process_t p = block.process(nullptr, nullptr);
  plugin->process(plugin, &p);
  for (uint32_t c = 0; c < 2; ++c)
    for (float x : block.out(c))
      if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

// Input: one byte choosing the stream's chunk sizes, then the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Instance& in = instance();
  if (size == 0) return 0;
  if (!in.load(in.fresh, 0)) fail("the fresh state does not load");
  const SarnetParams& params = in.boundary().params();
  const auto before = values(params);

  const std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool loaded = in.load(doc, data[0]);
  const auto after = values(params);
  const core::Engine* engine = in.boundary().plugin().engine();
  if (engine == nullptr) fail("the engine is gone");
  if (!loaded && after != before && core::validate(params.settings()) == nullptr)
    fail("a refused state changed parameters that an engine accepts");
  if (loaded && engine->settings() != params.settings()) fail("the engine does not run the loaded settings");
  if (!processes_finite(in.plugin)) fail("output is not finite after a load");
  return 0;
}
