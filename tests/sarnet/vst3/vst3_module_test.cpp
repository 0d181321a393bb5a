// The built VST 3 module, loaded as a host loads it, against the built CLAP module: the same
// plug-in through both formats. Class and buses, the two layouts, every parameter's name,
// steps, default and texts both ways, the processed audio with automation points and notes,
// the saved state byte for byte, refused states, latency and tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/module.h"
#include "clap_host/streams.h"
#include "common/clap/clap.h"
#include "sarnet/built_module.h"
#include "vst3_host/module.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using namespace vst3;
using tools::vst3_host::Block;
using tools::vst3_host::Instance;
using tools::vst3_host::narrow;
using tools::vst3_host::widen;

tools::vst3_host::Module& vst3_module() {
  static auto* m = [] {
    test::built_module();  // the log folder
    return new tools::vst3_host::Module(SARNET_VST3_PATH);
  }();
  return *m;
}

// The CLAP module's instance, activated, for comparisons.
struct ClapInstance {
  tools::clap_host::Host host;
  const clap_plugin_t* p = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_state_t* state = nullptr;
  explicit ClapInstance(double rate = 0, uint32_t block = 4096, bool mono = false) {
    const clap_plugin_factory_t* f = test::built_module().factory();
    p = f->create_plugin(f, host.host(), test::kPluginId);
    p->init(p);
    params = tools::clap_host::extension<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
    state = tools::clap_host::extension<clap_plugin_state_t>(p, CLAP_EXT_STATE);
    if (mono) {
      const auto* configs =
          tools::clap_host::extension<clap_plugin_audio_ports_config_t>(p, CLAP_EXT_AUDIO_PORTS_CONFIG);
      configs->select(p, 1);
    }
    if (rate > 0) {
      tools::clap_host::activate(host, p, rate, 1, block);
      p->start_processing(p);
    }
  }
  ~ClapInstance() {
    p->deactivate(p);
    p->destroy(p);
  }
  clap_param_info_t info(uint32_t index) const {
    clap_param_info_t i{};
    params->get_info(p, index, &i);
    return i;
  }
  std::vector<uint8_t> save() const {
    tools::clap_host::MemoryOStream out;
    state->save(p, out.stream());
    return out.bytes;
  }
};

