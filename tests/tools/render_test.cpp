// sarnet-render run as a program against a fake CLAP module that logs what its host did.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/signals.h"

namespace fs = std::filesystem;

namespace {

using Channels = std::vector<std::vector<float>>;

struct Wav {
  int rate = 0;
  int format = 0;
  Channels channels;
};

void write_wav(const fs::path& path, const Channels& ch, int rate, int subtype = SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(ch.size());
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> inter(ch[0].size() * ch.size());
  for (size_t i = 0; i < ch[0].size(); ++i) {
    for (size_t c = 0; c < ch.size(); ++c) inter[i * ch.size() + c] = ch[c][i];
  }
  sf_writef_float(f, inter.data(), static_cast<sf_count_t>(ch[0].size()));
  sf_close(f);
}

Wav read_wav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  Wav w;
  if (f == nullptr) return w;
  std::vector<float> inter(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, inter.data(), info.frames);
  sf_close(f);
  w.rate = info.samplerate;
  w.format = info.format;
  w.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(info.frames)));
  for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i) {
    for (size_t c = 0; c < w.channels.size(); ++c) w.channels[c][i] = inter[i * w.channels.size() + c];
  }
  return w;
}

// A Standard MIDI File built event by event: delta ticks and raw bytes.
struct SmfTrack {
  std::vector<uint8_t> bytes;
  void event(uint32_t delta, std::initializer_list<uint8_t> data) {
    uint8_t vlq[5];
    int n = 0;
    vlq[n++] = delta & 0x7F;
    while ((delta >>= 7) != 0) vlq[n++] = static_cast<uint8_t>(0x80 | (delta & 0x7F));
    while (n > 0) bytes.push_back(vlq[--n]);
    bytes.insert(bytes.end(), data);
  }
};

void write_smf(const fs::path& path, uint16_t ppq, const std::vector<SmfTrack>& tracks) {
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks.size()),
                            static_cast<uint8_t>(ppq >> 8), static_cast<uint8_t>(ppq & 0xFF)};
  for (auto t : tracks) {
    t.event(0, {0xFF, 0x2F, 0x00});
    const auto n = static_cast<uint32_t>(t.bytes.size());
    b.insert(b.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    b.insert(b.end(), t.bytes.begin(), t.bytes.end());
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
  std::string log;  // what the fake module saw
};

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sarnet-render-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path at(const std::string& name) const { return dir_ / name; }

  // Runs the tool with the fake module unless `args` names another; `env` goes before it.
  ToolRun run(const std::string& args, const std::string& env = "", bool with_fake = true) const {
    const fs::path log = at("fake.log");
    const fs::path out = at("stdout.txt");
    const fs::path err = at("stderr.txt");
    fs::remove(log);
    // The real module keeps its diagnostic log under XDG_STATE_HOME: here, the test's folder.
    const std::string cmd = "XDG_STATE_HOME=" + at("state").string() + " FAKE_CLAP_LOG=" + log.string() + " " + env +
                            " " + SARNET_RENDER_EXE + " " +
                            (with_fake ? std::string("--plugin ") + FAKE_PLUGIN + " " : "") + args + " 2> " +
                            err.string() + " > " + out.string();
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err), slurp(log)};
  }

  fs::path dir_;
};

