// The window shells' redraw schedule: a new window draws its opening frames, then a tick draws
// only for a reason (resize, exposure, input and the frames that let it settle, new content,
// a frame that asked for another) and otherwise draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "common/ui/shell/redraw_schedule.h"

namespace {

using common::ui::DrawReason;
using common::ui::RedrawSchedule;

// One tick as a shell runs it: what happened before it, then the decision and, when it draws,
// the frame's answer.
struct Tick {
  bool input = false;
  bool content = false;
  bool resized = false;
  bool exposed = false;
  bool wants_more = false;  // the frame drawn at this tick asks for another
};

std::vector<DrawReason> run(RedrawSchedule& schedule, const std::vector<Tick>& ticks) {
  std::vector<DrawReason> reasons;
  for (const Tick& t : ticks) {
    if (t.resized) schedule.resized();
    if (t.exposed) schedule.exposed();
    const DrawReason r = schedule.decide(t.input, t.content);
    if (r != DrawReason::kNone) schedule.drawn(t.wants_more);
    reasons.push_back(r);
  }
  return reasons;
}

// A schedule past its opening frames.
RedrawSchedule settled() {
  RedrawSchedule s;
  run(s, std::vector<Tick>(RedrawSchedule::kOpeningFrames));
  return s;
}

TEST(RedrawSchedule, ANewWindowDrawsItsOpeningFramesThenNothing) {
  RedrawSchedule s;
  std::vector<DrawReason> expected(RedrawSchedule::kOpeningFrames, DrawReason::kOpening);
  expected.resize(expected.size() + 20, DrawReason::kNone);
  EXPECT_EQ(run(s, std::vector<Tick>(expected.size())), expected);
  EXPECT_EQ(s.frames(), uint64_t{RedrawSchedule::kOpeningFrames});
}

TEST(RedrawSchedule, EachReasonDrawsAndThenTheTicksAreIdleAgain) {
  using R = DrawReason;
  const struct {
    const char* what;
    std::vector<Tick> ticks;
    std::vector<DrawReason> reasons;
  } cases[] = {
      {"nothing happens", {{}, {}, {}}, {R::kNone, R::kNone, R::kNone}},
      {"input, then two frames to settle",
       {{.input = true}, {}, {}, {}},
       {R::kInput, R::kSettling, R::kSettling, R::kNone}},
      {"input over three ticks settles after the last",
       {{.input = true}, {.input = true}, {.input = true}, {}, {}, {}},
       {R::kInput, R::kInput, R::kInput, R::kSettling, R::kSettling, R::kNone}},
      {"new content draws once", {{.content = true}, {}, {}}, {R::kContent, R::kNone, R::kNone}},
      {"a resize draws once", {{.resized = true}, {}}, {R::kResized, R::kNone}},
      {"an exposure draws once", {{.exposed = true}, {}}, {R::kExposed, R::kNone}},
      {"a frame that wants more gets it until it stops asking",
       {{.content = true, .wants_more = true}, {.wants_more = true}, {.wants_more = false}, {}},
       {R::kContent, R::kAnimation, R::kAnimation, R::kNone}},
      {"settling after input that wanted more",
       {{.input = true, .wants_more = true}, {.wants_more = false}, {}, {}},
       {R::kInput, R::kAnimation, R::kSettling, R::kNone}},
      {"a resize and input together: one frame, then settling",
       {{.input = true, .resized = true}, {}, {}, {}},
       {R::kResized, R::kSettling, R::kSettling, R::kNone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RedrawSchedule s = settled();
    const uint64_t before = s.frames();
    const std::vector<DrawReason> got = run(s, c.ticks);
    EXPECT_EQ(got, c.reasons);
    uint64_t drawn = 0;
    for (const DrawReason r : got) drawn += r != DrawReason::kNone ? 1 : 0;
    EXPECT_EQ(s.frames(), before + drawn);
  }
}

TEST(RedrawSchedule, EveryReasonHasAName) {
  for (const DrawReason r : {DrawReason::kNone, DrawReason::kOpening, DrawReason::kResized, DrawReason::kExposed,
                             DrawReason::kInput, DrawReason::kContent, DrawReason::kAnimation, DrawReason::kSettling}) {
    EXPECT_STRNE(common::ui::to_string(r), "?");
  }
}

}  // namespace
