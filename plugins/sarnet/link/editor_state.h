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

// The window sizes the editor is drawn at. The smallest logical size is what its layout needs.
// The largest is four times the default: more than the largest screens in use show at 100 %
// (7680 × 4320), and still within the pixel limit at a scale of 2. In pixels no side exceeds
// 8192, which every window system and OpenGL implementation can draw and read back (the
// smallest texture and framebuffer limit of current GPUs and of Mesa's software renderer).
inline constexpr EditorSize kMinimumSize{900, 832};
inline constexpr EditorSize kMaximumSize{3920, 3488};
inline constexpr uint32_t kMaxPixels = 8192;

// A logical size held to kMinimumSize .. kMaximumSize, side by side.
constexpr EditorSize held_to_range(EditorSize s) noexcept {
  return {std::clamp(s.width, kMinimumSize.width, kMaximumSize.width),
          std::clamp(s.height, kMinimumSize.height, kMaximumSize.height)};
}

// A logical size times the host's scale, rounded to whole pixels (halves away from zero) and
// kept within 0 .. kMaxPixels.
inline EditorSize scaled(EditorSize s, double scale) noexcept {
  auto px = [scale](uint32_t v) {
    const double x = std::round(static_cast<double>(v) * scale);
    if (!(x > 0.0)) return uint32_t{0};
    return static_cast<uint32_t>(std::min(x, static_cast<double>(kMaxPixels)));
  };
  return {px(s.width), px(s.height)};
}

class EditorState {
 public:
  static constexpr EditorSize kDefaultSize{};

  // Main thread (state load, the editor's resize grip, the GUI extension). Every size is held
  // to kMinimumSize .. kMaximumSize; set_size says whether it had to be.
  EditorSize size() const noexcept { return unpack(size_.load()); }
  bool set_size(EditorSize s) noexcept {
    const EditorSize held = held_to_range(s);
    size_.store(pack(held));
    return !(held == s);
  }

  // The host's scale for the window, 1 until the host sets one; not saved. Main thread.
  double scale() const noexcept { return scale_.load(); }
  void set_scale(double scale) noexcept { scale_.store(scale); }
  // What the host sees: the logical size times the scale, at most kMaxPixels a side.
  EditorSize pixel_size() const noexcept { return scaled(size(), scale()); }
  // The largest logical size the current scale can draw within the pixel limit (never below
  // the minimum): where the resize grip stops.
  EditorSize largest_drawable() const noexcept {
    const double scale = this->scale();
    auto side = [scale](uint32_t largest, uint32_t smallest) {
      const double fit = std::floor(static_cast<double>(kMaxPixels) / scale);
      if (!(fit < static_cast<double>(largest))) return largest;
      return std::max(smallest, static_cast<uint32_t>(fit));
    };
    return {side(kMaximumSize.width, kMinimumSize.width), side(kMaximumSize.height, kMinimumSize.height)};
  }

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
