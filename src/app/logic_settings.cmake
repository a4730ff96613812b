# Config.ini, the program's settings file.
trakvis_sources(trakvis_logic AppSettings.h AppSettings.cpp)
