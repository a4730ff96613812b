# Thematic colouring and its generator, saving layer settings and projects,
# opening documents, the look of newly opened layers.
trakvis_sources(trakvis_shell_logic
  RandomColour.h RandomColour.cpp
  ThematicColouring.h ThematicColouring.cpp
  ProjectSaving.h ProjectSaving.cpp
  DocumentOpener.h DocumentOpener.cpp
  NewLayerLook.h NewLayerLook.cpp)
trakvis_sources(trakvis_shell_logic CommandLineFiles.h CommandLineFiles.cpp)
