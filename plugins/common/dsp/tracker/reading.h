#pragma once
// One hop's reading of the newest audio, with the hypotheses it chose between: the plain and
// the tilted window, each read by its own period detector, and for each the period it found,
// half of it, double of it and a third of it, with the evidence for each (the detector's
// clarity and how well the window repeats at each of those lags). The reading's note is the
// hypothesis the reader picked from them.
#include <array>
#include <cstdint>
#include <limits>

namespace common::dsp::tracker {

// What a hop's audio held: a pitch, sound without a clear one, or too little to say.
enum class ReadingKind : uint8_t { Pitched, Unsure, Quiet };

// The windows a reading reads: as it is, and tilted up by 6 dB per octave.
enum class ReadWindow : uint8_t { Plain, Tilted };

// The notes one window's period may stand for: the period itself, half of it (the note an
// octave up, whose second period the detector took), double it (an octave down: the window
// repeats at the longer period, whose fundamental faded) and a third of it (the note three
// times higher, whose third period the detector took).
enum class Multiple : uint8_t { Period, Half, Double, Third };
inline constexpr size_t kMultiples = 4;

struct Hypothesis {
  float note = 0.0f;       // before the key lock
  float period = 0.0f;     // in decimated samples
  bool supported = false;  // the window's repeats support it (the period itself always)
};

// What one window's detector found. Repeat values are the normalised difference at a lag
// (low: the window repeats there), infinite where that lag cannot be measured.
struct WindowEvidence {
  static constexpr float kUnmeasured = std::numeric_limits<float>::infinity();
  bool found = false;  // a period in the range, however clear
  uint32_t lag = 0;
  float frequency_hz = 0.0f;
  float clarity = 0.0f;
  float at_lag = kUnmeasured;
  float at_half = kUnmeasured;  // at half the lag
  float at_third = kUnmeasured, at_two_thirds = kUnmeasured;
  float at_double = kUnmeasured;  // around twice the lag
  std::array<Hypothesis, kMultiples> hypotheses{};

  const Hypothesis& operator[](Multiple m) const noexcept { return hypotheses[static_cast<size_t>(m)]; }
};

struct Reading {
  ReadingKind kind = ReadingKind::Quiet;
  float note = 0.0f;      // Pitched only: the picked hypothesis, key-locked
  float period = 0.0f;    // Pitched only: the note's period in decimated samples
  uint64_t span = 0;      // input samples the reading covers, back from the newest (not Unsure)
  float hop_peak = 0.0f;  // largest magnitude in the newest hop
  float power = 0.0f;     // Pitched only: mean square over the newest period of the note read

  // The hypotheses (not Quiet): both windows' evidence, the one read and what it was taken as.
  std::array<WindowEvidence, 2> windows{};
  float tilted_at_plain_lag = WindowEvidence::kUnmeasured;  // the tilted window's repeat there
  // and at half, and the worse of a third and two thirds, of the plain window's lag
  float tilted_at_plain_half = WindowEvidence::kUnmeasured;
  float tilted_at_plain_thirds = WindowEvidence::kUnmeasured;
  // and, where its own detector found no period, its best repeat at the periods of notes
  // clearly higher than the plain reading's
  float tilted_best_higher = WindowEvidence::kUnmeasured;
  ReadWindow window = ReadWindow::Plain;
  Multiple pick = Multiple::Period;
  // Pitched only: the plain window was read, and the tilted one neither repeats at its period
  // nor reads a clear period of its own: the harmonics, which the tilt favours, do not follow
  // the period read. A click's blur does that for a moment; a partial without harmonics of its
  // own (a body's resonance rung by the pluck) for as long as it rings.
  bool harmonics_unheard = false;

  const WindowEvidence& read() const noexcept { return windows[static_cast<size_t>(window)]; }
  // Pitched only: the octave below the note is also possible: the note was taken an octave
  // above the detector's period, or the window repeats clearly better at twice it.
  bool octave_below_possible() const noexcept {
    return kind == ReadingKind::Pitched &&
           (pick == Multiple::Half || (pick == Multiple::Period && read()[Multiple::Double].supported));
  }
};

}  // namespace common::dsp::tracker
