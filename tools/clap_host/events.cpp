/*
 * Implements both ends of CLAP event passing with plain callbacks that find their object through
 * ctx. On the input side each builder fills a CLAP struct on the stack and add() copies its bytes,
 * so the plug-in reads list-owned memory until clear(). On the output side each pushed event is
 * reduced to a small record. Both objects store their own address in ctx, so they must stay where
 * they were built.
 */
#include "clap_host/events.h"

#include <cstring>

namespace tools::clap_host {

EventList::EventList() {
  in_.ctx = this;
  in_.size = [](const clap_input_events_t* l) { return static_cast<const EventList*>(l->ctx)->size(); };
  in_.get = [](const clap_input_events_t* l, uint32_t k) -> const clap_event_header_t* {
    const auto* self = static_cast<const EventList*>(l->ctx);
    // An index past the end, or any index into an empty list, gives null instead of reading
    // outside the vector.
    if (k >= self->events_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(self->events_[k].data());
  };
}

void EventList::add(const void* event, uint32_t size) {
  // Rounds up to whole 8-byte words so the copy is aligned for doubles: 40 bytes take 5 words, 41
  // take 6. The header keeps the exact size.
  std::vector<uint64_t> copy((size + 7) / 8);
  std::memcpy(copy.data(), event, size);
  events_.push_back(std::move(copy));
}

void EventList::param_value(uint32_t time, clap_id id, double value, uint16_t space) {
  clap_event_param_value_t e{};
  e.header = {sizeof(e), time, space, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  // -1 is CLAP's wildcard: the value addresses no single note, port, channel or key.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  add(&e, sizeof(e));
}

void EventList::param_mod(uint32_t time, clap_id id, double amount, int32_t note_id) {
  clap_event_param_mod_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
  e.param_id = id;
  // With a real note id the modulation targets that one voice; -1 addresses all of them.
  e.note_id = note_id;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.amount = amount;
  add(&e, sizeof(e));
}

void EventList::note(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel) {
  clap_event_note_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  e.note_id = -1;
  e.port_index = 0;
  e.channel = channel;
  e.key = key;
  e.velocity = velocity;
  add(&e, sizeof(e));
}

void EventList::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap_event_midi_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.port_index = 0;
  e.data[0] = status;
  e.data[1] = data1;
  e.data[2] = data2;
  add(&e, sizeof(e));
}

void EventList::transport(uint32_t time) {
  // The zeroed flags declare no tempo, beat or time position, and a stopped transport.
  clap_event_transport_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  add(&e, sizeof(e));
}

OutputEvents::OutputEvents() {
  out_.ctx = this;
  out_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    // Events without a parameter keep the invalid id and 0.0, so only the type tells them apart.
    Recorded r{e->type, CLAP_INVALID_ID, 0.0};
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
      r.param_id = v->param_id;
      r.value = v->value;
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      r.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
    }
    self->events.push_back(r);
    return true;
  };
}

}  // namespace tools::clap_host
