# The map paint benchmark (bench/map_paint/run.sh runs it).
add_executable(map_paint ${CMAKE_SOURCE_DIR}/bench/map_paint/map_paint.cpp)
target_link_libraries(map_paint PRIVATE trakvis_gisui GDAL::GDAL)
set_target_properties(map_paint PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
