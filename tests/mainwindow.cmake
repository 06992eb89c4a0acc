# The window tests read the form's widgets by name; the program they start from the command
# line must be built first.
set_target_properties(tst_mainwindow PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
add_dependencies(tst_mainwindow rolvane)
