# The language tests read the program's translations from i18n/ beside them.
if(TARGET rolvane_lrelease)
    add_dependencies(tst_languages rolvane_lrelease)
endif()
