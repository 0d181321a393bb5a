// The built sarnet.clap loaded the way a host loads it, checked through the ABI alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cstdlib>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sarnet/built_module.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/module.h"
#include "clap_host/streams.h"
#include "support/fresh_state.h"

namespace {

using test::param_id;
constexpr const char* kId = test::kPluginId;
tools::clap_host::Module& module() { return test::built_module(); }
std::filesystem::path& state_home() { return test::log_home(); }

// One plug-in instance created through the loaded module's factory.
class Instance {
 public:
  explicit Instance(tools::clap_host::HostOptions options = {}) : host(options) {
    const clap_plugin_factory_t* f = module().factory();
    plugin = f->create_plugin(f, host.host(), kId);
    if (plugin != nullptr && !plugin->init(plugin)) {
      plugin->destroy(plugin);
      plugin = nullptr;
    }
  }
  ~Instance() {
    if (plugin != nullptr) plugin->destroy(plugin);
  }
  template <class T>
  const T* ext(const char* id) const {
    return tools::clap_host::extension<T>(plugin, id);
  }
  const clap_plugin_params_t* params() const { return ext<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
  uint32_t latency() const { return ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(plugin); }
  uint32_t tail() const { return ext<clap_plugin_tail_t>(CLAP_EXT_TAIL)->get(plugin); }
  double value(const char* id) const {
    double v = std::nan("");
    EXPECT_TRUE(params()->get_value(plugin, param_id(id), &v));
    return v;
  }

  tools::clap_host::Host host;
  const clap_plugin_t* plugin = nullptr;
};

// Removes the log folder once the program's tests are done.
class StateHomeCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    if (!state_home().empty()) std::filesystem::remove_all(state_home(), ec);
  }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new StateHomeCleanup);

// Switches Bypass on and lets its fade settle with 150 ms of silence, after which the
// output is the input delayed by the latency.
constexpr float kBypassTolerance = 1e-3f;

void settle_bypassed(Instance& in, uint32_t channels, double rate) {
  tools::clap_host::EventList events;
  events.param_value(0, param_id("bypass"), 1.0);
  in.params()->flush(in.plugin, events.in(), nullptr);
  uint32_t left = static_cast<uint32_t>(rate * 0.15);
  while (left > 0) {
    const uint32_t n = std::min(left, 4096u);
    tools::clap_host::AudioBlock silence(channels, n, static_cast<int>(channels));
    const clap_process_t p = silence.process(nullptr, nullptr);
    in.plugin->process(in.plugin, &p);
    left -= n;
  }
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module().ok()) << module().error(); }
};

TEST_F(ModuleTest, EntryAnswersOnlyThePluginFactoryId) {
  const clap_plugin_entry_t* e = module().entry();
  EXPECT_EQ(e->clap_version.major, 1u);
  EXPECT_EQ(e->clap_version.minor, 2u);
  EXPECT_EQ(e->clap_version.revision, 2u);
  EXPECT_NE(e->get_factory("clap.plugin-factory"), nullptr);
  for (const char* wrong :
       {"clap.plugin-factory ", "clap.plugin-factor", "CLAP.PLUGIN-FACTORY", "", "clap.preset-discovery-factory/2"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(e->get_factory(wrong), nullptr);
  }
  EXPECT_EQ(e->get_factory(nullptr), nullptr);
}

TEST_F(ModuleTest, DescriptorIsTheOnePluginOfTheFactory) {
  const clap_plugin_factory_t* f = module().factory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->get_plugin_count(f), 1u);
  EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
  const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_EQ(d->clap_version.minor, 2u);
  EXPECT_EQ(d->clap_version.revision, 2u);
  EXPECT_STREQ(d->id, kId);
  EXPECT_STREQ(d->name, "Sarnet");
  EXPECT_STREQ(d->vendor, "Wendmark");
  ASSERT_NE(d->url, nullptr);
  EXPECT_STREQ(d->url, "");
  EXPECT_EQ(d->manual_url, nullptr);
  EXPECT_EQ(d->support_url, nullptr);
  EXPECT_STREQ(d->version, "0.4.0");
  EXPECT_STREQ(d->description, "Replace the sub with a clean sine at one level and phase for every note");
  std::vector<std::string> features;
  for (const char* const* p = d->features; *p != nullptr; ++p) features.emplace_back(*p);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo", "mono"}));
}

