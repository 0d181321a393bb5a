#pragma once
// CLAP ABI: the plug-in's editor window, embedded in a host window or floating.
#include <cstddef>

#include "common/clap/plugin.h"

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

extern "C" {

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef unsigned long clap_xwnd;

typedef struct clap_window {
  const char* api;  // one of the CLAP_WINDOW_API_ strings
  union {
    clap_nsview cocoa;
    clap_xwnd x11;
    clap_hwnd win32;
    void* ptr;
  };
} clap_window_t;

typedef struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
  // Whether this window API is supported, embedded or floating. [main-thread]
  bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  // The preferred API, pointing at a CLAP_WINDOW_API_ constant. [main-thread]
  bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
  // Creates the editor's resources. [main-thread]
  bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  // Frees the editor's resources. [main-thread]
  void (*destroy)(const clap_plugin_t* plugin);
  // Sets the scaling factor; false when ignored. [main-thread]
  bool (*set_scale)(const clap_plugin_t* plugin, double scale);
  // Current size in pixels. [main-thread]
  bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  // Whether the user may resize the window. [main-thread]
  bool (*can_resize)(const clap_plugin_t* plugin);
  // Resize hints, when the plug-in has any. [main-thread]
  bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
  // Rounds a proposed size to a usable one without resizing. [main-thread]
  bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  // Resizes the window. [main-thread]
  bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
  // Embeds the editor in window. [main-thread]
  bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
  // Keeps a floating editor above window. [main-thread]
  bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
  // Suggests a title for a floating editor. [main-thread]
  void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
  // Shows the window. [main-thread]
  bool (*show)(const clap_plugin_t* plugin);
  // Hides the window without freeing it. [main-thread]
  bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
  // The host should read the resize hints again. [thread-safe]
  void (*resize_hints_changed)(const clap_host_t* host);
  // Asks the host to resize the editor's window; true when accepted. [thread-safe]
  bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
  // Asks the host to show the editor. [thread-safe]
  bool (*request_show)(const clap_host_t* host);
  // Asks the host to hide the editor. [thread-safe]
  bool (*request_hide)(const clap_host_t* host);
  // The floating window closed or the connection was lost. [thread-safe]
  void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

}  // extern "C"

static_assert(sizeof(clap_window_t) == 2 * sizeof(void*));
static_assert(offsetof(clap_window_t, x11) == sizeof(void*));
static_assert(sizeof(clap_gui_resize_hints_t) == 12);
static_assert(sizeof(clap_plugin_gui_t) == 15 * sizeof(void*));
static_assert(offsetof(clap_plugin_gui_t, set_parent) == 10 * sizeof(void*));
static_assert(sizeof(clap_host_gui_t) == 5 * sizeof(void*));
