# The GPX merge dialog. A library so that the dialog tests can link it; the
# program links it in.
add_library(trakvis_merge_ui STATIC)
# Only the dialog kit and the GIS layer below it: the shell is above every subsystem.
target_link_libraries(trakvis_merge_ui PUBLIC trakvis_logic trakvis_ui trakvis_gis Qt6::Widgets)
trakvis_sources(trakvis_merge_ui TfrmScalanieGpx.h TfrmScalanieGpx.cpp)
target_link_libraries(trakvis PRIVATE trakvis_merge_ui)
