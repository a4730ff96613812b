trakvis_sources(trakvis-cli ColourCommand.cpp)
target_link_libraries(trakvis-cli PRIVATE trakvis_colouring)