TEST_F(ModuleTest, CreatesOnlyForTheExactIdAndARealHost) {
  const clap_plugin_factory_t* f = module().factory();
  tools::clap_host::Host host;
  for (const char* wrong : {"IO.TEVO.WENDMARK.SARNET", "io.tevo.wendmark.sarnet ", "io.tevo.wendmark", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(f->create_plugin(f, host.host(), wrong), nullptr);
  }
  EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
  EXPECT_EQ(f->create_plugin(f, nullptr, kId), nullptr);
  const clap_plugin_t* p = f->create_plugin(f, host.host(), kId);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
  p->destroy(p);  // destroying without init or activation is allowed
}

TEST_F(ModuleTest, InitSetsUpTheLogUnderTheUsersStateFolder) {
  const auto log = state_home() / "sarnet" / "sarnet.log";
  ASSERT_TRUE(std::filesystem::exists(log)) << log;
  EXPECT_GT(std::filesystem::file_size(log), 0u);
}

// The lines of the module's log from byte `from` on, each without its time stamp.
std::vector<std::string> log_lines_from(uintmax_t from) {
  std::ifstream file(state_home() / "sarnet" / "sarnet.log", std::ios::binary);
  file.seekg(static_cast<std::streamoff>(from));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows line ends
    // "2026-01-02 03:04:05.678 warning: message"
    lines.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return lines;
}

// A host whose thread check puts every call on the wrong thread: each save warns, but the
// log takes the warning once and its count when another message comes.
TEST_F(ModuleTest, TenThousandSavesOnTheWrongThreadAddOneLineToTheLog) {
  const auto log = state_home() / "sarnet" / "sarnet.log";
  tools::clap_host::HostOptions options;
  options.on_main_thread = false;
  Instance in(options);
  ASSERT_NE(in.plugin, nullptr);
  const auto* state = in.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
  const uintmax_t before = std::filesystem::file_size(log);
  std::vector<uint8_t> saved;
  for (int i = 0; i < 10000; ++i) {
    tools::clap_host::MemoryOStream out;
    ASSERT_TRUE(state->save(in.plugin, out.stream()));
    saved = std::move(out.bytes);
  }
  const std::string warning = "warning: state save called outside the host's main thread";
  EXPECT_EQ(log_lines_from(before), std::vector<std::string>{warning});
  EXPECT_LT(std::filesystem::file_size(log) - before, 100u);

  tools::clap_host::MemoryIStream in_stream(saved);
  ASSERT_TRUE(state->load(in.plugin, in_stream.stream()));
  EXPECT_EQ(log_lines_from(before),
            (std::vector<std::string>{
                warning, "warning: repeated 9999 more times: state save called outside the host's main thread",
                "warning: state load called outside the host's main thread"}));
}

TEST_F(ModuleTest, InitLooksUpTheHostExtensions) {
  Instance in;
  ASSERT_NE(in.plugin, nullptr);
  for (const char* id : {"clap.gui", "clap.latency", "clap.params", "clap.voice-info", "clap.thread-check"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(std::find(in.host.extension_queries.begin(), in.host.extension_queries.end(), id),
              in.host.extension_queries.end());
  }
}

TEST_F(ModuleTest, AnswersItsExtensionsByExactId) {
  Instance in;
  ASSERT_NE(in.plugin, nullptr);
  for (const char* id : {"clap.audio-ports", "clap.audio-ports-config", "clap.note-ports", "clap.params",
                         "clap.latency", "clap.tail", "clap.render", "clap.remote-controls/2", "clap.gui"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(in.plugin->get_extension(in.plugin, id), nullptr);
  }
  // The editor's window needs the host's loop only on Linux; the frame read-back hook is for
  // tests that ask for it through the environment.
#ifdef _WIN32
  const bool host_loop = false;
#else
  const bool host_loop = true;
#endif
  for (const char* id : {"clap.timer-support", "clap.posix-fd-support"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(in.plugin->get_extension(in.plugin, id) != nullptr, host_loop);
  }
  if (std::getenv("SARNET_TEST_HOOKS") == nullptr) {
    EXPECT_EQ(in.plugin->get_extension(in.plugin, "io.tevo.wendmark.sarnet.test-frame-readback"), nullptr);
  }
  for (const char* id : {"clap.gui ", "clap.params ", "CLAP.PARAMS", "clap.remote-controls", "clap.voice-info", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(in.plugin->get_extension(in.plugin, id), nullptr);
  }
  EXPECT_EQ(in.plugin->get_extension(in.plugin, nullptr), nullptr);

  const auto* render = in.ext<clap_plugin_render_t>(CLAP_EXT_RENDER);
  EXPECT_FALSE(render->has_hard_realtime_requirement(in.plugin));
  EXPECT_TRUE(render->set(in.plugin, CLAP_RENDER_OFFLINE));
  EXPECT_TRUE(render->set(in.plugin, CLAP_RENDER_REALTIME));
  EXPECT_FALSE(render->set(in.plugin, 7));
  const auto* remote = in.ext<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
  EXPECT_EQ(remote->count(in.plugin), 0u);
  clap_remote_controls_page_t page{};
  EXPECT_FALSE(remote->get(in.plugin, 0, &page));
}

TEST_F(ModuleTest, PortsInBothConfigurations) {
  Instance in;
  const auto* ports = in.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  const auto* configs = in.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  ASSERT_EQ(configs->count(in.plugin), 2u);
  EXPECT_EQ(ports->count(in.plugin, true), 2u);
  EXPECT_EQ(ports->count(in.plugin, false), 1u);

  struct Layout {
    clap_id id;
    const char* name;
    uint32_t channels;
    const char* type;
  };
  for (const Layout& l :
       {Layout{0, "Stereo with sidechain", 2, "stereo"}, Layout{1, "Mono with sidechain", 1, "mono"}}) {
    SCOPED_TRACE(l.name);
    clap_audio_ports_config_t c{};
    ASSERT_TRUE(configs->get(in.plugin, l.id, &c));
    EXPECT_EQ(c.id, l.id);
    EXPECT_STREQ(c.name, l.name);
    EXPECT_EQ(c.input_port_count, 2u);
    EXPECT_EQ(c.output_port_count, 1u);
    EXPECT_TRUE(c.has_main_input);
    EXPECT_TRUE(c.has_main_output);
    EXPECT_EQ(c.main_input_channel_count, l.channels);
    EXPECT_EQ(c.main_output_channel_count, l.channels);
    EXPECT_STREQ(c.main_input_port_type, l.type);
    EXPECT_STREQ(c.main_output_port_type, l.type);

    ASSERT_TRUE(configs->select(in.plugin, l.id));
    struct Port {
      bool input;
      uint32_t index;
      clap_id id;
      const char* name;
      uint32_t flags;
      clap_id pair;
    };
    for (const Port& p :
         {Port{true, 0, 0, "Input", CLAP_AUDIO_PORT_IS_MAIN, 2}, Port{true, 1, 1, "Kick", 0, CLAP_INVALID_ID},
          Port{false, 0, 2, "Output", CLAP_AUDIO_PORT_IS_MAIN, 0}}) {
      SCOPED_TRACE(p.name);
      clap_audio_port_info_t info{};
      ASSERT_TRUE(ports->get(in.plugin, p.index, p.input, &info));
      EXPECT_EQ(info.id, p.id);
      EXPECT_STREQ(info.name, p.name);
      EXPECT_EQ(info.flags, p.flags);
      EXPECT_EQ(info.channel_count, l.channels);
      EXPECT_STREQ(info.port_type, l.type);
      EXPECT_EQ(info.in_place_pair, p.pair);
    }
  }
  clap_audio_port_info_t info{};
  EXPECT_FALSE(ports->get(in.plugin, 2, true, &info));
  EXPECT_FALSE(ports->get(in.plugin, 1, false, &info));
  EXPECT_FALSE(ports->get(in.plugin, 0, true, nullptr));
  clap_audio_ports_config_t c{};
  EXPECT_FALSE(configs->get(in.plugin, 2, &c));
  EXPECT_FALSE(configs->select(in.plugin, 2));
  EXPECT_FALSE(configs->select(in.plugin, CLAP_INVALID_ID));
}

TEST_F(ModuleTest, LayoutIsFixedWhileActiveAndChosenAtActivation) {
  Instance in;
  const auto* configs = in.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  ASSERT_TRUE(configs->select(in.plugin, 1));
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000.0));
  EXPECT_FALSE(configs->select(in.plugin, 0));
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  // A mono block: the input reaches channel 0 of the output one latency later.
  settle_bypassed(in, 1, 48000.0);
  const uint32_t latency = in.latency();
  tools::clap_host::AudioBlock block(1, latency + 4, 1);
  block.in(0)[1] = 0.5f;
  tools::clap_host::EventList none;
  tools::clap_host::OutputEvents out;
  const clap_process_t p = block.process(none.in(), out.out());
  EXPECT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_NEAR(block.out(0)[latency + 1], 0.5f, kBypassTolerance);
  in.plugin->stop_processing(in.plugin);
  in.plugin->deactivate(in.plugin);
  EXPECT_TRUE(configs->select(in.plugin, 0));
}

TEST_F(ModuleTest, OneInputNotePortSpeakingClapAndMidi) {
  Instance in;
  const auto* notes = in.ext<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
  EXPECT_EQ(notes->count(in.plugin, true), 1u);
  EXPECT_EQ(notes->count(in.plugin, false), 0u);
  clap_note_port_info_t info{};
  ASSERT_TRUE(notes->get(in.plugin, 0, true, &info));
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(info.supported_dialects, uint32_t{CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI});
  EXPECT_EQ(info.preferred_dialect, uint32_t{CLAP_NOTE_DIALECT_CLAP});
  EXPECT_STREQ(info.name, "Note Input");
  EXPECT_FALSE(notes->get(in.plugin, 1, true, &info));
  EXPECT_FALSE(notes->get(in.plugin, 0, false, &info));
}

TEST_F(ModuleTest, ParameterInfoOnTheWire) {
  Instance in;
  const auto* params = in.params();
  ASSERT_EQ(params->count(in.plugin), 24u);
  constexpr uint32_t kAuto = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
  struct Case {
    uint32_t index;
    const char* id;
    const char* name;
    uint32_t flags;
    double max;
    double def;
  };
  const std::vector<Case> cases = {
      {0, "source", "Pitch source", kAuto | CLAP_PARAM_IS_STEPPED, 2, 0},
      {1, "note", "Note", kAuto | CLAP_PARAM_IS_STEPPED, 60, 17},
      {5, "level", "Sub level", kAuto, 1, 0.7},
      {6, "split", "Split", kAuto, 1, 0.559017},
      {11, "octave", "Octave", kAuto | CLAP_PARAM_IS_STEPPED, 3, 2},
      {17, "retrigger", "Retrigger", kAuto | CLAP_PARAM_IS_STEPPED, 1, 1},
      {19, "bypass", "Bypass", kAuto | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS, 1, 0},
      {23, "kick_offset", "Kick offset", kAuto, 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(in.plugin, c.index, &info));
    EXPECT_EQ(info.id, param_id(c.id));
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.cookie, nullptr);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, c.max);
    EXPECT_NEAR(info.default_value, c.def, 1e-6);
    EXPECT_NEAR(in.value(c.id), c.def, 1e-6);  // a fresh instance holds its defaults
  }
  EXPECT_EQ(param_id("kick_offset"), 334638252u);
  EXPECT_EQ(param_id("source"), 1250977819u);
  int bypass_flags = 0;
  for (uint32_t i = 0; i < 24; ++i) {
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(in.plugin, i, &info));
    EXPECT_LT(info.id, 1u << 31);
    if (info.flags & CLAP_PARAM_IS_BYPASS) ++bypass_flags;
  }
  EXPECT_EQ(bypass_flags, 1);
  clap_param_info_t info{};
  EXPECT_FALSE(params->get_info(in.plugin, 24, &info));
  EXPECT_FALSE(params->get_info(in.plugin, 0, nullptr));
  double v = 0;
  EXPECT_FALSE(params->get_value(in.plugin, 12345, &v));
  EXPECT_FALSE(params->get_value(in.plugin, param_id("level"), nullptr));
}

