// Its own program, counting every allocation (support/alloc_counter): after create the engine's
// audio-thread operations allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "sarnet/core/engine.h"
#include "support/alloc_counter.h"
#include "support/workload.h"

using namespace sarnet::core;

TEST(EngineAllocations, NoneAfterCreate) {
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    auto engine = Engine::create(48000, channels).engine;
    ASSERT_NE(engine, nullptr);
    Settings busy = test::everything_on();  // and a new split, and a source change
    busy.split = 120;
    busy.source = Source::Midi;
    Feedback fb;

    test::arm_alloc_counter();
    ASSERT_EQ(engine->apply_settings(busy), nullptr);
    Settings bad = busy;
    bad.level = NAN;
    ASSERT_NE(engine->apply_settings(bad), nullptr);
    engine->note_on(40);
    for (int i = 0; i < 48000; ++i) {
      const float x = 0.3f * std::sin(0.01f * static_cast<float>(i));
      const float kick = i % 9000 < 100 ? 0.8f : 0.0f;
      const MonitorFlags flags{i % 3 == 0, i % 5 == 0, i > 24000};
      engine->process_sample(x, -x, kick, flags);
      if (i % 1600 == 0) engine->write_feedback(fb);
      if (i == 30000) engine->note_off(40);
    }
    engine->reset();
    busy.source = Source::Audio;
    ASSERT_EQ(engine->apply_settings(busy), nullptr);
    engine->process_sample(0.1f, 0.1f, 0.0f, {});
    EXPECT_EQ(test::disarm_alloc_counter(), 0u);
  }
  // The counter works: creating an engine allocates.
  test::arm_alloc_counter();
  auto another = Engine::create(44100, 2).engine;
  EXPECT_GT(test::disarm_alloc_counter(), 0u);
}
