# The main window and its collaborators. They live in a library so that the
# window tests and the other subsystems' dialog tests can link them; the
# executable adds only the entry and the dialog wiring.
add_library(trakvis_shell STATIC)
target_link_libraries(trakvis_shell PUBLIC trakvis_logic trakvis_gisui Qt6::Widgets Qt6::Svg)
trakvis_sources(trakvis_shell
  ../../resources/trakvis.qrc
  AppArt.h AppArt.cpp
  FileChooser.h FileChooser.cpp
  MessageBoxes.h MessageBoxes.cpp
  ShellActions.h ShellActions.cpp
  TFormPosition.h TFormPosition.cpp
  TfrmDlgStartup.h TfrmDlgStartup.cpp
  LayerManager.h LayerManager.cpp
  MapNavigator.h MapNavigator.cpp
  AttributeTablePanel.h AttributeTablePanel.cpp
  TdlgAreaDistance.h TdlgAreaDistance.cpp
  Measuring.h Measuring.cpp
  TfrmTrakvis.h TfrmTrakvis.cpp)
target_link_libraries(trakvis PRIVATE trakvis_shell)
trakvis_sources(trakvis main.cpp DialogWiring.h DialogWiring.cpp)
target_compile_definitions(trakvis PRIVATE TRAKVIS_VERSION="${PROJECT_VERSION}")
