# batch mode
trakvis_sources(trakvis-cli main.cpp)
