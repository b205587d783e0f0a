# Pictures of the analysis pages after playing a generated 32-channel recording
# through the analysis filter and the band-power extraction (not built by default):
#   cmake --build <dir> --target analysis_pages, then open <dir>/analysis-pages/*.png
add_executable(analysis_pages_tool EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/analysispages.cpp)
target_include_directories(analysis_pages_tool PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(analysis_pages_tool PRIVATE veyra_gui Qt5::Widgets)
add_custom_target(analysis_pages
  COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:analysis_pages_tool> ${CMAKE_BINARY_DIR}/analysis-pages
  DEPENDS analysis_pages_tool
  COMMENT "Drawing the analysis pages into analysis-pages/"
  VERBATIM)
