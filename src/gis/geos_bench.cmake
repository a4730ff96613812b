# The map buffer benchmark's executable (bench/map_buffer/run.sh runs it).
add_executable(map_buffer ${CMAKE_SOURCE_DIR}/bench/map_buffer/map_buffer.cpp)
target_link_libraries(map_buffer PRIVATE trakvis_gis Qt6::Core)
set_target_properties(map_buffer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
