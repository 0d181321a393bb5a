#include "sarnet-render/midi_file.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sarnet-render/file_name.h"
#include "sarnet-render/input_file.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

uint32_t big_endian(const std::vector<char>& bytes, size_t at, size_t count) {
  uint32_t v = 0;
  for (size_t i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// libsmf trusts the lengths in the chunk headers (a track longer than 2 GiB fails one of its
// assertions): every chunk up to the last track the header announces must lie within the file.
void check_chunks(const std::vector<char>& bytes, const std::string& named) {
  const auto bad = [&](const std::string& why) { throw ToolError("cannot read " + named + ": " + why); };
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
    bad("not a Standard MIDI File (it does not start with an MThd chunk)");
  }
  const size_t header = big_endian(bytes, 4, 4);
  if (header < 6 || header > bytes.size() - 8) {
    bad("its MThd chunk claims " + std::to_string(header) + " bytes; the file holds " +
        std::to_string(bytes.size() - 8) + " after its chunk header");
  }
  const size_t tracks = big_endian(bytes, 10, 2);
  size_t at = 8 + header;
  for (size_t found = 0; found < tracks;) {
    if (bytes.size() - at < 8) {
      bad("it holds " + std::to_string(found) + " of the " + std::to_string(tracks) + " tracks its header announces");
    }
    const bool track = std::memcmp(bytes.data() + at, "MTrk", 4) == 0;
    const size_t length = big_endian(bytes, at + 4, 4);
    if (length > bytes.size() - at - 8) {
      bad(std::string(track ? "the MTrk chunk" : "the chunk") + " at byte " + std::to_string(at) + " claims " +
          std::to_string(length) + " bytes, but " + std::to_string(bytes.size() - at - 8) + " follow");
    }
    found += track ? 1 : 0;
    at += 8 + length;
  }
}

// smf_delete frees the events one at a time, and each time libsmf searches the track for the
// event and renumbers the ones after it: quadratic in the events of a track. Detached from
// their track and file first, events and tracks are freed as ones never added to any are,
// in linear time.
void release(smf_t* smf) {
  for (guint t = 0; t < smf->tracks_array->len; ++t) {
    auto* track = static_cast<smf_track_t*>(g_ptr_array_index(smf->tracks_array, t));
    for (guint e = 0; e < track->events_array->len; ++e) {
      auto* event = static_cast<smf_event_t*>(g_ptr_array_index(track->events_array, e));
      event->track = nullptr;
      smf_event_delete(event);
    }
    g_ptr_array_set_size(track->events_array, 0);
    track->number_of_events = 0;
    track->smf = nullptr;
    smf_track_delete(track);
  }
  g_ptr_array_set_size(smf->tracks_array, 0);
  smf->number_of_tracks = 0;
  smf_delete(smf);
}

struct SmfDeleter {
  void operator()(smf_t* smf) const { release(smf); }
};

// libsmf reports through GLib's log under its own domain; the messages are kept for the
// error text instead of going to the terminal.
class SmfLogCapture {
 public:
  SmfLogCapture()
      : handler_(
            g_log_set_handler("libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), &SmfLogCapture::keep, this)) {}
  ~SmfLogCapture() { g_log_remove_handler("libsmf", handler_); }
  SmfLogCapture(const SmfLogCapture&) = delete;
  SmfLogCapture& operator=(const SmfLogCapture&) = delete;
  const std::string& last() const { return last_; }

 private:
  static void keep(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0 && message != nullptr) {
      static_cast<SmfLogCapture*>(self)->last_ = message;
    }
  }
  guint handler_;
  std::string last_;
};

struct PlacedNote {
  int pulses = 0;
  MidiNote note;
};

// The note messages of one track, in its order.
void collect_notes(const smf_track_t* track, std::vector<PlacedNote>& out) {
  for (guint e = 0; e < track->events_array->len; ++e) {
    const auto* event = static_cast<const smf_event_t*>(g_ptr_array_index(track->events_array, e));
    if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
    const uint8_t status = event->midi_buffer[0] & 0xF0;
    if (status != 0x80 && status != 0x90) continue;
    PlacedNote placed;
    placed.pulses = event->time_pulses;
    MidiNote& note = placed.note;
    note.seconds = event->time_seconds;
    note.channel = event->midi_buffer[0] & 0x0F;
    note.key = event->midi_buffer[1] & 0x7F;
    note.velocity = event->midi_buffer[2] & 0x7F;
    note.on = status == 0x90 && note.velocity > 0;
    out.push_back(placed);
  }
}

}  // namespace

std::vector<MidiNote> read_midi_notes(const std::string& path) {
  const std::string named = "MIDI file " + quote_name(path);
  const std::vector<char> bytes = read_input_bytes(path, named, kMaxMidiBytes);
  check_chunks(bytes, named);
  SmfLogCapture log;
  const std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
  if (!smf) {
    std::string why = log.last();
    if (why.rfind("SMF error: ", 0) == 0) why.erase(0, 11);
    throw ToolError("cannot read " + named + ": " + (why.empty() ? "not a Standard MIDI File" : why));
  }
  // Track by track, then merged by time: at equal times the earlier track first, as libsmf's
  // smf_get_next_event has them, without its search over the tracks for every event.
  std::vector<PlacedNote> placed;
  for (guint t = 0; t < smf->tracks_array->len; ++t) {
    collect_notes(static_cast<const smf_track_t*>(g_ptr_array_index(smf->tracks_array, t)), placed);
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlacedNote& a, const PlacedNote& b) { return a.pulses < b.pulses; });
  std::vector<MidiNote> notes;
  notes.reserve(placed.size());
  for (const auto& p : placed) notes.push_back(p.note);
  return notes;
}

}  // namespace tools::render