TEST(Vst3Module, TheFactoryListsOneAudioEffectClass) {
  ASSERT_TRUE(vst3_module().ok()) << vst3_module().error();
  IPluginFactory* f = vst3_module().factory();
  PFactoryInfo fi{};
  ASSERT_EQ(f->get_factory_info(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "Wendmark");
  EXPECT_EQ(fi.flags & PFactoryInfo::kUnicode, PFactoryInfo::kUnicode);
  ASSERT_EQ(f->count_classes(), 1);
  IPluginFactory3* f3 = vst3_module().factory3();
  ASSERT_NE(f3, nullptr);
  PClassInfo2 c2{};
  ASSERT_EQ(f3->get_class_info2(0, &c2), kResultOk);
  EXPECT_STREQ(c2.name, "Sarnet");
  EXPECT_STREQ(c2.vendor, "Wendmark");
  EXPECT_STREQ(c2.version, "0.4.0");
  EXPECT_STREQ(c2.category, "Audio Module Class");
  EXPECT_STREQ(c2.sub_categories, "Fx|Bass");
  EXPECT_EQ(c2.cardinality, kManyInstances);
  EXPECT_EQ(std::memcmp(c2.cid, make_uid(0x9F4518A0, 0x803DAD39, 0xABDD3063, 0xC1D5C755).data(), 16), 0);
  PClassInfoW cw{};
  ASSERT_EQ(f3->get_class_info_unicode(0, &cw), kResultOk);
  EXPECT_EQ(narrow(cw.name), "Sarnet");
  EXPECT_EQ(narrow(cw.vendor), "Wendmark");
  EXPECT_EQ(narrow(cw.version), "0.4.0");
  EXPECT_EQ(f3->get_class_info2(1, &c2), kInvalidArgument);
  EXPECT_EQ(f3->get_class_info(0, nullptr), kInvalidArgument);

  void* obj = reinterpret_cast<void*>(1);
  const Uid other = make_uid(1, 2, 3, 4);
  EXPECT_EQ(f->create_instance(other.data(), kIComponentIid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(f->create_instance(nullptr, kIComponentIid.data(), &obj), kInvalidArgument);
  const Uid cid = vst3_module().class_id();
  EXPECT_EQ(f->create_instance(cid.data(), kIPlugViewIid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Module, OneComponentIsProcessorAndControllerWithTheBusesOfTheClapModule) {
  Instance v(vst3_module());
  ASSERT_TRUE(v.ok());
  TUID controller{};
  EXPECT_EQ(v.component->get_controller_class_id(controller), kResultFalse);
  struct Bus {
    MediaType type;
    BusDirection dir;
    int32_t index;
    const char* name;
    BusType bus_type;
    int32_t channels;
  };
  const Bus buses[] = {
      {kAudio, kInput, 0, "Input", kMain, 2},
      {kAudio, kInput, 1, "Kick", kAux, 2},
      {kAudio, vst3::kOutput, 0, "Output", kMain, 2},
      {kEvent, kInput, 0, "Note Input", kMain, 16},
  };
  EXPECT_EQ(v.component->get_bus_count(kAudio, kInput), 2);
  EXPECT_EQ(v.component->get_bus_count(kAudio, vst3::kOutput), 1);
  EXPECT_EQ(v.component->get_bus_count(kEvent, kInput), 1);
  EXPECT_EQ(v.component->get_bus_count(kEvent, vst3::kOutput), 0);
  for (const Bus& b : buses) {
    BusInfo info{};
    ASSERT_EQ(v.component->get_bus_info(b.type, b.dir, b.index, info), kResultOk) << b.name;
    EXPECT_EQ(narrow(info.name), b.name);
    EXPECT_EQ(info.bus_type, b.bus_type) << b.name;
    EXPECT_EQ(info.channel_count, b.channels) << b.name;
    EXPECT_EQ(info.flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive) << b.name;
  }
  BusInfo info{};
  EXPECT_EQ(v.component->get_bus_info(kAudio, kInput, 2, info), kInvalidArgument);
  EXPECT_EQ(v.component->get_bus_info(kEvent, vst3::kOutput, 0, info), kInvalidArgument);
}

TEST(Vst3Module, TheTwoLayoutsAreTakenAndEveryOtherArrangementRefused) {
  Instance v(vst3_module());
  ASSERT_TRUE(v.ok());
  constexpr SpeakerArrangement S = speaker::kStereo, M = speaker::kMono, Q = 0xF;
  struct Case {
    std::vector<SpeakerArrangement> in, out;
    tresult result;
    int32_t channels_after;
  };
  const Case cases[] = {
      {{M, M}, {M}, kResultTrue, 1},  {{S, S}, {S}, kResultTrue, 2},     {{S, M}, {S}, kResultFalse, 2},
      {{M, S}, {M}, kResultFalse, 2}, {{S}, {S}, kResultFalse, 2},       {{S, S}, {M}, kResultFalse, 2},
      {{Q, Q}, {Q}, kResultFalse, 2}, {{S, S, S}, {S}, kResultFalse, 2}, {{M, M}, {M}, kResultTrue, 1},
      {{0, 0}, {0}, kResultFalse, 1},
  };
  for (const Case& c : cases) {
    auto in = c.in;
    auto out = c.out;
    EXPECT_EQ(v.processor->set_bus_arrangements(in.data(), static_cast<int32_t>(in.size()), out.data(),
                                                static_cast<int32_t>(out.size())),
              c.result);
    SpeakerArrangement a = 0;
    ASSERT_EQ(v.processor->get_bus_arrangement(kInput, 1, a), kResultOk);
    BusInfo info{};
    v.component->get_bus_info(kAudio, vst3::kOutput, 0, info);
    EXPECT_EQ(info.channel_count, c.channels_after);
    EXPECT_EQ(a, c.channels_after == 1 ? M : S);
  }
  EXPECT_EQ(v.processor->set_bus_arrangements(nullptr, 2, nullptr, 1), kResultFalse);
  EXPECT_EQ(v.processor->can_process_sample_size(kSample32), kResultTrue);
  EXPECT_EQ(v.processor->can_process_sample_size(kSample64), kResultFalse);
}

TEST(Vst3Module, EveryParameterHasTheClapModulesNameStepsDefaultAndTexts) {
  Instance v(vst3_module());
  ClapInstance c;
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v.controller->get_parameter_count(), 24);
  int bypass_params = 0;
  for (int32_t i = 0; i < 24; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(v.controller->get_parameter_info(i, info), kResultOk);
    const clap_param_info_t ci = c.info(static_cast<uint32_t>(i));
    const double span = ci.max_value;  // CLAP's host units: the step count, or 1
    EXPECT_EQ(info.id, ci.id);
    EXPECT_EQ(narrow(info.title), ci.name);
    EXPECT_EQ(info.step_count, (ci.flags & CLAP_PARAM_IS_STEPPED) != 0 ? static_cast<int32_t>(span) : 0) << ci.name;
    EXPECT_DOUBLE_EQ(info.default_normalized_value * span, ci.default_value) << ci.name;
    EXPECT_DOUBLE_EQ(v.controller->get_param_normalized(info.id) * span, ci.default_value) << ci.name;
    EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, (ci.flags & CLAP_PARAM_IS_BYPASS) != 0) << ci.name;
    EXPECT_NE(info.flags & ParameterInfo::kCanAutomate, 0);
    bypass_params += (info.flags & ParameterInfo::kIsBypass) != 0;
    for (double n : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
      const double host_n = info.step_count > 0 ? std::round(n * info.step_count) / info.step_count : n;
      String128 text{};
      ASSERT_EQ(v.controller->get_param_string_by_value(info.id, host_n, text), kResultOk);
      char clap_text[256] = {};
      ASSERT_TRUE(c.params->value_to_text(c.p, ci.id, host_n * span, clap_text, sizeof clap_text));
      EXPECT_EQ(narrow(text), clap_text) << ci.name << " at " << n;
      // And back: the text read by both formats gives one value.
      std::u16string typed = widen(clap_text);
      ParamValue back = -1;
      ASSERT_EQ(v.controller->get_param_value_by_string(info.id, typed.data(), back), kResultOk) << clap_text;
      double clap_back = -1;
      ASSERT_TRUE(c.params->text_to_value(c.p, ci.id, clap_text, &clap_back));
      EXPECT_DOUBLE_EQ(back * span, clap_back) << clap_text;
    }
    // What one format refuses the other refuses too.
    for (const char* typed : {"nonsense", "", "1e999", "-"}) {
      std::u16string wide = widen(typed);
      ParamValue unused = 0;
      double clap_unused = 0;
      const bool clap_takes = c.params->text_to_value(c.p, ci.id, typed, &clap_unused);
      EXPECT_EQ(v.controller->get_param_value_by_string(info.id, wide.data(), unused) == kResultOk, clap_takes)
          << ci.name << " '" << typed << "'";
    }
  }
  EXPECT_EQ(bypass_params, 1);
  ParameterInfo info{};
  EXPECT_EQ(v.controller->get_parameter_info(24, info), kInvalidArgument);
  EXPECT_EQ(v.controller->get_parameter_info(-1, info), kInvalidArgument);
  String128 text{};
  EXPECT_EQ(v.controller->get_param_string_by_value(12345, 0.5, text), kInvalidArgument);
  EXPECT_EQ(v.controller->get_param_string_by_value(test::param_id("split"), std::nan(""), text), kResultFalse);
  EXPECT_EQ(v.controller->set_param_normalized(test::param_id("split"), INFINITY), kInvalidArgument);
  EXPECT_DOUBLE_EQ(v.controller->normalized_param_to_plain(test::param_id("level"), 1.0), 0.0);
  EXPECT_DOUBLE_EQ(v.controller->normalized_param_to_plain(test::param_id("level"), 0.0), -30.0);
  EXPECT_DOUBLE_EQ(v.controller->plain_param_to_normalized(test::param_id("octave"), 0.0), 2.0 / 3.0);
}

// One second of a low note (with its second harmonic) and a kick, in blocks of uneven sizes,
// with automation points inside the blocks and MIDI notes, through both formats.
struct Scene {
  bool mono = false;
  bool midi = false;
};

std::vector<std::vector<float>> render_vst3(const Scene& s, const std::vector<uint32_t>& blocks, uint64_t* flags) {
  Instance v(vst3_module());
  EXPECT_TRUE(v.start(48000, 4096, s.mono));
  const uint32_t ch = s.mono ? 1 : 2;
  std::vector<std::vector<float>> out(ch);
  uint64_t pos = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    Block block(ch, blocks[b]);
    for (uint32_t i = 0; i < blocks[b]; ++i) {
      const double t = static_cast<double>(pos + i) / 48000.0;
      for (uint32_t c = 0; c < ch; ++c) {
        block.in(c)[i] = static_cast<float>(0.4 * std::sin(2 * kPi * 55 * t) + 0.1 * std::sin(2 * kPi * 110 * t));
        block.side(c)[i] = std::fmod(t, 0.5) < 0.01 ? 0.8f : 0.0f;
      }
    }
    tools::vst3_host::ParamChanges params;
    tools::vst3_host::EventList events;
    if (b == 0 && s.midi) params.point(test::param_id("source"), 0, 0.5);
    params.point(test::param_id("output"), static_cast<int32_t>(blocks[b] / 3), (b % 4) / 4.0);
    params.point(test::param_id("kick_lock"), 0, b % 2 == 0 ? 1.0 : 0.0);
    params.point(test::param_id("split"), static_cast<int32_t>(blocks[b] / 2), 0.2 + 0.1 * (b % 3));
    if (s.midi) {
      events.note_on(static_cast<int32_t>(blocks[b] / 4), static_cast<int16_t>(33 + b % 5), 0.8f);
      events.note_on(static_cast<int32_t>(blocks[b] / 2), static_cast<int16_t>(33 + b % 5), 0.0f);  // an off
    }
    EXPECT_EQ(v.process(block, &params, &events), kResultOk);
    if (flags != nullptr) *flags |= block.output().silence_flags;
    for (uint32_t c = 0; c < ch; ++c) out[c].insert(out[c].end(), block.out(c).begin(), block.out(c).end());
    pos += blocks[b];
  }
  return out;
}

std::vector<std::vector<float>> render_clap(const Scene& s, const std::vector<uint32_t>& blocks) {
  ClapInstance c(48000, 4096, s.mono);
  const uint32_t ch = s.mono ? 1 : 2;
  std::vector<std::vector<float>> out(ch);
  uint64_t pos = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    tools::clap_host::AudioBlock block(ch, blocks[b], static_cast<int>(ch));
    for (uint32_t i = 0; i < blocks[b]; ++i) {
      const double t = static_cast<double>(pos + i) / 48000.0;
      for (uint32_t k = 0; k < ch; ++k) {
        block.in(k)[i] = static_cast<float>(0.4 * std::sin(2 * kPi * 55 * t) + 0.1 * std::sin(2 * kPi * 110 * t));
        block.side(k)[i] = std::fmod(t, 0.5) < 0.01 ? 0.8f : 0.0f;
      }
    }
    // The same changes in CLAP's host units (stepped parameters in whole steps), in time order.
    tools::clap_host::EventList events;
    struct Change {
      uint32_t time;
      int kind;  // 0 value, 1 note on, 2 note off
      const char* id;
      double value;
      int16_t key;
    };
    std::vector<Change> changes;
    if (b == 0 && s.midi) changes.push_back({0, 0, "source", 1.0, 0});
    changes.push_back({0, 0, "kick_lock", b % 2 == 0 ? 1.0 : 0.0, 0});
    changes.push_back({blocks[b] / 3, 0, "output", (b % 4) / 4.0, 0});
    changes.push_back({blocks[b] / 2, 0, "split", 0.2 + 0.1 * (b % 3), 0});
    if (s.midi) {
      changes.push_back({blocks[b] / 4, 1, nullptr, 0.8, static_cast<int16_t>(33 + b % 5)});
      changes.push_back({blocks[b] / 2, 2, nullptr, 0.0, static_cast<int16_t>(33 + b % 5)});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& z) {
      return a.time != z.time ? a.time < z.time : (a.kind == 0) > (z.kind == 0);
    });
    for (const Change& ch_ : changes) {
      if (ch_.kind == 0) {
        events.param_value(ch_.time, test::param_id(ch_.id), ch_.value);
      } else {
        events.note(ch_.kind == 1 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, ch_.time, ch_.key, ch_.value);
      }
    }
    const clap_process_t p = block.process(events.in(), nullptr);
    c.p->process(c.p, &p);
    for (uint32_t k = 0; k < ch; ++k) out[k].insert(out[k].end(), block.out(k).begin(), block.out(k).end());
    pos += blocks[b];
  }
  return out;
}

