# The printed page into a PDF; draws through the GIS widgets' print routine
# (a QGuiApplication on the offscreen platform, no display needed).
trakvis_sources(trakvis-cli PrintCommand.cpp)
target_link_libraries(trakvis-cli PRIVATE trakvis_printing)
