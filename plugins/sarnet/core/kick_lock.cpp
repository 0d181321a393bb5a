/*
 * Finds kick onsets by comparing a fast and a slow envelope, then queues a dip and a sine restart
 * for later frames. detect fills the slots and fire_due empties them, both against the same frame
 * counter. A fired dip starts the envelope that duck_step runs and the window that measure sums
 * up. When that window ends, the result goes into last_sum_db and, for an audition kick, into the
 * mean of its offset.
 */
#include "sarnet/core/kick_lock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/dsp/filters/one_pole.h"
#include "common/dsp/levels.h"
#include "common/dsp/pitch/pitch.h"

namespace sarnet::core {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

uint64_t frames(float seconds, float sample_rate) noexcept {
  return static_cast<uint64_t>(std::floor(seconds * sample_rate));
}

}  // namespace

KickLock::KickLock(float rate) noexcept
    : sample_rate(rate),
      c_fast(common::dsp::one_pole_coef(0.5f, rate)),
      c_slow(common::dsp::one_pole_coef(30.0f, rate)),
      c_attack(common::dsp::one_pole_coef(1.0f / 3.0f, rate)),
      holdoff_frames(frames(0.06f, rate)),
      measure_frames(frames(0.06f, rate)),
      last_sum_db(kNan) {
  // The zeros from the default initialiser would read as measured sums of 0 dB.
  audition_mean.fill(kNan);
  kick_lowpass.c = common::dsp::design_lowpass(rate, 150.0f, 0.7071068f);
}

void KickLock::configure(const Settings& s) noexcept {
  lock_on = s.kick_lock;
  kick_offset_ms = s.kick_offset;
  duck_depth = 1.0f - common::dsp::db_to_amplitude(-s.kick_duck);
  // c(release / 3): the recovery is about 95 % complete after `kick_release` ms.
  release_keep = 1.0f - common::dsp::one_pole_coef(s.kick_release / 3.0f, sample_rate);
}

void KickLock::clear_audition() noexcept {
  audition_index = 0;
  kicks_at_offset = 0;
  audition_mean.fill(kNan);
  audition_count.fill(0);
}

void KickLock::reset() noexcept {
  slots.fill(std::nullopt);
  pending = 0;
  env_fast = env_slow = 0.0f;
  holdoff = 0;
  duck_env = 0.0f;
  duck_attack = false;
  measure_countdown = 0;
  measure_kind = KickKind::Ordinary;
  measure_index = 0;
  sum_mix = sum_kick = sum_sub = 0.0f;
  last_sum_db = kNan;
  clear_audition();
  kick_lowpass.clear();
}

void KickLock::audition_toggle(bool audition) noexcept {
  if (audition == audition_on) return;
  audition_on = audition;
  clear_audition();
}

void KickLock::schedule(const KickEvent& e) noexcept {
  for (auto& slot : slots)
    if (!slot) {
      slot = e;
      ++pending;
      return;
    }
  // no free slot: the event is dropped
}

void KickLock::detect(float kick, uint64_t counter, uint64_t lookahead, bool audition) noexcept {
  const float mag = std::fabs(kick);
  // Both envelopes run in every frame, even with the lock off or during the holdoff, so they are
  // already settled when detection is allowed again.
  common::dsp::one_pole_step(env_fast, mag, c_fast);
  common::dsp::one_pole_step(env_slow, mag, c_slow);
  const uint64_t h = holdoff;
  holdoff = h > 0 ? h - 1 : 0;
  // In silence both envelopes are 0 and the ratio test passes, so the floor is what prevents a
  // trigger. h is the count before this frame's decrement: with a holdoff of 2880, the 2880th
  // frame after a kick sees h = 1 and may trigger again.
  if (!(lock_on && env_fast >= kRiseRatio * env_slow && env_fast >= kFloor && h <= 1)) return;

  holdoff = holdoff_frames;
  KickEvent e;
  if (audition) {
    e.kind = KickKind::Audition;
    e.audition_index = audition_index;
    e.offset_ms = kAuditionOffsetsMs[audition_index];
    if (++kicks_at_offset >= kPerOffset) {
      kicks_at_offset = 0;
      audition_index = (audition_index + 1) % kAuditionOffsets;
    }
  } else {
    e.offset_ms = kick_offset_ms;
  }
  const uint64_t t_duck = counter + lookahead;  // the frame in which this kick reaches the output
  const int64_t n = common::dsp::round_half_away(sample_rate * e.offset_ms * 0.001f);
  e.due = t_duck;
  schedule(e);
  e.action = KickAction::Restart;
  // A negative n works through unsigned wraparound: at 48 kHz, -10 ms gives n = -480 and a restart
  // 480 frames before the dip. If that would fall before frame 0, due becomes 0, since the wrapped
  // value would lie far in the future.
  e.due = n < 0 && static_cast<uint64_t>(-n) > t_duck ? 0 : t_duck + static_cast<uint64_t>(n);
  schedule(e);
}

void KickLock::fire_due(uint64_t counter, Voice& voice, float phase_deg) noexcept {
  if (pending == 0) return;
  for (auto& slot : slots) {
    // An event whose frame has already passed still fires on the next call.
    if (!slot || slot->due > counter) continue;
    const KickEvent e = *slot;
    slot.reset();
    --pending;
    if (e.action == KickAction::Restart) {
      kick_restart(voice, phase_deg);
      last_offset_ms = e.offset_ms;
    } else {
      ++kick_count;
      duck_attack = true;
      measure_countdown = measure_frames;
      measure_kind = e.kind;
      measure_index = e.audition_index;
      sum_mix = sum_kick = sum_sub = 0.0f;
    }
  }
}

float KickLock::duck_step() noexcept {
  if (!lock_on) {
    duck_env = 0.0f;
    duck_attack = false;
    return 1.0f;
  }
  if (duck_attack) {
    common::dsp::one_pole_step(duck_env, 1.0f, c_attack);
    // The one-pole only approaches 1, so the attack ends at 0.98 and the release takes over from
    // there.
    if (duck_env > 0.98f) duck_attack = false;
  } else {
    duck_env *= release_keep;
  }
  return 1.0f - duck_depth * duck_env;
}

void KickLock::measure(float kick_delayed, float new_sub) noexcept {
  if (!lock_on) {
    measure_countdown = 0;
    return;
  }
  // The filter also runs between measurements, so its state is settled when a window opens.
  const float k = kick_lowpass.step(kick_delayed);
  if (measure_countdown == 0) return;
  const float mix = new_sub + k;
  sum_mix += mix * mix;
  sum_kick += k * k;
  sum_sub += new_sub * new_sub;
  if (--measure_countdown == 0) finish_measurement();
}

void KickLock::finish_measurement() noexcept {
  const float total = sum_kick + sum_sub;
  if (total < 1e-9f) return;  // almost no energy: nothing worth recording
  // Equal, in-phase signals give a ratio of 2, or about +3 dB; unrelated ones give about 0 dB.
  // Full cancellation is held at -60 dB by the floor.
  last_sum_db = 10.0f * std::log10(std::max(sum_mix / total, 0.000001f));
  if (measure_kind != KickKind::Audition) return;
  const size_t j = static_cast<size_t>(measure_index);
  const uint32_t m = audition_count[j];
  // The first result must not touch the stored mean, because NaN times 0 is still NaN.
  const float prior = m > 0 ? audition_mean[j] * static_cast<float>(m) : 0.0f;
  audition_mean[j] = (last_sum_db + prior) / static_cast<float>(m + 1);
  audition_count[j] = m + 1;
}

}  // namespace sarnet::core
