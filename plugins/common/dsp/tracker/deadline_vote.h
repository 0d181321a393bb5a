#pragma once
// The decision on an onset's note, as a vote of evidence terms. Until the onset's deadline a
// run of consistent readings starts the note, and the readings it needs fall as the deadline
// nears; at the deadline, with no run long enough, the terms of kDeadlineTerms vote: each
// that holds proposes a start, that the playing note carries on, or that the engine plays the
// unprocessed sub. A term's weight exceeds the sum of all lighter ones, so the heaviest term
// that holds decides. A new rule is one row of the table. audio thread; allocation-free.
#include <array>
#include <cstdint>
#include <optional>

#include "common/dsp/tracker/phase.h"

namespace common::dsp::tracker {

// Where a reading lies relative to the onset's deadlines (input time, one hop ahead).
enum class Timing : uint8_t {
  Early,     // the note's start would not reach the output with the next hop
  Due,       // the note's start would (for a new pluck located before where it was found)
  Deadline,  // the audio where the onset was found would: the next hop is too late to decide
  Late,      // the deadline passed undecided: the engine plays the unprocessed sub meanwhile
};

// The timing of a reading at input clock `t`; `hop` and `delay` in input samples.
Timing timing_of(const Awaiting& p, uint64_t t, uint64_t hop, uint64_t delay) noexcept;

// Consistent readings a run needs to start the note: the sure count early; the first count
// once waiting would start the note late, but while the start is only due, only for a run
// that holds its pitch (`held`) and no longer decays fast.
uint32_t readings_needed(Timing when, bool held) noexcept;

enum class Verdict : uint8_t { Wait, Start, CarryOn, Unprocessed };

struct Proposal {
  Verdict verdict = Verdict::Wait;
  float note = 0.0f;    // Start only
  float period = 0.0f;  // Start only: the note's period in decimated samples
};

struct EvidenceTerm {
  const char* name;
  uint32_t weight;
  const char* reason;
  // The term's proposal when it holds for the onset's readings; analysis_rate in Hz.
  std::optional<Proposal> (*score)(const Awaiting& p, float analysis_rate) noexcept;
};

// Heaviest first.
extern const std::array<EvidenceTerm, 6> kDeadlineTerms;

struct Decision {
  Proposal proposal;
  const EvidenceTerm* term = nullptr;  // the term that decided at the deadline; null otherwise
};

// The vote at the deadline: the proposal of the heaviest term that holds.
Decision vote_at_deadline(const Awaiting& p, float analysis_rate) noexcept;

// The decision on the awaited note after a reading at `when`; `added`: the reading was one of
// the note's and joined the onset's readings.
Decision decide_onset(const Awaiting& p, Timing when, bool added, float analysis_rate) noexcept;

}  // namespace common::dsp::tracker
