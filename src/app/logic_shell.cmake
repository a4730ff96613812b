# The program shell's window-free rules: actions table, view history, opening
# layers, scale box and snapping rules.
trakvis_sources(trakvis_logic
  ActionCatalogue.h ActionCatalogue.cpp
  ViewHistory.h ViewHistory.cpp
  LayerOpener.h LayerOpener.cpp
  ShellRules.h ShellRules.cpp
  ProjectOpening.h ProjectOpening.cpp
  DkTrans.h DkTrans.cpp)
