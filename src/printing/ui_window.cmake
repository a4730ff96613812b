# The print preview window. A library so that the window tests can link it;
# the program's action wiring links it in.
add_library(trakvis_printing_ui STATIC)
target_link_libraries(trakvis_printing_ui PUBLIC trakvis_printing trakvis_ui Qt6::Widgets Qt6::PrintSupport Qt6::Concurrent)
trakvis_sources(trakvis_printing_ui Tfrm_wydruk.h Tfrm_wydruk.cpp)
