/*
 * Turns one shared link or text into a URL with one of the app's schemes, asks the application to
 * open it and then ends the extension's request. The view's appearance starts it: loadInputItems()
 * picks an attachment, and its load comes back over the main run loop to didLoad(). From there
 * appURLForItem() unwraps the value and appURLForString() chooses the form of the URL. With a URL
 * in hand openAppURL() ends the request by a timer; without one didLoad() ends it at once.
 */
#include "extensions/open/OpenInViewController.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/TypeIdentifier.h"

#include <array>

namespace vu::open {

namespace {

    // The attachment types taken, in order of preference.
    constexpr std::array<std::string_view, 2> kAcceptedTypes { platform::kTypeURL, platform::kTypeText };

    // What is replaced by the app's scheme, keeping an "s" behind it.
    constexpr std::string_view kWebPrefix = "http";
    constexpr std::string_view kAppScheme = "vureduvaraz";
    // Commands go out under this scheme, while rewritten web addresses use kAppScheme.
    constexpr std::string_view kCallbackScheme = "x-vureduvaraz";
    constexpr std::string_view kCallbackHost = "x-callback-url";

    // Only a web address counts: a text that merely begins with the letters ("httpbin is nice")
    // is searched. The test is case-sensitive, as the app's scheme is written in lower case.
    bool isWebAddress(std::string_view string)
    {
        return string.starts_with("http://") || string.starts_with("https://");
    }

    std::optional<platform::URL> commandURL(std::string_view path, std::string_view name, std::string_view value)
    {
        platform::URL::Components components;
        components.scheme = std::string(kCallbackScheme);
        components.host = std::string(kCallbackHost);
        components.path = std::string(path);
        components.queryItems = std::vector<platform::URLQueryItem> { { std::string(name), std::string(value) } };
        return platform::URL::fromComponents(components);
    }

} // namespace

OpenInViewController::OpenInViewController(platform::ExtensionContext& context)
    : m_context(context)
{
}

OpenInViewController::~OpenInViewController() = default;

void OpenInViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    loadInputItems();
}

void OpenInViewController::loadInputItems()
{
    for (auto& item : m_context.inputItems()) {
        // The type loop lies outside the attachment loop, so within one item a URL wins over a
        // text that stands before it. Items go first, though: a text in the first item wins over a
        // URL in the second.
        for (auto type : kAcceptedTypes) {
            for (auto& attachment : item.attachments) {
                if (!attachment || !attachment->hasItemConformingTo(type))
                    continue;
                m_hasStartedLoading = true;
                // The load may finish after the view is gone, so the callback must not keep the
                // controller alive. shared_from_this() needs the controller to be owned by a
                // shared_ptr already.
                auto weakSelf = std::weak_ptr(std::static_pointer_cast<OpenInViewController>(shared_from_this()));
                attachment->loadItem(type, [weakSelf, type](platform::Expected<platform::ItemProvider::Item> loaded) {
                    // The load may report on any thread; the decision is the main loop's.
                    platform::RunLoop::main().post([weakSelf, type, loaded = std::move(loaded)] {
                        // Locked only on the main loop; if the controller is gone by then, the
                        // result is dropped.
                        if (auto self = weakSelf.lock())
                            self->didLoad(type, loaded);
                    });
                });
                // One attachment is enough; any others are not loaded.
                return;
            }
        }
    }
}

void OpenInViewController::didLoad(std::string_view typeIdentifier, const platform::Expected<platform::ItemProvider::Item>& item)
{
    // A failed load, a value of an unexpected kind and a URL that cannot be built all arrive here
    // as nothing.
    if (auto url = appURLForItem(typeIdentifier, item))
        openAppURL(*url);
    else
        m_context.completeRequest();
}

std::optional<platform::URL> OpenInViewController::appURLForItem(
    std::string_view typeIdentifier, const platform::Expected<platform::ItemProvider::Item>& item)
{
    if (!item)
        return std::nullopt;
    // The loaded value must fit the type asked for: a text request answered with a URL, or the
    // reverse, gives nothing.
    if (typeIdentifier == platform::kTypeText) {
        if (auto* text = std::get_if<std::string>(&*item))
            return appURLForString(*text, typeIdentifier);
    } else if (typeIdentifier == platform::kTypeURL) {
        if (auto* url = std::get_if<platform::URL>(&*item))
            return appURLForString(url->absoluteString(), typeIdentifier);
    }
    return std::nullopt;
}

std::optional<platform::URL> OpenInViewController::appURLForString(std::string_view string, std::string_view typeIdentifier)
{
    if (isWebAddress(string)) {
        auto rewritten = std::string(kAppScheme) + std::string(string.substr(kWebPrefix.size()));
        // An address with characters that a URL may not hold is rejected here and travels as the
        // value of an open command instead, already with the app's scheme.
        if (auto url = platform::URL::create(rewritten, platform::URL::InvalidCharacters::Reject); url && url->scheme())
            return url;
        return commandURL("/open", "url", rewritten);
    }
    // What is left is no web address: a text becomes a search term, while a URL with another
    // scheme is passed on to be opened unchanged.
    if (typeIdentifier == platform::kTypeText)
        return commandURL("/search", "term", string);
    return commandURL("/open", "url", string);
}

void OpenInViewController::openAppURL(const platform::URL& url)
{
    // Climbs the responder chain from this controller until it meets the application object. If
    // the chain has none, nothing is opened, but the timer below still ends the request.
    for (auto* responder = static_cast<platform::Responder*>(this); responder; responder = responder->nextResponder()) {
        if (auto* application = dynamic_cast<platform::Application*>(responder)) {
            application->openURL(url.absoluteString());
            break;
        }
    }
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<OpenInViewController>(shared_from_this()));
    // The request stays open for kCompletionDelay after the URL is handed over. The timer holds
    // the controller weakly, so it does nothing once the controller is gone.
    m_completion = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kCompletionDelay), [weakSelf] {
        if (auto self = weakSelf.lock())
            self->m_context.completeRequest();
    });
}

} // namespace vu::open