TEST(Vst3Module, ProcessingEqualsTheClapModulesSampleForSample) {
  const std::vector<uint32_t> blocks = {64,   480,  1000, 17,   4096, 333,  2048, 1,   4096,
                                        4096, 4096, 4096, 4096, 4096, 4096, 4096, 3000};
  const Scene scenes[] = {{false, false}, {true, false}, {false, true}};
  for (const Scene& s : scenes) {
    uint64_t flags = 0;
    const auto v = render_vst3(s, blocks, &flags);
    const auto c = render_clap(s, blocks);
    ASSERT_EQ(v.size(), c.size());
    for (size_t ch = 0; ch < v.size(); ++ch) {
      ASSERT_EQ(v[ch].size(), c[ch].size());
      size_t differing = 0;
      for (size_t i = 0; i < v[ch].size(); ++i) differing += v[ch][i] != c[ch][i];
      EXPECT_EQ(differing, 0u) << "mono " << s.mono << " midi " << s.midi << " channel " << ch;
    }
    double energy = 0;
    for (float x : v[0]) energy += double{x} * x;
    EXPECT_GT(energy, 100.0);  // the sub plays
    EXPECT_EQ(flags, 0u);      // every block held sound
  }
}

TEST(Vst3Module, TheSavedStateIsTheClapModulesByteForByte) {
  Instance v(vst3_module());
  ClapInstance c;
  ASSERT_TRUE(v.ok());
  struct Set {
    const char* id;
    double normalized;
  };
  const Set sets[] = {{"split", 0.25}, {"mode", 1.0}, {"level", 0.1}, {"octave", 1.0 / 3.0}, {"bypass", 1.0}};
  for (const Set& s : sets) {
    ASSERT_EQ(v.controller->set_param_normalized(test::param_id(s.id), s.normalized), kResultOk);
    const auto index = [&] {
      for (uint32_t i = 0; i < 24; ++i)
        if (c.info(i).id == test::param_id(s.id)) return i;
      return 0u;
    }();
    tools::clap_host::EventList e;
    e.param_value(0, test::param_id(s.id), s.normalized * c.info(index).max_value);
    tools::clap_host::OutputEvents out;
    c.params->flush(c.p, e.in(), out.out());
  }
  const std::vector<uint8_t> vst3_state = v.save();
  const std::vector<uint8_t> clap_state = c.save();
  ASSERT_GT(vst3_state.size(), 16u);
  EXPECT_EQ(vst3_state, clap_state);

  // The CLAP module's state loads into a fresh VST 3 instance, in pieces as some hosts read.
  Instance fresh(vst3_module());
  ASSERT_TRUE(fresh.load(clap_state, 7));
  EXPECT_EQ(fresh.save(), clap_state);
  EXPECT_DOUBLE_EQ(fresh.controller->get_param_normalized(test::param_id("mode")), 1.0);
  ASSERT_FALSE(fresh.handler.restarts.empty());
  EXPECT_NE(fresh.handler.restarts.back() & kParamValuesChanged, 0);
  // The controller's copy of the component state changes nothing more.
  tools::vst3_host::MemoryStream again(clap_state);
  EXPECT_EQ(fresh.controller->set_component_state(&again), kResultOk);
  EXPECT_EQ(fresh.save(), clap_state);
}

