/*
 * Runs the engine for one plug-in instance. A new engine is built and configured outside the lock,
 * then swapped in under it. For each block the caller takes the lock with try_begin_block, which
 * also performs a postponed reset, and keeps it while process handles the pieces. Process
 * refreshes the settings, then cuts each piece into short runs so that notes and feedback
 * snapshots fall on exact frames.
 */
#include "sarnet/sarnet_plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/dsp/filters/flush_to_zero.h"

namespace sarnet {

float sidechain_mono(const PieceAudio& audio, uint32_t i) noexcept {
  if (!audio.has_sidechain) return 0.0f;
  float sum = -0.0f;
  const uint32_t n = audio.sidechain_channels;
  for (uint32_t c = 0; c < 2 && c < n; ++c) {
    if (audio.sidechain[c] != nullptr && i < audio.frames) sum += audio.sidechain[c][i];
  }
  // A null channel adds nothing but still counts in the divisor: 0.5 beside a null second channel
  // gives 0.25.
  return n >= 2 ? sum / 2.0f : sum;
}

uint64_t snapshot_interval(double sample_rate) noexcept {
  const double q = std::floor(sample_rate / 30.0);
  if (!(q > 0.0)) return 0;  // negative or NaN
  // The literal rounds to 2^64 as a double, the first value too large for the cast below. Ordinary
  // rates stay far lower: 44100 gives 1470.
  if (q >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(q);
}

SarnetPlugin::SarnetPlugin(std::shared_ptr<SarnetParams> params, std::shared_ptr<EditorLink> link,
                           std::shared_ptr<const EditorState> editor)
    : params_(std::move(params)), link_(std::move(link)), editor_(std::move(editor)) {}

SarnetPlugin::Prepared SarnetPlugin::prepare(Layout layout, double sample_rate) const {
  auto created = core::Engine::create(static_cast<float>(sample_rate), layout_channels(layout));
  if (!created.engine) return {nullptr, created.error, 0};
  // Settings refused here fail the whole preparation, whereas process carries on with the previous
  // ones.
  if (const char* e = created.engine->apply_settings(params_->settings())) return {nullptr, e, 0};
  return {std::move(created.engine), nullptr, snapshot_interval(sample_rate)};
}

std::unique_ptr<core::Engine> SarnetPlugin::install(Prepared&& prepared) noexcept {
  if (!prepared.engine) return nullptr;
  publish_interval_ = prepared.publish_interval;
  std::swap(engine_, prepared.engine);
  link_->clear_flags();
  return std::move(prepared.engine);
}

SarnetPlugin::InitResult SarnetPlugin::initialize(Layout layout, double sample_rate, bool reset_after) {
  Prepared p = prepare(layout, sample_rate);
  if (!p.engine) return {p.error, 0};
  // Read now, because install moves the engine out of p.
  const uint64_t latency = p.engine->latency();
  std::unique_ptr<core::Engine> old;  // dropped after the lock is released
  {
    const std::lock_guard<std::mutex> hold(lock_);
    old = install(std::move(p));
    if (reset_after) reset_locked();
  }
  return {nullptr, latency};
}

std::unique_lock<std::mutex> SarnetPlugin::try_begin_block() noexcept {
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  // The flag is consumed only once the lock is held, so a skipped block leaves the reset pending.
  if (hold.owns_lock() && reset_pending_.exchange(false)) reset_locked();
  return hold;
}

void SarnetPlugin::reset() noexcept {
  const std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (hold.owns_lock()) {
    reset_locked();
    reset_pending_.store(false);
  } else {
    reset_pending_.store(true);
  }
}

void SarnetPlugin::reset_locked() noexcept {
  const common::dsp::FlushToZeroGuard ftz;
  if (engine_) engine_->reset();
  publish_counter_ = 0;
}

void SarnetPlugin::deliver(const NoteEvent& e) noexcept {
  switch (e.kind) {
    case NoteKind::On:
      // A note-on with velocity 0 is handled and counted as a note-off.
      if (e.velocity > 0.0f) {
        engine_->note_on(e.key);
        ++counters_.note_ons;
      } else {
        engine_->note_off(e.key);
        ++counters_.note_offs;
      }
      break;
    case NoteKind::Off:
    case NoteKind::Choke:
      engine_->note_off(e.key);
      ++counters_.note_offs;
      break;
    case NoteKind::Other:
      break;
  }
}

ProcessStatus SarnetPlugin::process(const PieceAudio& audio, std::span<const NoteEvent> notes) noexcept {
  if (!engine_) return ProcessStatus::Normal;
  ++counters_.pieces;
  // Done before the empty-piece return, so parameter changes reach the engine even when there are
  // no frames.
  engine_->apply_settings(params_->settings());  // a refused record keeps the previous settings
  const core::MonitorFlags flags = link_->monitor_flags(editor_->is_open());
  if (audio.frames == 0) return ProcessStatus::KeepAlive;

  const bool stereo_engine = engine_->channels() == 2;
  float* const left = audio.main_channels >= 1 ? audio.main[0] : nullptr;
  float* const right = audio.main_channels >= 2 ? audio.main[1] : nullptr;
  // The engine runs on runs of frames that end at the next note event and the next snapshot;
  // a missing channel reads silence and writes into scratch.
  constexpr uint32_t kRun = 64;
  std::array<float, kRun> kick{}, silence{}, scratch{};
  size_t next_note = 0;
  for (uint32_t i = 0; i < audio.frames;) {
    // Afterwards the next note lies strictly beyond i, so the subtraction below cannot wrap and
    // the run has at least one frame. With 100 frames, a note at 10, the counter at 1550 and an
    // interval of 1600, the runs are 10, 40 and 50 frames.
    for (; next_note < notes.size() && notes[next_note].time <= i; ++next_note) deliver(notes[next_note]);
    uint32_t n = std::min(kRun, audio.frames - i);
    if (next_note < notes.size()) n = std::min(n, notes[next_note].time - i);
    // The fallback of 1 covers an interval of 0 or a counter already past a newly installed
    // shorter interval; a run of 0 frames would never advance the loop.
    const uint64_t to_snapshot = publish_interval_ > publish_counter_ ? publish_interval_ - publish_counter_ : 1;
    n = static_cast<uint32_t>(std::min<uint64_t>(n, to_snapshot));
    for (uint32_t j = 0; j < n; ++j) kick[j] = sidechain_mono(audio, i + j);
    core::Engine::Block b;
    b.l = left != nullptr ? left + i : silence.data();
    b.r = stereo_engine && right != nullptr ? right + i : silence.data();
    b.kick = kick.data();
    b.out_l = left != nullptr ? left + i : scratch.data();
    b.out_r = right != nullptr ? right + i : scratch.data();
    b.frames = n;
    engine_->process(b, flags);
    // With a one-channel engine the host's right channel still holds its input, so it is silenced
    // after the run.
    if (!stereo_engine && right != nullptr) std::fill_n(right + i, n, 0.0f);
    i += n;
    publish_counter_ += n;
    if (publish_counter_ >= publish_interval_) {
      engine_->write_feedback(feedback_);
      publish(feedback_);
      publish_counter_ = 0;
    }
  }
  // A note at the frame where the next piece starts belongs before that piece's first frame,
  // which is right after this piece's last one.
  for (; next_note < notes.size(); ++next_note) deliver(notes[next_note]);
  return ProcessStatus::KeepAlive;
}

void SarnetPlugin::publish(const core::Feedback& snapshot) noexcept {
  link_->feedback_queue.force_push(snapshot);
  ++snapshots_published_;
}

}  // namespace sarnet
