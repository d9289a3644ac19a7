/*
 * Builds the sheet, fills it from the extension context's input items and writes the chosen link
 * to the user defaults. loadView creates the views that viewDidLoad then fills, so the view has to
 * be loaded before a choice or a save touches them. Previews and the link arrive in callbacks that
 * post to the main run loop and hold the controller only weakly. Save and Cancel both lead to
 * finish, which stores the destination and then completes the request.
 */
#include "extensions/share/ShareViewController.h"

#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Action.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TypeIdentifier.h"

namespace vu::share {

namespace {

    // The sheet's layout: a box with the title beside the preview, the destination below.
    constexpr platform::Rect kBoxFrame { { 16, 16 }, { 408, 112 } };
    // These two frames are relative to the box: the text ends at 8 + 292 = 300, the image runs
    // from 308 to 400, and 8 remain to the box's width of 408.
    constexpr platform::Rect kTextFrame { { 8, 8 }, { 292, 96 } };
    constexpr platform::Rect kImageFrame { { 308, 8 }, { 92, 96 } };
    constexpr platform::Rect kOptionLabelFrame { { 16, 144 }, { 160, 32 } };
    constexpr platform::Rect kOptionButtonFrame { { 184, 144 }, { 240, 32 } };
    constexpr platform::Size kSheetSize { 440, 192 };

    constexpr double kBoxCornerRadius = 12;
    constexpr double kImageCornerRadius = 7;
    constexpr double kImageBorderWidth = 0.5;

    // Where a link goes, in the order of the menu.
    struct MenuEntry {
        const char* titleKey;
        int destination;
    };
    // The menu order is not the numeric order: the second entry carries 3 and the third carries 1.
    // Compare destinations, never menu positions.
    constexpr MenuEntry kMenuEntries[] {
        { "Bookmarks", ShareViewController::kBookmarks },
        { "Quickstarter", ShareViewController::kStartPage },
        { "ReadingList", ShareViewController::kReadingList },
        { "Tabs", ShareViewController::kTabs },
    };

    // Reads a file URL from disk or decodes raw data. Any other item, such as a web URL, and any
    // image that fails to load give null, which the caller skips.
    std::shared_ptr<platform::Image> previewImage(const platform::ItemProvider::Item& item)
    {
        if (auto* url = std::get_if<platform::URL>(&item); url && url->isFileURL()) {
            auto image = platform::Image::fromFile(url->path());
            return image ? *image : nullptr;
        }
        if (auto* data = std::get_if<platform::Data>(&item)) {
            auto image = platform::Image::fromData(*data);
            return image ? *image : nullptr;
        }
        return nullptr;
    }

} // namespace

ShareViewController::ShareViewController(
    platform::ExtensionContext& context, extensions::ExtensionStrings& strings, platform::UserDefaults* userDefaults)
    : m_context(context)
    , m_strings(strings)
    , m_userDefaults(userDefaults)
{
    // Keeps the order of kMenuEntries, on which the menu and the index pairing in choose depend.
    for (auto& entry : kMenuEntries)
        m_values.push_back({ m_strings.text(entry.titleKey), entry.destination });
}

ShareViewController::~ShareViewController() = default;

void ShareViewController::loadView()
{
    auto view = std::make_shared<platform::View>(platform::Rect { {}, kSheetSize });
    m_boxView = std::make_shared<platform::View>(kBoxFrame);
    m_textView = std::make_shared<platform::TextView>();
    m_textView->setFrame(kTextFrame);
    m_imageView = std::make_shared<platform::ImageView>();
    m_imageView->setFrame(kImageFrame);
    m_optionLabel = std::make_shared<platform::Label>();
    m_optionLabel->setFrame(kOptionLabelFrame);
    m_optionButton = std::make_shared<platform::Button>();
    m_optionButton->setFrame(kOptionButtonFrame);
    m_boxView->addSubview(m_textView);
    m_boxView->addSubview(m_imageView);
    view->addSubview(m_boxView);
    view->addSubview(m_optionLabel);
    view->addSubview(m_optionButton);
    setView(std::move(view));
}

void ShareViewController::viewDidLoad()
{
    // Read before the menu is built, because the loop below marks the entry that matches it.
    // Without defaults the sheet starts at 0, the bookmarks.
    m_selection = m_userDefaults ? static_cast<int>(m_userDefaults->integerForKey(kDestinationKey)) : 0;

    navigationItem().setTitle(m_strings.text("ShareWithVuredUvaraz"));
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::make(m_strings.text("Cancel"), nullptr,
        platform::BarButtonItem::Style::Plain, "cancelAction:", [this](platform::BarButtonItem&) { cancelAction(); }));
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::make(m_strings.text("Save"), nullptr,
        platform::BarButtonItem::Style::Done, "saveAction:", [this](platform::BarButtonItem&) { saveAction(); }));
    m_optionLabel->setText(m_strings.text("AddTo"));
    m_boxView->setCornerRadius(kBoxCornerRadius);

    platform::Menu::Children actions;
    bool isChosen = false;
    for (auto& entry : m_values) {
        // Copied so that the action carries its own number instead of a reference to the loop's
        // entry.
        auto destination = entry.destination;
        auto action = platform::Action::make(entry.title, nullptr, {}, [this, destination](platform::Action&) { choose(destination); });
        if (!isChosen && destination == m_selection) {
            action->setState(platform::MenuElementState::On);
            m_optionButton->setTitle(entry.title);
            isChosen = true;
        }
        actions.push_back(std::move(action));
    }
    // An unknown stored choice shows the first entry and is kept until the menu changes it.
    if (!isChosen && !actions.empty()) {
        // With a stored 7, for example, the first entry is marked On while m_selection stays 7,
        // and finish writes 7 back.
        static_cast<platform::Action&>(*actions.front()).setState(platform::MenuElementState::On);
        m_optionButton->setTitle(m_values.front().title);
    }
    m_optionButton->setMenu(platform::Menu::make("", std::move(actions)));
    m_optionButton->setShowsMenuAsPrimaryAction(true);

    m_imageView->setBorderWidth(kImageBorderWidth);
    m_imageView->setBorderColor(platform::Color::systemGray2());
    m_imageView->setCornerRadius(kImageCornerRadius);

    // Title and content are searched separately, so they may come from different items. The first
    // title present wins over any content, even when it is an empty string.
    std::optional<std::string> title;
    std::optional<std::string> content;
    for (auto& item : m_context.inputItems()) {
        if (!title && item.attributedTitle)
            title = item.attributedTitle;
        if (!content && item.attributedContentText)
            content = item.attributedContentText;
    }
    showPreviews();
    m_textView->setText(title.value_or(content.value_or("")));
}

