# Track reconstruction and the coverage analysis run.
trakvis_sources(trakvis_logic
  TrackReconstruction.h TrackReconstruction.cpp
  LineClipper.h LineClipper.cpp
  AreaEdges.h AreaEdges.cpp
  AreaDistance.h AreaDistance.cpp
  AnalysisRun.h AnalysisRun.cpp)
