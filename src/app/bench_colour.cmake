# The thematic colouring benchmark (bench/colour/run.sh runs it).
add_executable(colour_layer ${CMAKE_SOURCE_DIR}/bench/colour/colour_layer.cpp)
target_link_libraries(colour_layer PRIVATE trakvis_shell_logic trakvis_gisui)
set_target_properties(colour_layer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
