# The window icons are PNG files at the repository root, drawn by
# tools/icons/draw_icons.py; icon_data.cpp assembles them in with .incbin, so
# it must be rebuilt whenever one of them changes.
set(KAVU_ICON_FILES writer-256.png spread-256.png present-256.png pdf-256.png suite-512.png)
list(TRANSFORM KAVU_ICON_FILES PREPEND "${PROJECT_SOURCE_DIR}/icons/")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/icon_data.cpp PROPERTIES
  OBJECT_DEPENDS "${KAVU_ICON_FILES}"
  COMPILE_DEFINITIONS "KAVU_ICONS_DIR=\"${PROJECT_SOURCE_DIR}/icons\"")
