#pragma once
// One host block through the plug-in, whatever the format: the plug-in lock is only tried;
// with it, the block is cut into pieces at parameter changes (block_split.h) and each piece
// is processed with its notes; without it (a state load or an activation is swapping the
// engine in) the block is output as silence, its parameter changes still applied and its
// notes kept for the next block that runs. Audio thread; nothing here allocates or waits.
#include <array>
#include <cstdint>
#include <optional>

#include "sarnet/block_split.h"
#include "sarnet/boundary/block_audio.h"
#include "sarnet/note_event.h"
#include "sarnet/sarnet_plugin.h"

namespace sarnet {

class BlockRunner {
 public:
  // Notes kept per processing piece, and held from skipped blocks; more are dropped.
  static constexpr uint32_t kMaxNotes = 512;

  enum class Outcome { Skipped, Normal, KeepAlive };

  // Events k = 0 .. count - 1, in the order the block split walks them:
  //   slot(k) -> EventSlot; apply(k) applies a parameter change;
  //   note(k) -> std::optional<NoteEvent> (its time is ignored).
  template <class Slot, class Apply, class Note>
  Outcome run(SarnetPlugin& plugin, const BlockAudio& audio, uint32_t count, Slot&& slot, Apply&& apply,
              Note&& note) noexcept {
    const std::unique_lock<std::mutex> hold = plugin.try_begin_block();
    if (!hold.owns_lock()) {
      audio.silence();
      for (uint32_t k = 0; k < count; ++k) {
        const EventRole role = slot(k).role;
        if (role == EventRole::Note) {
          keep(held_, held_count_, note(k), 0);
        } else if (role != EventRole::Ignore) {
          apply(k);
        }
      }
      return Outcome::Skipped;
    }
    ProcessStatus status = ProcessStatus::Normal;
    // Notes of blocks skipped at a busy lock come first, at the block's first frame.
    note_count_ = held_count_;
    std::copy_n(held_.begin(), held_count_, notes_.begin());
    held_count_ = 0;
    split_block(
        audio.whole.frames, count, slot, apply,
        [&](uint32_t k, uint32_t rel) { keep(notes_, note_count_, note(k), rel); },
        [&](uint32_t begin, uint32_t end) {
          status = plugin.process(audio.slice(begin, end), {notes_.data(), note_count_});
          note_count_ = 0;
        });
    return status == ProcessStatus::KeepAlive ? Outcome::KeepAlive : Outcome::Normal;
  }

  uint32_t held_notes() const noexcept { return held_count_; }

 private:
  using Notes = std::array<NoteEvent, kMaxNotes>;
  static void keep(Notes& list, uint32_t& count, const std::optional<NoteEvent>& n, uint32_t time) noexcept {
    if (!n || count >= kMaxNotes) return;
    list[count] = *n;
    list[count].time = time;
    ++count;
  }

  Notes notes_{};
  uint32_t note_count_ = 0;
  Notes held_{};
  uint32_t held_count_ = 0;
};

}  // namespace sarnet
