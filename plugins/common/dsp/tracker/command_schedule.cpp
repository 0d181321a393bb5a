#include "common/dsp/tracker/command_schedule.h"

namespace common::dsp::tracker {

void CommandSchedule::carry_out(const PlannedCommand& c, VoiceState& out, VoiceCommands& voice) noexcept {
  switch (c.kind) {
    case Kind::Start:
      out.start(c.note, c.legato, voice);
      break;
    case Kind::Bend:
      out.bend(c.note, voice);
      break;
    case Kind::Release:
      out.end(voice);
      break;
    case Kind::Unsure:
      out.enter_unsure();
      break;
    case Kind::Confident:
      out.confident = true;
      break;
    case Kind::Unconfident:
      out.confident = false;
      break;
  }
}

}  // namespace common::dsp::tracker
