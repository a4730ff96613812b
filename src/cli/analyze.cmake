trakvis_sources(trakvis-cli AnalyzeCommand.cpp)
target_link_libraries(trakvis-cli PRIVATE GDAL::GDAL)
