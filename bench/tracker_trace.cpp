// A developer's view of the note tracker on one audio file: every hop's reading (both windows'
// evidence and the hypothesis picked), the phase after it, and every voice command with the
// time of the audio it belongs to. Not a test; for tuning the tracker on real recordings.
//   tracker_trace INPUT.wav [FROM_S [TO_S]]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/dsp/tracker/hop.h"
#include "common/dsp/tracker/note_decisions.h"
#include "common/dsp/tracker/pitch_tracker.h"
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/window_analysis.h"
#include "sarnet-render/audio_file.h"

namespace {

using common::dsp::tracker::PitchTracker;
using State = PitchTracker::State;

double g_rate = 48000.0;
double g_from = 0.0, g_to = 1e9;
uint64_t g_delay = 0;

bool in_range(uint64_t clock) {
  const double t = static_cast<double>(clock) / g_rate;
  return t >= g_from && t <= g_to;
}

const char* phase_name(common::dsp::tracker::Phase p) {
  switch (p) {
    case common::dsp::tracker::Phase::Idle:
      return "idle";
    case common::dsp::tracker::Phase::Awaiting:
      return "await";
    case common::dsp::tracker::Phase::Playing:
      return "play";
    case common::dsp::tracker::Phase::Released:
      return "rel";
  }
  return "?";
}

void print_window(const char* name, const common::dsp::tracker::WindowEvidence& w) {
  if (!w.found) {
    std::printf(" %s[-]", name);
    return;
  }
  std::printf(" %s[lag %3u cl %.2f L %.2f H %.2f T %.2f D %.2f]", name, w.lag, w.clarity, w.at_lag, w.at_half,
              w.at_third, w.at_double);
}

// The Audio source's hop as run_hop does it, with the reading kept for printing.
void traced_hop(State& s, common::dsp::tracker::VoiceCommands& voice) noexcept {
  using namespace common::dsp::tracker;
  if (!(s.front.gate_open() || plan_listening(s))) return;
  const Reading r = read_newest(s);
  apply_reading(s, r);
  (void)voice;
  if (!in_range(s.clock)) return;
  const char* kind = r.kind == ReadingKind::Pitched ? "P" : r.kind == ReadingKind::Unsure ? "U" : "Q";
  std::printf("%8.4f %s %6.2f %s/%d pk %.3f", static_cast<double>(s.clock) / g_rate, kind, static_cast<double>(r.note),
              r.window == ReadWindow::Plain ? "pl" : "ti", static_cast<int>(r.pick), static_cast<double>(r.hop_peak));
  if (r.kind != ReadingKind::Quiet) {
    print_window("pl", r.windows[0]);
    print_window("ti", r.windows[1]);
    std::printf(" x[tl %.2f th %.2f t3 %.2f hi %.2f]", static_cast<double>(r.tilted_at_plain_lag),
                static_cast<double>(r.tilted_at_plain_half), static_cast<double>(r.tilted_at_plain_thirds),
                static_cast<double>(r.tilted_best_higher));
  }
  std::printf(" -> %s", phase_name(s.plan.phase()));
  if (const Awaiting* a = s.plan.awaiting())
    std::printf(" onset %.4f found %.4f run %u %.2f", static_cast<double>(a->onset_at) / g_rate,
                static_cast<double>(a->found_at) / g_rate, a->run.candidate.count,
                static_cast<double>(a->run.candidate.note));
  if (const Playing* p = s.plan.playing()) std::printf(" note %.2f", static_cast<double>(p->note));
  std::printf("\n");
}

class Printer final : public common::dsp::tracker::VoiceCommands {
 public:
  uint64_t clock = 0;
  void start_note(float p, bool legato) noexcept override { say("START", p, legato ? " legato" : ""); }
  void bend_to(float p) noexcept override { say("BEND", p, ""); }
  void release() noexcept override { say("RELEASE", 0.0f, ""); }

  void say(const char* what, float p, const char* extra) {
    const uint64_t at = clock >= g_delay ? clock - g_delay : 0;
    if (in_range(at))
      std::printf("   >>> %s %.2f%s at audio %.4f\n", what, static_cast<double>(p), extra,
                  static_cast<double>(at) / g_rate);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tracker_trace INPUT.wav [FROM_S [TO_S]]\n");
    return 2;
  }
  if (argc > 2) g_from = std::atof(argv[2]);
  if (argc > 3) g_to = std::atof(argv[3]);
  tools::render::Audio audio;
  try {
    audio = tools::render::with_channels(tools::render::read_audio(argv[1], "input").audio, 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tracker_trace: %s\n", e.what());
    return 1;
  }
  g_rate = audio.sample_rate;
  const std::vector<float>& mono = audio.channels[0];

  PitchTracker tracker(static_cast<float>(audio.sample_rate));
  auto& s = const_cast<State&>(tracker.state());
  s.on_hop = traced_hop;
  g_delay = tracker.window_delay();
  Printer printer;
  common::dsp::tracker::TrackerSettings settings;
  settings.snap = true;  // as the plug-in starts
  tracker.apply_settings(settings, printer);
  bool confident = false, unsure = false;
  for (const float x : mono) {
    printer.clock = s.clock;
    tracker.step(x, printer);
    // The engine's fallback follows these two; a change of either is printed where it is heard.
    if (s.out.confident != confident || s.out.unsure != unsure) {
      confident = s.out.confident;
      unsure = s.out.unsure;
      printer.say(unsure ? "UNSURE" : confident ? "CONFIDENT" : "UNCONFIDENT", s.out.confidence, "");
    }
  }
  return 0;
}
