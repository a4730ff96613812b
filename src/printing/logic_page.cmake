# The printed page's layout: units, rectangles, texts (no painting).
trakvis_sources(trakvis_logic PrintPageSettings.h PageLayout.h PageLayout.cpp)
