# Thematic colouring and its generator, saving layer settings and projects,
# opening documents, the look of newly opened layers.
trakvis_sources(trakvis_logic
  RandomColour.h RandomColour.cpp
  ThematicColouring.h ThematicColouring.cpp
  ProjectSaving.h ProjectSaving.cpp
  DocumentOpener.h DocumentOpener.cpp
  NewLayerLook.h NewLayerLook.cpp)
