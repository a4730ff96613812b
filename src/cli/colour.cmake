trakvis_sources(trakvis-cli ColourCommand.cpp)
