#pragma once
// The editor in the host's window as VST 3 hosts open it: an IPlugView for "X11EmbedWindowID"
// (Linux; the frame tick and the X connection through the frame's IRunLoop) or "HWND"
// (Windows; the window has its own timer), resizable within the editor's size range, with the
// host's content scale. One view at a time per instance; it holds a reference to the instance.
#include <atomic>
#include <cstdint>

#include "common/vst3/vst3.h"
#include "sarnet/link/editor_state.h"

namespace sarnet {

class Vst3Plugin;

// The view's platform type on this system.
const char* vst3_platform_type() noexcept;

class Vst3View final : public vst3::IPlugView,
                       public vst3::IPlugViewContentScaleSupport,
                       public vst3::ITimerHandler,
                       public vst3::IEventHandler {
 public:
  // A new view holding one reference for the caller; null when memory runs out.
  static Vst3View* create(Vst3Plugin& owner) noexcept;

  vst3::tresult SARNET_VST3_CALL query_interface(const vst3::TUID iid, void** obj) noexcept override;
  uint32_t SARNET_VST3_CALL add_ref() noexcept override;
  uint32_t SARNET_VST3_CALL release() noexcept override;

  vst3::tresult SARNET_VST3_CALL is_platform_type_supported(vst3::FIDString type) noexcept override;
  vst3::tresult SARNET_VST3_CALL attached(void* parent, vst3::FIDString type) noexcept override;
  vst3::tresult SARNET_VST3_CALL removed() noexcept override;
  vst3::tresult SARNET_VST3_CALL on_wheel(float distance) noexcept override;
  vst3::tresult SARNET_VST3_CALL on_key_down(vst3::char16 key, int16_t key_code, int16_t modifiers) noexcept override;
  vst3::tresult SARNET_VST3_CALL on_key_up(vst3::char16 key, int16_t key_code, int16_t modifiers) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_size(vst3::ViewRect* size) noexcept override;
  vst3::tresult SARNET_VST3_CALL on_size(vst3::ViewRect* new_size) noexcept override;
  vst3::tresult SARNET_VST3_CALL on_focus(vst3::TBool state) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_frame(vst3::IPlugFrame* frame) noexcept override;
  vst3::tresult SARNET_VST3_CALL can_resize() noexcept override;
  vst3::tresult SARNET_VST3_CALL check_size_constraint(vst3::ViewRect* rect) noexcept override;

  vst3::tresult SARNET_VST3_CALL set_content_scale_factor(float factor) noexcept override;

  void SARNET_VST3_CALL on_timer() noexcept override;
  void SARNET_VST3_CALL on_fd_is_set(int fd) noexcept override;

  // What the editor window asks of the host (Vst3Plugin's loop).
  bool has_run_loop() const noexcept { return run_loop_ != nullptr; }
  bool start_timer(uint32_t millis) noexcept;
  void stop_timer() noexcept;
  bool watch_fd(int fd) noexcept;
  void unwatch_fd() noexcept;
  void request_resize(EditorSize pixels) noexcept;

 private:
  explicit Vst3View(Vst3Plugin& owner) noexcept;
  ~Vst3View();
  void drop_frame() noexcept;

  std::atomic<uint32_t> refs_{1};
  Vst3Plugin& owner_;
  vst3::IPlugFrame* frame_ = nullptr;   // one reference held
  vst3::IRunLoop* run_loop_ = nullptr;  // one reference held
  bool attached_ = false;
};

}  // namespace sarnet
