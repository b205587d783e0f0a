# Pictures of the window's message boxes and of the Placement tab's head picture
# (not built by default):
#   cmake --build <dir> --target dialog_pages, then open <dir>/dialog-pages/*.png
# The report's abort box and its confirmation question (reached by the Generate
# Report button), the refusal of an online stimulation change while another runs, a
# message longer than the screen, and the Placement tab.
veyra_picture_target(dialog_pages dialog-pages
  COMMENT "Drawing the message boxes and the Placement tab into dialog-pages/"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogpages.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/tests/widgets
  LIBS veyra_gui Qt5::Widgets Qt5::Test)
