// The keyboard focus rule the window shells share: a click never takes the focus, the start of
// a text edit does; it is kept while the edit or the keyboard navigation lasts and given back
// after; keys the editor does not use go on to the host.
#include <gtest/gtest.h>

#include <vector>

#include "common/ui/shell/keyboard_focus.h"

namespace {

using common::ui::KeyboardFocus;
using common::ui::KeyRole;
using Step = KeyboardFocus::Step;

// One frame's state as the ImGui frame reports it, or the system taking the focus away.
struct Frame {
  bool editing = false;
  bool navigating = false;
  bool lost = false;  // before this frame, the focus went elsewhere
};

TEST(KeyboardFocus, TakenWhenAnEditStartsAndGivenBackWhenNothingNeedsIt) {
  const struct {
    const char* what;
    std::vector<Frame> frames;
    std::vector<Step> steps;
  } cases[] = {
      {"clicks and hovering", {{}, {}, {}}, {Step::kKeep, Step::kKeep, Step::kKeep}},
      {"an edit: taken at its start, given back at its end",
       {{}, {.editing = true}, {.editing = true}, {}},
       {Step::kKeep, Step::kTake, Step::kKeep, Step::kGiveBack}},
      {"Tab from the edit into the navigation, then Escape",
       {{.editing = true}, {.navigating = true}, {.navigating = true}, {}},
       {Step::kTake, Step::kKeep, Step::kKeep, Step::kGiveBack}},
      {"Tab from one field into the next",
       {{.editing = true}, {.editing = true, .navigating = true}, {}},
       {Step::kTake, Step::kKeep, Step::kGiveBack}},
      {"the navigation highlight alone takes nothing", {{.navigating = true}, {}}, {Step::kKeep, Step::kKeep}},
      {"the host took the focus during an edit: not taken again until the next edit",
       {{.editing = true}, {.editing = true, .lost = true}, {.editing = true}, {}, {.editing = true}},
       {Step::kTake, Step::kKeep, Step::kKeep, Step::kKeep, Step::kTake}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardFocus focus;
    std::vector<Step> steps;
    for (const Frame& f : c.frames) {
      if (f.lost) focus.lost();
      steps.push_back(focus.after_frame(f.editing, f.navigating));
    }
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(KeyboardFocus, KeysTheEditorDoesNotUseGoToTheHost) {
  const struct {
    const char* state;
    bool editing, navigating, held;
    bool navigation, modifier, other;  // whether the editor takes each kind
  } cases[] = {
      {"not held", false, false, false, false, false, false},
      {"editing text", true, false, true, true, true, true},
      {"navigating", false, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    KeyboardFocus focus;
    // Held only through an edit's start.
    if (c.held) focus.after_frame(true, false);
    focus.after_frame(c.editing, c.navigating);
    ASSERT_EQ(focus.held(), c.held);
    EXPECT_EQ(focus.takes(KeyRole::kNavigation), c.navigation);
    EXPECT_EQ(focus.takes(KeyRole::kModifier), c.modifier);
    EXPECT_EQ(focus.takes(KeyRole::kOther), c.other);
  }
  KeyboardFocus focus;
  focus.after_frame(true, false);
  EXPECT_TRUE(focus.lost());
  EXPECT_FALSE(focus.takes(KeyRole::kOther)) << "after the focus went elsewhere";
  EXPECT_FALSE(focus.lost());
}

}  // namespace
