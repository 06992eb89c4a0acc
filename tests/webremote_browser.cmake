# The browser test runs node with puppeteer-core from tests/browser (scripts/test.sh installs it).
target_compile_definitions(tst_webremote_browser PRIVATE
    ROLVANE_BROWSER_TESTS="${CMAKE_CURRENT_SOURCE_DIR}/browser")