TEST_F(ModuleTest, TextConversionThroughTheAbi) {
  Instance in;
  const auto* params = in.params();
  char text[64];
  struct ToText {
    const char* id;
    double value;
    const char* expected;
  };
  for (const ToText& c : {ToText{"level", 0.7, "-9 dBFS"}, ToText{"octave", 2.0, "0"}, ToText{"octave", 0.0, "-2"},
                          ToText{"scale", 3.0, "Root only"}, ToText{"bypass", 1.0, "On"}, ToText{"note", 17.0, "F1"}}) {
    SCOPED_TRACE(std::string(c.id) + " " + c.expected);
    ASSERT_TRUE(params->value_to_text(in.plugin, param_id(c.id), c.value, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
  EXPECT_FALSE(params->value_to_text(in.plugin, param_id("level"), 0.7, text, 4));  // does not fit
  EXPECT_FALSE(params->value_to_text(in.plugin, param_id("level"), 0.7, nullptr, 64));
  EXPECT_FALSE(params->value_to_text(in.plugin, 12345, 0.7, text, sizeof text));

  struct ToValue {
    const char* id;
    const char* text;
    bool ok;
    double expected;
  };
  for (const ToValue& c : {ToValue{"level", "-40 dBFS", true, 0.0}, ToValue{"level", " -9 dBFS ", true, 0.7},
                           ToValue{"octave", "1", true, 3.0}, ToValue{"scale", "Major", true, 2.0},
                           ToValue{"scale", "major", false, 0.0}, ToValue{"split", "90Hz", false, 0.0},
                           ToValue{"bypass", "yes", true, 0.0}, ToValue{"bypass", "True", true, 1.0}}) {
    SCOPED_TRACE(std::string(c.id) + " '" + c.text + "'");
    double v = -1;
    ASSERT_EQ(params->text_to_value(in.plugin, param_id(c.id), c.text, &v), c.ok);
    if (c.ok) {
      EXPECT_NEAR(v, c.expected, 1e-6);
    }
  }
  double v = 0;
  EXPECT_FALSE(params->text_to_value(in.plugin, param_id("level"), nullptr, &v));
  EXPECT_FALSE(params->text_to_value(in.plugin, param_id("level"), "-9 dBFS", nullptr));
}

TEST_F(ModuleTest, ActivationRatesAndLatencyReporting) {
  struct Case {
    double rate;
    bool ok;
    uint32_t latency;
  };
  for (const Case& c :
       {Case{44100, true, 3585}, Case{48000, true, 3888}, Case{96000, true, 7776}, Case{8000, true, 651},
        Case{768000, true, 62208}, Case{7999, false, 0}, Case{768001, false, 0}, Case{std::nan(""), false, 0}}) {
    SCOPED_TRACE(c.rate);
    Instance in;
    EXPECT_EQ(in.latency(), 0u);  // answered before any activation
    EXPECT_EQ(tools::clap_host::activate(in.host, in.plugin, c.rate), c.ok);
    EXPECT_EQ(in.latency(), c.latency);
    EXPECT_EQ(in.host.latency_changed, c.ok ? 1 : 0);
    EXPECT_EQ(in.host.latency_changed_inside_activate, in.host.latency_changed);
    EXPECT_EQ(in.host.restart_requests, 0);
  }
}

TEST_F(ModuleTest, ReactivationReportsOnlyChangedLatencyAndFailureKeepsTheEngine) {
  Instance in;
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  in.plugin->deactivate(in.plugin);
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  EXPECT_EQ(in.host.latency_changed, 1);  // same rate, same latency
  in.plugin->deactivate(in.plugin);
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 44100));
  EXPECT_EQ(in.host.latency_changed, 2);
  EXPECT_EQ(in.latency(), 3585u);
  in.plugin->deactivate(in.plugin);
  EXPECT_FALSE(tools::clap_host::activate(in.host, in.plugin, 1000));
  EXPECT_EQ(in.latency(), 3585u);
  // The previous engine still processes.
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  tools::clap_host::AudioBlock block(2, 64, 2);
  tools::clap_host::EventList none;
  const clap_process_t p = block.process(none.in(), nullptr);
  EXPECT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);
}

