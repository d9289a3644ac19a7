/*
 * Runs the shared conformance tests against the headless engine, ending each test's name with the
 * name in its factory.
 */
#include "platform/web/conformance/WebViewConformance.h"

#include "platform/web/headless/HeadlessWebEngine.h"

using vu::test::WebViewConformanceTest;

INSTANTIATE_TEST_SUITE_P(Headless, WebViewConformanceTest,
    ::testing::Values(vu::test::WebBackendFactory { "headless", [] { return std::make_shared<platform::HeadlessWebEngine>(); } }),
    [](const auto& info) { return info.param.name; });
