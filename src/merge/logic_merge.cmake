# Merge source listing, settings rules and the merge run.
trakvis_sources(trakvis_logic
  DumpListing.h DumpListing.cpp MergeSettings.h MergeSettings.cpp
  MergeRun.h MergeRun.cpp MergeIo.cpp MergeOutput.h MergeOutput.cpp)
