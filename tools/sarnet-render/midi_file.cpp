#include "sarnet-render/midi_file.h"

#include <glib.h>
#include <smf.h>

#include <memory>

#include "sarnet-render/input_file.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

struct SmfDeleter {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};

// libsmf reports through GLib's log under its own domain; the messages are kept for the
// error text instead of going to the terminal.
class SmfLogCapture {
 public:
  SmfLogCapture()
      : handler_(g_log_set_handler("libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), &SmfLogCapture::keep, this)) {}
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

}  // namespace

std::vector<MidiNote> read_midi_notes(const std::string& path) {
  const std::string named = "MIDI file '" + path + "'";
  check_input_path(path, named);
  SmfLogCapture log;
  std::unique_ptr<smf_t, SmfDeleter> smf;
  if (path == "-") {
    const std::vector<char> bytes = read_standard_input(named);
    smf.reset(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
  } else {
    smf.reset(smf_load(path.c_str()));
  }
  if (!smf) {
    std::string why = log.last();
    if (why.rfind("SMF error: ", 0) == 0) why.erase(0, 11);
    throw ToolError("cannot read " + named + ": " + (why.empty() ? "not a Standard MIDI File" : why));
  }
  std::vector<MidiNote> notes;
  while (smf_event_t* event = smf_get_next_event(smf.get())) {
    if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
    const uint8_t status = event->midi_buffer[0] & 0xF0;
    if (status != 0x80 && status != 0x90) continue;
    MidiNote note;
    note.seconds = event->time_seconds;
    note.channel = event->midi_buffer[0] & 0x0F;
    note.key = event->midi_buffer[1] & 0x7F;
    note.velocity = event->midi_buffer[2] & 0x7F;
    note.on = status == 0x90 && note.velocity > 0;
    notes.push_back(note);
  }
  return notes;
}

}  // namespace tools::render
