# The worker threads of long runs.
trakvis_sources(trakvis_gis WorkerTeam.h WorkerTeam.cpp WriteBehind.h WriteBehind.cpp)
