# The GPX merge dialog. A library so that the dialog tests can link it; the
# program links it in.
add_library(trakvis_merge_ui STATIC)
# Only the dialog kit and the GIS layer below it: the shell is above every subsystem.
target_link_libraries(trakvis_merge_ui PUBLIC trakvis_logic trakvis_ui trakvis_gis Qt6::Widgets)
trakvis_sources(trakvis_merge_ui TfrmScalanieGpx.h TfrmScalanieGpx.cpp)
target_link_libraries(trakvis PRIVATE trakvis_merge_ui)

# The merge dialog benchmark (bench/merge_dialog/run.sh runs it).
add_executable(merge_dialog ${CMAKE_SOURCE_DIR}/bench/merge_dialog/merge_dialog.cpp)
target_link_libraries(merge_dialog PRIVATE trakvis_merge_ui Qt6::Test)
set_target_properties(merge_dialog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
trakvis_window_allocator(merge_dialog)
