// sarnet-render: plays an audio file through the Sarnet CLAP module the way a host does and
// writes what comes out. Optional kick in the sidechain, notes from a MIDI file, parameters
// by id and text. It says what it did on standard error: warnings where it did something other
// than what was asked, and one summary line at the end.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sarnet-render/audio_file.h"
#include "sarnet-render/file_name.h"
#include "sarnet-render/hosted_plugin.h"
#include "sarnet-render/midi_file.h"
#include "sarnet-render/output_file.h"
#include "sarnet-render/param_args.h"
#include "sarnet-render/render.h"
#include "sarnet-render/tool_error.h"
#include "sarnet/state/version.h"

#ifndef SARNET_RENDER_DEFAULT_PLUGIN
#define SARNET_RENDER_DEFAULT_PLUGIN ""
#endif

namespace render = tools::render;

namespace {

constexpr char kPluginId[] = "io.tevo.wendmark.sarnet";
// General MIDI puts drums on channel 10: their notes are not bass notes.
constexpr uint8_t kDrumChannel = 9;  // 0-based

// The module built with this tool, else the user's CLAP folder.
std::string default_plugin_path() {
  std::string built = SARNET_RENDER_DEFAULT_PLUGIN;
  if (!built.empty() && std::filesystem::exists(built)) return built;
  const char* home = std::getenv("HOME");
  std::string user = std::string(home != nullptr ? home : "") + "/.clap/sarnet.clap";
  if (std::filesystem::exists(user) || built.empty()) return user;
  throw render::ToolError("no plug-in module at " + render::quote_name(built) + " or " + render::quote_name(user) +
                          "; pass --plugin PATH");
}

void warn(const std::string& message) { std::fprintf(stderr, "sarnet-render: warning: %s\n", message.c_str()); }
void warn_all(std::vector<std::string>& messages) {
  for (const auto& m : messages) warn(m);
  messages.clear();
}

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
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

// Pads to a width in characters, not bytes, so "0°" lines up.
std::string padded(const std::string& s, size_t width) {
  size_t chars = 0;
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80 ? 1 : 0;
  return s + std::string(chars < width ? width - chars : 1, ' ');
}

void list_params(const render::HostedPlugin& plugin, const std::vector<render::ParamSetting>& settings) {
  const auto params = plugin.params();
  std::printf("%s\n",
              (padded("id", 14) + padded("name", 18) + padded("range", 26) + padded("default", 11) + "value").c_str());
  for (const auto& p : params) {
    const std::string id = render::string_id_of(p);
    std::printf("%s\n", (padded(id.empty() ? "-" : id, 14) + padded(p.name, 18) +
                         padded(render::range_text(plugin, p), 26) + padded(plugin.value_to_text(p.id, p.def), 11) +
                         plugin.value_to_text(p.id, render::value_after(p, settings)))
                            .c_str());
  }
}

render::Bits bits_of(const std::string& text) {
  if (text == "16") return render::Bits::Pcm16;
  if (text == "24") return render::Bits::Pcm24;
  if (text == "32f") return render::Bits::Float32;
  return render::Bits::Default;
}

// The notes the chosen channels play: by default all but the drum channel; "all"; or one (1-16).
std::vector<render::MidiNote> pick_notes(const std::vector<render::MidiNote>& notes, const std::string& channel,
                                         const std::string& path, std::vector<std::string>& warnings) {
  std::vector<render::MidiNote> kept;
  size_t drums = 0;
  for (const auto& n : notes) {
    const bool keep = channel == "all"  ? true
                      : channel.empty() ? n.channel != kDrumChannel
                                        : n.channel + 1 == std::stoi(channel);
    if (keep) kept.push_back(n);
    if (channel.empty() && !keep && n.on) ++drums;
  }
  if (drums > 0) {
    warnings.push_back("skipped " + std::to_string(drums) + (drums == 1 ? " note" : " notes") +
                       " on MIDI channel 10 (drums) of " + render::quote_name(path) +
                       "; --midi-channel all plays every channel");
  }
  const bool any = std::any_of(kept.begin(), kept.end(), [](const render::MidiNote& n) { return n.on; });
  if (!any) {
    warnings.push_back("MIDI file " + render::quote_name(path) + " has no notes" +
                       (channel.empty() || channel == "all" ? std::string() : " on channel " + channel) + " to play");
  }
  return kept;
}

// The text of a parameter's value after the settings, by its string id; empty when the
// plug-in has no such parameter.
std::string final_text(const render::HostedPlugin& plugin, const std::vector<render::ParamSetting>& settings,
                       const std::string& id) {
  for (const auto& p : plugin.params()) {
    if (render::string_id_of(p) == id) return plugin.value_to_text(p.id, render::value_after(p, settings));
  }
  return {};
}

void warn_levels(const std::string& what, const render::Levels& levels, std::vector<std::string>& warnings,
                 const std::string& over_note) {
  if (levels.non_finite > 0)
    warnings.push_back(what + " has " + std::to_string(levels.non_finite) + " NaN or infinite samples");
  if (levels.peak > 1.0f)
    warnings.push_back(what + " peaks at " + render::dbfs_text(levels.peak) + ", over 0 dBFS" + over_note);
}

struct Options {
  std::string input, output, kick, midi, plugin, bits;
  std::string midi_channel;  // empty: every channel but 10
  std::vector<std::string> sets;
  uint32_t block = 512;
  size_t max_frames = render::kDefaultMaxFrames;
  bool align = false, force = false, list = false;
};

int run(const Options& o) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<render::ParamRequest> requests;
  for (const auto& s : o.sets) requests.push_back(render::parse_param_request(s));
  std::vector<std::string> warnings;
  if (o.list) {
    render::HostedPlugin plugin(o.plugin.empty() ? default_plugin_path() : o.plugin, kPluginId);
    const auto settings = render::resolve_params(plugin, requests, warnings);
    warn_all(warnings);
    list_params(plugin, settings);
    return 0;
  }
  if (o.input.empty() || o.output.empty()) throw render::UsageError("INPUT and OUTPUT are required (see --help)");
  if ((o.input == "-") + (o.kick == "-") + (o.midi == "-") > 1) {
    throw render::UsageError("only one of INPUT, --kick and --midi can read standard input ('-')");
  }