TEST_F(ModuleTest, HostWithoutAnyExtensionWorks) {
  Instance in(tools::clap_host::HostOptions{false, false, false, false, false});
  ASSERT_NE(in.plugin, nullptr);
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  EXPECT_EQ(in.latency(), 3888u);
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  tools::clap_host::AudioBlock block(2, 128, 2);
  tools::clap_host::EventList events;
  events.param_value(64, param_id("bypass"), 1.0);
  const clap_process_t p = block.process(events.in(), nullptr);
  EXPECT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(in.value("bypass"), 1.0);
  in.plugin->stop_processing(in.plugin);
  in.plugin->deactivate(in.plugin);
}

TEST_F(ModuleTest, TailIsZeroAfterStartAndInfiniteAfterABlock) {
  Instance in;
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  EXPECT_EQ(in.tail(), 0u);
  tools::clap_host::AudioBlock block(2, 32, 2);
  tools::clap_host::EventList none;
  const clap_process_t p = block.process(none.in(), nullptr);
  EXPECT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(in.tail(), std::numeric_limits<uint32_t>::max());
  in.plugin->stop_processing(in.plugin);
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  EXPECT_EQ(in.tail(), 0u);
}

TEST_F(ModuleTest, ProcessingDelaysTheInputByTheLatencyInPlaceOrNot) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "separate buffers");
    Instance in;
    ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
    ASSERT_TRUE(in.plugin->start_processing(in.plugin));
    settle_bypassed(in, 2, 48000.0);
    const uint32_t latency = in.latency();
    tools::clap_host::AudioBlock block(2, latency + 100, 2, in_place);
    for (uint32_t i = 0; i < 100; ++i) {
      block.in(0)[i] = 0.01f * static_cast<float>(i + 1);
      block.in(1)[i] = -0.005f * static_cast<float>(i + 1);
    }
    tools::clap_host::EventList events;
    events.param_value(50, param_id("output"), 0.25);  // cuts the block; the delay runs on
    tools::clap_host::OutputEvents out;
    const clap_process_t p = block.process(events.in(), out.out());
    ASSERT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_NEAR(block.out(0)[latency + i], 0.01f * static_cast<float>(i + 1), kBypassTolerance) << i;
      ASSERT_NEAR(block.out(1)[latency + i], -0.005f * static_cast<float>(i + 1), kBypassTolerance) << i;
    }
    EXPECT_EQ(in.value("output"), 0.25);
    EXPECT_TRUE(out.events.empty());  // the host's own automation is not sent back
  }
}

