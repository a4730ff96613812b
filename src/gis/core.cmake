# Values, layers, geometry measures and the map model.
trakvis_sources(trakvis_gis
  Geometry.h Value.h Value.cpp Column.h Column.cpp Utf8Text.h Section.h
  VectorLayer.h VectorLayer.cpp ShapeGeometry.h ShapeGeometry.cpp
  MapModel.h MapModel.cpp UserMessages.h)
