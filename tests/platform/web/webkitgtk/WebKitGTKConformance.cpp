/*
 * Runs the shared web view conformance suite against the WebKitGTK engine. The suite is
 * instantiated with one factory, which creates the engine for a test and, before returning it,
 * marks that test as skipped when creation gave null or when the table of unsupported tests names
 * it.
 */
#if VU_HAS_WEBKITGTK

#include "platform/web/conformance/WebViewConformance.h"

#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include <map>
#include <string>

using vu::test::WebViewConformanceTest;

namespace {

// Shared tests that need what this backend does not do yet; each is skipped with the reason.
const std::map<std::string, std::string>& unsupportedTests()
{
    static const std::map<std::string, std::string> tests {
        { "LoadsAnHTMLStringAtItsBaseAddress", "a response policy for an HTML string (the engine asks none)" },
    };
    return tests;
}

void skipUnlessSupported(bool hasEngine)
{
    if (!hasEngine)
        GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterized test's name ends in its parameter, as in
    // "LoadsAnHTMLStringAtItsBaseAddress/webkitgtk", while the table holds the part before the
    // slash.
    name = name.substr(0, name.find('/'));
    if (auto found = unsupportedTests().find(name); found != unsupportedTests().end())
        GTEST_SKIP() << "the WebKitGTK backend does not support " << found->second << " yet";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(WebKitGTK, WebViewConformanceTest,
    ::testing::Values(vu::test::WebBackendFactory { "webkitgtk",
        []() -> std::shared_ptr<platform::WebEngine> {
            auto engine = platform::WebKitGTKWebEngine::create();
            // GTEST_SKIP returns only from the helper, so the factory still returns its engine,
            // even a null one.
            skipUnlessSupported(engine != nullptr);
            return engine;
        } }),
    [](const auto& info) { return info.param.name; });

#endif
