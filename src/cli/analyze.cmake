trakvis_sources(trakvis-cli AnalyzeCommand.cpp)
