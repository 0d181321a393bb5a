// Processing through the VST 3 entry allocates nothing: the program's allocation functions
// count (support/alloc_counter), and the loaded module binds to them as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/alloc_counter.h"
#include "support/log_folder.h"
#include "vst3_host/module.h"

namespace {

using namespace vst3;

uint32_t param_id(const char* id) {
  uint32_t h = 0;
  for (const char* c = id; *c != '\0'; ++c) h = h * 31u + static_cast<uint8_t>(*c);
  return h & 0x7FFFFFFFu;
}

TEST(Vst3Allocation, ProcessAllocatesNothing) {
  const std::filesystem::path logs = test::isolate_log_folder();
  tools::vst3_host::Module module(SARNET_VST3_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  {
    tools::vst3_host::Instance v(module);
    ASSERT_TRUE(v.ok());
    // The counter sees the module's own allocations, or the test below could not fail.
    test::arm_alloc_counter();
    v.controller->set_param_normalized(param_id("split"), 0.5);
    tools::vst3_host::MemoryStream saved;
    v.component->get_state(&saved);
    EXPECT_GT(test::disarm_alloc_counter(), 0u);

    ASSERT_TRUE(v.start(48000, 4096));
    std::vector<tools::vst3_host::Block> blocks;
    for (uint32_t frames : {1u, 10u, 17u, 2027u, 4096u}) blocks.emplace_back(2, frames);
    tools::vst3_host::ParamChanges params;
    tools::vst3_host::EventList events;
    for (int32_t t = 0; t < 4096; t += 97) {
      params.point(param_id("output"), t, (t % 3) / 2.0);
      params.point(param_id("level"), t + 1, 0.3);
      events.note_on(t + 2, 40, 0.8f);
      events.note_off(t + 3, 40);
    }
    std::vector<ProcessData*> records;
    records.reserve(blocks.size());
    for (auto& b : blocks) records.push_back(&b.data(&params, &events));
    test::arm_alloc_counter();
    for (int round = 0; round < 3; ++round) {
      for (ProcessData* r : records) v.processor->process(*r);
      v.processor->set_processing(0);
      v.processor->set_processing(1);
    }
    EXPECT_EQ(test::disarm_alloc_counter(), 0u);
  }
  std::error_code ec;
  std::filesystem::remove_all(logs, ec);
}

}  // namespace
