trakvis_sources(trakvis main.cpp)
