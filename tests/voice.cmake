# The readings of the sample script come from the voice support library.
target_link_libraries(tst_voice PRIVATE rolvane_voice_support)
target_compile_definitions(tst_voice PRIVATE ROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(tst_voice PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
