#pragma once
// Event lists for process and flush calls: an input list holding copies of the events added,
// and an output list recording what the plug-in pushes.
#include <cstdint>
#include <vector>

#include "common/clap/clap.h"

namespace tools::clap_host {

// Events are kept in the order added; a host adds them in time order.
class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  void param_value(uint32_t time, clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
  void param_mod(uint32_t time, clap_id id, double amount, int32_t note_id = -1);
  // A CLAP note event (on, off, choke) on note port 0.
  void note(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel = 0);
  // A three-byte MIDI 1.0 message on note port 0.
  void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
  void transport(uint32_t time);
  void clear() { events_.clear(); }
  uint32_t size() const { return static_cast<uint32_t>(events_.size()); }

  const clap_input_events_t* in() const { return &in_; }

 private:
  void add(const void* event, uint32_t size);
  std::vector<std::vector<uint64_t>> events_;  // 8-byte aligned copies
  clap_input_events_t in_{};
};

// An output event list recording the events pushed into it.
class OutputEvents {
 public:
  OutputEvents();
  OutputEvents(const OutputEvents&) = delete;
  OutputEvents& operator=(const OutputEvents&) = delete;
  const clap_output_events_t* out() const { return &out_; }
  struct Recorded {
    uint16_t type;
    clap_id param_id;
    double value;  // PARAM_VALUE only
  };
  std::vector<Recorded> events;

 private:
  clap_output_events_t out_{};
};

}  // namespace tools::clap_host