Channels noise_channels(size_t channels, size_t frames, unsigned seed) {
  Channels ch(channels, std::vector<float>(frames));
  uint32_t x = seed;
  for (auto& c : ch) {
    for (auto& s : c) {
      x = x * 1664525u + 1013904223u;
      s = static_cast<float>(x >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
  }
  return ch;
}

TEST_F(RenderTool, AlignedOutputIsTheInputAndUnalignedIsDelayedByTheLatency) {
  struct Case {
    size_t channels;
    int rate;
    int block;
    uint32_t latency;      // the fake's: rate / 160
    const char* selected;  // port configuration the tool must choose
  };
  const Case cases[] = {
      {1, 48000, 512, 300, "select 1"},
      {2, 48000, 512, 300, "select 0"},
      {2, 44100, 100, 275, "select 0"},  // latency not a multiple of the block
      {1, 44100, 4096, 275, "select 1"},  // one block longer than the latency
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch, " + std::to_string(c.rate) + " Hz, block " + std::to_string(c.block));
    const Channels in = noise_channels(c.channels, 3001, 7);
    write_wav(at("in.wav"), in, c.rate);
    const std::string block = " --block " + std::to_string(c.block);

    ToolRun r = run(at("in.wav").string() + " " + at("aligned.wav").string() + " --align --force" + block);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_starting(r.log, "select"), std::vector<std::string>{c.selected});
    EXPECT_EQ(lines_starting(r.log, "activate"),
              std::vector<std::string>{"activate " + std::to_string(c.rate) + " 1 " + std::to_string(c.block)});
    EXPECT_EQ(lines_starting(r.log, "in_place"), std::vector<std::string>{"in_place 1"});
    // The extra silence that pushes the last input frames out is fed too.
    EXPECT_EQ(lines_starting(r.log, "frames"), std::vector<std::string>{"frames " + std::to_string(3001 + c.latency)});
    const Wav aligned = read_wav(at("aligned.wav"));
    EXPECT_EQ(aligned.rate, c.rate);
    EXPECT_EQ(aligned.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(aligned.channels, in);

    r = run(at("in.wav").string() + " " + at("late.wav").string() + " --force" + block);
    ASSERT_EQ(r.code, 0) << r.err;
    const Wav late = read_wav(at("late.wav"));
    ASSERT_EQ(late.channels.size(), c.channels);
    for (size_t ch = 0; ch < c.channels; ++ch) {
      ASSERT_EQ(late.channels[ch].size(), in[ch].size());
      for (size_t i = 0; i < c.latency; ++i) ASSERT_EQ(late.channels[ch][i], 0.0f) << i;
      for (size_t i = c.latency; i < in[ch].size(); ++i) ASSERT_EQ(late.channels[ch][i], in[ch][i - c.latency]) << i;
    }
  }
}

TEST_F(RenderTool, KickGoesIntoTheSidechainWithTheConfigurationsChannels) {
  const size_t n = 2000;
  struct Case {
    size_t in_channels, kick_channels, kick_frames;
  };
  const Case cases[] = {{2, 1, n}, {1, 2, n}, {2, 2, n / 2}, {1, 1, n * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kick_channels) + "-channel kick into " + std::to_string(c.in_channels) + " channels");
    const Channels in = noise_channels(c.in_channels, n, 3);
    const Channels kick = noise_channels(c.kick_channels, c.kick_frames, 11);
    write_wav(at("in.wav"), in, 48000);
    write_wav(at("kick.wav"), kick, 48000);
    const ToolRun r = run(at("in.wav").string() + " " + at("out.wav").string() + " --force --align --kick " + at("kick.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    const Wav out = read_wav(at("out.wav"));
    ASSERT_EQ(out.channels.size(), c.in_channels);
    for (size_t ch = 0; ch < c.in_channels; ++ch) {
      for (size_t i = 0; i < n; ++i) {
        float k = 0.0f;  // a kick shorter than the input is followed by silence
        if (i < c.kick_frames) {
          k = c.kick_channels == c.in_channels ? kick[ch][i]
              : c.kick_channels == 1          ? kick[0][i]
                                              : 0.5f * (kick[0][i] + kick[1][i]);
        }
        ASSERT_NEAR(out.channels[ch][i], in[ch][i] + k, 1e-6f) << "channel " << ch << " frame " << i;
      }
    }
  }
}

TEST_F(RenderTool, ParametersAreSetByIdOrNameThroughThePluginsTextsAtFrameZero) {
  write_wav(at("in.wav"), noise_channels(1, 1500, 1), 48000);
  const ToolRun r = run(at("in.wav").string() + " " + at("out.wav").string() +
                    " --set split=80 --set mode=Enhance --set 'sub level=-12 dBFS' --set octave=-1 --set retrigger=off");
  ASSERT_EQ(r.code, 0) << r.err;
  // Host units: normalized for continuous parameters, steps for stepped ones. split is skewed
  // (80 Hz is half way); octave -1 is step 1 of -2..1.
  EXPECT_EQ(lines_starting(r.log, "param"), (std::vector<std::string>{
                                                "param 109648666 0.500000 0",
                                                "param 3357091 1.000000 0",
                                                "param 102865796 0.600000 0",
                                                "param 1125333424 1.000000 0",
                                                "param 1126397989 0.000000 0",
                                            }));
}

TEST_F(RenderTool, ParameterMistakesAreClearErrors) {
  write_wav(at("in.wav"), noise_channels(1, 1000, 1), 48000);
  const struct {
    const char* set;
    const char* message;
  } cases[] = {
      {"splitt=80", "unknown parameter 'splitt'; valid ids: source, note, scale, bends, mode, level, split,"},
      {"split=90Hz", "'90Hz' is not a valid value for split (Split); its default reads '90 Hz'"},
      {"mode=enhance", "'enhance' is not a valid value for mode (Mode)"},
      {"split", "--set takes ID=TEXT"},
      {"=80", "--set takes ID=TEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const ToolRun r = run(at("in.wav").string() + " " + at("out.wav").string() + " --set '" + c.set + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out.wav")));
  }
}

// 120 bpm, 480 ticks per quarter: one tick is 50 frames at 48 kHz; after the tempo doubles at
// tick 20, 25 frames.
void write_test_midi(const fs::path& path) {
  SmfTrack tempo;
  tempo.event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us per quarter
  tempo.event(20, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250000 us per quarter
  SmfTrack bass;
  bass.event(0, {0x90, 40, 100});     // frame 0
  bass.event(10, {0x80, 40, 64});     // frame 500, first frame of the second block
  bass.event(0, {0x90, 45, 90});      // frame 500, after the off
  bass.event(1, {0xB0, 7, 100});      // a controller: not a note
  bass.event(0, {45, 0});             // running status on the controller: skipped too
  bass.event(0, {0x90, 45, 0});       // frame 550: velocity 0 is a note off
  bass.event(29, {0x91, 47, 127});    // tick 40: frame 1000 + 20 * 25 = 1500, channel 2
  bass.event(10, {0x81, 47, 0});      // tick 50: frame 1750
  SmfTrack drums;
  drums.event(2, {0x99, 36, 110});    // frame 100, channel 10
  drums.event(1, {0x89, 36, 0});      // frame 150
  write_smf(path, 480, {tempo, bass, drums});
}

TEST_F(RenderTool, MidiNotesArriveAtTheirFramesInEitherDialect) {
  write_wav(at("in.wav"), noise_channels(1, 2000, 1), 48000);
  write_test_midi(at("notes.mid"));
  const std::string base = at("in.wav").string() + " " + at("out.wav").string() + " --force --block 500 --midi " +
                           at("notes.mid").string();

  ToolRun r = run(base);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(lines_starting(r.log, "event out of order").empty());
  EXPECT_EQ(lines_starting(r.log, "note"), (std::vector<std::string>{
                                               "note_on 0 40 0.7874 0",
                                               "note_on 9 36 0.8661 100",
                                               "note_off 9 36 0.0000 150",
                                               "note_off 0 40 0.5039 500",
                                               "note_on 0 45 0.7087 500",
                                               "note_off 0 45 0.0000 550",
                                               "note_on 1 47 1.0000 1500",
                                               "note_off 1 47 0.0000 1750",
                                           }));

  // Aligned rendering keeps notes on the input's time line; the channel filter drops the rest.
  r = run(base + " --align --midi-channel 1", "FAKE_CLAP_DIALECT=midi");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(lines_starting(r.log, "note").empty());
  EXPECT_EQ(lines_starting(r.log, "midi"), (std::vector<std::string>{
                                               "midi 90 40 100 0",
                                               "midi 80 40 64 500",
                                               "midi 90 45 90 500",
                                               "midi 80 45 0 550",
                                           }));

  r = run(base, "FAKE_CLAP_DIALECT=none");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no note input"), std::string::npos) << r.err;
}

TEST_F(RenderTool, NothingIsOverwrittenWithoutForce) {
  write_wav(at("in.wav"), noise_channels(2, 1000, 1), 48000);
  std::ofstream(at("out.wav")) << "keep me";
  ToolRun r = run(at("in.wav").string() + " " + at("out.wav").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("output '" + at("out.wav").string() + "' exists; pass --force"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("out.wav")), "keep me");
  EXPECT_TRUE(r.log.empty()) << "the plug-in was loaded before the output was checked";

  r = run(at("in.wav").string() + " " + at("out.wav").string() + " --force");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_wav(at("out.wav")).channels.size(), 2u);
  EXPECT_FALSE(fs::exists(at("out.wav.partial")));
}

TEST_F(RenderTool, BadFilesAndModulesAreClearErrors) {
  write_wav(at("in.wav"), noise_channels(1, 1000, 1), 48000);
  write_wav(at("three.wav"), noise_channels(3, 1000, 1), 48000);
  write_wav(at("slow.wav"), noise_channels(1, 1000, 1), 4000);
  write_wav(at("kick44.wav"), noise_channels(1, 1000, 1), 44100);
  std::ofstream(at("text.wav")) << "not audio";
  const std::string out = " " + at("out.wav").string();
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {at("missing.wav").string() + out, "cannot read input '" + at("missing.wav").string() + "'"},
      {at("text.wav").string() + out, "cannot read input '" + at("text.wav").string() + "'"},
      {at("three.wav").string() + out, "has 3 channels; only mono and stereo"},
      {at("in.wav").string() + out + " --kick " + at("three.wav").string(), "kick '" + at("three.wav").string() + "' has 3 channels"},
      {at("in.wav").string() + out + " --kick " + at("kick44.wav").string(), "the kick runs at 44100 Hz but the input at 48000 Hz"},
      {at("in.wav").string() + out + " --midi " + at("text.wav").string(), "cannot read MIDI file '" + at("text.wav").string() + "'"},
      {at("slow.wav").string() + out, "refused to activate at 4000 Hz"},
      {at("in.wav").string(), "INPUT and OUTPUT are required"},
      {at("in.wav").string() + " " + at("no/such/folder.wav").string(), "cannot write output '" + at("no/such/folder.wav").string() + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("sarnet-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out.wav")));
  }
  const ToolRun r = run("--plugin " + at("text.wav").string() + " " + at("in.wav").string() + out, "", false);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot load plug-in module '" + at("text.wav").string() + "'"), std::string::npos) << r.err;
}

TEST_F(RenderTool, HelpShowsTheUsageAndUnknownOptionsAreRefused) {
  ToolRun r = run("--help", "", false);
  EXPECT_EQ(r.code, 0);
  const std::string& help = r.out;
  EXPECT_NE(help.find("Usage: sarnet-render [OPTIONS] [INPUT] [OUTPUT]"), std::string::npos) << help;
  EXPECT_NE(help.find("--align"), std::string::npos);
  r = run("--frobnicate", "", false);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos) << r.err;
}

#ifdef SARNET_MODULE
// The real module, loaded from the default path the tool was built with: its reported
// latency is what --align removes, so a click comes out where it went in.
TEST_F(RenderTool, TheBuiltModuleIsTheDefaultAndAlignRemovesItsLatency) {
  const struct {
    size_t channels;
    int rate;
    size_t latency;  // the engine's lookahead at this rate
  } cases[] = {{1, 48000, 3888}, {2, 48000, 3888}, {2, 44100, 3585}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch, " + std::to_string(c.rate) + " Hz");
    const size_t click = 5000;
    Channels in(c.channels, std::vector<float>(20000, 0.0f));
    for (auto& ch : in) ch[click] = 0.9f;
    write_wav(at("click.wav"), in, c.rate);
    for (const bool align : {true, false}) {
      const ToolRun r = run(at("click.wav").string() + " " + at("out.wav").string() + " --force" + (align ? " --align" : ""),
                            "", false);
      ASSERT_EQ(r.code, 0) << r.err;
      const Wav out = read_wav(at("out.wav"));
      ASSERT_EQ(out.channels.size(), c.channels);
      for (const auto& ch : out.channels) {
        ASSERT_EQ(ch.size(), in[0].size());
        size_t loudest = 0;
        for (size_t i = 0; i < ch.size(); ++i) {
          if (std::fabs(ch[i]) > std::fabs(ch[loudest])) loudest = i;
        }
        // The click's energy lies far above the split, where the crossover's all-pass adds a
        // delay of a sample or two at most.
        const size_t expected = click + (align ? 0 : c.latency);
        EXPECT_NEAR(static_cast<double>(loudest), static_cast<double>(expected), 2.0) << (align ? "aligned" : "as is");
      }
    }
  }
}

// A MIDI note through the real module with the pitch source and level set by text: the sine
// is on the note's key and level and sits where the note sits in the file.
TEST_F(RenderTool, MidiNoteAndTextSettingsReachTheBuiltModule) {
  const int rate = 48000;
  write_wav(at("silence.wav"), Channels(1, std::vector<float>(rate, 0.0f)), rate);
  SmfTrack track;  // 120 bpm, 480 ticks per quarter: 50 frames per tick
  track.event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  track.event(240, {0x90, 33, 100});  // A1 (55 Hz) at frame 12000
  track.event(480, {0x80, 33, 0});    // off at frame 36000
  write_smf(at("a1.mid"), 480, {track});
  const ToolRun r = run(at("silence.wav").string() + " " + at("out.wav").string() + " --align --midi " +
                            at("a1.mid").string() + " --set source=MIDI --set 'level=-12 dBFS'",
                        "", false);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<float> y = read_wav(at("out.wav")).channels.at(0);
  ASSERT_EQ(y.size(), static_cast<size_t>(rate));
  size_t first = 0;
  while (first < y.size() && std::fabs(y[first]) < 1e-4f) ++first;
  // The sine starts at phase 0 with a short attack: audible within a few frames of the note.
  EXPECT_GE(first, 12000u);
  EXPECT_LE(first, 12010u);
  const test::Measure held = test::measure(y.data() + 14000, 20000);
  EXPECT_NEAR(held.peak_db, -12.0f, 0.05f);
  size_t crossings = 0;
  for (size_t i = 14001; i < 34000; ++i) crossings += (y[i - 1] < 0.0f && y[i] >= 0.0f) ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(crossings), 55.0 * 20000 / rate, 1.0);  // 55 Hz, not an octave off
  // Released after the note-off: silent well before the end of the file.
  EXPECT_LT(test::measure(y.data() + 40000, 8000).peak, 1e-4f);
}
#endif

}  // namespace
