#pragma once
// One plug-in instance as the processing sees it: builds the engine on activation, resets it,
// and for every processing piece turns the parameters into Settings, delivers the piece's note
// events and feeds the engine frame by frame, in place. One lock guards the engine: the main
// thread holds it only to swap a new engine in, the audio thread only ever tries it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "sarnet/core/engine.h"
#include "sarnet/core/feedback.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/layout.h"
#include "sarnet/note_event.h"
#include "sarnet/params.h"

namespace sarnet {

// The audio of one piece. The main channels carry the input on entry and receive the output;
// the sidechain is read only. Null channel pointers read as silence and are not written.
struct PieceAudio {
  std::array<float*, 2> main{};
  uint32_t main_channels = 0;
  bool has_sidechain = false;  // false: the host supplied no sidechain buffer at all
  std::array<const float*, 2> sidechain{};
  uint32_t sidechain_channels = 0;  // channels the host's sidechain buffer has (only two are read)
  uint32_t frames = 0;
};

// The sidechain made mono for frame i: 0 without a sidechain buffer, otherwise the sum of its
// first two channels divided by 2 when it has two or more, by 1 otherwise. The sum starts at
// -0, the float additive identity, so a buffer without channels reads -0.
float sidechain_mono(const PieceAudio& audio, uint32_t i) noexcept;

// Frames between two feedback snapshots: floor(rate / 30), saturated to the uint64 range.
uint64_t snapshot_interval(double sample_rate) noexcept;

enum class ProcessStatus { Normal, KeepAlive };

// Running totals of what reached the engine, for diagnostics. Audio thread.
struct ProcessCounters {
  uint64_t pieces = 0;     // pieces processed with an engine
  uint64_t note_ons = 0;   // note_on calls
  uint64_t note_offs = 0;  // note_off calls
};

class SarnetPlugin {
 public:
  static constexpr uint64_t kInitialPublishInterval = 1600;

  SarnetPlugin(std::shared_ptr<SarnetParams> params, std::shared_ptr<EditorLink> link,
               std::shared_ptr<const EditorState> editor);

  struct InitResult {
    const char* error = nullptr;  // null on success
    uint64_t latency = 0;         // the new engine's latency, on success
  };
  // Main thread (activation, state load): builds and configures a new engine for the layout and
  // rate without the lock, swaps it in under the plug-in lock (resetting it there when
  // `reset_after`) and drops the old engine after the lock is released. A failure keeps the old
  // engine. Throws only std::bad_alloc.
  InitResult initialize(Layout layout, double sample_rate, bool reset_after);

  // Audio thread. The plug-in lock is only ever tried here, never waited for: the main thread
  // holds it just for an engine swap, and a block that meets it is skipped (the caller outputs
  // silence for it). On success a reset asked for meanwhile runs first; the block's pieces are
  // then processed while the returned lock is held.
  std::unique_lock<std::mutex> try_begin_block() noexcept;
  // Audio thread: the engine's reset with flush-to-zero on, and the snapshot counter to 0. When
  // the lock is busy the reset is remembered and done at the start of the next block.
  void reset() noexcept;
  // Audio thread, one piece, with the lock from try_begin_block held: notes are sorted by time
  // and relative to the piece; a note due at or after the piece's end is delivered after its
  // last frame (none for an empty piece).
  ProcessStatus process(const PieceAudio& audio, std::span<const NoteEvent> notes) noexcept;

  // The plug-in lock, for main-thread code that must not overlap a block.
  std::mutex& lock() noexcept { return lock_; }

  const core::Engine* engine() const noexcept { return engine_.get(); }
  uint64_t publish_counter() const noexcept { return publish_counter_; }
  uint64_t publish_interval() const noexcept { return publish_interval_; }
  uint64_t snapshots_published() const noexcept { return snapshots_published_; }
  const ProcessCounters& counters() const noexcept { return counters_; }

 private:
  struct Prepared {
    std::unique_ptr<core::Engine> engine;  // null on failure
    const char* error = nullptr;
    uint64_t publish_interval = 0;
  };
  Prepared prepare(Layout layout, double sample_rate) const;
  // Under the lock: puts the engine in place and hands back the old one.
  std::unique_ptr<core::Engine> install(Prepared&& prepared) noexcept;
  void reset_locked() noexcept;
  void deliver(const NoteEvent& e) noexcept;
  // Hands a snapshot to the editor through the link's queue, which keeps the newest two.
  void publish(const core::Feedback& snapshot) noexcept;

  std::shared_ptr<SarnetParams> params_;
  std::shared_ptr<EditorLink> link_;
  std::shared_ptr<const EditorState> editor_;  // whether the window is open gates the flags
  std::mutex lock_;                            // the plug-in lock: engine swaps and whole blocks
  std::unique_ptr<core::Engine> engine_;
  std::atomic<bool> reset_pending_{false};  // a reset that met a busy lock

  // Audio thread.
  uint64_t publish_counter_ = 0;
  uint64_t publish_interval_ = kInitialPublishInterval;
  uint64_t snapshots_published_ = 0;
  ProcessCounters counters_;
  core::Feedback feedback_{};  // filled in place, so publishing touches no heap memory
};

}  // namespace sarnet
