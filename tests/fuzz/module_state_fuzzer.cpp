// libFuzzer target for the plug-in's own clap.state load, the way a host reaches it: any bytes
// as the document, framed and handed out by a host stream in chunks of varying size, through
// the ABI entry to the applied parameters and a rebuilt engine. Every run starts from a fresh
// instance's state. A refused load leaves every parameter as it was, unless the values loaded
// and the engine refused them (the previous engine then keeps its own settings); an accepted
// load leaves the engine running exactly the loaded settings; a block processed afterwards is
// finite either way.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/clap/ext/state.h"
#include "sarnet/host/clap_tables.h"
#include "sarnet/host/entry.h"
#include "sarnet/host/host_boundary.h"

using namespace sarnet;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "module state fuzzer: %s\n", what);
  std::abort();
}

// A host that offers no extension and ignores every request.
clap_host_t quiet_host() {
  clap_host_t h{};
  h.clap_version = CLAP_VERSION;
  h.name = "fuzz";
  h.vendor = "sarnet";
  h.url = "";
  h.version = "1";
  h.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
  h.request_restart = [](const clap_host_t*) {};
  h.request_process = [](const clap_host_t*) {};
  h.request_callback = [](const clap_host_t*) {};
  return h;
}

// Hands out `bytes` in chunks of 1 to 13 bytes, the sizes following `seed`.
struct ChunkedStream {
  std::string bytes;
  size_t pos = 0;
  uint32_t seed = 0;
  clap_istream_t stream{this, [](const clap_istream_t* s, void* dst, uint64_t n) -> int64_t {
                          auto* self = static_cast<ChunkedStream*>(s->ctx);
                          self->seed = self->seed * 1664525u + 1013904223u;
                          const uint64_t left = self->bytes.size() - self->pos;
                          const uint64_t take = std::min({n, uint64_t{1 + (self->seed >> 28) % 13}, left});
                          std::memcpy(dst, self->bytes.data() + self->pos, take);
                          self->pos += take;
                          return static_cast<int64_t>(take);
                        }};
};

std::string framed(std::string_view doc) {
  std::string out(8, '\0');
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<char>(static_cast<uint64_t>(doc.size()) >> (8 * i));
  out.append(doc);
  return out;
}

struct Instance {
  clap_host_t host = quiet_host();
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_state_t* state = nullptr;
  std::string fresh;  // the state a fresh instance saves

  Instance() {
    const clap_plugin_factory_t& f = plugin_factory();
    plugin = f.create_plugin(&f, &host, kPluginId);
    if (plugin == nullptr || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, 256))
      fail("the instance did not start");
    state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    if (state == nullptr) fail("no clap.state");
    std::string saved;
    clap_ostream_t out{&saved, [](const clap_ostream_t* s, const void* src, uint64_t n) -> int64_t {
                         static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(src), n);
                         return static_cast<int64_t>(n);
                       }};
    if (!state->save(plugin, &out)) fail("a fresh instance does not save");
    fresh = saved.substr(8);
  }
  HostBoundary& boundary() const { return *HostBoundary::from(plugin); }
  bool load(std::string bytes, uint32_t seed) const {
    ChunkedStream s{std::move(bytes), 0, seed};
    return state->load(plugin, &s.stream);
  }
};

const Instance& instance() {
  static const Instance i;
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
  std::array<std::array<float, kFrames>, 2> io{};
  for (uint32_t i = 0; i < kFrames; ++i) io[0][i] = io[1][i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  std::array<float*, 2> channels{io[0].data(), io[1].data()};
  clap_audio_buffer_t buffer{};
  buffer.data32 = channels.data();
  buffer.channel_count = 2;
  clap_process_t p{};
  p.frames_count = kFrames;
  p.steady_time = -1;
  p.audio_inputs = &buffer;
  p.audio_inputs_count = 1;
  p.audio_outputs = &buffer;
  p.audio_outputs_count = 1;
  plugin->process(plugin, &p);
  for (const auto& c : io)
    for (float x : c)
      if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

// Input: one byte choosing the stream's chunk sizes, then the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Instance& in = instance();
  if (size == 0) return 0;
  if (!in.load(framed(in.fresh), 0)) fail("the fresh state does not load");
  const SarnetParams& params = in.boundary().params();
  const auto before = values(params);

  const std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool loaded = in.load(framed(doc), data[0]);
  const auto after = values(params);
  const core::Engine* engine = in.boundary().plugin().engine();
  if (engine == nullptr) fail("the engine is gone");
  if (!loaded && after != before && core::validate(params.settings()) == nullptr)
    fail("a refused state changed parameters that an engine accepts");
  if (loaded && engine->settings() != params.settings()) fail("the engine does not run the loaded settings");
  if (!processes_finite(in.plugin)) fail("output is not finite after a load");
  return 0;
}
