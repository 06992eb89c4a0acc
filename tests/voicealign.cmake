target_compile_definitions(tst_voicealign PRIVATE ROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
