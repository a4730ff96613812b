# The print preview benchmark (bench/print/run.sh runs it).
add_executable(print_preview ${CMAKE_SOURCE_DIR}/bench/print/print_preview.cpp)
target_link_libraries(print_preview PRIVATE trakvis_printing_ui Qt6::Test)
set_target_properties(print_preview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
