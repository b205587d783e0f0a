# Pictures of the analysis pages after playing a generated 32-channel recording
# through the analysis filter and the band-power extraction (not built by default):
#   cmake --build <dir> --target analysis_pages, then open <dir>/analysis-pages/*.png
veyra_picture_target(analysis_pages analysis-pages
  COMMENT "Drawing the analysis pages into analysis-pages/"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysispages.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/..
  LIBS veyra_gui Qt5::Widgets)
