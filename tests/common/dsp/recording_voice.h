#pragma once
// A VoiceCommands fake that logs every command with the index of the step that issued it.
#include <cstdint>
#include <vector>

#include "common/dsp/tracker/voice_commands.h"

namespace test {

struct VoiceCommand {
  enum Kind { Start, Bend, Release };
  Kind kind;
  float note = 0.0f;
  bool legato = false;
  uint64_t step = 0;
};

class RecordingVoice final : public common::dsp::tracker::VoiceCommands {
 public:
  void start_note(float p, bool legato) noexcept override { log.push_back({VoiceCommand::Start, p, legato, now}); }
  void bend_to(float p) noexcept override { log.push_back({VoiceCommand::Bend, p, false, now}); }
  void release() noexcept override { log.push_back({VoiceCommand::Release, 0.0f, false, now}); }

  size_t count(VoiceCommand::Kind k) const {
    size_t n = 0;
    for (const auto& c : log) n += c.kind == k;
    return n;
  }

  std::vector<VoiceCommand> log;
  uint64_t now = 0;  // set by the test before each step
};

}  // namespace test
