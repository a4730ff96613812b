# The selection windows. A library so that the window tests can link it; the
# program's action wiring links it in.
add_library(trakvis_selection_ui STATIC)
# Only the dialog kit and the GIS libraries below it: the shell is above every subsystem.
target_link_libraries(trakvis_selection_ui PUBLIC trakvis_logic trakvis_ui trakvis_gisui trakvis_gis Qt6::Widgets)
trakvis_sources(trakvis_selection_ui
  SelectionListModel.h SelectionListModel.cpp
  TfrmInfoOb.h TfrmInfoOb.cpp
  TfrmSelMenager.h TfrmSelMenager.cpp
  TfrmSearchInLayer.h TfrmSearchInLayer.cpp
  TSaveDlg.h TSaveDlg.cpp)
