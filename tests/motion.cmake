# The viewport test asks the program for its OpenGL renderer.
add_dependencies(tst_motion rolvane)
