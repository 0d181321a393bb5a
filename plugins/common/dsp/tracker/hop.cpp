#include "common/dsp/tracker/hop.h"

#include "common/dsp/tracker/note_decisions.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp::tracker {

void run_hop(PitchTracker::State& s, VoiceCommands& voice) noexcept {
  const Source source = s.settings.source;
  if (source == Source::Audio && (s.front.gate_open() || plan_listening(s)))
    apply_reading(s, read_newest(s));
  else if (source == Source::Note && s.note_source.listening(s.out))
    s.note_source.hop(oldest_hop_quiet(s), s.settings.pitch.note, s.timing.quiet_hops, s.out, voice);
}

}  // namespace common::dsp::tracker
