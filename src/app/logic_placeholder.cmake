trakvis_sources(trakvis_logic Placeholder.cpp)
