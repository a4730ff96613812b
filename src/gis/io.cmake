# File formats: the GPX reader, the shapefile writer, the OGR adapter and the layer factory.
trakvis_sources(trakvis_gis
  GpxReader.h GpxReader.cpp DecimalText.h ByteScan.h XmlStream.h XmlStream.cpp
  TextEncoding.h TextEncoding.cpp
  ShapefileWriter.h ShapefileWriter.cpp
  ShapefileReader.h ShapefileReader.cpp
  OgrLayerIo.h OgrLayerIo.cpp
  LayerFactory.h LayerFactory.cpp
  LayerCoordinateSystem.h LayerCoordinateSystem.cpp)
