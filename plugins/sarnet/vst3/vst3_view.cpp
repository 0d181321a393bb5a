#include "sarnet/vst3/vst3_view.h"

#include <cstring>

#include "sarnet/boundary/guarded.h"
#include "sarnet/vst3/vst3_plugin.h"

namespace sarnet {
namespace {

using namespace vst3;

bool same_type(FIDString a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

int32_t side(uint32_t v) noexcept { return static_cast<int32_t>(std::min<uint32_t>(v, 0x7FFFFFFF)); }

}  // namespace

const char* vst3_platform_type() noexcept {
#if defined(_WIN32)
  return kPlatformTypeHwnd;
#else
  return kPlatformTypeX11;
#endif
}

Vst3View* Vst3View::create(Vst3Plugin& owner) noexcept {
  // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
  return guarded<Vst3View*>(nullptr, [&owner] { return new Vst3View(owner); });
}

Vst3View::Vst3View(Vst3Plugin& owner) noexcept : owner_(owner) { owner_.add_ref(); }

Vst3View::~Vst3View() {
  owner_.view_closed(this);
  drop_frame();
  owner_.release();
}

void Vst3View::drop_frame() noexcept {
  if (run_loop_ != nullptr) run_loop_->release();
  run_loop_ = nullptr;
  if (frame_ != nullptr) frame_->release();
  frame_ = nullptr;
}

tresult Vst3View::query_interface(const TUID iid, void** obj) noexcept {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (same_uid(iid, kFUnknownIid) || same_uid(iid, kIPlugViewIid)) {
    *obj = static_cast<IPlugView*>(this);
  } else if (same_uid(iid, kIPlugViewContentScaleSupportIid)) {
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  } else if (same_uid(iid, kITimerHandlerIid)) {
    *obj = static_cast<ITimerHandler*>(this);
  } else if (same_uid(iid, kIEventHandlerIid)) {
    *obj = static_cast<IEventHandler*>(this);
  } else {
    return kNoInterface;
  }
  add_ref();
  return kResultOk;
}

uint32_t Vst3View::add_ref() noexcept { return refs_.fetch_add(1) + 1; }

uint32_t Vst3View::release() noexcept {
  const uint32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

tresult Vst3View::is_platform_type_supported(FIDString type) noexcept {
  return same_type(type, vst3_platform_type()) ? kResultTrue : kResultFalse;
}

tresult Vst3View::attached(void* parent, FIDString type) noexcept {
  if (parent == nullptr || !same_type(type, vst3_platform_type())) return kInvalidArgument;
  if (attached_) return kResultFalse;
  EditorWindow& w = owner_.window();
  attached_ = guarded(false, [&] { return w.create() && w.open(reinterpret_cast<uintptr_t>(parent)); });
  return attached_ ? kResultOk : kResultFalse;
}

tresult Vst3View::removed() noexcept {
  if (!attached_) return kResultFalse;
  guarded([this] { owner_.window().destroy(); });
  owner_.hand_over_gestures();
  attached_ = false;
  return kResultOk;
}

// Input reaches the editor through its own window.
tresult Vst3View::on_wheel(float) noexcept { return kResultFalse; }
tresult Vst3View::on_key_down(char16, int16_t, int16_t) noexcept { return kResultFalse; }
tresult Vst3View::on_key_up(char16, int16_t, int16_t) noexcept { return kResultFalse; }
tresult Vst3View::on_focus(TBool) noexcept { return kResultOk; }

tresult Vst3View::get_size(ViewRect* size) noexcept {
  if (size == nullptr) return kInvalidArgument;
  const EditorSize px = owner_.window().pixel_size();
  *size = {0, 0, side(px.width), side(px.height)};
  return kResultOk;
}

tresult Vst3View::on_size(ViewRect* new_size) noexcept {
  if (new_size == nullptr || new_size->right < new_size->left || new_size->bottom < new_size->top) {
    return kInvalidArgument;
  }
  const auto w = static_cast<uint32_t>(new_size->right - new_size->left);
  const auto h = static_cast<uint32_t>(new_size->bottom - new_size->top);
  return guarded(false,
                 [&] {
                   owner_.window().resize_to(w, h);
                   return true;
                 })
             ? kResultOk
             : kResultFalse;
}

tresult Vst3View::set_frame(IPlugFrame* frame) noexcept {
  drop_frame();
  if (frame == nullptr) return kResultOk;
  frame->add_ref();
  frame_ = frame;
  void* loop = nullptr;
  if (frame->query_interface(kIRunLoopIid.data(), &loop) == kResultOk && loop != nullptr) {
    run_loop_ = static_cast<IRunLoop*>(loop);
  }
  return kResultOk;
}

tresult Vst3View::can_resize() noexcept { return kResultTrue; }

tresult Vst3View::check_size_constraint(ViewRect* rect) noexcept {
  if (rect == nullptr) return kInvalidArgument;
  const int64_t w = int64_t{rect->right} - rect->left;
  const int64_t h = int64_t{rect->bottom} - rect->top;
  const auto clamp = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0x7FFFFFFF)); };
  const EditorSize px = owner_.window().constrain(clamp(w), clamp(h));
  rect->right = side(static_cast<uint32_t>(std::min<int64_t>(int64_t{rect->left} + px.width, 0x7FFFFFFF)));
  rect->bottom = side(static_cast<uint32_t>(std::min<int64_t>(int64_t{rect->top} + px.height, 0x7FFFFFFF)));
  return kResultTrue;
}

tresult Vst3View::set_content_scale_factor(float factor) noexcept {
  // Taken from the next opening on, as every format's editor does.
  return guarded(false, [&] { return owner_.window().set_scale(static_cast<double>(factor)); }) ? kResultOk
                                                                                                : kResultFalse;
}

void Vst3View::on_timer() noexcept {
  guarded([this] { owner_.window().on_timer(); });
}

void Vst3View::on_fd_is_set(int fd) noexcept {
  guarded([this, fd] { owner_.window().on_fd(fd); });
}

bool Vst3View::start_timer(uint32_t millis) noexcept {
  return run_loop_ != nullptr && run_loop_->register_timer(this, millis) == kResultOk;
}

void Vst3View::stop_timer() noexcept {
  if (run_loop_ != nullptr) run_loop_->unregister_timer(this);
}

bool Vst3View::watch_fd(int fd) noexcept {
  return run_loop_ != nullptr && run_loop_->register_event_handler(this, fd) == kResultOk;
}

void Vst3View::unwatch_fd() noexcept {
  if (run_loop_ != nullptr) run_loop_->unregister_event_handler(this);
}

void Vst3View::request_resize(EditorSize pixels) noexcept {
  if (frame_ == nullptr) return;
  ViewRect r{0, 0, side(pixels.width), side(pixels.height)};
  frame_->resize_view(this, &r);
}

}  // namespace sarnet
