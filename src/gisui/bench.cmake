# The map paint benchmark (bench/map_paint/run.sh runs it).
add_executable(map_paint ${CMAKE_SOURCE_DIR}/bench/map_paint/map_paint.cpp)
target_link_libraries(map_paint PRIVATE trakvis_gisui GDAL::GDAL)
set_target_properties(map_paint PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# The direction arrows' share of a redraw (bench/map_paint/run.sh runs it too).
add_executable(map_arrows ${CMAKE_SOURCE_DIR}/bench/map_paint/map_arrows.cpp)
target_link_libraries(map_arrows PRIVATE trakvis_gisui)
set_target_properties(map_arrows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
