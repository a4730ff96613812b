# The main window and its collaborators. They live in a library so that the
# window tests and the other subsystems' dialog tests can link them; the
# executable adds only the entry and the dialog wiring.
add_library(trakvis_shell STATIC)
target_link_libraries(trakvis_shell PUBLIC trakvis_shell_logic trakvis_logic trakvis_ui trakvis_gisui Qt6::Widgets Qt6::Svg)
trakvis_sources(trakvis_shell
  ../../resources/trakvis.qrc
  AppArt.h AppArt.cpp
  FileChooser.h FileChooser.cpp
  ShellActions.h ShellActions.cpp
  TfrmDlgStartup.h TfrmDlgStartup.cpp
  LayerManager.h LayerManager.cpp
  MapNavigator.h MapNavigator.cpp
  AttributeTablePanel.h AttributeTablePanel.cpp
  TdlgAreaDistance.h TdlgAreaDistance.cpp
  Measuring.h Measuring.cpp
  TfrmTrakvis.h TfrmTrakvis.cpp)
target_link_libraries(trakvis PRIVATE trakvis_shell)
trakvis_sources(trakvis main.cpp)

# The actions that open the subsystems' windows. A library so that the tests
# can check that every action has a handler; each subsystem's window library
# is linked here.
add_library(trakvis_wiring STATIC)
target_link_libraries(trakvis_wiring PUBLIC trakvis_shell trakvis_merge_ui trakvis_analysis_ui trakvis_printing_ui
  trakvis_selection_ui)
trakvis_sources(trakvis_wiring DialogWiring.h DialogWiring.cpp)
target_link_libraries(trakvis PRIVATE trakvis_wiring)
target_compile_definitions(trakvis PRIVATE TRAKVIS_VERSION="${PROJECT_VERSION}")
