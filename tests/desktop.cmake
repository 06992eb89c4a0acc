# The desktop tests read the form's widgets by name and start the real program, copied with
# its translations; the sample script comes from the source tree.
set_target_properties(tst_desktop PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
target_compile_definitions(tst_desktop PRIVATE
    ROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ROLVANE_PROGRAM_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(tst_desktop rolvane)
if(TARGET rolvane_lrelease)
    add_dependencies(tst_desktop rolvane_lrelease)
endif()
