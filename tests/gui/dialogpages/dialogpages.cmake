# Pictures of the window's message boxes and of the Placement tab's head picture
# (not built by default):
#   cmake --build <dir> --target dialog_pages, then open <dir>/dialog-pages/*.png
# The report's abort box, its confirmation question (reached by the Generate
# Report button), a message longer than the screen, and the Placement tab.
add_executable(dialog_pages_tool EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/dialogpages.cpp)
target_include_directories(dialog_pages_tool PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/tests/widgets)
target_link_libraries(dialog_pages_tool PRIVATE veyra_gui Qt5::Widgets Qt5::Test)
add_custom_target(dialog_pages
  COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:dialog_pages_tool> ${CMAKE_BINARY_DIR}/dialog-pages
  DEPENDS dialog_pages_tool
  COMMENT "Drawing the message boxes and the Placement tab into dialog-pages/"
  VERBATIM)
