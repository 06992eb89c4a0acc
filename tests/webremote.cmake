# The remote-page tests talk WebSocket themselves and read the main window's form.
target_link_libraries(tst_webremote PRIVATE Qt6::WebSockets)
set_target_properties(tst_webremote PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
