#pragma once
// The Audio source's command schedule: voice commands decided on the newest audio, each due
// one window delay after its time, when the audio it belongs to reaches the engine's output.
// Commands leave in time order. audio thread; allocation-free.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/dsp/drop_oldest_queue.h"
#include "common/dsp/tracker/voice_commands.h"
#include "common/dsp/tracker/voice_state.h"

namespace common::dsp::tracker {

// A voice command decided on the newest audio, due one window delay after `time`.
struct PlannedCommand {
  enum class Kind : uint8_t { Start, Bend, Release, Unsure, Confident, Unconfident };
  uint64_t time = 0;
  Kind kind = Kind::Start;
  float note = 0.0f;
  bool legato = false;
};

inline constexpr size_t kPlanCapacity = 64;

class CommandSchedule {
 public:
  using Kind = PlannedCommand::Kind;

  explicit CommandSchedule(uint64_t window_delay) noexcept : delay_(window_delay) {}

  // Plans a command for the moment `at` (input clock) reaches the output; `now` is the
  // input clock. None is due before the audio the engine outputs now, nor before the last
  // one planned.
  void plan(uint64_t now, uint64_t at, Kind kind, float note = 0.0f, bool legato = false) noexcept {
    const uint64_t now_out = now >= delay_ ? now - delay_ : 0;
    at = std::max({at, now_out, last_planned_});
    last_planned_ = at;
    planned_.push({at, kind, note, legato});
  }

  // A new start from `at` on: what was planned after it (but a release) belonged to the note
  // before and is dropped, then the start is planned. Returns the start's time.
  uint64_t plan_start(uint64_t now, uint64_t at, float note, bool legato) noexcept {
    while (!planned_.empty() && planned_.back().time > at && planned_.back().kind != Kind::Release) planned_.pop_back();
    last_planned_ = planned_.empty() ? 0 : planned_.back().time;
    plan(now, at, Kind::Start, note, legato);
    return last_planned_;
  }

  // The start planned for `start_at`, while it is still on its way at `now` and nothing was
  // planned after it: its note may still be refined. Null otherwise.
  PlannedCommand* start_on_its_way(uint64_t now, uint64_t start_at) noexcept {
    if (!(now < start_at + delay_) || planned_.empty()) return nullptr;
    PlannedCommand& c = planned_.back();
    return c.kind == Kind::Start && c.time == start_at ? &c : nullptr;
  }

  // Carries out the commands due at `now` on `out` and the voice.
  void pop_due(uint64_t now, VoiceState& out, VoiceCommands& voice) noexcept {
    while (!planned_.empty() && now >= planned_.front().time + delay_) {
      const PlannedCommand c = planned_.front();
      planned_.pop();
      carry_out(c, out, voice);
    }
  }

  // Drops every planned command; later ones still leave after the last one planned.
  void clear() noexcept { planned_.clear(); }

  bool empty() const noexcept { return planned_.empty(); }
  size_t size() const noexcept { return planned_.size(); }
  const PlannedCommand& last() noexcept { return planned_.back(); }

 private:
  static void carry_out(const PlannedCommand& c, VoiceState& out, VoiceCommands& voice) noexcept;

  uint64_t delay_;
  DropOldestQueue<PlannedCommand, kPlanCapacity> planned_;
  uint64_t last_planned_ = 0;
};

}  // namespace common::dsp::tracker
