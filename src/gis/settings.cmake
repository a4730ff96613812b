# INI text, layer settings files and map project files.
trakvis_sources(trakvis_gis IniFile.h IniFile.cpp LayerSettings.h LayerSettings.cpp ProjectFile.h ProjectFile.cpp)
