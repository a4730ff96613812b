# What every window of ours shares: tool window base, message boxes, gauges,
# the run guard and the settings file. Below every subsystem's windows: it
# links only the GIS layer and Qt.
add_library(trakvis_ui STATIC)
target_link_libraries(trakvis_ui PUBLIC trakvis_gis Qt6::Widgets PRIVATE Threads::Threads)
trakvis_sources(trakvis_ui
  SettingsAccess.h AppSettings.h AppSettings.cpp
  ProgramFiles.h ProgramFiles.cpp
  TFormPosition.h TFormPosition.cpp
  MessageBoxes.h MessageBoxes.cpp
  GaugeProgress.h GaugeProgress.cpp
  RunGuard.h RunGuard.cpp)
