/*
 * Checks how split_block divides a block of frames into pieces around timed events, and in which
 * order it reports them. A table of small event lists is run through a helper that turns the
 * callbacks into one string, so a single comparison covers order, arguments and piece count. A
 * second test feeds a long mixed list and checks inside the piece callback that the pieces join up
 * without gaps or overlaps.
 */
#include "sarnet/block_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sarnet {
namespace {

// Runs the splitter over a list of events and writes its calls as a compact trace:
// "a3" apply event 3, "n3@5" note event 3 at piece time 5, "[0,10)" a piece.
std::string trace(uint32_t frames, const std::vector<EventSlot>& events) {
  std::string t;
  // The callbacks append to the same string as they are called, so a swapped order shows up as a
  // different trace. The number is the event's position in the list, not its time.
  const uint32_t pieces = split_block(
      frames, static_cast<uint32_t>(events.size()), [&](uint32_t k) { return events[k]; },
      [&](uint32_t k) { t += "a" + std::to_string(k) + " "; },
      [&](uint32_t k, uint32_t rel) { t += "n" + std::to_string(k) + "@" + std::to_string(rel) + " "; },
      [&](uint32_t b, uint32_t e) { t += "[" + std::to_string(b) + "," + std::to_string(e) + ") "; });
  t += "#" + std::to_string(pieces);
  return t;
}

constexpr auto Cut = EventRole::Cut;
constexpr auto Apply = EventRole::Apply;
constexpr auto Note = EventRole::Note;
constexpr auto Ignore = EventRole::Ignore;

TEST(BlockSplit, CutsAtParameterChangesAndDeliversNotesRelativeToTheirPiece) {
  struct Case {
    const char* name;
    uint32_t frames;
    std::vector<EventSlot> events;
    const char* expected;
  };
  // A note's time counts from the start of its piece: at frame 25 after a cut at 20 it reads 5. It
  // may equal the piece's length, as in n0@20 before [0,20), when the note is listed ahead of a
  // cut at its own frame.
  const std::vector<Case> cases = {
      {"no events: one piece", 64, {}, "[0,64) #1"},
      {"change at 0 applies before the first piece", 64, {{0, Cut}}, "a0 [0,64) #1"},
      {"change at k starts a piece at k", 64, {{10, Cut}}, "[0,10) a0 [10,64) #2"},
      {"two changes at one frame: one cut, both applied in order",
       64,
       {{10, Cut}, {10, Cut}},
       "[0,10) a0 a1 [10,64) #2"},
      {"notes keep list order and piece-relative times",
       64,
       {{3, Note}, {3, Note}, {20, Cut}, {25, Note}},
       "n0@3 n1@3 [0,20) a2 n3@5 [20,64) #2"},
      {"note listed after a cut at its frame opens the new piece",
       64,
       {{20, Cut}, {20, Note}},
       "[0,20) a0 n1@0 [20,64) #2"},
      {"note listed before a cut at its frame is due right after the piece",
       64,
       {{20, Note}, {20, Cut}},
       "n0@20 [0,20) a1 [20,64) #2"},
      {"modulation applies when reached and does not cut", 64, {{5, Apply}, {30, Cut}}, "a0 [0,30) a1 [30,64) #2"},
      {"ignored events neither cut nor apply", 64, {{7, Ignore}, {9, Ignore}}, "[0,64) #1"},
      {"times past the block clamp to its last frame", 64, {{100, Cut}, {200, Note}}, "[0,63) a0 n1@0 [63,64) #2"},
      {"zero frames: one empty piece after all events", 0, {{0, Cut}, {5, Note}, {9, Cut}}, "a0 n1@0 a2 [0,0) #1"},
      {"one-frame block never cuts", 1, {{0, Cut}, {0, Note}}, "a0 n1@0 [0,1) #1"},
      {"an event out of order is taken at the start of the current piece",
       64,
       {{30, Cut}, {10, Note}},
       "[0,30) a0 n1@0 [30,64) #2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trace(c.frames, c.events), c.expected);
  }
}

TEST(BlockSplit, PiecesCoverTheBlockExactlyOnce) {
  std::vector<EventSlot> events;
  // Times run from 0 to 2023, with cuts at the odd ones (17, 51, ...) and notes at the even ones,
  // so the last piece is [2023,2027).
  for (uint32_t t = 0; t < 2027; t += 17) events.push_back({t, t % 2 ? Cut : Note});
  uint32_t covered = 0;
  uint32_t next = 0;
  split_block(
      2027, static_cast<uint32_t>(events.size()), [&](uint32_t k) { return events[k]; }, [](uint32_t) {},
      [](uint32_t, uint32_t) {},
      [&](uint32_t b, uint32_t e) {
        EXPECT_EQ(b, next);
        EXPECT_LT(b, e);
        covered += e - b;
        next = e;
      });
  // Contiguous pieces could still stop early; the total catches a lost tail.
  EXPECT_EQ(covered, 2027u);
}

}  // namespace
}  // namespace sarnet
