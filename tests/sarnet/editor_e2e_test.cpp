// The editor open while a bass clip of the corpus plays through the module with its kick in the
// sidechain, the way a host runs both: process calls for the audio and the host's loop for the
// window, interleaved. Frames taken at two moments show the note readout, the
// level bars and the scope moving; in the ADVANCED view AUDITION fills the kick chart column by
// column, and KEEP sets the Offset parameter the host sees with one gesture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "clap_host/audio_block.h"
#include "sarnet/editor_session.h"
#include "support/wav.h"

namespace {

using test::EditorSession;
using test::Image;
using test::Rgb;

constexpr Rgb kAccent{255, 1, 96};
constexpr Rgb kUnprocessed{184, 192, 204};

void keep(const Image& image, const std::string& name) {
  const char* dir = std::getenv("SARNET_SCREENSHOT_DIR");
  if (dir != nullptr && *dir != '\0') image.write_ppm(std::filesystem::path(dir) / (name + ".ppm"));
}

// A clip and its kick, played through an open editor.
class Playback {
 public:
  static constexpr uint32_t kStep = 720;  // 15 ms at 48 kHz
  // Process calls per editor frame: the audio runs faster than real time here, and the editor
  // keeps only the newest snapshots anyway.
  static constexpr int kStepsPerFrame = 6;

  Playback(EditorSession& s, const test::Wav& bass, const test::Wav& kick)
      : s_(s), bass_(bass), kick_(kick), block_(2, kStep, 2) {
    tools::clap_host::activate(s.host, s.plugin, bass.sample_rate, 1, kStep);
    s.plugin->start_processing(s.plugin);
  }
  ~Playback() {
    s_.plugin->stop_processing(s_.plugin);
    s_.plugin->deactivate(s_.plugin);
  }

  // Plays on until `seconds` into the clip (looping it), one frame of the editor per step.
  void play_until(double seconds) {
    const auto end = static_cast<size_t>(seconds * bass_.sample_rate);
    while (position_ < end) {
      for (uint32_t i = 0; i < kStep; ++i) {
        const size_t k = (position_ + i) % bass_.frames();
        for (uint32_t c = 0; c < 2; ++c) {
          block_.in(c)[i] = bass_.channels[c % bass_.channels.size()][k];
          block_.side(c)[i] = kick_.channels[c % kick_.channels.size()][k % kick_.frames()];
        }
      }
      tools::clap_host::EventList in;
      tools::clap_host::OutputEvents out;
      const clap_process_t p = block_.process(in.in(), out.out());
      s_.plugin->process(s_.plugin, &p);
      for (const auto& e : out.events) gestures.push_back(e);
      position_ += kStep;
      if (++steps_ % kStepsPerFrame == 0) s_.run(1);
    }
  }

  std::vector<tools::clap_host::OutputEvents::Recorded> gestures;  // what process sent the host

 private:
  EditorSession& s_;
  const test::Wav& bass_;
  const test::Wav& kick_;
  tools::clap_host::AudioBlock block_;
  size_t position_ = 0;
  int steps_ = 0;
};

class EditorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path corpus = SARNET_BASS_CORPUS;
    std::string error;
    if (!std::filesystem::exists(corpus / "d01_fingered_held.wav")) GTEST_SKIP() << "no bass corpus at " << corpus;
    ASSERT_TRUE(test::read_wav(corpus / "d01_fingered_held.wav", bass, error)) << error;
    ASSERT_TRUE(test::read_wav(corpus / "d01_fingered_held.kick.wav", kick, error)) << error;
    ASSERT_EQ(bass.sample_rate, 48000.0);
  }

  void click(EditorSession& s, int x, int y) {
    s.window->pointer_move(x, y, false, false);
    s.run(20);
    s.window->pointer_button(x, y, true, false);
    s.run(20);
    s.window->pointer_button(x, y, false, false);
    s.run(20);
  }

  test::Wav bass, kick;
};

