# The layer loading benchmark's executable (bench/layer_load/run.sh runs it).
add_executable(bench_layer_load ${CMAKE_SOURCE_DIR}/bench/layer_load/bench_layer_load.cpp)
target_link_libraries(bench_layer_load PRIVATE trakvis_gis Qt6::Core pugixml::pugixml)
