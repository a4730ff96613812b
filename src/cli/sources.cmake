# batch mode: the entry; each command lives in its own file and fragment
trakvis_sources(trakvis-cli main.cpp Commands.h)