TEST_F(ModuleTest, FlushAppliesValuesWithoutProcessing) {
  Instance in;
  tools::clap_host::EventList events;
  events.param_value(0, param_id("gate"), 0.25);
  events.param_value(0, param_id("scale"), 3.0);
  events.param_value(0, param_id("kick_duck"), 0.5, 9);  // foreign space: ignored
  tools::clap_host::OutputEvents out;
  in.params()->flush(in.plugin, events.in(), out.out());
  EXPECT_EQ(in.value("gate"), 0.25);
  EXPECT_EQ(in.value("scale"), 3.0);
  EXPECT_EQ(in.value("kick_duck"), 0.25);
  EXPECT_TRUE(out.events.empty());
  in.params()->flush(in.plugin, nullptr, nullptr);  // both lists may be missing
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  in.params()->flush(in.plugin, events.in(), out.out());  // active but not processing
  EXPECT_EQ(in.value("gate"), 0.25);
}

TEST_F(ModuleTest, ModulationChangesNotTheValueTheHostReadsBack) {
  Instance in;
  tools::clap_host::EventList events;
  events.param_mod(0, param_id("level"), 0.2);
  in.params()->flush(in.plugin, events.in(), nullptr);
  EXPECT_NEAR(in.value("level"), 0.7, 1e-6);
}

