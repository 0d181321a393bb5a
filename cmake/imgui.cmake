# Dear ImGui 1.90.1 as Debian ships it: scripts/fetch-imgui.sh downloads the source package's
# tarball once (checked against its sha256) and unpacks it into this build tree; the files are
# compiled unmodified. `sarnet_imgui` is the core plus the backends this system's editor window
# draws and reads input with: OpenGL 3 everywhere, the Win32 platform backend on Windows (on
# X11 the window shell feeds input itself).
set(SARNET_IMGUI_VERSION 1.90.1)
set(SARNET_IMGUI_DIR ${CMAKE_BINARY_DIR}/_deps/imgui-${SARNET_IMGUI_VERSION})
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-imgui.sh ${CMAKE_BINARY_DIR}/_deps
  RESULT_VARIABLE fetch_result
  OUTPUT_QUIET)
if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${SARNET_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "Dear ImGui ${SARNET_IMGUI_VERSION} could not be fetched "
                      "(scripts/fetch-imgui.sh ${CMAKE_BINARY_DIR}/_deps)")
endif()

add_library(sarnet_imgui STATIC
  ${SARNET_IMGUI_DIR}/imgui.cpp
  ${SARNET_IMGUI_DIR}/imgui_draw.cpp
  ${SARNET_IMGUI_DIR}/imgui_tables.cpp
  ${SARNET_IMGUI_DIR}/imgui_widgets.cpp
  ${SARNET_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
)
if(SARNET_PLATFORM STREQUAL "windows")
  target_sources(sarnet_imgui PRIVATE ${SARNET_IMGUI_DIR}/backends/imgui_impl_win32.cpp)
  target_link_libraries(sarnet_imgui PUBLIC gdi32 dwmapi)
else()
  # The OpenGL 3 backend finds the GL entry points with dlopen at initialization.
  target_link_libraries(sarnet_imgui PUBLIC ${CMAKE_DL_LIBS})
endif()
# Project code uses none of the functions ImGui has retired.
target_compile_definitions(sarnet_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
target_include_directories(sarnet_imgui SYSTEM PUBLIC ${SARNET_IMGUI_DIR} ${SARNET_IMGUI_DIR}/backends)
