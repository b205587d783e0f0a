# Pictures of the bare main form, one per page and sub-tab, drawn under a virtual
# X server (not built by default):
#   cmake --build <dir> --target form_pages, then open <dir>/form-pages/*.png
add_executable(form_pages_tool EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/formpages.cpp)
target_link_libraries(form_pages_tool PRIVATE veyra_widgets PkgConfig::QWT Qt5::Widgets)
add_custom_target(form_pages
  COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:form_pages_tool> ${CMAKE_BINARY_DIR}/form-pages
  DEPENDS form_pages_tool
  COMMENT "Drawing the main form's pages into form-pages/"
  VERBATIM)

# The committed form must be what its fragments assemble to.
add_test(NAME gui_form_assembled
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/assemble_gui_form.py --check)
