# Track reconstruction and the coverage analysis run.
trakvis_sources(trakvis_logic
  TrackReconstruction.h TrackReconstruction.cpp
  AnalysisRun.h AnalysisRun.cpp)
