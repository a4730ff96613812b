# The GIS layer's own texts and their loader.
trakvis_sources(trakvis_gis GisTexts.h GisTexts.cpp)
