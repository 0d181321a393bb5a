#pragma once
// VST 3 ABI: the editor view embedded in the host's window, the host's frame around it, the
// content scale and, for X11, the host's run loop (timers and watched file descriptors).
#include "common/vst3/base.h"

namespace vst3 {

struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// What IPlugView::attached's parent is.
inline constexpr char kPlatformTypeHwnd[] = "HWND";             // a window handle (Windows)
inline constexpr char kPlatformTypeX11[] = "X11EmbedWindowID";  // an XEmbed window id (X11)

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL is_platform_type_supported(FIDString type) = 0;
  virtual tresult SARNET_VST3_CALL attached(void* parent, FIDString type) = 0;
  virtual tresult SARNET_VST3_CALL removed() = 0;
  virtual tresult SARNET_VST3_CALL on_wheel(float distance) = 0;
  virtual tresult SARNET_VST3_CALL on_key_down(char16 key, int16_t key_code, int16_t modifiers) = 0;
  virtual tresult SARNET_VST3_CALL on_key_up(char16 key, int16_t key_code, int16_t modifiers) = 0;
  virtual tresult SARNET_VST3_CALL get_size(ViewRect* size) = 0;
  virtual tresult SARNET_VST3_CALL on_size(ViewRect* new_size) = 0;
  virtual tresult SARNET_VST3_CALL on_focus(TBool state) = 0;
  virtual tresult SARNET_VST3_CALL set_frame(IPlugFrame* frame) = 0;
  virtual tresult SARNET_VST3_CALL can_resize() = 0;
  virtual tresult SARNET_VST3_CALL check_size_constraint(ViewRect* rect) = 0;

 protected:
  ~IPlugView() = default;
};
inline constexpr Uid kIPlugViewIid = make_uid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

class IPlugFrame : public FUnknown {
 public:
  // The host resizes its window and then calls the view's on_size.
  virtual tresult SARNET_VST3_CALL resize_view(IPlugView* view, ViewRect* new_size) = 0;

 protected:
  ~IPlugFrame() = default;
};
inline constexpr Uid kIPlugFrameIid = make_uid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL set_content_scale_factor(float factor) = 0;

 protected:
  ~IPlugViewContentScaleSupport() = default;
};
inline constexpr Uid kIPlugViewContentScaleSupportIid = make_uid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// The X11 run loop, which the host's frame offers: it calls the handlers on its UI thread.
class IEventHandler : public FUnknown {
 public:
  virtual void SARNET_VST3_CALL on_fd_is_set(int fd) = 0;

 protected:
  ~IEventHandler() = default;
};
inline constexpr Uid kIEventHandlerIid = make_uid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

class ITimerHandler : public FUnknown {
 public:
  virtual void SARNET_VST3_CALL on_timer() = 0;

 protected:
  ~ITimerHandler() = default;
};
inline constexpr Uid kITimerHandlerIid = make_uid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

class IRunLoop : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL register_event_handler(IEventHandler* handler, int fd) = 0;
  virtual tresult SARNET_VST3_CALL unregister_event_handler(IEventHandler* handler) = 0;
  virtual tresult SARNET_VST3_CALL register_timer(ITimerHandler* handler, uint64_t milliseconds) = 0;
  virtual tresult SARNET_VST3_CALL unregister_timer(ITimerHandler* handler) = 0;

 protected:
  ~IRunLoop() = default;
};
inline constexpr Uid kIRunLoopIid = make_uid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

}  // namespace vst3
