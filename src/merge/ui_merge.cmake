# The GPX merge dialog.
trakvis_sources(trakvis TfrmScalanieGpx.h TfrmScalanieGpx.cpp)
