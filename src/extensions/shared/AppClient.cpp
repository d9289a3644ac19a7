/*
 * Works out which program is the app's and opens a D-Bus client to the app of the current data
 * root. That root goes both into the application identifier and into the start command, so an app
 * started here gets the root its client looks for.
 */
#include "extensions/shared/AppClient.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/gtk/GTKApplication.h"

namespace vu::extensions {

namespace {

    // A cold start of the app with its stores and first window.
    constexpr double kAppStartTimeout = 30;

} // namespace

std::filesystem::path AppClient::appExecutable(const std::optional<std::filesystem::path>& named)
{
    if (named)
        return *named;
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // For a running /opt/x/viduv-share this gives /opt/x/vureduvaraz; if the link can't be read,
    // the bare name stands without a directory.
    return error ? std::filesystem::path("vureduvaraz") : self.parent_path() / "vureduvaraz";
}

platform::Expected<std::unique_ptr<platform::GTKApplication>> AppClient::connect(const std::filesystem::path& appExecutable)
{
    auto root = platform::AppContainer::root();
    auto identifier = platform::GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), root);
    platform::GTKApplication::Launch launch { { appExecutable.string(), "--data-root", root.string() }, kAppStartTimeout };
    return platform::GTKApplication::createClient(identifier, launch);
}

} // namespace vu::extensions
