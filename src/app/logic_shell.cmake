# The program shell's window-free rules: actions table, view history, opening
# layers, scale box rules.
add_library(trakvis_shell_logic STATIC)
target_link_libraries(trakvis_shell_logic PUBLIC trakvis_gis Qt6::Core)
trakvis_sources(trakvis_shell_logic
  ActionCatalogue.h ActionCatalogue.cpp
  ViewHistory.h ViewHistory.cpp
  LayerOpener.h LayerOpener.cpp
  ShellRules.h ShellRules.cpp
  ProjectOpening.h ProjectOpening.cpp
  DkTrans.h DkTrans.cpp)
