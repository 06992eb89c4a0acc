# Follow mode's benchmark plays the same readings as its tests.
target_link_libraries(bench_voice PRIVATE rolvane_voice_support)
target_compile_definitions(bench_voice PRIVATE ROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(bench_voice PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
