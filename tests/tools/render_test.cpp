// sarnet-render run as a program against a fake CLAP module that logs what its host did.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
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
  std::vector<uint8_t> b = {'M',
                            'T',
                            'h',
                            'd',
                            0,
                            0,
                            0,
                            6,
                            0,
                            1,
                            0,
                            static_cast<uint8_t>(tracks.size()),
                            static_cast<uint8_t>(ppq >> 8),
                            static_cast<uint8_t>(ppq & 0xFF)};
  for (auto t : tracks) {
    t.event(0, {0xFF, 0x2F, 0x00});
    const auto n = static_cast<uint32_t>(t.bytes.size());
    b.insert(b.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    b.insert(b.end(), t.bytes.begin(), t.bytes.end());
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A FLAC file of `frames` frames of silence whose header announces `claimed` frames (the
// 36-bit total in STREAMINFO, which follows "fLaC" and the block's 4-byte header).
void write_flac_claiming(const fs::path& path, size_t frames, uint64_t claimed) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const std::vector<short> silence(frames, 0);
  sf_writef_short(f, silence.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char packed[8];  // 20 bits rate, 3 channels, 5 depth, 36 frames
  file.seekg(18);
  file.read(reinterpret_cast<char*>(packed), sizeof packed);
  packed[3] = static_cast<unsigned char>((packed[3] & 0xF0) | ((claimed >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) packed[4 + i] = static_cast<unsigned char>(claimed >> (24 - 8 * i));
  file.seekp(18);
  file.write(reinterpret_cast<const char*>(packed), sizeof packed);
}

// A MIDI file of its header and chunk headers as given, each chunk's bytes as long as the
// header says unless `body` is shorter: for files whose lengths lie.
void write_chunks(const fs::path& path, uint32_t header_length, uint16_t tracks,
                  const std::vector<std::pair<uint32_t, size_t>>& mtrk_claimed_and_held) {
  const auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd'};
  be32(b, header_length);
  b.insert(b.end(), {0, 1, 0, static_cast<uint8_t>(tracks), 0x01, 0xE0});
  for (const auto& [claimed, held] : mtrk_claimed_and_held) {
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    be32(b, claimed);
    const std::vector<uint8_t> end_of_track = {0x00, 0xFF, 0x2F, 0x00};
    for (size_t i = 0; i < held; ++i) b.push_back(end_of_track[i % 4]);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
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

  // Runs the tool with the fake module unless `args` names another; `env` goes before it. The
  // tool's standard streams and the fake's log go to run/, apart from the user's files, unless
  // `args` redirects them.
  ToolRun run(const std::string& args, const std::string& env = "", bool with_fake = true) const {
    fs::create_directories(dir_ / "run");
    const fs::path log = dir_ / "run" / "fake.log";
    const fs::path out = dir_ / "run" / "stdout.txt";
    const fs::path err = dir_ / "run" / "stderr.txt";
    fs::remove(log);
    const int status =
        std::system(command("2> " + err.string() + " > " + out.string() + " " + args, env, with_fake).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err), slurp(log)};
  }

  std::string command(const std::string& args, const std::string& env = "", bool with_fake = true) const {
    // The real module keeps its diagnostic log under XDG_STATE_HOME: here, the test's folder.
    return "cd " + dir_.string() + " && XDG_STATE_HOME=" + (dir_ / "run" / "state").string() +
           " FAKE_CLAP_LOG=" + (dir_ / "run" / "fake.log").string() + " " + env + " " + SARNET_RENDER_EXE + " " +
           (with_fake ? std::string("--plugin ") + FAKE_PLUGIN + " " : "") + args;
  }

  // Every entry under the test's folder but run/, with what it holds: a file's bytes, a link's
  // target, or its kind.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), dir_).string();
      if (rel == "run") {
        it.disable_recursion_pending();
        continue;
      }
      const auto status = it->symlink_status();
      out[rel] = fs::is_symlink(status)        ? "link to " + fs::read_symlink(it->path()).string()
                 : fs::is_regular_file(status) ? "file " + slurp(it->path())
                 : fs::is_directory(status)    ? "folder"
                                               : "other";
    }
    return out;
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
      {2, 44100, 100, 275, "select 0"},   // latency not a multiple of the block
      {1, 44100, 4096, 275, "select 1"},  // one block longer than the latency
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch, " + std::to_string(c.rate) + " Hz, block " +
                 std::to_string(c.block));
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

    EXPECT_NE(r.err.find("aligned (latency removed, as long as the input)"), std::string::npos) << r.err;

    // Without --align the tail is rendered too: every input frame comes out, one latency late.
    r = run(at("in.wav").string() + " " + at("late.wav").string() + " --force" + block);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("not aligned ("), std::string::npos) << r.err;
    const Wav late = read_wav(at("late.wav"));
    ASSERT_EQ(late.channels.size(), c.channels);
    for (size_t ch = 0; ch < c.channels; ++ch) {
      ASSERT_EQ(late.channels[ch].size(), in[ch].size() + c.latency);
      for (size_t i = 0; i < c.latency; ++i) ASSERT_EQ(late.channels[ch][i], 0.0f) << i;
      for (size_t i = c.latency; i < late.channels[ch].size(); ++i)
        ASSERT_EQ(late.channels[ch][i], in[ch][i - c.latency]) << i;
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
    const ToolRun r = run(at("in.wav").string() + " " + at("out.wav").string() + " --force --align --kick " +
                          at("kick.wav").string());
    ASSERT_EQ(r.code, 0) << r.err;
    const Wav out = read_wav(at("out.wav"));
    ASSERT_EQ(out.channels.size(), c.in_channels);
    for (size_t ch = 0; ch < c.in_channels; ++ch) {
      for (size_t i = 0; i < n; ++i) {
        float k = 0.0f;  // a kick shorter than the input is followed by silence
        if (i < c.kick_frames) {
          k = c.kick_channels == c.in_channels ? kick[ch][i]
              : c.kick_channels == 1           ? kick[0][i]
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
                        " --set split=80hz --set mode=enhance --set 'sub level=\u221212 dBFS' --set octave=\u22121 "
                        "--set retrigger=FALSE");
  ASSERT_EQ(r.code, 0) << r.err;
  // Host units: normalized for continuous parameters, steps for stepped ones. split is skewed
  // (80 Hz is half way); octave -1 is step 1 of -2..1. Choices match in any letter case, units
  // need no space, and the minus sign U+2212 the README prints is a minus.
  EXPECT_EQ(lines_starting(r.log, "param"), (std::vector<std::string>{
                                                "param 109648666 0.500000 0",
                                                "param 3357091 1.000000 0",
                                                "param 102865796 0.600000 0",
                                                "param 1125333424 1.000000 0",
                                                "param 1126397989 0.000000 0",
                                            }));
}

// 120 bpm, 480 ticks per quarter: one tick is 50 frames at 48 kHz; after the tempo doubles at
// tick 20, 25 frames.
void write_test_midi(const fs::path& path) {
  SmfTrack tempo;
  tempo.event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // 500000 us per quarter
  tempo.event(20, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250000 us per quarter
  SmfTrack bass;
  bass.event(0, {0x90, 40, 100});   // frame 0
  bass.event(10, {0x80, 40, 64});   // frame 500, first frame of the second block
  bass.event(0, {0x90, 45, 90});    // frame 500, after the off
  bass.event(1, {0xB0, 7, 100});    // a controller: not a note
  bass.event(0, {45, 0});           // running status on the controller: skipped too
  bass.event(0, {0x90, 45, 0});     // frame 550: velocity 0 is a note off
  bass.event(29, {0x91, 47, 127});  // tick 40: frame 1000 + 20 * 25 = 1500, channel 2
  bass.event(10, {0x81, 47, 0});    // tick 50: frame 1750
  SmfTrack drums;
  drums.event(2, {0x99, 36, 110});  // frame 100, channel 10
  drums.event(1, {0x89, 36, 0});    // frame 150
  write_smf(path, 480, {tempo, bass, drums});
}

TEST_F(RenderTool, MidiNotesArriveAtTheirFramesInEitherDialect) {
  write_wav(at("in.wav"), noise_channels(1, 2000, 1), 48000);
  write_test_midi(at("notes.mid"));
  const std::string base =
      at("in.wav").string() + " " + at("out.wav").string() + " --force --block 500 --midi " + at("notes.mid").string();

  // By default the drums on channel 10 stay out, and the tool says so.
  ToolRun r = run(base + " --set source=MIDI");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(lines_starting(r.log, "event out of order").empty());
  EXPECT_EQ(lines_starting(r.log, "note"), (std::vector<std::string>{
                                               "note_on 0 40 0.7874 0",
                                               "note_off 0 40 0.5039 500",
                                               "note_on 0 45 0.7087 500",
                                               "note_off 0 45 0.0000 550",
                                               "note_on 1 47 1.0000 1500",
                                               "note_off 1 47 0.0000 1750",
                                           }));
  EXPECT_NE(r.err.find("warning: skipped 1 note on MIDI channel 10 (drums) of '" + at("notes.mid").string() +
                       "'; --midi-channel all plays every channel"),
            std::string::npos)
      << r.err;

  r = run(base + " --set source=MIDI --midi-channel all");
  ASSERT_EQ(r.code, 0) << r.err;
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
  EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;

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

// The user's folder for the bad-input table: files the tool must read or leave alone.
void write_user_files(const fs::path& dir) {
  write_wav(dir / "in.wav", noise_channels(1, 1000, 1), 48000);
  write_wav(dir / "kick.wav", noise_channels(1, 1000, 2), 48000);
  write_wav(dir / "three.wav", noise_channels(3, 1000, 1), 48000);
  write_wav(dir / "slow.wav", noise_channels(1, 1000, 1), 4000);
  write_wav(dir / "kick44.wav", noise_channels(1, 1000, 1), 44100);
  write_wav(dir / "header.wav", Channels(1), 48000);
  std::ofstream(dir / "empty.wav").close();
  std::ofstream(dir / "text.wav") << "not audio";
  std::ofstream(dir / "keep.wav") << "the user's own file";
  std::ofstream(dir / "notes.mid") << "MThd";
  write_chunks(dir / "long-track.mid", 6, 2, {{0x80000000u, 4}, {4, 4}});  // libsmf asserts on it
  write_chunks(dir / "past-end.mid", 6, 1, {{400, 4}});
  write_chunks(dir / "long-header.mid", 0x7FFFFFF0u, 1, {{4, 4}});
  write_chunks(dir / "few-tracks.mid", 6, 3, {{4, 4}});
  // Sparse, one byte over the limit; kept out of the snapshot, which would read it all.
  fs::create_directories(dir / "run");
  write_chunks(dir / "run" / "big.mid", 6, 1, {{4, 4}});
  fs::resize_file(dir / "run" / "big.mid", (8u << 20) + 1);
  std::ofstream(dir / "read-only.wav") << "the user's read-only file";
  fs::permissions(dir / "read-only.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(dir / "others.wav") << "another user's file";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "others.wav").c_str(), 4321, 4321), 0);
  }
  fs::create_directories(dir / "folder");
  fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
  fs::create_symlink("in.wav", dir / "link.wav");
  fs::create_symlink("keep.wav", dir / "to-keep.wav");
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
}

// Each bad request ends with its message and exit status, and leaves every file as it was:
// nothing replaced, nothing added, no temporary file behind.
TEST_F(RenderTool, BadInputGetsAClearMessageAndChangesNoFile) {
  write_user_files(dir_);
  const struct {
    std::string args;
    int code;
    std::string message;
    bool before_loading = false;  // refused before the plug-in is loaded
  } cases[] = {
      // The output: never an input by another name, never anything but a regular file.
      {"in.wav in.wav --force", 1, "output 'in.wav' is the input 'in.wav' (the same file)", true},
      {"in.wav folder/../in.wav --force", 1, "is the input 'in.wav'", true},
      {"in.wav hard.wav --force", 1, "output 'hard.wav' is the input 'in.wav'", true},
      {"in.wav link.wav --force", 1, "output 'link.wav' is the input 'in.wav'", true},
      {"link.wav in.wav --force", 1, "output 'in.wav' is the input 'link.wav'", true},
      {"in.wav kick.wav --kick kick.wav --force", 1, "output 'kick.wav' is the kick 'kick.wav'", true},
      {"in.wav notes.mid --midi notes.mid --force", 1, "output 'notes.mid' is the MIDI file 'notes.mid'", true},
      {"- in.wav --force < in.wav", 1, "output 'in.wav' is the input '-'", true},
      {"in.wav to-keep.wav --force", 1, "output 'to-keep.wav' is a symbolic link, not a regular file; it is left alone",
       true},
      {"in.wav fifo.wav --force", 1, "output 'fifo.wav' is a FIFO, not a regular file", true},
      {"in.wav /dev/null --force", 1, "output '/dev/null' is a character device, not a regular file", true},
      {"in.wav keep.wav", 1, "output 'keep.wav' exists; pass --force to overwrite it", true},
      // --force replaces only what the user could write in place.
      {"in.wav read-only.wav --force", 1, "output 'read-only.wav' is read-only; it is left alone", true},
      {"in.wav others.wav --force", 1, "output 'others.wav' belongs to another user; it is left alone", true},
      // Standard output redirected onto an input.
      {"in.wav - >>in.wav", 1, "standard output is the input 'in.wav' (the same file)", true},
      {"- - < in.wav 1<>hard.wav", 1, "standard output is the input '-' (the same file)", true},
      {"in.wav - --kick kick.wav >>kick.wav", 1, "standard output is the kick 'kick.wav'", true},
      {"in.wav folder --force", 1, "output 'folder' is a folder", true},
      {"in.wav no/such/out.wav", 1, "cannot write output 'no/such/out.wav': its folder 'no/such' does not exist", true},
      // A folder no one can create a file in, root included.
      {"in.wav /proc/out.wav --force", 1, "cannot write output '/proc/out.wav': cannot create a file in '/proc'", true},
      {"in.wav out.mp3", 1,
       "output 'out.mp3': unknown extension '.mp3'; sarnet-render writes .wav, .flac, .aif/.aiff and .ogg", true},
      {"in.wav out", 1, "output 'out': no extension", true},
      {"in.wav out.flac --bits 32f", 1, "FLAC holds 16 or 24 bits, not 32-bit float; pass --bits 16 or --bits 24",
       true},
      // The inputs.
      {"missing.wav out.wav", 1, "cannot read input 'missing.wav': no such file", true},
      {"folder out.wav", 1, "input 'folder' is a folder, not a file", true},
      {"empty.wav out.wav", 1, "input 'empty.wav' is empty (0 bytes)", true},
      {"- out.wav < empty.wav", 1, "input '-' (standard input) is empty", true},
      {"header.wav out.wav", 1, "input 'header.wav' holds no samples (a header only)", true},
      {"text.wav out.wav", 1, "cannot read input 'text.wav'", true},
      {"three.wav out.wav", 1, "input 'three.wav' has 3 channels; only mono and stereo", true},
      {"in.wav out.wav --kick three.wav", 1, "kick 'three.wav' has 3 channels", true},
      {"in.wav out.wav --midi text.wav", 1, "cannot read MIDI file 'text.wav'", true},
      {"in.wav out.wav --midi folder", 1, "MIDI file 'folder' is a folder, not a file", true},
      {"in.wav out.wav --midi empty.wav", 1, "MIDI file 'empty.wav' is empty (0 bytes)", true},
      // Lengths are checked against the file before libsmf reads it.
      {"in.wav out.wav --midi long-track.mid", 1,
       "cannot read MIDI file 'long-track.mid': the MTrk chunk at byte 14 claims 2147483648 bytes, but 16 follow",
       true},
      {"in.wav out.wav --midi past-end.mid", 1, "the MTrk chunk at byte 14 claims 400 bytes, but 4 follow", true},
      {"in.wav out.wav --midi long-header.mid", 1, "its MThd chunk claims 2147483632 bytes; the file holds 18", true},
      {"in.wav out.wav --midi few-tracks.mid", 1, "it holds 1 of the 3 tracks its header announces", true},
      {"in.wav out.wav --midi run/big.mid", 1, "MIDI file 'run/big.mid' holds 8388609 bytes, more than the 8388608",
       true},
      {"in.wav out.wav --midi - < run/big.mid", 1, "MIDI file '-' (standard input) holds more than 8388608 bytes",
       true},
      // Audio past --max-frames, read or piped.
      {"in.wav out.wav --max-frames 999", 1,
       "input 'in.wav' holds more than 999 frames, the most sarnet-render reads (--max-frames)", true},
      {"- out.wav --max-frames 100 < in.wav", 1, "input '-' (standard input) holds more than 800 bytes", true},
      {"in.wav out.wav --kick kick44.wav", 1, "the kick runs at 44100 Hz but the input at 48000 Hz"},
      {"slow.wav out.wav", 1, "the input runs at 4000 Hz; the plug-in works at 8000\u2013768000 Hz"},
      // Parameters: the tool checks what the plug-in would silently read as something else.
      {"in.wav out.wav --set splitt=80", 1,
       "unknown parameter 'splitt'; valid ids: source, note, scale, bends, mode, level, split,"},
      {"in.wav out.wav --set split=ninety", 1,
       "'ninety' is not a value for split (Split): not a number; give a value from 40 Hz to 200 Hz (default 90 Hz)"},
      {"in.wav out.wav --set octave=1.5", 1,
       "'1.5' is not a value for octave (Octave): not a whole number; give a value from -2 to 1"},
      {"in.wav out.wav --set note=H9", 1,
       "'H9' is not a value for note (Note); give a value from C0 to C5 (default F1)"},
      {"in.wav out.wav --set mode=Enhancer", 1,
       "'Enhancer' is not a value for mode (Mode); the choices are Replace, Enhance"},
      {"in.wav out.wav --set snap=Yes", 1, "'Yes' is not a value for snap (Snap to semitone); a switch is On or Off"},
      {"in.wav out.wav --set bypass=1", 1, "'1' is not a value for bypass (Bypass); a switch is On or Off"},
      {"in.wav out.wav --set retrigger=foo", 1,
       "'foo' is not a value for retrigger (Retrigger); a switch is On or Off"},
      // Command lines that do not say what to do.
      {"in.wav", 2, "INPUT and OUTPUT are required"},
      {"in.wav out.wav --set split", 2, "--set takes ID=TEXT"},
      {"in.wav out.wav --set =80", 2, "--set takes ID=TEXT"},
      {"- out.wav --kick - < in.wav", 2, "only one of INPUT, --kick and --midi can read standard input"},
      {"in.wav out.wav --bits 12", 2, "--bits"},
      {"in.wav out.wav --midi-channel 17", 2, "takes a channel from 1 to 16, or all"},
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Only root can give a file to another user.
    if (c.args.find("others.wav") != std::string::npos && ::geteuid() != 0) continue;
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err.rfind("sarnet-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(), before);
    if (c.before_loading) {
      EXPECT_TRUE(r.log.empty()) << "the plug-in was loaded";
    }
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const ToolRun r = run("--plugin text.wav in.wav out.wav", "", false);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot load plug-in module 'text.wav'"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(), before);
}

// A render that succeeds changes the output alone: a file named like the old temporary file
// is the user's, a replaced output keeps its permissions, and '-' writes to standard output.
TEST_F(RenderTool, ASuccessfulRenderChangesTheOutputAlone) {
  const Channels in = noise_channels(2, 1000, 1);
  write_wav(at("in.wav"), in, 48000);
  std::ofstream(at("out.wav.partial")) << "the user's own file";
  std::ofstream(at("old.wav")) << "replace me";
  fs::permissions(at("old.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto expected = snapshot();

  ToolRun r = run("in.wav out.wav --align");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_wav(at("out.wav")).channels, in);
  expected["out.wav"] = "file " + slurp(at("out.wav"));
  EXPECT_EQ(snapshot(), expected);

  r = run("in.wav old.wav --align --force");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_wav(at("old.wav")).channels, in);
  EXPECT_EQ(fs::status(at("old.wav")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expected["old.wav"] = "file " + slurp(at("old.wav"));
  EXPECT_EQ(snapshot(), expected);

  // A replaced file keeps its permissions but never set-id or sticky bits.
  for (const auto& [before, after] : std::vector<std::pair<fs::perms, fs::perms>>{
           {fs::perms::set_uid | fs::perms::owner_all, fs::perms::owner_all},
           {fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_exec,
            fs::perms::owner_all | fs::perms::group_exec},
           {fs::perms::sticky_bit | fs::perms::owner_read | fs::perms::owner_write,
            fs::perms::owner_read | fs::perms::owner_write},
       }) {
    fs::permissions(at("old.wav"), before);
    r = run("in.wav old.wav --align --force");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fs::status(at("old.wav")).permissions() & fs::perms::mask, after);
  }
  fs::permissions(at("old.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expected["old.wav"] = "file " + slurp(at("old.wav"));
  EXPECT_EQ(snapshot(), expected);

  r = run("- - --align < in.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ofstream(at("run/piped.wav"), std::ios::binary) << r.out;
  EXPECT_EQ(read_wav(at("run/piped.wav")).channels, in);
  EXPECT_NE(r.err.find("sarnet-render: wrote standard output (WAV 32-bit float)"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(), expected);
}

// Names as long as a file name can be (255 bytes) are written, and names with newlines, escape
// codes or quotes are printed escaped on one line each, whatever the message.
TEST_F(RenderTool, LongAndStrangeNamesAreWrittenAndPrintedEscaped) {
  write_wav(at("in.wav"), noise_channels(1, 1000, 1), 48000);
  const struct {
    std::string name, shown;
  } cases[] = {
      {std::string(251, 'x') + ".wav", "'" + std::string(251, 'x') + ".wav'"},
      {std::string(238, 'y') + ".wav", "'" + std::string(238, 'y') + ".wav'"},
      {"two\nlines.wav", "'two\\nlines.wav'"},
      {"\x1b[31mred\x1b[0m.wav", "'\\x1b[31mred\\x1b[0m.wav'"},
      {"it's \\ \x7f.wav", "'it\\'s \\\\ \\x7f.wav'"},
      {"0\u00b0 \xff.wav", "'0\u00b0 \\xff.wav'"},  // UTF-8 stays, a stray byte does not
  };
  // The name in single quotes for the shell, each quote written '\''.
  const auto for_shell = [](const std::string& name) {
    std::string out = "'";
    for (const char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ToolRun r = run("in.wav " + for_shell(c.name));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(at(c.name)));
    EXPECT_EQ(lines_starting(r.err, "sarnet-render: wrote " + c.shown + " (WAV").size(), 1u) << r.err;
    r = run(for_shell(c.name) + " " + for_shell(c.name) + " --force");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "sarnet-render: output " + c.shown + " is the input " + c.shown +
                         " (the same file); name another output\n");
    fs::remove(at(c.name));
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.wav", "run"}));
}

// libsmf frees a file's events one at a time, searching and renumbering the rest each time;
// the tool's reading takes time in proportion to the events. 300000 of them, in two tracks,
// take seconds one way and a fraction of a second the other.
TEST_F(RenderTool, ALongMidiFileIsReadInLinearTime) {
  write_wav(at("in.wav"), noise_channels(1, 2000, 1), 48000);
  SmfTrack notes;  // 120 bpm, 480 ticks per quarter: 50 frames per tick
  SmfTrack echo;
  for (int i = 0; i < 75000; ++i) {
    notes.event(1, {0x90, 40, 100});
    notes.event(1, {0x80, 40, 0});
    echo.event(1, {0x91, 45, 100});
    echo.event(1, {0x81, 45, 0});
  }
  write_smf(at("long.mid"), 480, {notes, echo});
  const auto started = std::chrono::steady_clock::now();
  const ToolRun r = run("in.wav out.wav --midi long.mid --set source=MIDI");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(r.code, 0) << r.err;
  // Notes on at ticks 1, 3, 5, ... in each track: the 20 of each before frame 2000 (tick 40) play.
  EXPECT_NE(r.err.find("149960 notes of 'long.mid' start after the input's end"), std::string::npos) << r.err;
  EXPECT_LT(seconds, 3.0);
}

// A signal that ends the tool while it works leaves no temporary file, and one the tool was
// started with ignored (a shell's background job ignores SIGINT and SIGQUIT) stays ignored. The
// tool is held reading its input from a FIFO, after it has made its temporary file; closing the
// FIFO then ends it with an empty input.
TEST_F(RenderTool, AnInterruptedRenderLeavesNoFileBehind) {
  ASSERT_EQ(::mkfifo(at("feed").c_str(), 0644), 0);
  const struct {
    int sig;
    bool ignored_at_start;
    bool ends_the_tool;
  } cases[] = {
      {SIGINT, false, true},   {SIGTERM, false, true}, {SIGHUP, false, true},  {SIGQUIT, false, true},
      {SIGUSR1, false, true},  {SIGUSR2, false, true}, {SIGALRM, false, true}, {SIGABRT, false, true},
      {SIGPIPE, false, false},  // the tool ignores it, so a write to a closed pipe fails with a message
      {SIGINT, true, false},   {SIGQUIT, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored_at_start ? ", ignored at start" : ""));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The tool, reading its input from the FIFO, without a core file for SIGQUIT or SIGABRT.
      const int in = ::open((dir_ / "feed").c_str(), O_RDONLY);
      const int null = ::open("/dev/null", O_WRONLY);
      if (in < 0 || null < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::dup2(in, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
      const struct rlimit no_core {};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (c.ignored_at_start) std::signal(c.sig, SIG_IGN);
      ::execl(SARNET_RENDER_EXE, "sarnet-render", "--plugin", FAKE_PLUGIN, "-", "out.wav", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const int writer = ::open(at("feed").c_str(), O_WRONLY);  // lets the tool open its input
    ASSERT_GE(writer, 0);
    bool temp_seen = false;
    for (int i = 0; i < 500 && !temp_seen; ++i) {
      for (const auto& e : fs::directory_iterator(dir_)) {
        temp_seen = temp_seen || e.path().filename().string().rfind(".sarnet-", 0) == 0;
      }
      if (!temp_seen) ::usleep(10000);
    }
    EXPECT_TRUE(temp_seen);
    ::kill(pid, c.sig);
    int status = 0;
    if (!c.ends_the_tool) {
      ::usleep(100000);
      EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the signal ended the tool";
    }
    ::close(writer);
    ::waitpid(pid, &status, 0);
    if (c.ends_the_tool) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"feed"}));
  }
}

// The samples are read a block at a time, as many as the file holds: a header announcing
// more (2^26 frames, or 2^36 - 1, the most FLAC can say) costs no memory for them.
TEST_F(RenderTool, AHeaderAnnouncingMoreThanTheFileHoldsCostsNoMemory) {
  // 200 MB of address space, less than 2^26 float samples take.
  const std::string limited = "sh -c 'ulimit -v 200000 && exec \"$0\" \"$@\"'";
  for (const uint64_t claimed : {uint64_t{1} << 26, (uint64_t{1} << 36) - 1}) {
    SCOPED_TRACE(claimed);
    write_flac_claiming(at("claims.flac"), 4800, claimed);
    const ToolRun r = run("claims.flac out.wav --force --align", limited);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("input 'claims.flac' is shorter than its header announces"), std::string::npos) << r.err;
    EXPECT_EQ(read_wav(at("out.wav")).channels, Channels(1, std::vector<float>(4800, 0.0f)));
  }
}

// Wherever the tool does something other than what the command line says, or the files are
// not what they seem, a warning says so; a plain render has none, and every render ends with
// one summary line.
TEST_F(RenderTool, WarningsSayWhatTheToolDidInstead) {
  write_wav(at("in.wav"), noise_channels(1, 4800, 1), 48000);
  write_wav(at("short-kick.wav"), noise_channels(1, 2400, 2), 48000);
  write_wav(at("long-kick.wav"), noise_channels(1, 9600, 2), 48000);
  write_test_midi(at("notes.mid"));
  SmfTrack late;  // 120 bpm, 480 ticks per quarter: 50 frames per tick
  late.event(0, {0x90, 40, 100});
  late.event(200, {0x80, 40, 0});  // frame 10000, past the input's 4800 frames
  late.event(0, {0x90, 41, 100});
  write_smf(at("late.mid"), 480, {late});
  Channels hot = noise_channels(1, 4800, 3);
  hot[0][100] = 2.0f;
  hot[0][200] = std::numeric_limits<float>::quiet_NaN();
  hot[0][300] = std::numeric_limits<float>::infinity();
  write_wav(at("hot.wav"), hot, 48000);
  write_wav(at("cut.wav"), noise_channels(2, 4800, 1), 48000, SF_FORMAT_PCM_16);
  fs::resize_file(at("cut.wav"), fs::file_size(at("cut.wav")) - 1000);

  const struct {
    std::string args;
    std::vector<std::string> warnings;
  } cases[] = {
      {"in.wav out.wav", {}},
      {"in.wav out.wav --set split=9999 --set 'level=+5 dBFS' --set phase=400 --set octave=-7",
       {"split=9999 is out of range (40 Hz to 200 Hz): 200 Hz used",
        "level=+5 dBFS is out of range (-30 dBFS to 0 dBFS): 0 dBFS used",
        "phase=400 is out of range (0\u00b0 to 360\u00b0): 360\u00b0 used",
        "octave=-7 is out of range (-2 to 1): -2 used"}},
      {"in.wav out.wav --set KICK_DUCK=3 --set 'kick duck=9'",
       {"--set kick duck is given more than once; the last, kick duck=9, is used"}},
      {"in.wav out.wav --midi notes.mid",
       {"--midi given but source is Audio: the plug-in ignores the notes; add --set source=MIDI"}},
      {"in.wav out.wav --set source=midi",
       {"source=MIDI without --midi: no notes arrive, so no sine plays; add --midi FILE"}},
      {"in.wav out.wav --kick short-kick.wav --set kick_lock=on",
       {"kick 'short-kick.wav' is 0.05 s shorter than the input: silence follows it"}},
      {"in.wav out.wav --kick long-kick.wav",
       {"kick 'long-kick.wav' is 0.10 s longer than the input: the part after the input's end is not used",
        "--kick given but kick_lock is Off: the kick changes nothing; add --set kick_lock=On"}},
      {"in.wav out.wav --set kick_lock=On",
       {"kick_lock=On without --kick: the sidechain stays silent, so nothing locks; add --kick FILE"}},
      {"cut.wav out.wav",
       {"input 'cut.wav' is shorter than its header announces (truncated, or written as a stream); rendering the 4550 "
        "frames it has"}},
      {"in.wav out.wav --midi late.mid --set source=MIDI",
       {"1 note of 'late.mid' starts after the input's end and is not played"}},
      {"hot.wav out.wav",
       {"input 'hot.wav' has 2 NaN or infinite samples", "input 'hot.wav' peaks at +6.0 dBFS, over 0 dBFS",
        "output has 2 NaN or infinite samples", "output peaks at +6.0 dBFS, over 0 dBFS; lower --set output or level"}},
      {"hot.wav out.wav --bits 16", {"output peaks at +6.0 dBFS, over 0 dBFS: clipped in the WAV 16-bit file"}},
      {"in.wav out.flac", {"FLAC holds no float samples: writing 24-bit (pass --bits 16 or 24 to choose)"}},
      {"in.wav out.ogg --bits 24", {"--bits does not apply to Ogg Vorbis (a lossy format); ignored"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = run(c.args + " --force");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& w : c.warnings)
      EXPECT_NE(r.err.find("sarnet-render: warning: " + w), std::string::npos) << w << "\n" << r.err;
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
    const auto summary = lines_starting(r.err, "sarnet-render: wrote ");
    ASSERT_EQ(summary.size(), 1u) << r.err;
    EXPECT_NE(summary[0].find("Hz, "), std::string::npos) << summary[0];
  }
  // The summary of the plain render, figure by figure: the fake's latency is 300 frames.
  const ToolRun r = run("in.wav out.wav --force");
  const std::string summary = lines_starting(r.err, "sarnet-render: wrote ").at(0);
  EXPECT_EQ(summary.substr(0, summary.rfind("; ")),
            "sarnet-render: wrote 'out.wav' (WAV 32-bit float): 5100 frames at 48000 Hz, 1 channel; latency 300 "
            "samples (6.2 ms), "
            "not aligned (6.2 ms tail rendered after the input; --align trims it); peak in -6.0 dBFS, out -6.0 dBFS")
      << summary;
  EXPECT_EQ(summary.substr(summary.size() - 2), " s");
}

// The output's format follows its name; the depth follows --bits, else the input's PCM depth,
// else 32-bit float.
TEST_F(RenderTool, TheOutputsFormatFollowsItsExtensionAndBits) {
  write_wav(at("float.wav"), noise_channels(2, 2000, 1), 44100);
  write_wav(at("pcm16.wav"), noise_channels(2, 2000, 1), 44100, SF_FORMAT_PCM_16);
  write_wav(at("pcm24.wav"), noise_channels(2, 2000, 1), 44100, SF_FORMAT_PCM_24);
  const struct {
    std::string input, output, bits;
    int format;
    std::string name;
  } cases[] = {
      {"float.wav", "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV 32-bit float"},
      {"pcm16.wav", "o.wav", "", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV 16-bit"},
      {"pcm24.wav", "o.WAV", "", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV 24-bit"},
      {"pcm16.wav", "o.wav", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV 32-bit float"},
      {"float.wav", "o.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC 16-bit"},
      {"pcm24.wav", "o.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC 24-bit"},
      {"float.wav", "o.aif", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "AIFF 24-bit"},
      {"pcm16.wav", "o.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF 16-bit"},
      {"float.wav", "o.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
  };
  const Wav reference = read_wav(at("pcm16.wav"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output + " " + c.bits);
    const ToolRun r = run(c.input + " " + c.output + " --align --force" + (c.bits.empty() ? "" : " --bits " + c.bits));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("wrote '" + c.output + "' (" + c.name + ")"), std::string::npos) << r.err;
    const Wav out = read_wav(at(c.output));
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.rate, 44100);
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.channels[0].size(), 2000u);
    if (c.format == (SF_FORMAT_OGG | SF_FORMAT_VORBIS)) continue;  // lossy: length and format only
    // Every lossless format holds the aligned input to within a 16-bit step.
    for (size_t i = 0; i < 2000; ++i) ASSERT_NEAR(out.channels[0][i], reference.channels[0][i], 1.0f / 32768.0f) << i;
  }
}

TEST_F(RenderTool, ListParamsShowsRangesDefaultsAndTheValuesAfterSet) {
  ToolRun r = run("--list-params --set split=80 --set mode=enhance --set 'level=\u221215'");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto row = [&](const std::string& id) {
    const auto rows = lines_starting(r.out, id + " ");
    return rows.empty() ? std::string() : rows[0];
  };
  // Columns: id, name, range or choices, default, value after the --set options.
  const auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string cell; in >> cell;) out.push_back(cell);
    return out;
  };
  EXPECT_EQ(cells(row("split")),
            (std::vector<std::string>{"split", "Split", "40", "Hz", "to", "200", "Hz", "90", "Hz", "80", "Hz"}));
  EXPECT_EQ(cells(row("mode")),
            (std::vector<std::string>{"mode", "Mode", "Replace", "|", "Enhance", "Replace", "Enhance"}));
  EXPECT_EQ(cells(row("level")), (std::vector<std::string>{"level", "Sub", "level", "-30", "dBFS", "to", "0", "dBFS",
                                                           "-9", "dBFS", "-15", "dBFS"}));
  EXPECT_EQ(cells(row("snap")),
            (std::vector<std::string>{"snap", "Snap", "to", "semitone", "Off", "|", "On", "On", "On"}));
  EXPECT_EQ(cells(row("note")), (std::vector<std::string>{"note", "Note", "C0", "to", "C5", "F1", "F1"}));
  EXPECT_EQ(lines_starting(r.out, "id ").size(), 1u);

  r = run("--list-params --set snap=Yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("'Yes' is not a value for snap"), std::string::npos) << r.err;
}

TEST_F(RenderTool, HelpShowsTheUsageAndUnknownOptionsAreRefused) {
  ToolRun r = run("--help", "", false);
  EXPECT_EQ(r.code, 0);
  const std::string& help = r.out;
  EXPECT_NE(help.find("Usage: sarnet-render [OPTIONS] [INPUT] [OUTPUT]"), std::string::npos) << help;
  EXPECT_NE(help.find("--align"), std::string::npos);
  r = run("--version", "", false);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "sarnet-render 0.4.0\n");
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
      const ToolRun r = run(
          at("click.wav").string() + " " + at("out.wav").string() + " --force" + (align ? " --align" : ""), "", false);
      ASSERT_EQ(r.code, 0) << r.err;
      const Wav out = read_wav(at("out.wav"));
      ASSERT_EQ(out.channels.size(), c.channels);
      for (const auto& ch : out.channels) {
        ASSERT_EQ(ch.size(), in[0].size() + (align ? 0 : c.latency));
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
