// sarnet-render: plays a WAV file through the Sarnet CLAP module the way a host does and
// writes what comes out. Optional kick in the sidechain, notes from a MIDI file, parameters
// by id and text.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sarnet-render/audio_file.h"
#include "sarnet-render/hosted_plugin.h"
#include "sarnet-render/midi_file.h"
#include "sarnet-render/param_args.h"
#include "sarnet-render/render.h"
#include "sarnet-render/tool_error.h"

#ifndef SARNET_RENDER_DEFAULT_PLUGIN
#define SARNET_RENDER_DEFAULT_PLUGIN ""
#endif

namespace render = tools::render;

namespace {

constexpr char kPluginId[] = "io.tevo.wendmark.sarnet";

// The module built with this tool, else the user's CLAP folder.
std::string default_plugin_path() {
  const std::string built = SARNET_RENDER_DEFAULT_PLUGIN;
  if (!built.empty() && std::filesystem::exists(built)) return built;
  const char* home = std::getenv("HOME");
  const std::string user = std::string(home != nullptr ? home : "") + "/.clap/sarnet.clap";
  if (std::filesystem::exists(user) || built.empty()) return user;
  throw render::ToolError("no plug-in module at '" + built + "' or '" + user + "'; pass --plugin PATH");
}

// A bar on stderr, redrawn only when the shown percentage changes.
class ProgressBar {
 public:
  void update(double done) {
    const int percent = static_cast<int>(done * 100.0);
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent);
    std::fflush(stderr);
  }
  ~ProgressBar() {
    if (shown_ >= 0) std::fputc('\n', stderr);
  }

 private:
  int shown_ = -1;
};

void list_params(const render::HostedPlugin& plugin) {
  std::printf("%-14s %-18s %s\n", "id", "name", "default");
  for (const auto& p : plugin.params()) {
    const std::string id = render::string_id_of(p);
    std::printf("%-14s %-18s %s\n", id.empty() ? "-" : id.c_str(), p.name.c_str(), plugin.value_to_text(p.id, p.def).c_str());
  }
}

struct Options {
  std::string input, output, kick, midi, plugin;
  std::vector<std::string> sets;
  int midi_channel = 0;
  uint32_t block = 512;
  bool align = false, force = false, list = false;
};

int run(const Options& o) {
  const std::string module = o.plugin.empty() ? default_plugin_path() : o.plugin;
  if (o.list) {
    render::HostedPlugin plugin(module, kPluginId);
    list_params(plugin);
    return 0;
  }
  if (o.input.empty() || o.output.empty()) throw render::ToolError("INPUT and OUTPUT are required (see --help)");
  render::check_output_path(o.output, o.force);

  std::vector<render::ParamRequest> requests;
  for (const auto& s : o.sets) requests.push_back(render::parse_param_request(s));
  const render::Audio input = render::read_audio(o.input, "input");
  std::optional<render::Audio> kick;
  if (!o.kick.empty()) kick = render::read_audio(o.kick, "kick");
  std::vector<render::MidiNote> notes;
  if (!o.midi.empty()) {
    for (const auto& n : render::read_midi_notes(o.midi)) {
      if (o.midi_channel == 0 || n.channel + 1 == o.midi_channel) notes.push_back(n);
    }
  }

  render::HostedPlugin plugin(module, kPluginId);
  render::RenderRequest request;
  request.input = &input;
  request.kick = kick ? &*kick : nullptr;
  request.params = render::resolve_params(plugin, requests);
  request.notes = render::place_notes(notes, input.sample_rate);
  request.align = o.align;
  request.block = o.block;
  std::optional<ProgressBar> bar;
  if (isatty(STDERR_FILENO) != 0) {
    bar.emplace();
    request.progress = [&bar](double done) { bar->update(done); };
  }
  const render::RenderResult result = render::render(plugin, request);
  bar.reset();
  render::write_float_wav(o.output, result.output, o.force);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Renders a WAV file through the Sarnet CLAP plug-in as a host would."};
  app.name("sarnet-render");
  app.add_option("INPUT", o.input, "Bass WAV, mono or stereo");
  app.add_option("OUTPUT", o.output, "WAV to write: 32-bit float, same rate and channels as the input");
  app.add_option("--kick", o.kick, "Kick WAV for the \"Kick\" sidechain (same rate; mono or stereo)");
  app.add_option("--midi", o.midi, "Standard MIDI File whose notes go to the note input");
  app.add_option("--midi-channel", o.midi_channel, "Only notes of this MIDI channel (1-16; default all)")
      ->check(CLI::Range(1, 16));
  app.add_option("--set", o.sets, "Parameter by id and text, repeatable: --set split=80 --set mode=Enhance")
      ->allow_extra_args(false);
  app.add_flag("--align", o.align, "Remove the plug-in's latency so the output lines up with the input");
  app.add_flag("--force", o.force, "Overwrite OUTPUT if it exists");
  app.add_option("--plugin", o.plugin, "The CLAP module to load (default: the module built with this tool, else ~/.clap/sarnet.clap)");
  app.add_option("--block", o.block, "Frames per process call")->check(CLI::Range(1, 65536));
  app.add_flag("--list-params", o.list, "Print the plug-in's parameters (id, name, default) and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  try {
    return run(o);
  } catch (const render::ToolError& e) {
    std::fprintf(stderr, "sarnet-render: %s\n", e.what());
    return 1;
  }
}