TEST(Vst3Module, AMalformedStateIsRefusedWhole) {
  Instance v(vst3_module());
  ASSERT_TRUE(v.ok());
  v.controller->set_param_normalized(test::param_id("split"), 0.75);
  const std::vector<uint8_t> before = v.save();
  const auto framed = [](const std::string& doc) {
    std::vector<uint8_t> b(8);
    uint64_t n = doc.size();
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
    b.insert(b.end(), doc.begin(), doc.end());
    return b;
  };
  std::vector<uint8_t> truncated = before;
  truncated.resize(truncated.size() - 5);
  std::vector<uint8_t> short_prefix(before.begin(), before.begin() + 4);
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      short_prefix,
      truncated,
      framed("{\"params\":{\"split\":{\"f32\":50.0}},\"fields\":{}"),
      framed("{\"params\":{\"split\":{\"f32\":50.0},\"split\":{\"f32\":60.0}},\"fields\":{}}"),
      framed("{\"params\":{\"split\":{\"f32\":null}},\"fields\":{}}"),
      framed("{\"fields\":{}}"),
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(v.load(b));
    EXPECT_EQ(v.save(), before);
  }
  EXPECT_EQ(v.component->set_state(nullptr), kInvalidArgument);
  EXPECT_EQ(v.component->get_state(nullptr), kInvalidArgument);
  EXPECT_TRUE(v.load(framed("{\"params\":{\"split\":{\"f32\":50.0}},\"fields\":{}}")));
  EXPECT_NE(v.save(), before);
}

