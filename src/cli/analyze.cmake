trakvis_sources(trakvis-cli AnalyzeCommand.cpp AnalyzeInput.h AnalyzeInput.cpp)
target_link_libraries(trakvis-cli PRIVATE GDAL::GDAL)
