# Thematic colouring and its generator, saving layer settings and projects:
# window-free, shared by the shell and trakvis-cli colour.
add_library(trakvis_colouring STATIC)
target_link_libraries(trakvis_colouring PUBLIC trakvis_gis Qt6::Core)
trakvis_sources(trakvis_colouring
  RandomColour.h RandomColour.cpp
  ThematicColouring.h ThematicColouring.cpp
  ProjectSaving.h ProjectSaving.cpp)
# Opening documents, the look of newly opened layers.
target_link_libraries(trakvis_shell_logic PUBLIC trakvis_colouring)
trakvis_sources(trakvis_shell_logic
  DocumentOpener.h DocumentOpener.cpp
  NewLayerLook.h NewLayerLook.cpp)
trakvis_sources(trakvis_shell_logic CommandLineFiles.h CommandLineFiles.cpp)
