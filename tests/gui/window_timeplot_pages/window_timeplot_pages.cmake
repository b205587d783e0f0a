# Pictures of the time plot for a person to look at (not built by default):
#   cmake --build <dir> --target window_timeplot_pages, then open <dir>/window-timeplot-pages/*.png
# A 32-channel recording after 3 s of playback with markers in view, and the
# 20-channel device set-up in the longitudinal montage.
add_executable(window_timeplot_pages_tool EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/window_timeplot_pages.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../window_timeplot_fixture.h)
target_include_directories(window_timeplot_pages_tool PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(window_timeplot_pages_tool PRIVATE veyra_gui Qt5::Widgets Qt5::Test)
add_custom_target(window_timeplot_pages
  COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:window_timeplot_pages_tool> ${CMAKE_BINARY_DIR}/window-timeplot-pages
  DEPENDS window_timeplot_pages_tool
  COMMENT "Drawing the time plot into window-timeplot-pages/"
  VERBATIM)
