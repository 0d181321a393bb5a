#include "sarnet/host/host_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace sarnet {
namespace {

clap_event_midi_t midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2) {
  clap_event_midi_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  return e;
}

clap_event_note_t note(uint16_t type, uint32_t time, int16_t key, double velocity) {
  clap_event_note_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  e.note_id = -1;
  e.key = key;
  e.velocity = velocity;
  return e;
}

struct Expect {
  bool present;
  NoteKind kind = NoteKind::Other;
  uint8_t key = 0;
  float velocity = 0.0f;
};

void check(const clap_event_header_t* e, const Expect& x) {
  const auto n = decode_note(e);
  ASSERT_EQ(n.has_value(), x.present);
  if (!n) return;
  EXPECT_EQ(n->kind, x.kind);
  EXPECT_EQ(n->key, x.key);
  EXPECT_FLOAT_EQ(n->velocity, x.velocity);
  EXPECT_EQ(n->time, e->time);
}

TEST(NoteDecoding, MidiMessagesByStatus) {
  struct Case {
    const char* name;
    clap_event_midi_t event;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"note on", midi(4, 0x90, 41, 127), {true, NoteKind::On, 41, 1.0f}},
      {"note on, channel 16", midi(4, 0x9F, 29, 64), {true, NoteKind::On, 29, 64.0f / 127.0f}},
      {"note on with velocity 0 is a note off", midi(4, 0x93, 41, 0), {true, NoteKind::Off, 41, 0.0f}},
      {"note off", midi(9, 0x80, 41, 64), {true, NoteKind::Off, 41, 64.0f / 127.0f}},
      {"polyphonic pressure is kept but plays nothing",
       midi(2, 0xA0, 41, 10),
       {true, NoteKind::Other, 41, 10.0f / 127.0f}},
      {"controller dropped", midi(0, 0xB0, 7, 100), {false}},
      {"program change dropped", midi(0, 0xC0, 3, 0), {false}},
      {"channel pressure dropped", midi(0, 0xD0, 50, 0), {false}},
      {"pitch bend dropped", midi(0, 0xE0, 0, 64), {false}},
      {"system message dropped", midi(0, 0xF8, 0, 0), {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(&c.event.header, c.expect);
  }
}

TEST(NoteDecoding, ClapNoteEvents) {
  struct Case {
    const char* name;
    clap_event_note_t event;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"note on", note(CLAP_EVENT_NOTE_ON, 3, 36, 0.5), {true, NoteKind::On, 36, 0.5f}},
      {"note on with velocity 0 stays a note on", note(CLAP_EVENT_NOTE_ON, 3, 36, 0.0), {true, NoteKind::On, 36, 0.0f}},
      {"note off", note(CLAP_EVENT_NOTE_OFF, 3, 36, 0.0), {true, NoteKind::Off, 36, 0.0f}},
      {"choke", note(CLAP_EVENT_NOTE_CHOKE, 3, 36, 0.0), {true, NoteKind::Choke, 36, 0.0f}},
      {"wildcard key dropped", note(CLAP_EVENT_NOTE_OFF, 3, -1, 0.0), {false}},
      {"key above 127 dropped", note(CLAP_EVENT_NOTE_ON, 3, 128, 1.0), {false}},
      {"note end is the plug-in's own event, dropped", note(CLAP_EVENT_NOTE_END, 3, 36, 0.0), {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(&c.event.header, c.expect);
  }
}

TEST(NoteDecoding, ForeignSpacesAndShortEventsAreIgnored) {
  auto foreign = note(CLAP_EVENT_NOTE_ON, 0, 40, 1.0);
  foreign.header.space_id = 7;
  EXPECT_FALSE(decode_note(&foreign.header));
  EXPECT_EQ(classify_event(&foreign.header).role, EventRole::Ignore);

  auto truncated = note(CLAP_EVENT_NOTE_ON, 0, 40, 1.0);
  truncated.header.size = sizeof(clap_event_header_t);
  EXPECT_FALSE(decode_note(&truncated.header));
  EXPECT_FALSE(decode_note(nullptr));
}

TEST(EventClassification, RolesInCuttingTheBlock) {
  clap_event_param_value_t value{};
  value.header = {sizeof(value), 12, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  clap_event_param_mod_t global_mod{};
  global_mod.header = {sizeof(global_mod), 12, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
  global_mod.note_id = -1;
  global_mod.key = -1;
  clap_event_param_mod_t voice_mod = global_mod;
  voice_mod.note_id = 4;
  clap_event_transport_t transport{};
  transport.header = {sizeof(transport), 12, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  clap_event_param_gesture_t gesture{};
  gesture.header = {sizeof(gesture), 12, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
  const auto on = note(CLAP_EVENT_NOTE_ON, 12, 30, 1.0);
  const auto m = midi(12, 0x90, 30, 100);

  struct Case {
    const char* name;
    const clap_event_header_t* event;
    EventRole role;
  };
  const std::vector<Case> cases = {
      {"parameter value cuts", &value.header, EventRole::Cut},
      {"transport cuts", &transport.header, EventRole::Cut},
      {"global modulation applies", &global_mod.header, EventRole::Apply},
      {"voice modulation cuts", &voice_mod.header, EventRole::Cut},
      {"gesture ignored", &gesture.header, EventRole::Ignore},
      {"note on is a note", &on.header, EventRole::Note},
      {"MIDI is a note", &m.header, EventRole::Note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EventSlot s = classify_event(c.event);
    EXPECT_EQ(s.role, c.role);
    EXPECT_EQ(s.time, 12u);
  }
  EXPECT_NE(as_param_mod(&global_mod.header), nullptr);
  EXPECT_EQ(as_param_mod(&voice_mod.header), nullptr);  // no parameter is modulatable per voice
}

}  // namespace
}  // namespace sarnet
