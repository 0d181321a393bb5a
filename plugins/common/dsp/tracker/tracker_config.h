#pragma once
// The note tracker's constants, one record per stage, each named after the stage that uses
// it. Times are in milliseconds and become counts of samples or hops at construction
// (TrackerTiming); the rest are used as they stand. One constant per rule, even where two
// rules share a value.
#include <cmath>
#include <cstdint>

namespace common::dsp::tracker {

// Semitones in an octave: a note and the detector's commonest error, the same note an octave
// away, lie a whole number of these apart.
inline constexpr float kSemitonesPerOctave = 12.0f;
inline constexpr float kSemitonesPerTwelfth = 19.0196f;  // three times the frequency: 12 log2(3)

// How far an interval of `semitones` lies from the nearest whole number of octaves (none
// included).
inline float off_whole_octaves(float semitones) noexcept {
  return std::fabs(semitones - kSemitonesPerOctave * std::round(semitones / kSemitonesPerOctave));
}

// Front end (front_end, and the timing it runs on).
struct FrontEndConfig {
  float lowpass_hz = 400.0f;         // corner of the 4th-order front-end low-pass
  float analysis_rate_hz = 3000.0f;  // target rate of the decimated analysis signal
  float hop_ms = 5.0f;               // one analysis per hop
  float gate_hold_ms = 20.0f;
  float gate_release_ms = 30.0f;  // peak envelope's exponential release
  float gate_hysteresis_db = 6.0f;
};

// Reader (window_analysis): one reading of the newest audio per hop.
struct ReaderConfig {
  float min_hz = 25.0f;              // lowest fundamental searched
  float max_hz = 250.0f;             // highest fundamental searched
  float detector_threshold = 0.15f;  // absolute threshold of the period detector
  float quiet_below_gate_db = 6.0f;  // a hop below this is quiet: the gate's lower edge
  // The compared stretch is short so that a reading of a new note is clean soon after it
  // begins (two periods of the lowest note fit in the lookahead); clarity below the floor is
  // a window holding two notes or noise, and says nothing.
  float newest_compare_ms = 20.0f;
  float min_clarity = 0.75f;
  // A reading whose normalised difference at half its lag is below this is an octave low.
  float half_lag_repeat = 0.5f;
  // Unless the tilted window repeats there at least this much worse than at the lag itself:
  // the odd harmonics of a note whose fundamental faded far under its second harmonic, in
  // antiphase at half its period (or at its thirds), say the longer period is the note.
  float odd_harmonic_margin = 0.1f;
  // The tilted window's repeat at a fraction of the plain lag is its best within this share
  // of the fraction's lag either side (a third of a semitone): in an attack the pitch still
  // falls, and the plain window, read over two periods, lies off twice the tilted one's.
  float fraction_reach = 0.02f;
  // A reading whose normalised difference at twice its lag is this much lower may be an
  // octave high: the window repeats at the longer period, whose fundamental has faded.
  float double_lag_gain = 0.05f;
  // Some sounds carry partials below their fundamental as strong as it (a body's thump, a
  // layer sliding into the note) that pull the period; the tilted window, where the harmonics
  // weigh more, is not pulled. Its reading is taken when the plain one is unclear, or names
  // a note the tilted one is no harmonic of (the tilt favours the harmonics) and is at most
  // this much clearer than the tilted one.
  float tilted_margin = 0.03f;
  // A plain reading whose period the tilted window does not repeat at (its normalised
  // difference there above this) was pulled off the note by a partial without harmonics of
  // its own: the tilted reading is taken instead.
  float pulled_repeat = 0.3f;
  // A plain reading at least this many semitones flat of the tilted one, within one note,
  // was drawn down by a partial just below the note: the tilted reading is taken where it is
  // at least this clear (below the floor, since what is left of the partial blurs it too).
  float drawn_flat = 0.4f;
  float drawn_flat_clarity = 0.65f;
  // Where the tilted detector finds no period, a pulled plain reading is no reading when the
  // tilted window repeats at least this well at the period of a note clearly higher (a period
  // this many times shorter, two semitones or more).
  float higher_note_repeat = 0.55f;
  float higher_note_ratio = 1.125f;
  // The two windows' readings name one note when they lie at most this many semitones apart,
  // and one series of harmonics when their interval lies this near a whole ratio's.
  float one_note_apart = 1.0f;
  float harmonic_apart = 1.0f;
};

// Onset locator (onset_locator): where notes begin in the window.
struct OnsetLocatorConfig {
  // Where a change begins: splits of the window whose unexplained error is within this share
  // of the window's energy of the best one count as equally good.
  float locate_tolerance = 0.0002f;
  // The old note, compared with itself one period earlier at the gain that fits best, leaves
  // less than this share of a stretch's energy unexplained; more, and a new note sounds there.
  float ring_residual = 0.1f;
  // A fading tail, less regular than a note held on, is still the old note where its period
  // leaves less than this share unexplained.
  float tail_residual = 0.2f;
  // A new pluck begins where it rose out of the note before's fading tail, searched back to
  // where that tail lies this far below the level the pluck was found at.
  float pluck_floor_db = 24.0f;
  // The gate opens partway up a note's attack; the note begins where it first rose this far
  // below the gate, searched at most start_search_ms back and ending at a quiet run.
  float start_below_gate_db = 24.0f;
  float start_search_ms = 20.0f;
  float start_quiet_ms = 5.0f;
  float dip_search_ms = 20.0f;  // a new pluck's dip is searched this far back from its rise
  // A change does not begin inside a silent stretch at least this long.
  float silence_ms = 5.0f;
};

// Attack evidence (attack_evidence): what an onset's readings say about its note.
struct AttackEvidenceConfig {
  // An onset's reading this near the playing note in some octave names it, not another note.
  float named_note_reach = 0.7f;
  float candidate_spread = 0.5f;  // readings of one candidate stay within this spread
  // and move less than this from one reading to the next: an acoustic bass's attack wobbles
  // by up to about this much from hop to hop, a window holding two notes moves further.
  float steady_step = 0.3f;
  // Readings within agreement_spread of one another agree on a note, and readings this many
  // agreement spreads off it belong to another note.
  float agreement_spread = 0.5f;
  float other_note_apart = 2.0f;
  // A note competes with another where its readings lie at least this far from it (further
  // than a struck string's attack wobbles, see attack_spread) and in no octave of it.
  float competing_apart = 2.0f;
  // The readings of other notes that end a new pluck's playing note.
  uint32_t other_note_readings = 2;
  // An onset's readings this many times within this spread of the octave below a reading in
  // octave doubt settle the doubt there.
  uint32_t octave_support_readings = 2;
  float octave_support_spread = 0.5f;
  // Where a struck string settles: fitted over at least settle_fewest readings that lie from
  // settle_reach_below under the latest reading to settle_reach_above over it (further off is
  // another octave or another note; a string struck hard is sharp, never far flat).
  uint32_t settle_fewest = 3;
  float settle_reach_below = 0.5f;
  float settle_reach_above = 4.0f;
  float settle_below = 0.25f;   // a start settles at most this far below its lowest reading
  float settle_power = 1.5f;    // and is fitted only when the power decayed by this factor
  float decaying_power = 1.5f;  // a run whose power fell by this factor may still fall
  // Readings this near the last run count for the attack's middle: a dip or an overshoot
  // before the pitch settles; a string struck hard reads further sharp while it still falls.
  float attack_spread = 1.5f;
  // The attack's middle needs this many readings since the onset, and near the last run: fewer
  // say nothing about both sides of the note.
  uint32_t median_fewest = 4;
  // A reading this near the run before it may be that run's note still settling; one further
  // off names another note.
  float settling_reach = 1.0f;
  // A run of this many readings is one reading's evidence: it proves no note on its own.
  uint32_t lone_run_readings = 1;
};

// Decision (deadline_vote). Counts of consistent readings; the whole run must fit in the
// lookahead, after the first clean reading of the note.
struct DeadlineVoteConfig {
  uint32_t first_readings = 3;     // readings that start a note at an onset's deadline
  uint32_t sure_readings = 6;      // readings that start it before the deadline
  uint32_t deadline_readings = 2;  // fewer at the onset's deadline still start it
  // At the deadline: readings that agree on a new pluck's note, where no more than one
  // reading names a competing note: two that agree on one are a body's resonance sounding on
  // through the attack, and the readings of the note are not yet the evidence to start it ...
  uint32_t agreement_readings = 3;
  uint32_t competing_readings = 2;
  // ... a run the latest reading left that still decides (a shorter one only where that
  // reading may be its pitch still settling).
  uint32_t previous_run_readings = 3;
  uint32_t short_previous_run_readings = 2;
  // first_readings start it as soon as its start reaches the output when they lie within this
  // spread and their power fell by less than decaying_power: the pitch holds, as a string's
  // does once its attack has rung out.
  float held_spread = 0.15f;
  // Below B0, the lowest string of a five-string bass (from half a semitone under it), an
  // attack's few consistent readings are more often a finger's or the body's thump than the
  // note: a start there needs the sure count whatever the timing.
  float lowest_bass_note = 22.5f;
};

// Follower (follower): following a playing note.
struct FollowerConfig {
  float same_note = 0.7f;  // readings closer to the playing note are the same note
  // A reading in octave doubt this near the octave above the playing note, while it reads
  // clearly, is the playing note.
  float octave_doubt_reach = 0.7f;
  // A change this near a whole octave or a twelfth away is a jump to another of the note's
  // own harmonics' periods.
  float harmonic_jump_reach = 0.7f;
  float period_step = 0.1f;    // readings that give the held note's period move less than this
  float period_reach = 0.25f;  // and lie this near the accepted note
  // Until a start reaches the output, readings of the same note refine it, the later ones
  // weighing more: a plucked string starts sharp and settles.
  float refine_step = 0.5f;
  uint32_t change_readings = 4;         // readings that confirm a change of note
  uint32_t harmonic_jump_readings = 6;  // the same for an octave or a twelfth, the detector's commonest errors
  uint32_t bend_readings = 2;           // with Follow bends a change is confirmed this fast
  // A change reached by readings sliding steadily toward it (each turning back by less than
  // glide_slack) begins where the slide left the note before, when the slide set off more
  // than glide_spans readings' spans before the new note read clean (a step's mixed readings
  // last about one).
  float glide_slack = 0.15f;
  float glide_spans = 2.0f;
  float bend_step = 0.3f;     // Follow bends: share of each reading's deviation taken
  float smooth_step = 0.2f;   // otherwise: the slow follower's share per hop
  float retune_step = 0.25f;  // retune once the slow follower has moved this far
  // With Snap, retune also once the slow follower lies this far past the halfway point to
  // another semitone than the one the voice keeps (beyond the voice's own hysteresis, and
  // beyond where an attack's sharpness carries it).
  float snap_retune_past_half = 0.25f;
  // A plucked or slapped string is sharp while its attack rings out, often by half a
  // semitone or more, and a start decided inside the lookahead may still hold that. For this
  // many readings after its start is given to the voice, the follower moves at settle_step,
  // so the settled pitch reaches the voice while the note is young.
  uint32_t settle_readings = 12;
  float settle_step = 0.5f;  // the follower's share per reading then
  // Confidence: the engine plays the unprocessed sub while it is not confident. A reading of
  // the note closes this share of the gap to full confidence; a reading of no clear pitch, or
  // one of a change not yet confirmed, leaves this share of it.
  float confidence_rise = 0.5f;
  float confident_above = 0.6f;
  float unconfident_below = 0.3f;
  float change_decay = 0.85f;
  float unsure_decay = 0.985f;
};

// Phases (note_decisions): the Audio source's transitions.
struct PhaseConfig {
  float reattack_ratio = 1.6f;    // a hop's peak this far above the last hops' is a new pluck
  float reattack_gap_ms = 40.0f;  // no second onset sooner than this
  float quiet_ms = 20.0f;         // a quiet stretch this long releases the note
  float quiet_decay = 0.85f;      // the confidence left by each quiet reading before that
};

struct TrackerConfig {
  FrontEndConfig front_end;
  ReaderConfig reader;
  OnsetLocatorConfig onset_locator;
  AttackEvidenceConfig attack_evidence;
  DeadlineVoteConfig deadline_vote;
  FollowerConfig follower;
  PhaseConfig phases;
};

inline constexpr TrackerConfig kTrackerConfig{};

}  // namespace common::dsp::tracker