  // Everything about the output is settled before anything is read or rendered.
  const std::string module = o.plugin.empty() ? default_plugin_path() : o.plugin;
  std::vector<render::NamedFile> sources{{"input", o.input}, {"plug-in module", module}};
  if (!o.kick.empty()) sources.push_back({"kick", o.kick});
  if (!o.midi.empty()) sources.push_back({"MIDI file", o.midi});
  render::OutputFile output(o.output, o.force, sources);
  render::check_output_extension(o.output);

  const render::AudioRead input = render::read_audio(o.input, "input", o.max_frames);
  const std::string input_name = "input " + render::quote_name(o.input);
  const double rate = input.audio.sample_rate;
  if (input.truncated) {
    warnings.push_back(input_name +
                       " is shorter than its header announces (truncated, or written as a stream); rendering the " +
                       std::to_string(input.audio.frames()) + " frames it has");
  }
  const render::Levels in_levels = render::measure_levels(input.audio);
  warn_levels(input_name, in_levels, warnings, "");

  std::optional<render::AudioRead> kick;
  if (!o.kick.empty()) {
    kick = render::read_audio(o.kick, "kick", o.max_frames);
    const std::string kick_name = "kick " + render::quote_name(o.kick);
    if (kick->truncated)
      warnings.push_back(kick_name + " is shorter than its header announces (truncated, or written as a stream)");
    const auto in_frames = static_cast<double>(input.audio.frames());
    const auto kick_frames = static_cast<double>(kick->audio.frames());
    if (kick_frames < in_frames) {
      warnings.push_back(kick_name + " is " + fixed((in_frames - kick_frames) / rate, 2) +
                         " s shorter than the input: silence follows it");
    } else if (kick_frames > in_frames) {
      warnings.push_back(kick_name + " is " + fixed((kick_frames - in_frames) / rate, 2) +
                         " s longer than the input: the part after the input's end is not used");
    }
  }
  std::vector<render::MidiNote> notes;
  if (!o.midi.empty()) notes = pick_notes(render::read_midi_notes(o.midi), o.midi_channel, o.midi, warnings);
  const render::OutputFormat format = render::output_format(o.output, bits_of(o.bits), input.format, warnings);
  warn_all(warnings);

  render::HostedPlugin plugin(module, kPluginId);
  render::RenderRequest request;
  request.input = &input.audio;
  request.kick = kick ? &kick->audio : nullptr;
  request.params = render::resolve_params(plugin, requests, warnings);
  request.notes = render::place_notes(notes, rate);
  const auto late = std::count_if(request.notes.begin(), request.notes.end(), [&](const render::TimedNote& n) {
    return n.note.on && n.frame >= input.audio.frames();
  });
  if (late > 0) {
    warnings.push_back(std::to_string(late) + " note" + (late == 1 ? "" : "s") + " of " + render::quote_name(o.midi) +
                       " start" + (late == 1 ? "s" : "") + " after the input's end and " + (late == 1 ? "is" : "are") +
                       " not played");
  }
  request.align = o.align;
  request.block = o.block;
  const std::string source = final_text(plugin, request.params, "source");
  if (!o.midi.empty() && !source.empty() && source != "MIDI") {
    warnings.push_back("--midi given but source is " + source +
                       ": the plug-in ignores the notes; add --set source=MIDI");
  }
  if (o.midi.empty() && source == "MIDI") {
    warnings.push_back("source=MIDI without --midi: no notes arrive, so no sine plays; add --midi FILE");
  }
  const std::string kick_lock = final_text(plugin, request.params, "kick_lock");
  if (!o.kick.empty() && kick_lock == "Off") {
    warnings.push_back("--kick given but kick_lock is Off: the kick changes nothing; add --set kick_lock=On");
  }
  if (o.kick.empty() && kick_lock == "On") {
    warnings.push_back("kick_lock=On without --kick: the sidechain stays silent, so nothing locks; add --kick FILE");
  }
  warn_all(warnings);

