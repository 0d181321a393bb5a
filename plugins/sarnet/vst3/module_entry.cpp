// The VST 3 module's exports: GetPluginFactory, and the system's entry and exit pair
// (ModuleEntry / ModuleExit on Linux, InitDll / ExitDll on Windows), which set up and finish
// the diagnostic log and bring the editor to the window. Hosts may enter more than once;
// only the last exit finishes.
#include <mutex>

#include "common/vst3/base.h"
#include "sarnet/boundary/editor_content.h"
#include "sarnet/boundary/lifecycle.h"
#include "sarnet/vst3/vst3_factory.h"

namespace {

std::mutex entry_lock;
int entries = 0;

bool enter() noexcept {
  sarnet::set_editor_maker(&sarnet::make_editor_content);
  try {
    const std::lock_guard<std::mutex> hold(entry_lock);
    if (entries++ == 0) sarnet::module_start(nullptr);
  } catch (...) {
    return false;
  }
  return true;
}

bool leave() noexcept {
  try {
    const std::lock_guard<std::mutex> hold(entry_lock);
    if (entries > 0 && --entries == 0) sarnet::module_finish();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

SARNET_EXPORT vst3::IPluginFactory* SARNET_VST3_CALL GetPluginFactory() {
  // A host that never entered still gets an editor.
  sarnet::set_editor_maker(&sarnet::make_editor_content);
  return sarnet::vst3_factory();
}

#if defined(_WIN32)
SARNET_EXPORT bool InitDll() { return enter(); }
SARNET_EXPORT bool ExitDll() { return leave(); }
#else
SARNET_EXPORT bool ModuleEntry(void*) { return enter(); }
SARNET_EXPORT bool ModuleExit() { return leave(); }
#endif

}  // extern "C"
