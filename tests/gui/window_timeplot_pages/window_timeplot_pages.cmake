# Pictures of the time plot for a person to look at (not built by default):
#   cmake --build <dir> --target window_timeplot_pages, then open <dir>/window-timeplot-pages/*.png
# A 32-channel recording after 3 s of playback with markers in view, and the
# 20-channel device set-up in the longitudinal montage.
veyra_picture_target(window_timeplot_pages window-timeplot-pages
  COMMENT "Drawing the time plot into window-timeplot-pages/"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_timeplot_pages.cpp ${CMAKE_CURRENT_LIST_DIR}/../window_timeplot_fixture.h
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/..
  LIBS veyra_gui Qt5::Widgets Qt5::Test)
