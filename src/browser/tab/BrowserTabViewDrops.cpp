#include "browser/tab/BrowserTabView.h"

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/FileNames.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

namespace vu {

namespace {

// What the tab takes, most wanted first: the type, and the file extension of a type that
// arrives as a file (none: it arrives as data).
struct DropType {
    std::string_view typeIdentifier;
    std::string_view fileExtension;
};
constexpr std::array<DropType, 27> kDropTypes { {
    { platform::kTypeBookmark, "" },
    { platform::kTypeURL, "" },
    { platform::kTypeFileURL, "" },
    { platform::kTypeInternetLocation, "" },
    { "com.apple.webarchive", "webarchive" },
    { platform::kTypeHTML, "html" },
    { platform::kTypeText, "" },
    { platform::kTypePlainText, "" },
    { "public.utf8-plain-text", "" },
    { platform::kTypePDF, "pdf" },
    { "com.apple.rtfd", "rtfd" },
    { "public.rtf", "rtf" },
    { platform::kTypeImage, "png" },
    { platform::kTypeJPEG, "jpg" },
    { platform::kTypeGIF, "gif" },
    { platform::kTypePNG, "png" },
    { "public.tiff", "tiff" },
    { "public.movie", "mov" },
    { "public.video", "mov" },
    { "public.mpeg", "mpg" },
    { "public.mpeg-4", "mp4" },
    { "public.mpeg-2-video", "mpeg" },
    { "public.audio", "au" },
    { "public.aiff-audio", "aiff" },
    { "public.mp3", "mp3" },
    { "public.mpeg-4-audio", "mp4" },
    { "com.microsoft.waveform-audio", "wav" },
} };
// Rows 6 to 8 arrive as text; the other rows without an extension as property lists.
constexpr std::size_t kFirstTextRow = 6;
constexpr std::size_t kLastTextRow = 8;

std::vector<std::string> dropTypeIdentifiers()
{
    std::vector<std::string> identifiers;
    for (const auto& row : kDropTypes)
        identifiers.emplace_back(row.typeIdentifier);
    return identifiers;
}

// The row of the most wanted type the provider registered, whatever the provider's own order.
std::optional<std::size_t> preferredRow(const platform::ItemProvider& provider)
{
    auto registered = provider.registeredTypeIdentifiers();
    for (std::size_t row = 0; row < kDropTypes.size(); ++row) {
        if (std::ranges::find(registered, kDropTypes[row].typeIdentifier) != registered.end())
            return row;
    }
    return std::nullopt;
}

// Only an absolute address is one to open: the URL parser takes any text as a relative address.
std::optional<std::string> validAddress(std::string_view text)
{
    auto address = platform::URL::create(text);
    return address && address->scheme() ? std::optional(address->absoluteString()) : std::nullopt;
}

// A bookmark, URL or internet location: a property list holding the address, or (as this
// platform's item providers give a URL) the address as text.
std::optional<std::string> addressInPropertyList(const platform::Data& data)
{
    auto value = platform::parsePropertyList(data);
    if (!value) {
        auto text = decodeText(data, platform::TextEncoding::utf8());
        return text ? validAddress(*text) : std::nullopt;
    }
    auto addressIn = [](const platform::Dictionary& fields) -> std::optional<std::string> {
        for (auto key : { "url", "URL" }) {
            const auto* found = platform::find(fields, key);
            if (found && found->string())
                return *found->string();
        }
        return std::nullopt;
    };
    if (const auto* fields = value->dictionary())
        return addressIn(*fields);
    if (const auto* string = value->string())
        return validAddress(*string);
    std::optional<std::string> address;
    if (const auto* elements = value->array()) {
        for (const auto& element : *elements) {
            if (const auto* string = element.string()) {
                if (!address)
                    address = validAddress(*string);
            } else if (const auto* fields = element.dictionary()) {
                if (auto inside = addressIn(*fields))
                    address = std::move(inside);
            }
        }
    }
    return address;
}

} // namespace

std::optional<WebURL> droppedTextAddress(std::string_view text)
{
    for (auto prefix : { "http://", "https://", "file://", "mailto:" }) {
        if (text.starts_with(prefix))
            return WebURL::create(text);
    }
    // Shown as plain text in a page titled "Text". The page is the data after the comma, encoded,
    // so that "#", "%" and line breaks stay part of the text.
    constexpr auto kAllowed = platform::URLCharacterSet::urlPathAllowed().removing("#%?;,=&+");
    return WebURL::create(
        "data:text/html;charset=utf-8," + platform::percentEncode("<title>Text</title><plaintext>" + std::string(text), kAllowed));
}

std::optional<std::filesystem::path> droppedFileDestination(
    const std::filesystem::path& folder, const std::optional<std::string>& suggestedName, std::string_view extension,
    const std::filesystem::path& received)
{
    std::string name = suggestedName ? *suggestedName + "." + std::string(extension) : received.filename().string();
    // The name comes from the other app: it stays one plain name inside the folder.
    name = sanitizedFileName(name);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return folder / name;
}

bool BrowserTabView::canHandleDrop(const platform::DropSession& session)
{
    auto* owner = user();
    if (!owner || !owner->settings().boolForKey("supportDragForBrowser"))
        return false;
    if (!session.hasItemsConforming(dropTypeIdentifiers()))
        return false;
    auto* local = session.localDragSession();
    if (!local || local->localContext())
        return true;
    // A link dragged out of a page: only to the other pane of a twin window.
    if (!browserController())
        return true;
    auto* tabWindow = window();
    auto* root = tabWindow ? tabWindow->rootViewController() : nullptr;
    if (!root || root->children().size() <= 1)
        return false;
    return browserViewController(*root) != browserPane();
}

platform::DropProposal BrowserTabView::dropSessionDidUpdate(const platform::DropSession&)
{
    return { platform::DropOperation::Copy, platform::DropIntent::Unspecified, false, false };
}

void BrowserTabView::performDrop(const platform::DropSession& session)
{
    auto isFirst = std::make_shared<bool>(true);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    for (const auto& item : session.items()) {
        auto provider = item.itemProvider;
        if (!provider)
            continue;
        auto row = preferredRow(*provider);
        if (!row)
            continue;
        const auto& type = kDropTypes[*row];
        if (!type.fileExtension.empty()) {
            provider->loadFileRepresentation(type.typeIdentifier,
                [weak, isFirst, provider, extension = std::string(type.fileExtension)](
                    platform::Expected<std::filesystem::path> received) {
                    if (!received)
                        return;
                    auto folder = StorageManager::shared().temporaryLocalFolder();
                    auto destination
                        = folder ? droppedFileDestination(*folder, provider->suggestedName(), extension, *received) : std::nullopt;
                    if (!destination)
                        return;
                    std::error_code ignored;
                    std::filesystem::remove(*destination, ignored);
                    std::filesystem::rename(*received, *destination, ignored);
                    if (ignored) {
                        // Another file system: copy, then drop the received file.
                        std::filesystem::copy_file(*received, *destination, ignored);
                        std::filesystem::remove(*received, ignored);
                    }
                    auto address = WebURL::create(platform::URL::fileURLWithPath(destination->string()).absoluteString());
                    platform::RunLoop::main().post([weak, isFirst, address] {
                        auto tab = weak.lock();
                        if (tab && address)
                            tab->openDroppedAddress(*address, isFirst);
                    });
                });
            continue;
        }
        bool isText = *row >= kFirstTextRow && *row <= kLastTextRow;
        provider->loadDataRepresentation(type.typeIdentifier, [weak, isFirst, isText](platform::Expected<platform::Data> data) {
            if (!data)
                return;
            platform::RunLoop::main().post([weak, isFirst, isText, data = std::move(*data)] {
                auto tab = weak.lock();
                if (!tab)
                    return;
                std::optional<WebURL> address;
                if (isText) {
                    auto text = decodeText(data, platform::TextEncoding::utf8());
                    if (!text)
                        return;
                    address = droppedTextAddress(*text);
                } else if (auto found = addressInPropertyList(data)) {
                    address = WebURL::create(*found);
                }
                if (address)
                    tab->openDroppedAddress(*address, isFirst);
            });
        });
    }
}

void BrowserTabView::openDroppedAddress(const WebURL& address, const std::shared_ptr<bool>& isFirst)
{
    auto opened = address;
    bool isFirstItem = std::exchange(*isFirst, false);
    if (!isFirstItem)
        opened.setDestination(URLDestionation::newTab);
    auto controller = browserController();
    if (!controller)
        return;
    // A drop on the button of a tab in the background is meant for that tab: it comes to the front
    // first, so that the window's current tab the address opens in is this one.
    if (isFirstItem) {
        auto tabs = controller->tabs();
        auto found = std::ranges::find(tabs, this);
        if (found != tabs.end() && found - tabs.begin() != controller->activeTabIndex())
            controller->activateTab(static_cast<int>(found - tabs.begin()));
    }
    controller->openURL(opened, std::nullopt);
}

} // namespace vu
