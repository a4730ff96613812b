# The GIS layer's widgets: renderer, map viewer, editor, legend, layer properties.
trakvis_sources(trakvis_gisui
  MapTransform.h Renderer.h Renderer.cpp ShapeEditor.h ShapeEditor.cpp
  MapViewer.h MapViewer.cpp Legend.h Legend.cpp
  LayerPropertiesDialog.h LayerPropertiesDialog.cpp UiText.h UiText.cpp
  AttributeTableModel.h AttributeTableModel.cpp FrozenColumnTable.h FrozenColumnTable.cpp
  DirectionArrows.h DirectionArrows.cpp
  MapPrinter.h MapPrinter.cpp LegendPrinter.h LegendPrinter.cpp)
