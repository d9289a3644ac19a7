#pragma once

#include "platform/net/HTTPURLResponse.h"
#include "platform/web/Download.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vu::test {

class TestHTTPServer;

// A backend under test: each backend instantiates the conformance suite with its factory.
struct WebBackendFactory {
    std::string name;
    std::function<std::shared_ptr<platform::WebEngine>()> makeEngine;
};

// Test listings name the backend rather than dumping the factory's bytes.
inline void PrintTo(const WebBackendFactory& factory, std::ostream* stream)
{
    *stream << factory.name;
}

// Writes the delegate calls down as short lines ("action /page", "start", "commit",
// "fail-provisional 102") and answers the policies as the test sets them.
class RecordingNavigationDelegate : public platform::NavigationDelegate {
public:
    std::vector<std::string> events;
    std::vector<platform::NavigationType> actionTypes;
    platform::NavigationActionPolicy actionPolicy { platform::NavigationActionPolicy::Allow };
    std::function<platform::NavigationActionPolicy(const platform::NavigationAction&)> decideAction;
    platform::NavigationResponsePolicy responsePolicy { platform::NavigationResponsePolicy::Allow };
    std::vector<std::shared_ptr<platform::Download>> downloads;
    std::shared_ptr<platform::DownloadDelegate> downloadDelegate;
    std::optional<platform::NavigationError> lastError;
    int endedLoads { 0 };

    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&, const platform::WebpagePreferences&,
        platform::NavigationActionDecisionHandler) override;
    void decidePolicyForNavigationResponse(platform::WebView&, const platform::NavigationResponse&, platform::NavigationResponseDecisionHandler) override;
    void didStartProvisionalNavigation(platform::WebView&, platform::Navigation*) override { events.push_back("start"); }
    void didReceiveServerRedirectForProvisionalNavigation(platform::WebView&, platform::Navigation*) override { events.push_back("redirect"); }
    void didCommitNavigation(platform::WebView&, platform::Navigation*) override { events.push_back("commit"); }
    void didFinishNavigation(platform::WebView&, platform::Navigation*) override;
    void didFailProvisionalNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override;
    void didFailNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override;
    void navigationActionDidBecomeDownload(platform::WebView&, const platform::NavigationAction&, const std::shared_ptr<platform::Download>&) override;
    void navigationResponseDidBecomeDownload(platform::WebView&, const platform::NavigationResponse&, const std::shared_ptr<platform::Download>&) override;
};

// Puts downloads into a folder and writes down how they end.
class RecordingDownloadDelegate : public platform::DownloadDelegate {
public:
    std::optional<std::filesystem::path> destination;
    std::vector<std::string> suggestedFilenames;
    bool finished { false };
    std::optional<platform::Error> error;

    void decideDestination(platform::Download&, const platform::URLResponse&, const std::string& suggestedFilename,
        std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        suggestedFilenames.push_back(suggestedFilename);
        completion(destination);
    }
    void downloadDidFinish(platform::Download&) override { finished = true; }
    void didFailWithError(platform::Download&, const platform::Error& failure, const std::optional<platform::Data>&) override { error = failure; }
    bool hasEnded() const { return finished || error.has_value(); }
};

// A test server with the pages the suite loads, a web view of the backend under test on a
// data store of its own, and a recording delegate.
class WebViewConformanceTest : public ::testing::TestWithParam<WebBackendFactory> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<platform::WebView> makeWebView(platform::WebViewConfiguration);
    std::shared_ptr<platform::WebView> makeWebView();
    platform::WebViewConfiguration configuration() const;

    std::string url(const std::string& path) const;
    platform::URLRequest request(const std::string& path) const;
    // Loads and runs the loop until the load finished or failed; false after the deadline.
    bool loadAndWait(const std::string& path);
    bool waitForLoadEnd();
    // The paths the server was asked for, in order.
    std::vector<std::string> requestedPaths();

    TemporaryFolder m_folder;
    std::unique_ptr<TestHTTPServer> m_server;
    std::shared_ptr<platform::WebEngine> m_engine;
    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<RecordingNavigationDelegate> m_delegate;

private:
    std::mutex m_lock;
    std::vector<std::string> m_requestedPaths;
};

} // namespace vu::test
