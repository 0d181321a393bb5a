// Its own program: replaces the global allocation functions to count every allocation, and
// proves that after create the engine's audio-thread operations allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "sarnet/core/engine.h"

namespace {
size_t g_allocations = 0;
}  // namespace

void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace sarnet::core;

TEST(EngineAllocations, NoneAfterCreate) {
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    auto engine = Engine::create(48000, channels).engine;
    ASSERT_NE(engine, nullptr);
    Settings busy;
    busy.ghost = 100;
    busy.drive = 50;
    busy.dynamics = 50;
    busy.glide = 20;
    busy.kick_lock = true;
    busy.split = 120;
    busy.source = Source::Midi;
    Feedback fb;

    const size_t before = g_allocations;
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
    EXPECT_EQ(g_allocations - before, 0u);
  }
  // The counter works: creating an engine allocates.
  const size_t before = g_allocations;
  auto another = Engine::create(44100, 2).engine;
  EXPECT_GT(g_allocations - before, 0u);
}
