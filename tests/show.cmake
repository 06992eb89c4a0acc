# The show tests read the main window's and the show panel's forms by name.
set_target_properties(tst_show PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