  std::optional<ProgressBar> bar;
  if (isatty(STDERR_FILENO) != 0) {
    bar.emplace();
    request.progress = [&bar](double done) { bar->update(done); };
  }
  const render::RenderResult result = render::render(plugin, request);
  bar.reset();

  const bool fixed_point = format.name.find("float") == std::string::npos;
  const render::Levels out_levels = render::measure_levels(result.output);
  warn_levels(
      "output", out_levels, warnings,
      fixed_point ? ": clipped in the " + format.name + " file" : "; lower --set output or level to keep it under");
  warn_all(warnings);
  output.commit(render::encode(result.output, format));

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string latency_ms = fixed(1000.0 * result.latency / rate, 1);
  const std::string alignment =
      o.align ? "aligned (latency removed, as long as the input)"
              : "not aligned (" + latency_ms + " ms tail rendered after the input; --align trims it)";
  std::fprintf(stderr,
               "sarnet-render: wrote %s (%s): %zu frames at %d Hz, %u channel%s; latency %u samples (%s ms), %s; "
               "peak in %s, out %s; %s s\n",
               output.to_standard_output() ? "standard output" : render::quote_name(o.output).c_str(),
               format.name.c_str(), result.output.frames(), input.audio.sample_rate, result.output.channel_count(),
               result.output.channel_count() == 1 ? "" : "s", result.latency, latency_ms.c_str(), alignment.c_str(),
               render::dbfs_text(in_levels.peak).c_str(), render::dbfs_text(out_levels.peak).c_str(),
               fixed(seconds, 2).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away makes writing to standard output fail with a message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  CLI::App app{"Renders an audio file through the Sarnet CLAP plug-in as a host would."};
  app.name("sarnet-render");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("sarnet-render: ") + e.what() + "\nRun with --help for more information.\n";
  });
  app.set_version_flag("--version", std::string("sarnet-render ") + sarnet::kVersion);
  app.add_option("INPUT", o.input, "Bass audio file, mono or stereo ('-': standard input)");
  app.add_option("OUTPUT", o.output,
                 "File to write, its format by extension: .wav, .flac, .aif/.aiff, .ogg ('-': WAV on standard output)");
  app.add_option("--kick", o.kick, "Kick audio file for the \"Kick\" sidechain (same rate; mono or stereo)");
  app.add_option("--midi", o.midi, "Standard MIDI File whose notes go to the note input (at most 8 MiB)");
  app.add_option("--midi-channel", o.midi_channel,
                 "Only notes of this MIDI channel (1-16), or 'all' (default: all but 10, the drums)")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            if (v == "all") return {};
            for (int c = 1; c <= 16; ++c) {
              if (v == std::to_string(c)) return {};
            }
            return "takes a channel from 1 to 16, or all";
          },
          "1-16|all"));
  app.add_option("--set", o.sets, "Parameter by id and text, repeatable: --set split=80 --set mode=Enhance")
      ->allow_extra_args(false);
  app.add_option("--bits", o.bits,
                 "Sample format of WAV, AIFF and FLAC output (default: the input's PCM depth, else 32f)")
      ->check(CLI::IsMember({"16", "24", "32f"}));
  app.add_flag("--align", o.align,
               "Remove the plug-in's latency so the output lines up with the input (default: the output is longer by "
               "the latency)");
  app.add_flag("--force", o.force, "Overwrite OUTPUT if it is an existing file");
  app.add_option("--plugin", o.plugin,
                 "The CLAP module to load (default: the module built with this tool, else ~/.clap/sarnet.clap)");
  app.add_option("--block", o.block, "Frames per process call")->check(CLI::Range(1, 65536));
  app.add_option("--max-frames", o.max_frames,
                 "Refuse an input or kick longer than this many frames (default 134217728 = 2^27, 46 min at 48 kHz); "
                 "standard input is read up to 8 bytes a frame of it (1 GiB)")
      ->check(CLI::Range(size_t{1}, size_t{1} << 32));
  app.add_flag(
      "--list-params", o.list,
      "Print each parameter's id, name, range or choices, default and value after the --set options, and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return render::run_reporting_errors([&o] { return run(o); });
}
