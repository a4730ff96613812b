# The query language.
trakvis_sources(trakvis_gis Query.h Query.cpp)
