// Processing allocates nothing: the whole program's allocation functions are replaced with
// counting ones (support/alloc_counter), which the loaded module binds to as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "sarnet/built_module.h"
#include "support/alloc_counter.h"
#include "clap_host/audio_block.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/module.h"
#include "clap_host/streams.h"
#include "support/log_folder.h"

namespace {

TEST(ModuleAllocation, TheCounterSeesAllocationsInsideTheModule) {
  // Loading and creating allocate; if the counter missed the module's allocations the
  // next test could not fail.
  const std::filesystem::path state = test::isolate_log_folder();
  tools::clap_host::Module module(SARNET_CLAP_PATH);
  std::error_code ec;
  // Cleaned up ahead of the assertion, so the folder is removed even when the module fails to load
  // and the test ends there.
  std::filesystem::remove_all(state, ec);
  ASSERT_TRUE(module.ok()) << module.error();
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module.factory();
  // Armed around the create call alone, so allocations by the module loader or the test host
  // cannot make the count positive.
  test::arm_alloc_counter();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), test::kPluginId);
  const uint64_t n = test::disarm_alloc_counter();
  ASSERT_NE(p, nullptr);
  EXPECT_GT(n, 0u);
  p->destroy(p);
}

TEST(ModuleAllocation, ProcessAllocatesNothing) {
  const std::filesystem::path state = test::isolate_log_folder();
  tools::clap_host::Module module(SARNET_CLAP_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module.factory();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), test::kPluginId);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->init(p));

  // Before activation (no engine) and after it.
  tools::clap_host::AudioBlock warm(2, 64, 2);
  // The block and its record are built before the counter is armed, because the test's own
  // allocations would be counted too.
  const clap_process_t w = warm.process(nullptr, nullptr);
  test::arm_alloc_counter();
  // Calling process on an instance that is not yet active is deliberate: the path without an
  // engine must not allocate either.
  p->process(p, &w);
  EXPECT_EQ(test::disarm_alloc_counter(), 0u);

  ASSERT_TRUE(tools::clap_host::activate(host, p, 48000, 1, 4096));
  ASSERT_TRUE(p->start_processing(p));

  std::vector<tools::clap_host::AudioBlock> blocks;
  // From a single frame up to the 4096 announced at activation, with odd sizes in between. The
  // third argument gives the blocks side-chain channels as well.
  for (uint32_t frames : {1u, 10u, 17u, 2027u, 4096u}) blocks.emplace_back(2, frames, 2);
  tools::clap_host::EventList events;
  // 43 rounds of five events, the last at frame 4074 + 5 = 4079, still inside the largest block.
  // The offsets rise within a round and stay below the step of 97, so the list is in time order as
  // CLAP requires.
  for (uint32_t t = 0; t < 4096; t += 97) {
    // 97 leaves 1 when divided by 3, so the value runs through 0, 0.5 and 1 in turn.
    events.param_value(t, test::param_id("output"), (t % 3) / 2.0);
    events.param_mod(t + 1, test::param_id("level"), 0.1);
    events.note(CLAP_EVENT_NOTE_ON, t + 2, 40, 0.8);
    events.midi(t + 3, 0x80, 40, 0);
    events.transport(t + 5);
  }
  tools::clap_host::OutputEvents out;
  // Room set aside beforehand, so that collecting output events does not allocate while the
  // counter is armed.
  out.events.reserve(1024);
  std::vector<clap_process_t> records;
  records.reserve(blocks.size());
  // Done only once `blocks` is complete: a growing vector moves its elements, and a record may
  // point into its block.
  for (auto& b : blocks) records.push_back(b.process(events.in(), out.out()));

  test::arm_alloc_counter();
  for (int round = 0; round < 3; ++round) {
    for (const auto& r : records) p->process(p, &r);
    // Resets are counted too, and the following rounds process from the state a reset leaves
    // behind.
    p->reset(p);
  }
  // Read into a variable first, so the counter is off before the assertion does work of its own.
  const uint64_t allocations = test::disarm_alloc_counter();
  EXPECT_EQ(allocations, 0u);

  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
  std::error_code ec;
  std::filesystem::remove_all(state, ec);
}

// Out of memory inside any call the host makes gives that call's failure result; no C++
// exception crosses into the host, and the instance keeps working once memory is back.
TEST(ModuleAllocation, RunningOutOfMemoryIsAFailedCallNotAnException) {
  const std::filesystem::path state = test::isolate_log_folder();
  tools::clap_host::Module module(SARNET_CLAP_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  tools::clap_host::Host host;
  const clap_plugin_factory_t* f = module.factory();
  const clap_plugin_t* p = f->create_plugin(f, host.host(), test::kPluginId);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->init(p));
  const auto* params = tools::clap_host::extension<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
  const auto* state_ext = tools::clap_host::extension<clap_plugin_state_t>(p, CLAP_EXT_STATE);
  ASSERT_NE(params, nullptr);
  ASSERT_NE(state_ext, nullptr);
  tools::clap_host::MemoryOStream saved;
  ASSERT_TRUE(state_ext->save(p, saved.stream()));
  tools::clap_host::MemoryIStream load_in(saved.bytes);
  tools::clap_host::MemoryOStream save_out;
  save_out.bytes.reserve(1 << 16);  // the test's own stream must not be what fails
  double value = 0.0;
  const auto* gui = tools::clap_host::extension<clap_plugin_gui_t>(p, CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
  // No window system is needed: under memory pressure the window fails before it opens.
  clap_window_t nowhere{api, {nullptr}};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up handle
  nowhere.ptr = reinterpret_cast<void*>(uintptr_t{1});

  test::fail_operator_new(true);
  const clap_plugin_t* second = f->create_plugin(f, host.host(), test::kPluginId);
  const bool activated = p->activate(p, 48000.0, 1, 1024);
  const bool loaded = state_ext->load(p, load_in.stream());
  const bool saved_again = state_ext->save(p, save_out.stream());
  const bool editor_made = gui->create(p, api, false);
  clap_param_info_t info{};
  const bool info_read = params->get_info(p, 18, &info);  // "Snap to semitone" needs no heap
  test::fail_operator_new(false);

  EXPECT_EQ(second, nullptr);
  EXPECT_FALSE(activated);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(saved_again);
  EXPECT_FALSE(editor_made);
  EXPECT_TRUE(info_read);
  EXPECT_STREQ(info.name, "Snap to semitone");

  // The editor made once memory is back; the window entries fail cleanly under pressure.
  ASSERT_TRUE(gui->create(p, api, false));
  test::fail_operator_new(true);
  const bool parented = gui->set_parent(p, &nowhere);
  gui->set_size(p, 980, 872);
  gui->destroy(p);
  test::fail_operator_new(false);
  EXPECT_FALSE(parented);

  ASSERT_TRUE(tools::clap_host::activate(host, p, 48000, 1, 1024));
  EXPECT_TRUE(params->text_to_value(p, test::param_id("split"), "120 Hz", &value));
  p->deactivate(p);
  p->destroy(p);
  std::error_code ec;
  std::filesystem::remove_all(state, ec);
}

}  // namespace
