#include "sarnet/link/editor_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace sarnet;
using core::Feedback;

namespace {

Feedback record(uint32_t k, float low_db = -120.0f, float sub_db = -120.0f) {
  Feedback f;
  f.kick_count = k;
  f.scope_new.fill(static_cast<float>(k));
  f.low_band_db = low_db;
  f.new_sub_db = sub_db;
  return f;
}

std::vector<uint32_t> pop_all(FeedbackQueue& q) {
  std::vector<uint32_t> got;
  Feedback f;
  while (q.pop(f)) got.push_back(f.kick_count);
  return got;
}

TEST(FeedbackQueue, KeepsTheNewestTwoInOrder) {
  auto link = std::make_shared<EditorLink>();
  FeedbackQueue& q = link->feedback_queue;
  Feedback out = record(99);
  EXPECT_FALSE(q.pop(out));
  EXPECT_EQ(out.kick_count, 99u) << "an empty pop leaves the record alone";

  EXPECT_TRUE(q.empty());
  q.force_push(record(1));
  EXPECT_FALSE(q.empty());
  EXPECT_EQ(pop_all(q), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(q.empty());
  for (uint32_t k = 2; k <= 6; ++k) q.force_push(record(k));
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(pop_all(q), (std::vector<uint32_t>{5, 6}));

  // Interleaved use over many laps keeps order and content.
  for (uint32_t k = 10; k < 1000; k += 3) {
    q.force_push(record(k));
    q.force_push(record(k + 1));
    q.force_push(record(k + 2));
    Feedback f;
    ASSERT_TRUE(q.pop(f));
    EXPECT_EQ(f.kick_count, k + 1);
    EXPECT_EQ(f.scope_new[255], static_cast<float>(k + 1));
    ASSERT_FALSE(q.empty());
    ASSERT_TRUE(q.pop(f));
    EXPECT_EQ(f.kick_count, k + 2);
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.pop(f));
  }
}

// Snapshots compare by value, a NaN that marks "none" equal to itself.
TEST(FeedbackValues, SameValuesSeesEveryMember) {
  const Feedback a = record(3);
  EXPECT_TRUE(core::same_values(a, a));
  EXPECT_TRUE(std::isnan(a.last_sum_db));
  Feedback b = a;
  EXPECT_TRUE(core::same_values(a, b));
  b.fallback = !b.fallback;  // the last member
  EXPECT_FALSE(core::same_values(a, b));
  b = a;
  b.scope_low_band[0] = 0.5f;  // the first
  EXPECT_FALSE(core::same_values(a, b));
  b = a;
  b.audition_sum_db[12] = -3.0f;
  EXPECT_FALSE(core::same_values(a, b));
}

TEST(EditorLinkLayout, CursorsSitInBlocksOfTheirOwn) {
  static_assert(alignof(EditorLink) == 128);
  static_assert(alignof(FeedbackQueue) == 128);
  // The head, the tail and the slots each start a 128-byte block of their own.
  static_assert(sizeof(FeedbackQueue) >= size_t{2} * 128 + 2 * sizeof(Feedback));
  auto link = std::make_shared<EditorLink>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(link.get()) % 128, 0u);
}

TEST(EditorLinkFlags, TakeEffectOnlyWhileTheEditorIsOpen) {
  EditorLink link;
  EXPECT_FALSE(link.monitor_flags(true).solo_sub);
  link.store_flags({true, false, true});
  const core::MonitorFlags open = link.monitor_flags(true);
  EXPECT_TRUE(open.solo_sub);
  EXPECT_FALSE(open.phone);
  EXPECT_TRUE(open.audition);
  const core::MonitorFlags closed = link.monitor_flags(false);
  EXPECT_FALSE(closed.solo_sub || closed.phone || closed.audition);
  EXPECT_TRUE(link.solo_sub.load()) << "closing the editor leaves the link flags as they are";
  link.clear_flags();
  EXPECT_FALSE(link.solo_sub.load() || link.phone.load() || link.audition.load());
}

TEST(HeldLevel, FallsAtMostOneAndAHalfDecibelsPerSnapshotAndRisesAtOnce) {
  float held = -20.0f;
  const float expected[] = {-21.5f, -23.0f, -24.5f, -26.0f};
  for (float e : expected) {
    held = hold_level(held, -60.0f);
    EXPECT_FLOAT_EQ(held, e);
  }
  for (int i = 0; i < 40; ++i) held = hold_level(held, -60.0f);
  EXPECT_FLOAT_EQ(held, -60.0f);
  EXPECT_FLOAT_EQ(hold_level(held, -3.0f), -3.0f);
  EXPECT_FLOAT_EQ(hold_level(NAN, -42.0f), -42.0f);
}

TEST(DrainFeedback, AfterALongCloseShowsTheNewestAndHoldsThroughBothInOrder) {
  EditorLink link;
  ReceivedFeedback view;
  link.feedback_queue.force_push(record(1, -10.0f, -6.0f));
  EXPECT_EQ(drain_feedback(link.feedback_queue, view), 1u);
  EXPECT_FLOAT_EQ(view.low_band_db, -10.0f);  // the first snapshot sets the held value

  // Editor closed while many snapshots arrive: only the newest two wait.
  for (uint32_t k = 2; k <= 50; ++k)
    link.feedback_queue.force_push(record(k, -60.0f, -6.0f + 0.1f * static_cast<float>(k)));
  EXPECT_EQ(drain_feedback(link.feedback_queue, view), 2u);
  EXPECT_EQ(view.last.kick_count, 50u);
  EXPECT_FLOAT_EQ(view.low_band_db, -13.0f);  // two falls of 1.5 dB from -10
  EXPECT_FLOAT_EQ(view.new_sub_db, -1.0f);    // rises at once to the newest

  EXPECT_EQ(drain_feedback(link.feedback_queue, view), 0u);
  EXPECT_EQ(view.last.kick_count, 50u) << "an empty queue keeps the last record";
  EXPECT_FLOAT_EQ(view.low_band_db, -13.0f);
}

}  // namespace
