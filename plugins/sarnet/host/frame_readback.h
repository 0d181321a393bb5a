#pragma once
// A test-only plug-in extension: draws one editor frame now and hands back its pixels, read
// from the OpenGL back buffer, and counts the frames the window drew by itself. It exists for screenshot tests on
// systems where an OpenGL child window cannot be read from the screen (Windows under wine). The plug-in answers it only
// when the environment variable SARNET_TEST_HOOKS is set to 1, so hosts never see it.
#include <cstdint>

#include "common/clap/plugin.h"

inline constexpr char SARNET_EXT_FRAME_READBACK[] = "io.tevo.wendmark.sarnet.test-frame-readback";
inline constexpr char SARNET_TEST_HOOKS_VARIABLE[] = "SARNET_TEST_HOOKS";

extern "C" {

typedef struct sarnet_frame_readback {
  // Sets width and height of the frame and, when capacity holds width × height × 4 bytes,
  // copies it as RGBA, top row first. False while the editor window is closed. [main-thread]
  bool (*read)(const clap_plugin_t* plugin, uint8_t* rgba, uint64_t capacity, uint32_t* width, uint32_t* height);
  // Frames the editor window's own ticks drew since it opened (frames read back above are not
  // counted); 0 while it is closed. [main-thread]
  uint64_t (*frames_drawn)(const clap_plugin_t* plugin);
} sarnet_frame_readback_t;

}  // extern "C"
