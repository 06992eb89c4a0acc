# The remote-page tests read the main window's form and the pairing dialog's.
set_target_properties(tst_webremote PROPERTIES AUTOUIC_SEARCH_PATHS
    "${PROJECT_SOURCE_DIR}/src/window;${PROJECT_SOURCE_DIR}/src/remote")
