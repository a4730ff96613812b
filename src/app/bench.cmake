# The attribute table benchmark (bench/attribute_table/run.sh runs it).
add_executable(attribute_table ${CMAKE_SOURCE_DIR}/bench/attribute_table/attribute_table.cpp)
target_link_libraries(attribute_table PRIVATE trakvis_shell)
set_target_properties(attribute_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
