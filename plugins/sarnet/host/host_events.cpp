#include "sarnet/host/host_events.h"

namespace sarnet {
namespace {

template <class T>
const T* as_core(const clap_event_header_t* e, uint16_t type) noexcept {
  if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != type || e->size < sizeof(T)) {
    return nullptr;
  }
  return reinterpret_cast<const T*>(e);
}

bool targets_voice(const clap_event_param_mod_t& m) noexcept { return m.note_id >= 0 || m.key >= 0; }

std::optional<NoteEvent> from_clap_note(const clap_event_header_t* e, NoteKind kind) noexcept {
  const auto* n = as_core<clap_event_note_t>(e, e->type);
  if (n == nullptr || n->key < 0 || n->key > 127) return std::nullopt;
  const float velocity = static_cast<float>(n->velocity);
  return NoteEvent{kind, static_cast<uint8_t>(n->key), e->time, velocity};
}

std::optional<NoteEvent> from_midi(const clap_event_header_t* e) noexcept {
  const auto* m = as_core<clap_event_midi_t>(e, CLAP_EVENT_MIDI);
  if (m == nullptr) return std::nullopt;
  const uint8_t status = m->data[0] & 0xF0;
  const auto key = static_cast<uint8_t>(m->data[1] & 0x7F);
  const uint8_t velocity = m->data[2] & 0x7F;
  switch (status) {
    case 0x80:
      return NoteEvent{NoteKind::Off, key, e->time, static_cast<float>(velocity) / 127.0f};
    case 0x90:
      if (velocity == 0) return NoteEvent{NoteKind::Off, key, e->time, 0.0f};
      return NoteEvent{NoteKind::On, key, e->time, static_cast<float>(velocity) / 127.0f};
    case 0xA0:
      return NoteEvent{NoteKind::Other, key, e->time, static_cast<float>(velocity) / 127.0f};
    default:
      return std::nullopt;
  }
}

}  // namespace

const clap_event_param_value_t* as_param_value(const clap_event_header_t* e) noexcept {
  return as_core<clap_event_param_value_t>(e, CLAP_EVENT_PARAM_VALUE);
}

const clap_event_param_mod_t* as_param_mod(const clap_event_header_t* e) noexcept {
  const auto* m = as_core<clap_event_param_mod_t>(e, CLAP_EVENT_PARAM_MOD);
  return m != nullptr && !targets_voice(*m) ? m : nullptr;
}

EventSlot classify_event(const clap_event_header_t* e) noexcept {
  if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) return {e != nullptr ? e->time : 0u, EventRole::Ignore};
  switch (e->type) {
    case CLAP_EVENT_PARAM_VALUE:
    case CLAP_EVENT_TRANSPORT:
      return {e->time, EventRole::Cut};
    case CLAP_EVENT_PARAM_MOD: {
      const auto* m = as_core<clap_event_param_mod_t>(e, CLAP_EVENT_PARAM_MOD);
      return {e->time, m != nullptr && targets_voice(*m) ? EventRole::Cut : EventRole::Apply};
    }
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_MIDI:
      return {e->time, EventRole::Note};
    default:
      return {e->time, EventRole::Ignore};
  }
}

std::optional<NoteEvent> decode_note(const clap_event_header_t* e) noexcept {
  if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) return std::nullopt;
  switch (e->type) {
    case CLAP_EVENT_NOTE_ON:
      return from_clap_note(e, NoteKind::On);
    case CLAP_EVENT_NOTE_OFF:
      return from_clap_note(e, NoteKind::Off);
    case CLAP_EVENT_NOTE_CHOKE:
      return from_clap_note(e, NoteKind::Choke);
    case CLAP_EVENT_MIDI:
      return from_midi(e);
    default:
      return std::nullopt;
  }
}

}  // namespace sarnet