TEST(Vst3Module, LatencyFollowsTheRateAndAChangeTheHostReadIsReported) {
  struct Case {
    double rate;
    tresult result;
    uint32_t latency;
  };
  const Case cases[] = {{48000, kResultOk, 3888},       {44100, kResultOk, 3585}, {8000, kResultOk, 0},
                        {768000, kResultOk, 0},         {7999, kResultFalse, 0},  {768001, kResultFalse, 0},
                        {std::nan(""), kResultFalse, 0}};
  for (const Case& c : cases) {
    Instance v(vst3_module());
    ProcessSetup setup{kRealtime, kSample32, 512, c.rate};
    EXPECT_EQ(v.processor->setup_processing(setup), c.result) << c.rate;
    if (c.latency > 0) {
      EXPECT_EQ(v.processor->get_latency_samples(), c.latency);
    }
    if (c.result != kResultOk) {
      EXPECT_EQ(v.component->set_active(1), kNotInitialized);
    }
    EXPECT_EQ(v.processor->get_tail_samples(), kInfiniteTail);
  }
  Instance v(vst3_module());
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  ASSERT_EQ(v.processor->setup_processing(setup), kResultOk);
  ASSERT_EQ(v.processor->get_latency_samples(), 3888u);
  setup.sample_rate = 44100;
  ASSERT_EQ(v.processor->setup_processing(setup), kResultOk);
  ASSERT_EQ(v.handler.restarts.size(), 1u);
  EXPECT_EQ(v.handler.restarts[0], kLatencyChanged);
  EXPECT_EQ(v.processor->get_latency_samples(), 3585u);
  setup.symbolic_sample_size = kSample64;
  EXPECT_EQ(v.processor->setup_processing(setup), kResultFalse);
}

