# widgets of the GIS layer
# trakvis_sources(trakvis_gisui ...)
