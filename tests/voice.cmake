# Follow mode's tests speak through espeak-ng's library, which gives each word's time.
pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
target_sources(tst_voice PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/voicespeech.cpp ${CMAKE_CURRENT_SOURCE_DIR}/voicefollow.cpp)
target_link_libraries(tst_voice PRIVATE PkgConfig::ESPEAK_NG)
target_compile_definitions(tst_voice PRIVATE ROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(tst_voice PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/src/window)
