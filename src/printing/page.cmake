# The printed page: composition over the GIS widgets' print routine and
# legend, its map source, the logo and the preview window's icons.
add_library(trakvis_printing STATIC)
target_link_libraries(trakvis_printing PUBLIC trakvis_logic trakvis_gisui Qt6::Svg)
trakvis_sources(trakvis_printing
  ../../resources/printing.qrc
  PrintMapSource.h GisPrintPage.h GisPrintPage.cpp
  ModelPrintSource.h ModelPrintSource.cpp)
