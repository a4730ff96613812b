# Coordinate system catalogue, projection files and reprojection.
trakvis_sources(trakvis_logic CoordinateSystems.h CoordinateSystems.cpp)
