# Merge source listing, settings rules and the merge run.
trakvis_sources(trakvis_logic
  DumpListing.h DumpListing.cpp MergeSettings.h MergeSettings.cpp
  MergeRun.h MergeRun.cpp MergeIo.cpp MergeOutput.h MergeOutput.cpp)
# The merge's floor (bench/merge_floor/run.sh runs it beside trakvis-cli merge).
add_executable(merge_floor ${CMAKE_SOURCE_DIR}/bench/merge_floor/merge_floor.cpp)
target_link_libraries(merge_floor PRIVATE PkgConfig::PROJ pugixml::pugixml Threads::Threads)
set_target_properties(merge_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# The merge's reading and conversion timed beside the floor's (merge_parts).
add_executable(merge_parts ${CMAKE_SOURCE_DIR}/bench/merge_floor/merge_parts.cpp)
target_link_libraries(merge_parts PRIVATE trakvis_logic PkgConfig::PROJ pugixml::pugixml Threads::Threads)
set_target_properties(merge_parts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# The kernel's part of writing the merge's output alone (write_floor).
add_executable(write_floor ${CMAKE_SOURCE_DIR}/bench/merge_floor/write_floor.cpp)
target_link_libraries(write_floor PRIVATE Threads::Threads)
set_target_properties(write_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
