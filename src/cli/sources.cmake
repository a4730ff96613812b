# batch mode: the entry and the command table; each command lives in its own
# file and fragment
trakvis_sources(trakvis-cli main.cpp Commands.h CliCommands.cpp)
target_compile_definitions(trakvis-cli PRIVATE TRAKVIS_VERSION="${PROJECT_VERSION}")
# the manual page, from the same texts as --help
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/trakvis-cli.1
  COMMAND trakvis-cli --write-manual-page ${CMAKE_BINARY_DIR}/trakvis-cli.1
  DEPENDS trakvis-cli VERBATIM)
add_custom_target(trakvis_cli_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/trakvis-cli.1)