// Pixels of a region that are lit: brighter than every background of the editor.
int lit(const Image& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const Rgb p = image.at(x, y);
      if (p.r + p.g + p.b > 240) ++n;
    }
  }
  return n;
}

// Whether two frames differ inside a region.
bool differ(const Image& a, const Image& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const Rgb p = a.at(x, y), q = b.at(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return true;
    }
  }
  return false;
}

TEST_F(EditorEndToEnd, NoteReadoutBarsAndScopeFollowThePlayedBass) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  Playback play(s, bass, kick);
  s.run(60);
  Image silent, first, second;
  ASSERT_TRUE(s.screenshot(silent));
  // 1.2 s: the first note (E2, from 0.5 s) sounds; 2.6 s: the second (B1, from 2.3 s).
  play.play_until(1.2);
  ASSERT_TRUE(s.screenshot(first));
  play.play_until(2.6);
  ASSERT_TRUE(s.screenshot(second));
  keep(first, "playing");

  // The note glyph (54 points, in the note card): a faint dash before, two note names after.
  const uint32_t glyph[] = {14, 80, 130, 130};
  EXPECT_LT(lit(silent, glyph[0], glyph[1], glyph[2], glyph[3]), 20);
  EXPECT_GT(lit(first, glyph[0], glyph[1], glyph[2], glyph[3]), 200);
  EXPECT_GT(lit(second, glyph[0], glyph[1], glyph[2], glyph[3]), 200);
  EXPECT_TRUE(differ(first, second, glyph[0], glyph[1], glyph[2], glyph[3]));
  // The level bars: ORIGINAL in the unprocessed colour, NEW SUB in the accent.
  EXPECT_EQ(silent.count(kAccent, 30, 95, 198, 194, 212), 0);
  EXPECT_GT(first.count(kUnprocessed, 30, 95, 174, 194, 188), 30);
  EXPECT_GT(first.count(kAccent, 30, 95, 198, 194, 212), 100);
  // The scope: the new sub's trace, moving from one moment to the next.
  EXPECT_GT(first.count(kAccent, 60, 318, 80, 964, 254), 300);
  EXPECT_TRUE(differ(first, second, 318, 80, 964, 254));
}

TEST_F(EditorEndToEnd, AuditionFillsTheChartAndKeepSetsTheOffsetWithOneGesture) {
  EditorSession s;
  ASSERT_TRUE(s.open());
  Playback play(s, bass, kick);
  click(s, 267, 17);   // ADVANCED
  click(s, 50, 694);   // KICK LOCK
  click(s, 800, 674);  // AUDITION
  // The chart, below AUDITION and KEEP: lit columns appear as kicks are measured.
  const uint32_t chart[] = {776, 696, 965, 742};
  Image early, later;
  play.play_until(2.0);
  ASSERT_TRUE(s.screenshot(early));
  play.play_until(8.0);
  ASSERT_TRUE(s.screenshot(later));
  keep(later, "advanced-audition");
  EXPECT_GT(lit(later, chart[0], chart[1], chart[2], chart[3]),
            lit(early, chart[0], chart[1], chart[2], chart[3]) + 50);

  play.gestures.clear();
  click(s, 872, 674);  // KEEP
  play.play_until(8.2);
  const uint32_t offset = test::param_id("kick_offset");
  int begins = 0, values = 0, ends = 0;
  double value = -1;
  for (const auto& e : play.gestures) {
    if (e.param_id != offset) continue;
    begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
    ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
    if (e.type == CLAP_EVENT_PARAM_VALUE) {
      ++values;
      value = e.value;
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(values, 1);
  EXPECT_EQ(ends, 1);
  const auto* params = tools::clap_host::extension<clap_plugin_params_t>(s.plugin, CLAP_EXT_PARAMS);
  double now = -1;
  ASSERT_TRUE(params->get_value(s.plugin, offset, &now));
  EXPECT_DOUBLE_EQ(now, value);
}

}  // namespace