TEST_F(ModuleTest, NullPointersAreRefusedNotFollowed) {
  Instance in;
  ASSERT_TRUE(tools::clap_host::activate(in.host, in.plugin, 48000));
  ASSERT_TRUE(in.plugin->start_processing(in.plugin));
  EXPECT_EQ(in.plugin->process(in.plugin, nullptr), CLAP_PROCESS_ERROR);

  tools::clap_host::AudioBlock block(2, 64);  // no sidechain buffer at all
  const clap_process_t p = block.process(nullptr, nullptr);
  EXPECT_EQ(in.plugin->process(in.plugin, &p), CLAP_PROCESS_CONTINUE);

  clap_process_t bare = p;  // no buffers at all
  bare.audio_inputs = nullptr;
  bare.audio_outputs = nullptr;
  bare.audio_inputs_count = 0;
  bare.audio_outputs_count = 0;
  EXPECT_EQ(in.plugin->process(in.plugin, &bare), CLAP_PROCESS_CONTINUE);

  tools::clap_host::AudioBlock empty_side(2, 64, 0);  // a sidechain buffer with zero channels
  const clap_process_t q = empty_side.process(nullptr, nullptr);
  EXPECT_EQ(in.plugin->process(in.plugin, &q), CLAP_PROCESS_CONTINUE);

  clap_process_t zero = p;
  zero.frames_count = 0;
  EXPECT_EQ(in.plugin->process(in.plugin, &zero), CLAP_PROCESS_CONTINUE);

  const auto* params = in.params();
  EXPECT_EQ(params->count(nullptr), 0u);
  EXPECT_EQ(in.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(nullptr), 0u);
  EXPECT_EQ(in.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS)->count(nullptr, true), 0u);
  clap_plugin_t forged{};  // a plug-in record that is not one of this module's
  EXPECT_EQ(params->count(&forged), 0u);
  in.plugin->stop_processing(in.plugin);
}

