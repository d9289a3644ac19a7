#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class ExtensionContext;
class Timer;
}

namespace vu::open {

// The open-in extension: takes the first link or text handed over, turns it into an address the
// app opens (a web address as the app's own scheme, any other link as the "/open" command, any
// other text as the "/search" command), asks the application to open it and ends half a second
// later. It keeps nothing and calls nothing of the app: everything travels in the URL.
class OpenInViewController final : public platform::ViewController {
public:
    // How long the request stays after the open request.
    static constexpr double kCompletionDelay = 0.5;

    explicit OpenInViewController(platform::ExtensionContext&);
    ~OpenInViewController() override;

    void viewWillAppear(bool animated) override;

    // Loads the one attachment to use: a URL wins over text within an item; an earlier item
    // wins over a later one.
    void loadInputItems();
    // Whether an attachment is being loaded: without one the request has nothing to end it.
    bool hasStartedLoading() const { return m_hasStartedLoading; }
    // The URL to open for what the attachment delivered; nothing when it is not of the kind asked for.
    static std::optional<platform::URL> appURLForItem(
        std::string_view typeIdentifier, const platform::Expected<platform::ItemProvider::Item>&);
    static std::optional<platform::URL> appURLForString(std::string_view, std::string_view typeIdentifier);
    // Asks the application on the responder chain to open the URL, and ends the request later.
    void openAppURL(const platform::URL&);

private:
    void didLoad(std::string_view typeIdentifier, const platform::Expected<platform::ItemProvider::Item>&);

    platform::ExtensionContext& m_context;
    std::unique_ptr<platform::Timer> m_completion;
    bool m_hasStartedLoading { false };
};

} // namespace vu::open