void ShareViewController::choose(int destination)
{
    m_selection = destination;
    // The button shows the choice: the chosen entry is on, the others off.
    if (auto& menu = m_optionButton->menu()) {
        // Child and value at the same index belong together, since viewDidLoad made one action per
        // value in order. Choosing destination 1 turns on index 2, the reading list.
        for (std::size_t index = 0; index < menu->children().size() && index < m_values.size(); ++index) {
            auto& action = static_cast<platform::Action&>(*menu->children()[index]);
            action.setState(m_values[index].destination == destination ? platform::MenuElementState::On : platform::MenuElementState::Off);
            if (m_values[index].destination == destination)
                m_optionButton->setTitle(m_values[index].title);
        }
    }
}

void ShareViewController::showPreviews()
{
    // shared_from_this needs a shared_ptr that already owns the controller, so it must be owned
    // before its view loads. The weak pointer lets a late preview find the sheet gone and do
    // nothing.
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<ShareViewController>(shared_from_this()));
    for (auto& item : m_context.inputItems()) {
        for (auto& attachment : item.attachments) {
            if (!attachment)
                continue;
            attachment->loadPreviewImage([weakSelf](platform::Expected<platform::ItemProvider::Item> preview) {
                if (!preview)
                    return;
                // Previews may arrive on any thread; the image view is the main loop's.
                platform::RunLoop::main().post([weakSelf, preview = std::move(*preview)] {
                    auto self = weakSelf.lock();
                    if (!self)
                        return;
                    // With several attachments the last usable preview to arrive stays; one
                    // without an image leaves the current picture alone.
                    if (auto image = previewImage(preview))
                        self->m_imageView->setImage(std::move(image));
                });
            });
        }
    }
}

void ShareViewController::saveAction()
{
    // The text as it stands when Save is tapped: the user may have edited it.
    auto title = m_textView->text();
    for (auto& item : m_context.inputItems()) {
        for (auto& attachment : item.attachments) {
            if (!attachment || !attachment->hasItemConformingTo(platform::kTypeURL))
                continue;
            auto weakSelf = std::weak_ptr(std::static_pointer_cast<ShareViewController>(shared_from_this()));
            // The title is copied now, but store reads m_selection when the link arrives, so a
            // destination chosen while it loads still counts.
            attachment->loadItem(platform::kTypeURL, [weakSelf, title](platform::Expected<platform::ItemProvider::Item> loaded) {
                std::optional<platform::URL> url;
                if (loaded) {
                    // An item of another kind leaves url empty, and store treats that like a
                    // failed load.
                    if (auto* value = std::get_if<platform::URL>(&*loaded))
                        url = *value;
                }
                platform::RunLoop::main().post([weakSelf, url = std::move(url), title] {
                    auto self = weakSelf.lock();
                    if (!self)
                        return;
                    // The request ends only after the hand-over is written, so none is lost.
                    self->store(url, title);
                    self->finish();
                });
            });
            // Only the first URL attachment is used. The request stays open until the posted block
            // calls finish.
            return;
        }
    }
    // Reached when no attachment offers a URL: a hand-over already waiting in the defaults is left
    // as it is.
    finish();
}

void ShareViewController::cancelAction() { finish(); }

void ShareViewController::store(const std::optional<platform::URL>& url, const std::string& title)
{
    if (!m_userDefaults)
        return;
    if (!url) {
        // A link that did not load as one drops the hand-over that waits.
        m_userDefaults->removeObjectForKey(kItemsKey);
        return;
    }
    // One key holds one hand-over, so a new save replaces one still waiting there.
    m_userDefaults->setObject(kItemsKey,
        platform::Dictionary { { "url", url->absoluteString() }, { "destination", m_selection }, { "title", title } });
    // Set before finish runs, because the program reads it once the completed request has stopped
    // the loop.
    m_didHandOver = true;
}

void ShareViewController::finish()
{
    // Written before the request completes, since completing it lets the program end.
    if (m_userDefaults)
        m_userDefaults->setObject(kDestinationKey, m_selection);
    m_context.completeRequest();
}

} // namespace vu::share
