# Pictures of the bare main form, one per page and sub-tab, drawn under a virtual
# X server (not built by default):
#   cmake --build <dir> --target form_pages, then open <dir>/form-pages/*.png
veyra_picture_target(form_pages form-pages
  COMMENT "Drawing the main form's pages into form-pages/"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formpages.cpp
  LIBS veyra_widgets PkgConfig::QWT Qt5::Widgets)

# The committed form must be what its fragments assemble to.
add_test(NAME gui_form_assembled
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/assemble_gui_form.py --check)
