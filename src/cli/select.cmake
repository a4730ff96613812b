trakvis_sources(trakvis-cli SelectCommand.cpp)
