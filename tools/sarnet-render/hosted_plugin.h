#pragma once
// A minimal CLAP host for one plug-in instance: loads the module, walks the entry, factory and
// plug-in lifecycle exactly as a host does, and offers the few extension calls a renderer needs.
// Failures throw ToolError with a message naming the module and the step that failed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clap/entry.h"
#include "common/clap/ext/audio_ports.h"
#include "common/clap/ext/audio_ports_config.h"
#include "common/clap/ext/latency.h"
#include "common/clap/ext/note_ports.h"
#include "common/clap/ext/params.h"
#include "clap_host/host.h"
#include "clap_host/module.h"

namespace tools::render {

struct ParamEntry {
  clap_id id = 0;
  std::string name;
  uint32_t flags = 0;
  double min = 0.0;
  double max = 0.0;
  double def = 0.0;
};

struct PortInfo {
  clap_id id = 0;
  std::string name;
  uint32_t flags = 0;
  uint32_t channels = 0;
  clap_id in_place_pair = CLAP_INVALID_ID;
};

enum class NoteDialect { None, Clap, Midi };

class HostedPlugin {
 public:
  HostedPlugin(const std::string& module_path, const std::string& plugin_id);
  ~HostedPlugin();
  HostedPlugin(const HostedPlugin&) = delete;
  HostedPlugin& operator=(const HostedPlugin&) = delete;

  // Main thread, while inactive: makes current the port configuration whose main input has
  // this many channels. Without the configuration extension the plug-in's fixed ports must fit.
  void select_main_channels(uint32_t channels);
  std::vector<PortInfo> ports(bool is_input) const;
  // How note events reach the first note input: the port's preferred dialect when it is CLAP
  // or MIDI, else whichever of the two it supports; None without a note input.
  NoteDialect note_dialect() const;

  std::vector<ParamEntry> params() const;
  std::optional<double> text_to_value(clap_id id, const std::string& text) const;
  std::string value_to_text(clap_id id, double value) const;

  void activate(double sample_rate, uint32_t max_frames);
  uint32_t latency() const;
  void start_processing();
  // Audio thread: one block. Returns the plug-in's status.
  clap_process_status process(const clap_process_t& block);
  void stop_processing();

  const std::string& module_path() const { return module_path_; }

 private:
  template <class Ext>
  const Ext* extension(const char* id) const {
    return clap_host::extension<Ext>(plugin_, id);
  }
  void open(const std::string& plugin_id);
  void release();
  [[noreturn]] void fail(const std::string& what) const;

  std::string module_path_;
  std::unique_ptr<clap_host::Module> module_;
  // The renderer reads the latency after activation and sends every parameter value itself,
  // so the host's notifications need no action.
  clap_host::Host host_{{.latency = true, .params = true, .thread_check = false, .gui = false,
                         .voice_info = false, .name = "sarnet-render"}};
  const clap_plugin_t* plugin_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
};

}  // namespace tools::render
