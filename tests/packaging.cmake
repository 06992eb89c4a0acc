# The packaging test installs the build folder and packs it with CPack: everything that is
# installed must be built first.
target_compile_definitions(tst_packaging PRIVATE
    ROLVANE_BUILD_DIR="${PROJECT_BINARY_DIR}"
    ROLVANE_CMAKE="${CMAKE_COMMAND}"
    ROLVANE_CPACK="${CMAKE_CPACK_COMMAND}")
add_dependencies(tst_packaging rolvane rolvane_packaging_files)
if(TARGET rolvane_lrelease)
    add_dependencies(tst_packaging rolvane_lrelease)
endif()
