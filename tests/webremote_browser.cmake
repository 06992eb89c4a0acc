# The browser test runs node with puppeteer-core from tests/browser (installed by scripts/test.sh).
target_link_libraries(tst_webremote_browser PRIVATE Qt6::WebSockets)
target_compile_definitions(tst_webremote_browser PRIVATE
    ROLVANE_BROWSER_TESTS="${CMAKE_CURRENT_SOURCE_DIR}/browser")
