# Pictures of the box that closes a folder batch (not built by default):
#   cmake --build <dir> --target batch_pages, then open <dir>/batch-pages/*.png
# A batch over recordings that fail in several ways and one converted with a message,
# and one where thirty recordings fail.
veyra_picture_target(batch_pages batch-pages
  COMMENT "Drawing the folder batch's closing box into batch-pages/"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchpages.cpp ${CMAKE_CURRENT_LIST_DIR}/../window_timeplot_fixture.h
          ${CMAKE_CURRENT_LIST_DIR}/../window_report_fixture.h
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/..
  LIBS veyra_gui Qt5::Widgets Qt5::Test)
