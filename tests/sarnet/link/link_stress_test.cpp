// Two threads at once, as the audio thread and the editor or the host's main thread meet.
// Fast enough for the normal suite; scripts/tsan.sh also runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "sarnet/link/editor_link.h"
#include "sarnet/link/pending_gestures.h"
#include "sarnet/host/entry.h"
#include "sarnet/host/host_boundary.h"
#include "sarnet/state/state_stream.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/streams.h"
#include "support/state_stream.h"

using namespace sarnet;
using core::Feedback;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kFastRecords = 20000;  // ThreadSanitizer looks for races, not torn copies
#else
constexpr uint32_t kFastRecords = 200000;  // enough overlaps to catch a torn copy
#endif

// A record whose every field carries k, so a mix of two records shows.
Feedback stamped(uint32_t k) {
  Feedback f;
  const float v = static_cast<float>(k);
  f.scope_low_band.fill(v);
  f.scope_new.fill(v);
  f.present_db.fill(v);
  f.ghost_db.fill(v);
  f.audition_sum_db.fill(v);
  f.note_hz = f.low_band_db = f.new_sub_db = f.ghost_start_hz = f.last_sum_db = v;
  f.last_offset_ms = f.scope_span_ms = f.sample_rate = v;
  f.kick_count = f.latency_samples = k;
  f.note_midi = static_cast<uint8_t>(k);
  f.note_valid = f.fallback = (k % 2) != 0;
  return f;
}

bool whole(const Feedback& f) {
  Feedback expected = stamped(f.kick_count);
  // Byte for byte, padding included: the queue copies whole records, so a torn copy shows in
  // any byte.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  return std::memcmp(&f, &expected, sizeof f) == 0;
}

// The producer pushes `count` records as fast as it can; the consumer pops with `pause_us`
// between pops. Returns what arrived, in order.
std::vector<uint32_t> run(uint32_t count, int pause_us, bool& all_whole) {
  auto link = std::make_shared<EditorLink>();
  std::atomic<bool> done{false};
  std::vector<uint32_t> got;
  all_whole = true;
  std::thread producer([&] {
    for (uint32_t k = 1; k <= count; ++k) link->feedback_queue.force_push(stamped(k));
    done.store(true);
  });
  Feedback f;
  for (;;) {
    const bool finished = done.load();
    while (link->feedback_queue.pop(f)) {
      all_whole = all_whole && whole(f);
      got.push_back(f.kick_count);
    }
    if (finished) break;
    if (pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
  }
  producer.join();
  return got;
}

TEST(FeedbackQueueThreads, NewestTwoAlwaysArriveAndNoRecordIsTorn) {
  const struct {
    const char* name;
    uint32_t count;
    int pause_us;
  } cases[] = {{"reader as fast as the writer", kFastRecords, 0}, {"slow reader, queue mostly full", 3000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool all_whole = false;
    const std::vector<uint32_t> got = run(c.count, c.pause_us, all_whole);
    EXPECT_TRUE(all_whole);
    ASSERT_GE(got.size(), 2u);
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << "out of order at " << i;
    EXPECT_EQ(got[got.size() - 2], c.count - 1);
    EXPECT_EQ(got.back(), c.count);
  }
}

// One thread drags parameter 0 in many gestures while another takes at random moments: every
// begin the host sees is followed by an end, and the last value sent is the editor's last.
TEST(PendingGesturesThreads, TwoThreadsNeverLoseAnEndOrTheLatestValue) {
  PendingGestures<2> p;
  std::atomic<bool> done{false};
  std::vector<GestureEvent> sent;
  sent.reserve(1 << 20);
  std::thread consumer([&] {
    while (!done.load()) p.take([&](const GestureEvent& g) { sent.push_back(g); });
    p.take([&](const GestureEvent& g) { sent.push_back(g); });
  });
  constexpr int kGestures = 2000;
  float last = 0.0f;
  for (int g = 0; g < kGestures; ++g) {
    p.begin(0);
    for (int k = 0; k < 20; ++k) p.value(0, last = static_cast<float>(g * 20 + k));
    p.end(0);
  }
  done.store(true);
  consumer.join();

  bool open = false;
  for (const GestureEvent& g : sent) {
    if (g.kind == GestureEvent::Kind::Begin) {
      EXPECT_FALSE(open) << "a begin inside an open gesture";
      open = true;
    } else if (g.kind == GestureEvent::Kind::End) {
      EXPECT_TRUE(open) << "an end without a begin";
      open = false;
    } else {
      EXPECT_TRUE(open) << "a value outside a gesture";
    }
  }
  EXPECT_FALSE(open) << "the last gesture never ended";
  ASSERT_FALSE(sent.empty());
  const auto last_value = std::find_if(sent.rbegin(), sent.rend(),
                                       [](const GestureEvent& g) { return g.kind == GestureEvent::Kind::Value; });
  ASSERT_NE(last_value, sent.rend());
  EXPECT_EQ(last_value->normalized, last);
}

TEST(StateThreads, LoadsWhileTheAudioSideReadsSettings) {
  SarnetParams params;
  EditorState editor;
  const std::string docs[2] = {
      R"({"params":{"split":{"f32":60.0},"gate":{"f32":-50.0},"source":{"string":"midi"}},)"
      R"("fields":{"editor":"{\"size\":[1000,900]}"}})",
      R"({"params":{"split":{"f32":150.0},"gate":{"f32":-30.0},"source":{"string":"note"}},)"
      R"("fields":{"editor":"{\"size\":[1300,1100]}"}})",
  };
  std::atomic<bool> done{false};
  std::atomic<size_t> reads{0};
  std::thread loader([&] {
    while (reads.load() == 0) std::this_thread::yield();  // overlap with the reader for sure
    for (int i = 0; i < 1000; ++i) {
      const std::string bytes = test::framed_state(docs[i % 2]);
      size_t pos = 0;
      const LoadOutcome r = load_state(
          [&](void* dst, uint64_t n) -> int64_t {
            const size_t take = std::min<size_t>(n, bytes.size() - pos);
            std::memcpy(dst, bytes.data() + pos, take);
            pos += take;
            return static_cast<int64_t>(take);
          },
          params, editor);
      if (!r.ok()) ADD_FAILURE() << r.error;
    }
    done.store(true);
  });
  // Read as the audio thread does; judged after the join so a failure cannot strand a thread.
  bool valid = true, split_known = true, size_whole = true;
  while (!done.load()) {
    const core::Settings s = params.settings();
    valid = valid && core::validate(s) == nullptr;
    split_known = split_known && (s.split == 90.0f || s.split == 60.0f || s.split == 150.0f);
    const EditorSize size = editor.size();  // never half of one size and half of another
    size_whole =
        size_whole && (size == EditorSize{980, 872} || size == EditorSize{1000, 900} || size == EditorSize{1300, 1100});
    reads.fetch_add(1);
  }
  loader.join();
  EXPECT_TRUE(valid);
  EXPECT_TRUE(split_known);
  EXPECT_TRUE(size_whole);
  EXPECT_EQ(params.base_plain(kSplit), 150.0f);
}

