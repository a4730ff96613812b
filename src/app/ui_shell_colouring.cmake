# The main window's colouring, saving and change-history actions.
trakvis_sources(trakvis_shell MapThemeActions.h MapThemeActions.cpp)
