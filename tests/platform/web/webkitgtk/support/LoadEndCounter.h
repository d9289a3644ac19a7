#pragma once

#include "platform/web/NavigationDelegate.h"

namespace vu::test {

// Counts how a view's loads end, so that a test can start a load and wait for the next end.
class LoadEndCounter : public platform::NavigationDelegate {
public:
    int finished { 0 };
    int failed { 0 };

    int ended() const { return finished + failed; }

    void didFinishNavigation(platform::WebView&, platform::Navigation*) override { ++finished; }
    void didFailProvisionalNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override
    {
        ++failed;
    }
    void didFailNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&) override
    {
        ++failed;
    }
};

} // namespace vu::test