// An instance made through the factory, activated at 48 kHz and processing; stopped and
// destroyed with the object.
struct ProcessingInstance {
  tools::clap_host::Host host;
  const clap_plugin_t* clap = nullptr;
  bool started = false;
  ProcessingInstance() {
    const auto& factory = plugin_factory();
    clap = factory.create_plugin(&factory, host.host(), "io.tevo.wendmark.sarnet");
    started = clap != nullptr && clap->init(clap) && tools::clap_host::activate(host, clap, 48000.0) &&
              clap->start_processing(clap);
  }
  ~ProcessingInstance() {
    if (clap == nullptr) return;
    if (started) {
      clap->stop_processing(clap);
      clap->deactivate(clap);
    }
    clap->destroy(clap);
  }
  ProcessingInstance(const ProcessingInstance&) = delete;
  ProcessingInstance& operator=(const ProcessingInstance&) = delete;
  bool ok() const { return started; }
};

TEST(StateThreads, LoadsOnTheMainThreadWhileTheAudioThreadProcesses) {
  const ProcessingInstance instance;
  ASSERT_TRUE(instance.ok());
  const clap_plugin_t* clap = instance.clap;
  const auto* state = tools::clap_host::extension<clap_plugin_state_t>(clap, CLAP_EXT_STATE);
  const std::string docs[2] = {
      R"({"params":{"split":{"f32":60.0},"mode":{"string":"enhance"},"source":{"string":"note"}},"fields":{}})",
      R"({"params":{"split":{"f32":150.0},"mode":{"string":"replace"},"source":{"string":"audio"}},"fields":{}})",
  };

  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  std::atomic<uint32_t> blocks{0};
  std::thread audio([&] {
    tools::clap_host::AudioBlock block(2, 256, 2);
    uint32_t t = 0;
    while (!done.load()) {
      for (uint32_t i = 0; i < 256; ++i, ++t) {
        block.in(0)[i] = block.in(1)[i] = 0.5f * std::sin(0.0143f * static_cast<float>(t));
        block.side(0)[i] = block.side(1)[i] = (t % 24000) < 100 ? 0.8f : 0.0f;
      }
      const clap_process_t p = block.process(nullptr, nullptr);
      clap->process(clap, &p);
      for (uint32_t i = 0; i < 256; ++i)
        if (!std::isfinite(block.out(0)[i]) || !std::isfinite(block.out(1)[i])) finite.store(false);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() == 0) std::this_thread::yield();
  auto load = [&](const std::string& d) {
    tools::clap_host::MemoryIStream in(test::framed_state_bytes(d), 7);
    return state->load(clap, in.stream());
  };
  // At least 60 loads, and on until the audio thread has processed 200 blocks meanwhile.
  for (int i = 0; i < 60 || blocks.load() < 200; ++i) EXPECT_TRUE(load(docs[i % 2])) << i;
  EXPECT_TRUE(load(docs[1]));
  done.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  const core::Engine* engine = HostBoundary::from(clap)->plugin().engine();
  EXPECT_EQ(engine->settings().split, 150.0f);
  EXPECT_EQ(engine->settings().mode, core::Mode::Replace);
}

// While the main thread holds the plug-in lock (as it does for an engine swap), blocks on the
// audio thread come back at once, silent, instead of waiting; a reset asked for meanwhile runs
// with the first block after the lock is free.
TEST(StateThreads, TheAudioThreadNeverWaitsForThePluginLock) {
  const ProcessingInstance instance;
  ASSERT_TRUE(instance.ok());
  const clap_plugin_t* clap = instance.clap;
  SarnetPlugin& plugin = HostBoundary::from(clap)->plugin();

  tools::clap_host::AudioBlock block(2, 256, 2);
  auto run_blocks = [&](int count) {
    float peak = 0.0f;
    for (int b = 0; b < count; ++b) {
      for (uint32_t i = 0; i < 256; ++i) block.in(0)[i] = block.in(1)[i] = 0.5f;
      const clap_process_t p = block.process(nullptr, nullptr);
      clap->process(clap, &p);
      for (uint32_t i = 0; i < 256; ++i) peak = std::max(peak, std::fabs(block.out(0)[i]));
    }
    return peak;
  };
  ASSERT_GT(run_blocks(40), 0.1f);  // the delayed input comes through
  const uint64_t pieces_before = plugin.counters().pieces;
  {
    std::unique_lock<std::mutex> hold(plugin.lock());
    auto audio = std::async(std::launch::async, [&] {
      clap->reset(clap);
      return run_blocks(20);
    });
    const bool returned = audio.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    hold.unlock();  // before any assertion, so a waiting audio thread cannot hang the test
    ASSERT_TRUE(returned) << "the audio thread waited for the lock";
    EXPECT_EQ(audio.get(), 0.0f);  // skipped blocks are silent
  }
  EXPECT_EQ(plugin.counters().pieces, pieces_before);
  // The reset asked for while the lock was busy ran before the next block: the delay line is
  // empty again, so the first block after it is silent too.
  EXPECT_EQ(run_blocks(1), 0.0f);
  EXPECT_EQ(plugin.counters().pieces, pieces_before + 1);
}

// A block skipped at the busy lock still counts for the host: its parameter values reach the
// parameter set, and its notes reach the engine with the next block that runs, so a note-off
// is never lost (a stuck note under the MIDI source).
TEST(StateThreads, ABlockSkippedAtTheBusyLockKeepsItsEvents) {
  const ProcessingInstance instance;
  ASSERT_TRUE(instance.ok());
  const clap_plugin_t* clap = instance.clap;
  HostBoundary& self = *HostBoundary::from(clap);
  SarnetPlugin& plugin = self.plugin();
  tools::clap_host::AudioBlock block(2, 64, 2);
  tools::clap_host::EventList skipped;
  skipped.param_value(10, param_clap_id("output"), 0.75);
  skipped.param_value(20, param_clap_id("octave"), 3.0);
  skipped.midi(5, 0x90, 40, 100);
  skipped.note(CLAP_EVENT_NOTE_ON, 6, 45, 0.8);
  skipped.midi(30, 0x80, 40, 0);
  const uint64_t ons = plugin.counters().note_ons;
  const uint64_t offs = plugin.counters().note_offs;
  {
    std::unique_lock<std::mutex> hold(plugin.lock());
    auto audio = std::async(std::launch::async, [&] {
      const clap_process_t p = block.process(skipped.in(), nullptr);
      clap->process(clap, &p);
    });
    const bool returned = audio.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    hold.unlock();
    ASSERT_TRUE(returned) << "the audio thread waited for the lock";
  }
  EXPECT_FLOAT_EQ(self.params().normalized(kOutput), 0.75f);
  EXPECT_EQ(self.params().base_plain(kOctave), 1.0f);
  EXPECT_EQ(plugin.counters().note_ons, ons);  // nothing reached the engine yet

  tools::clap_host::EventList none;
  const clap_process_t p = block.process(none.in(), nullptr);
  clap->process(clap, &p);
  EXPECT_EQ(plugin.counters().note_ons, ons + 2);
  EXPECT_EQ(plugin.counters().note_offs, offs + 1);
  EXPECT_EQ(plugin.engine()->settings().output, 6.0f);
}

}  // namespace
