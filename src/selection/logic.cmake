# Attribute search, the selection list and its sums, object information
# texts and saving a selection: no widgets, shared by the windows and the CLI.
trakvis_sources(trakvis_logic
  AttributeSearch.h AttributeSearch.cpp
  SelectionListing.h SelectionListing.cpp
  ObjectInfo.h ObjectInfo.cpp
  SelectionSaver.h SelectionSaver.cpp)
