// The audio side of the host boundary: a block's buffers bound in place, cut into pieces at
// parameter events, processed under the plug-in lock; the editor's parameter gestures queued
// from its thread and sent to the host as output events by process or flush.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/dsp/filters/flush_to_zero.h"
#include "sarnet/boundary/block_runner.h"
#include "sarnet/host/host_boundary.h"
#include "sarnet/host/host_events.h"
#include "sarnet/host/param_wire.h"

namespace sarnet {
namespace {

bool readable(const clap_input_events_t* in) noexcept {
  return in != nullptr && in->size != nullptr && in->get != nullptr;
}

float* const* channels(const clap_audio_buffer_t* b) noexcept { return b != nullptr ? b->data32 : nullptr; }

// The processing works in place on the main output, so the main input is copied there first
// unless the host already shares the buffers. Output channels without an input are silent.
BlockAudio bind_audio(const clap_process_t& p) noexcept {
  const clap_audio_buffer_t* in = p.audio_inputs != nullptr && p.audio_inputs_count >= 1 ? &p.audio_inputs[0] : nullptr;
  const clap_audio_buffer_t* out =
      p.audio_outputs != nullptr && p.audio_outputs_count >= 1 ? &p.audio_outputs[0] : nullptr;
  const clap_audio_buffer_t* side =
      p.audio_inputs != nullptr && p.audio_inputs_count >= 2 ? &p.audio_inputs[1] : nullptr;
  HostBuses b;
  b.frames = p.frames_count;
  b.out = channels(out);
  b.out_channels = out != nullptr ? out->channel_count : 0;
  b.in = channels(in);
  b.in_channels = in != nullptr ? in->channel_count : 0;
  b.has_sidechain = side != nullptr;
  b.sidechain = channels(side);
  b.sidechain_channels = side != nullptr ? side->channel_count : 0;
  return bind_in_place(b);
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
  // this one block is output as silence rather than waiting for it (BlockRunner).
  const BlockRunner::Outcome outcome = runner_.run(
      plugin_, audio, count, [&](uint32_t k) { return classify_event(event(k)); },
      [&](uint32_t k) { apply_param_event(event(k)); }, [&](uint32_t k) { return decode_note(event(k)); });
  emit_gestures(p.out_events);
  if (outcome != BlockRunner::Outcome::Skipped) keep_alive_.store(outcome == BlockRunner::Outcome::KeepAlive);
  return keep_alive_.load() ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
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
