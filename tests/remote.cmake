# The browser cases drive Debian's chromium through the puppeteer-core installed beside the script.
target_compile_definitions(tst_remote PRIVATE ROLVANE_BROWSER_DIR="${CMAKE_CURRENT_SOURCE_DIR}/browser")
# Idle and slow peers are closed after 10 and 30 seconds, and the browser starts once per row.
set_tests_properties(tst_remote PROPERTIES TIMEOUT 900)
