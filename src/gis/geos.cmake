# Topology through GEOS's reentrant C API.
trakvis_sources(trakvis_gis Geos.h Geos.cpp)
