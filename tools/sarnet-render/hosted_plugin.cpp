#include "sarnet-render/hosted_plugin.h"

#include <cstring>

#include "sarnet-render/file_name.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

std::string text_of(const char* chars, size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

}  // namespace

HostedPlugin::HostedPlugin(const std::string& module_path, const std::string& plugin_id) : module_path_(module_path) {
  try {
    open(plugin_id);
  } catch (...) {
    release();  // the destructor does not run for a constructor that throws
    throw;
  }
}

void HostedPlugin::open(const std::string& plugin_id) {
  module_ = std::make_unique<clap_host::Module>(module_path_);
  if (!module_->ok())
    throw ToolError("cannot load plug-in module " + quote_name(module_path_) + ": " + module_->error());
  const clap_plugin_factory_t* factory = module_->factory();
  if (factory == nullptr) fail("it has no plug-in factory");

  plugin_ = factory->create_plugin(factory, host_.host(), plugin_id.c_str());
  if (plugin_ == nullptr) fail("it has no plug-in '" + plugin_id + "'");
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    fail("the plug-in refused init");
  }
}

HostedPlugin::~HostedPlugin() { release(); }

void HostedPlugin::release() {
  if (plugin_ != nullptr) {
    if (processing_) plugin_->stop_processing(plugin_);
    if (active_) plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
  }
  module_.reset();
  active_ = processing_ = false;
}

void HostedPlugin::fail(const std::string& what) const {
  throw ToolError("plug-in module " + quote_name(module_path_) + ": " + what);
}

void HostedPlugin::select_main_channels(uint32_t channels) {
  if (const auto* configs = extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG)) {
    const uint32_t n = configs->count(plugin_);
    for (uint32_t i = 0; i < n; ++i) {
      clap_audio_ports_config_t config{};
      if (!configs->get(plugin_, i, &config)) continue;
      if (config.has_main_input && config.main_input_channel_count == channels &&
          (!config.has_main_output || config.main_output_channel_count == channels)) {
        if (!configs->select(plugin_, config.id))
          fail("it refused its port configuration '" + text_of(config.name, CLAP_NAME_SIZE) + "'");
        return;
      }
    }
  }
  const auto inputs = ports(true);
  if (!inputs.empty() && inputs[0].channels == channels) return;
  fail("it offers no port configuration for " + std::to_string(channels) + "-channel input");
}

std::vector<PortInfo> HostedPlugin::ports(bool is_input) const {
  std::vector<PortInfo> out;
  const auto* ext = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  if (ext == nullptr) return out;
  const uint32_t n = ext->count(plugin_, is_input);
  for (uint32_t i = 0; i < n; ++i) {
    clap_audio_port_info_t info{};
    if (!ext->get(plugin_, i, is_input, &info)) fail("its audio port " + std::to_string(i) + " has no description");
    out.push_back({info.id, text_of(info.name, CLAP_NAME_SIZE), info.flags, info.channel_count, info.in_place_pair});
  }
  return out;
}

NoteDialect HostedPlugin::note_dialect() const {
  const auto* ext = extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
  if (ext == nullptr || ext->count(plugin_, true) == 0) return NoteDialect::None;
  clap_note_port_info_t info{};
  if (!ext->get(plugin_, 0, true, &info)) return NoteDialect::None;
  if (info.preferred_dialect == CLAP_NOTE_DIALECT_CLAP) return NoteDialect::Clap;
  if (info.preferred_dialect == CLAP_NOTE_DIALECT_MIDI) return NoteDialect::Midi;
  if (info.supported_dialects & CLAP_NOTE_DIALECT_CLAP) return NoteDialect::Clap;
  if (info.supported_dialects & CLAP_NOTE_DIALECT_MIDI) return NoteDialect::Midi;
  return NoteDialect::None;
}

std::vector<ParamEntry> HostedPlugin::params() const {
  std::vector<ParamEntry> out;
  const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (ext == nullptr) return out;
  const uint32_t n = ext->count(plugin_);
  for (uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    if (!ext->get_info(plugin_, i, &info)) fail("its parameter " + std::to_string(i) + " has no description");
    out.push_back(
        {info.id, text_of(info.name, CLAP_NAME_SIZE), info.flags, info.min_value, info.max_value, info.default_value});
  }
  return out;
}

std::optional<double> HostedPlugin::text_to_value(clap_id id, const std::string& text) const {
  const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  double value = 0.0;
  if (ext == nullptr || !ext->text_to_value(plugin_, id, text.c_str(), &value)) return std::nullopt;
  return value;
}

std::string HostedPlugin::value_to_text(clap_id id, double value) const {
  const auto* ext = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  char buf[CLAP_NAME_SIZE] = {};
  if (ext == nullptr || !ext->value_to_text(plugin_, id, value, buf, sizeof buf)) return std::to_string(value);
  return text_of(buf, sizeof buf);
}

void HostedPlugin::activate(double sample_rate, uint32_t max_frames) {
  if (!plugin_->activate(plugin_, sample_rate, 1, max_frames)) {
    fail("the plug-in refused to activate at " + std::to_string(static_cast<long long>(sample_rate)) + " Hz");
  }
  active_ = true;
}

uint32_t HostedPlugin::latency() const {
  const auto* ext = extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  return ext != nullptr ? ext->get(plugin_) : 0;
}

void HostedPlugin::start_processing() {
  if (!plugin_->start_processing(plugin_)) fail("the plug-in refused to start processing");
  processing_ = true;
}

clap_process_status HostedPlugin::process(const clap_process_t& block) { return plugin_->process(plugin_, &block); }

void HostedPlugin::stop_processing() {
  if (processing_) plugin_->stop_processing(plugin_);
  processing_ = false;
}

}  // namespace tools::render
