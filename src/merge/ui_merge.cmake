# The GPX merge dialog. A library so that the dialog tests can link it; the
# program links it in.
add_library(trakvis_merge_ui STATIC)
target_link_libraries(trakvis_merge_ui PUBLIC trakvis_logic Qt6::Widgets)
trakvis_sources(trakvis_merge_ui TfrmScalanieGpx.h TfrmScalanieGpx.cpp)
target_link_libraries(trakvis PRIVATE trakvis_merge_ui)
