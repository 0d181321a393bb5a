// The audio side of the host boundary: a block's buffers bound in place, cut into pieces at
// parameter events, processed under the plug-in lock; the editor's parameter gestures queued
// from its thread and sent to the host as output events by process or flush.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/dsp/filters/flush_to_zero.h"
#include "sarnet/block_split.h"
#include "sarnet/host/host_boundary.h"
#include "sarnet/host/host_events.h"
#include "sarnet/host/param_wire.h"

namespace sarnet {
namespace {

bool readable(const clap_input_events_t* in) noexcept {
  return in != nullptr && in->size != nullptr && in->get != nullptr;
}

// The host's buffers for one block: the main output (holding the input, see bind_audio) and
// the sidechain, cut into pieces by offsetting the channel pointers.
struct BlockAudio {
  PieceAudio whole;

  PieceAudio slice(uint32_t begin, uint32_t end) const noexcept {
    PieceAudio p = whole;
    for (auto& c : p.main) c = c != nullptr ? c + begin : nullptr;
    for (auto& c : p.sidechain) c = c != nullptr ? c + begin : nullptr;
    p.frames = end - begin;
    return p;
  }
  void silence() const noexcept {
    for (float* c : whole.main)
      if (c != nullptr) std::fill_n(c, whole.frames, 0.0f);
  }
};

float* channel(const clap_audio_buffer_t& b, uint32_t c) noexcept {
  return b.data32 != nullptr && c < b.channel_count ? b.data32[c] : nullptr;
}

// The processing works in place on the main output, so the main input is copied there first
// unless the host already shares the buffers. Output channels without an input are silent.
BlockAudio bind_audio(const clap_process_t& p) noexcept {
  BlockAudio a;
  a.whole.frames = p.frames_count;
  const clap_audio_buffer_t* in = p.audio_inputs != nullptr && p.audio_inputs_count >= 1 ? &p.audio_inputs[0] : nullptr;
  const clap_audio_buffer_t* out =
      p.audio_outputs != nullptr && p.audio_outputs_count >= 1 ? &p.audio_outputs[0] : nullptr;
  if (out != nullptr) {
    a.whole.main_channels = std::min<uint32_t>(out->channel_count, 2);
    for (uint32_t c = 0; c < out->channel_count; ++c) {
      float* dst = channel(*out, c);
      if (dst == nullptr) continue;
      const float* src = in != nullptr ? channel(*in, c) : nullptr;
      if (src == nullptr) {
        std::fill_n(dst, p.frames_count, 0.0f);
      } else if (src != dst) {
        std::memmove(dst, src, sizeof(float) * p.frames_count);
      }
      if (c < 2) a.whole.main[c] = dst;
    }
  }
  if (p.audio_inputs != nullptr && p.audio_inputs_count >= 2) {
    const clap_audio_buffer_t& side = p.audio_inputs[1];
    a.whole.has_sidechain = true;
    a.whole.sidechain_channels = side.channel_count;
    for (uint32_t c = 0; c < 2; ++c) a.whole.sidechain[c] = channel(side, c);
  }
  return a;
}

}  // namespace

void HostBoundary::apply_param_event(const clap_event_header_t* e) noexcept {
  if (const auto* v = as_param_value(e)) {
    const auto index = param_index_of_clap_id(v->param_id);
    if (index && std::isfinite(v->value)) params_->set_normalized(*index, from_wire(*index, v->value));
  } else if (const auto* m = as_param_mod(e)) {
    const auto index = param_index_of_clap_id(m->param_id);
    if (index && std::isfinite(m->amount)) params_->set_modulation(*index, from_wire(*index, m->amount));
  }
}

clap_process_status HostBoundary::process(const clap_process_t& p) noexcept {
  const common::dsp::FlushToZeroGuard ftz;
  const BlockAudio audio = bind_audio(p);
  const clap_input_events_t* in = readable(p.in_events) ? p.in_events : nullptr;
  const uint32_t count = in != nullptr ? in->size(in) : 0;
  const auto event = [&](uint32_t k) { return in->get(in, k); };

  // The plug-in lock is only tried: while a state load or an activation swaps the engine in,
  // this one block is output as silence rather than waiting for it. Its events still count:
  // parameter changes reach the parameter set, notes wait for the next block.
  const std::unique_lock<std::mutex> hold = plugin_.try_begin_block();
  if (!hold.owns_lock()) {
    audio.silence();
    for (uint32_t k = 0; k < count; ++k) {
      const EventRole role = classify_event(event(k)).role;
      if (role == EventRole::Note) {
        hold_note(event(k));
      } else if (role != EventRole::Ignore) {
        apply_param_event(event(k));
      }
    }
    emit_gestures(p.out_events);
    return keep_alive_.load() ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
  }
  ProcessStatus status = ProcessStatus::Normal;
  // Notes of blocks skipped at a busy lock come first, at the block's first frame.
  note_count_ = held_count_;
  std::copy_n(held_.begin(), held_count_, notes_.begin());
  held_count_ = 0;
  split_block(
      p.frames_count, count, [&](uint32_t k) { return classify_event(event(k)); },
      [&](uint32_t k) { apply_param_event(event(k)); },
      [&](uint32_t k, uint32_t rel) {
        const auto note = decode_note(event(k));
        if (note && note_count_ < kMaxNotesPerPiece) {
          notes_[note_count_] = *note;
          notes_[note_count_].time = rel;
          ++note_count_;
        }
      },
      [&](uint32_t begin, uint32_t end) {
        status = plugin_.process(audio.slice(begin, end), {notes_.data(), note_count_});
        note_count_ = 0;
      });
  emit_gestures(p.out_events);
  keep_alive_.store(status == ProcessStatus::KeepAlive);
  return status == ProcessStatus::KeepAlive ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

void HostBoundary::hold_note(const clap_event_header_t* e) noexcept {
  const auto note = decode_note(e);
  if (!note || held_count_ >= kMaxNotesPerPiece) return;
  held_[held_count_] = *note;
  held_[held_count_].time = 0;
  ++held_count_;
}

void HostBoundary::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  if (readable(in)) {
    const uint32_t n = in->size(in);
    for (uint32_t k = 0; k < n; ++k) apply_param_event(in->get(in, k));
  }
  emit_gestures(out);
}

void HostBoundary::emit_gestures(const clap_output_events_t* out) noexcept {
  if (out == nullptr || out->try_push == nullptr) return;
  if (draining_.exchange(true, std::memory_order_acquire)) return;  // the other caller is draining
  gestures_.take([&](const GestureEvent& g) {
    const clap_id id = param_clap_id(param_info(g.index).id);
    if (g.kind == GestureEvent::Kind::Value) {
      clap_event_param_value_t v{};
      v.header = {sizeof(v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      v.param_id = id;
      v.note_id = -1;
      v.port_index = -1;
      v.channel = -1;
      v.key = -1;
      v.value = to_wire(g.index, g.normalized);
      out->try_push(out, &v.header);
    } else {
      clap_event_param_gesture_t e{};
      const uint16_t type =
          g.kind == GestureEvent::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
      e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
      e.param_id = id;
      out->try_push(out, &e.header);
    }
  });
  draining_.store(false, std::memory_order_release);
}

void HostBoundary::ask_for_flush() noexcept {
  if (!processing_.load() && host_ext_.params != nullptr && host_ext_.params->request_flush != nullptr) {
    host_ext_.params->request_flush(host_);
  }
}

void HostBoundary::gesture_begin(uint32_t index) noexcept {
  gestures_.begin(index);
  ask_for_flush();
}
void HostBoundary::gesture_value(uint32_t index, float normalized) noexcept {
  gestures_.value(index, normalized);
  ask_for_flush();
}
void HostBoundary::gesture_end(uint32_t index) noexcept {
  gestures_.end(index);
  ask_for_flush();
}

}  // namespace sarnet
