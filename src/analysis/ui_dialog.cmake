# The analysis dialog. A library so that the dialog tests can link it; the
# program links it in.
add_library(trakvis_analysis_ui STATIC)
# Only the dialog kit and the GIS layer below it: the shell is above every subsystem.
target_link_libraries(trakvis_analysis_ui PUBLIC trakvis_logic trakvis_ui trakvis_gis Qt6::Widgets)
trakvis_sources(trakvis_analysis_ui TfrmAnalizySel.h TfrmAnalizySel.cpp)
target_link_libraries(trakvis PRIVATE trakvis_analysis_ui)

# The analysis dialog benchmark (bench/analysis_dialog/run.sh runs it).
add_executable(analysis_dialog ${CMAKE_SOURCE_DIR}/bench/analysis_dialog/analysis_dialog.cpp)
target_link_libraries(analysis_dialog PRIVATE trakvis_analysis_ui trakvis_gisui Qt6::Test)
set_target_properties(analysis_dialog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# allocates as the window program does
trakvis_window_allocator(analysis_dialog)
# The redraw of the analysis' kept layers (bench/map_paint/run.sh runs it with MAP_PAINT_KEPT).
add_executable(analysis_layers ${CMAKE_SOURCE_DIR}/bench/map_paint/analysis_layers.cpp)
target_link_libraries(analysis_layers PRIVATE trakvis_logic trakvis_gisui)
set_target_properties(analysis_layers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
