#pragma once

#include "platform/ui/URLOpener.h"

#include <functional>
#include <string>
#include <vector>

namespace vu::test {

// Takes every URL that leaves the app and remembers it, in order.
class RecordingOpener final : public platform::URLOpener {
public:
    bool canOpen(const std::string&) override { return true; }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url);
        if (completion)
            completion(true);
    }
    std::vector<std::string> opened;
};

} // namespace vu::test
