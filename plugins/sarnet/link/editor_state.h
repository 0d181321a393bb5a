#pragma once
// What the plug-in keeps about its editor window beside the parameters: the logical window
// size (saved with the project) and whether the window is open (never saved; the processing
// uses it to gate the monitor flags).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace sarnet {

struct EditorSize {
  uint32_t width = 980;
  uint32_t height = 872;
  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// A logical size times the host's scale, rounded to whole pixels (halves away from zero) and
// kept within 0 .. 2^32 - 1.
inline EditorSize scaled(EditorSize s, double scale) noexcept {
  auto px = [scale](uint32_t v) {
    const double x = std::round(static_cast<double>(v) * scale);
    if (!(x > 0.0)) return uint32_t{0};
    return static_cast<uint32_t>(std::min(x, 4294967295.0));
  };
  return {px(s.width), px(s.height)};
}

class EditorState {
 public:
  static constexpr EditorSize kDefaultSize{};

  // Main thread (state load, the editor's resize grip, the GUI extension).
  EditorSize size() const noexcept { return unpack(size_.load()); }
  void set_size(EditorSize s) noexcept { size_.store(pack(s)); }

  // The host's scale for the window, 1 until the host sets one; not saved. Main thread.
  double scale() const noexcept { return scale_.load(); }
  void set_scale(double scale) noexcept { scale_.store(scale); }
  // What the host sees: the logical size times the scale.
  EditorSize pixel_size() const noexcept { return scaled(size(), scale()); }

  // Written by the window code, read once per processing piece on the audio thread.
  bool is_open() const noexcept { return open_.load(std::memory_order_relaxed); }
  void set_open(bool open) noexcept { open_.store(open, std::memory_order_relaxed); }

 private:
  // Width and height travel together, so a reader never sees half of a new size.
  static constexpr uint64_t pack(EditorSize s) noexcept { return (static_cast<uint64_t>(s.width) << 32) | s.height; }
  static constexpr EditorSize unpack(uint64_t v) noexcept {
    return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
  }

  std::atomic<uint64_t> size_{pack(kDefaultSize)};
  std::atomic<double> scale_{1.0};
  std::atomic<bool> open_{false};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace sarnet
