# Historia_zmian.pdf beside the program: the change history kept as text in
# resources/ and rendered at build time.
add_executable(render_change_history ${CMAKE_CURRENT_LIST_DIR}/RenderChangeHistory.cpp)
target_link_libraries(render_change_history PRIVATE Qt6::Gui)
set(change_history_pdf ${CMAKE_BINARY_DIR}/Historia_zmian.pdf)
set(change_history_text ${CMAKE_SOURCE_DIR}/resources/Historia_zmian.md)
add_custom_command(OUTPUT ${change_history_pdf}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:render_change_history> ${change_history_text} ${change_history_pdf}
  DEPENDS render_change_history ${change_history_text}
  COMMENT "Rendering Historia_zmian.pdf"
  VERBATIM)
add_custom_target(change_history ALL DEPENDS ${change_history_pdf})
add_dependencies(trakvis change_history)
# beside the program, where the help menu looks for it
include(GNUInstallDirs)
install(FILES ${change_history_pdf} DESTINATION ${CMAKE_INSTALL_BINDIR})