// What a host stores in a project, and gets back, through the module.
TEST_F(ModuleTest, StateSavesLoadsAndReSavesTheSameBytes) {
  const std::string fresh(test::kFreshState);
  auto save = [](const Instance& in, uint64_t chunk) {
    tools::clap_host::MemoryOStream out(chunk);
    EXPECT_TRUE(in.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(in.plugin, out.stream()));
    return out.bytes;
  };
  Instance a;
  ASSERT_TRUE(tools::clap_host::activate(a.host, a.plugin, 48000));
  const auto bytes = save(a, 3);  // the host's stream takes 3 bytes per call
  ASSERT_EQ(bytes.size(), 8 + fresh.size());
  uint64_t length = 0;
  for (int i = 7; i >= 0; --i) length = (length << 8) | bytes[static_cast<size_t>(i)];
  EXPECT_EQ(length, fresh.size());
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end()), fresh);

  tools::clap_host::EventList events;
  events.param_value(0, param_id("split"), 0.75);
  events.param_value(0, param_id("mode"), 1.0);
  events.param_value(0, param_id("note"), 30.0);
  a.params()->flush(a.plugin, events.in(), nullptr);
  const auto changed = save(a, UINT64_MAX);

  Instance b;
  ASSERT_TRUE(tools::clap_host::activate(b.host, b.plugin, 48000));
  tools::clap_host::MemoryIStream in(changed, 5);
  ASSERT_TRUE(b.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(b.plugin, in.stream()));
  EXPECT_EQ(save(b, 7), changed);
  EXPECT_NEAR(b.value("split"), 0.75, 1e-6);
  EXPECT_EQ(b.value("mode"), 1.0);
  EXPECT_EQ(b.value("note"), 30.0);
  EXPECT_FALSE(b.host.rescans.empty());  // the host is told to reread the values

  // A document that announces more bytes than it holds changes nothing.
  auto truncated = changed;
  truncated.resize(truncated.size() - 10);
  Instance c;
  tools::clap_host::MemoryIStream short_in(truncated);
  EXPECT_FALSE(c.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(c.plugin, short_in.stream()));
  EXPECT_EQ(save(c, UINT64_MAX), bytes);
}

}  // namespace