TEST(Vst3Module, OddProcessCallsGetASafeAnswer) {
  Instance v(vst3_module());
  ASSERT_TRUE(v.start(48000, 512));
  ProcessData d{};
  d.num_samples = -1;
  EXPECT_EQ(v.processor->process(d), kInvalidArgument);
  d.num_samples = 0;  // a parameter flush without buffers
  tools::vst3_host::ParamChanges params;
  params.point(test::param_id("split"), 0, 0.5);
  params.point(12345, 0, 0.5);
  d.input_parameter_changes = &params;
  EXPECT_EQ(v.processor->process(d), kResultOk);
  EXPECT_DOUBLE_EQ(v.controller->get_param_normalized(test::param_id("split")), 0.5);
  // Buses without buffers, non-finite samples and values.
  Block b(2, 256);
  for (float& x : b.in(0)) x = NAN;
  b.in(1)[3] = INFINITY;
  params.clear();
  params.point(test::param_id("split"), 10, NAN);
  EXPECT_EQ(v.process(b, &params), kResultOk);
  EXPECT_DOUBLE_EQ(v.controller->get_param_normalized(test::param_id("split")), 0.5);
  ProcessData& pd = b.data(nullptr, nullptr);
  pd.num_inputs = 0;
  pd.inputs = nullptr;
  EXPECT_EQ(v.processor->process(pd), kResultOk);
  pd.num_outputs = 0;
  pd.outputs = nullptr;
  EXPECT_EQ(v.processor->process(pd), kResultOk);
}

}  // namespace
