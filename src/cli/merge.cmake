trakvis_sources(trakvis-cli MergeCommand.cpp)
