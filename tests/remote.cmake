# The browser cases drive Debian's chromium through the puppeteer-core installed beside the script.
target_compile_definitions(tst_remote PRIVATE ROLVANE_BROWSER_DIR="${CMAKE_CURRENT_SOURCE_DIR}/browser")
