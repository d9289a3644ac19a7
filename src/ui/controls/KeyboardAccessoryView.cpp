/*
 * Shows a scrolling row of extra keys for a text input and carries out what each key stands for.
 * make drops a useless paste key, then creates a button and a shadow per key, and then sizes them;
 * later changes of width size them again. Buttons, shadows and key strings are matched through
 * view tags derived from the key's index, so the key list must not change once the views exist. A
 * tap ends in keyTapped, which either does a special action or edits the input, which is held
 * weakly, so edits do nothing once it is gone.
 */
#include "ui/controls/KeyboardAccessoryView.h"

#include "foundation/url/WebURL.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/QRCodeScannerOpener.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

constexpr double kBarHeight = 36;
constexpr double kKeyHeight = 28;
constexpr double kKeyGap = 4;
constexpr double kFirstKeyX = 8;
constexpr double kMinimumKeyWidth = 25;
constexpr double kMaximumExtra = 40;
// Buttons carry the tags 1 to count and shadows those from 1000 on, so up to 999 keys the two
// ranges stay apart and viewWithTag finds the right view.
constexpr int kShadowTagOffset = 1000;

bool isDarkAppearance()
{
    auto* window = platform::Application::shared().keyWindow();
    return window && window->traitCollection().userInterfaceStyle == platform::UserInterfaceStyle::Dark;
}

bool isDeleteKey(std::string_view key)
{
    return key.starts_with(KeyboardAccessoryView::kDeleteKeyPrefix);
}

// Used both when a key is built and when it is released, to undo the pressed colour.
platform::Color faceColor(std::string_view key)
{
    if (isDarkAppearance())
        return platform::Color::systemGray2();
    return isDeleteKey(key) ? platform::Color::systemBackground().withAlphaComponent(0.7) : platform::Color::systemBackground();
}

platform::Color shadowColor(std::string_view key)
{
    if (isDarkAppearance())
        return platform::Color::clear();
    return isDeleteKey(key) ? platform::Color::systemRed().withAlphaComponent(0.6) : platform::Color::systemGray();
}

// Nothing for a key without a picture of its own, which then gets a text title.
std::optional<std::string_view> symbolOfKey(std::string_view key)
{
    if (key == KeyboardAccessoryView::kCloseKey)
        return "keyboard.chevron.compact.down";
    if (key == KeyboardAccessoryView::kPasteKey)
        return "doc.on.clipboard";
    if (key == KeyboardAccessoryView::kQRCodeKey)
        return "qrcode.viewfinder";
    return std::nullopt;
}

// The size in bytes of the UTF-8 character that ends at `end`.
std::size_t lastCharacterLength(std::string_view text)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx) until the lead byte is included: for a
    // text ending in "é" the result is 2. The min turns the starting 1 into 0 for an empty text.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[text.size() - length]) & 0xc0) == 0x80)
        ++length;
    return std::min(length, text.size());
}

// The same count from the front: for "⌫/" it gives 3, the bytes of "⌫", which leaves "/" to
// applyDeleteKey.
std::size_t firstCharacterLength(std::string_view text)
{
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
        ++length;
    return std::min(length, text.size());
}

} // namespace

// Trimming comes first, so a line feed at either end vanishes and one inside becomes the ellipsis:
// "a\nb\n" shows as "a…b". The key itself still types its full text.
std::string KeyboardAccessoryView::displayTitle(std::string_view key)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!key.empty() && isSpace(key.front()))
        key.remove_prefix(1);
    while (!key.empty() && isSpace(key.back()))
        key.remove_suffix(1);
    std::string title;
    for (char c : key) {
        if (c == '\n')
            title += "…";
        else if (c != '\t')
            title += c;
    }
    return title;
}

std::shared_ptr<KeyboardAccessoryView> KeyboardAccessoryView::make(std::vector<std::string> keys, std::shared_ptr<platform::View> input)
{
    auto bar = std::make_shared<KeyboardAccessoryView>();
    // The qualified call goes past this class's own setFrame, which would try to lay out keys that
    // are not there yet.
    bar->View::setFrame({ {}, { 300, kBarHeight } });
    auto& board = platform::Pasteboard::general();
    // Decided once, when the bar is made; a later change of the pasteboard neither adds nor
    // removes the key.
    if (!board.hasStrings() && !board.hasURLs()) {
        if (auto paste = std::ranges::find(keys, kPasteKey); paste != keys.end())
            keys.erase(paste);
    }
    bar->m_keys = std::move(keys);
    bar->m_textField = input;
    bar->setShowsHorizontalScrollIndicator(false);
    bar->setShowsVerticalScrollIndicator(false);
    bar->setDecelerationRate(0.99);
    // The bar follows a change of the interface style by itself, without being made again.
    bar->setBackgroundColor(platform::Color::dynamic(
        platform::Color(0.8199019607843137, 0.8316666666666667, 0.8473529411764705), platform::Color::white(0.14)));
    // The keys must be built before they are laid out, as layoutKeys finds the views by their
    // tags.
    bar->buildKeys();
    bar->layoutKeys();
    return bar;
}

void KeyboardAccessoryView::buildKeys()
{
    // The buttons belong to the bar, so actions that held it strongly would keep it alive through
    // its own subviews.
    std::weak_ptr<platform::Responder> weakBar = weak_from_this();
    for (int index = 0; index < static_cast<int>(m_keys.size()); ++index) {
        auto& key = m_keys[index];
        auto button = std::make_shared<platform::Button>(platform::Button::Type::Custom);
        button->setFrame({ { kFirstKeyX, 3 }, { 60, kKeyHeight } });
        // keyTapped gets back to the key string as tag − 1.
        button->setTag(index + 1);
        button->addAction(platform::kControlEventTouchDown, [weakBar](platform::Control& sender) {
            if (weakBar.lock())
                sender.setBackgroundColor(platform::Color::secondarySystemBackground());
        });
        // Letting go outside the key counts as a tap as well; keyTapped is also what takes the
        // pressed colour away.
        button->addAction(platform::kControlEventTouchUpInside | platform::kControlEventTouchUpOutside, [weakBar](platform::Control& sender) {
            if (auto bar = std::static_pointer_cast<KeyboardAccessoryView>(weakBar.lock()))
                bar->keyTapped(static_cast<platform::Button&>(sender));
        });
        button->setPointerInteractionEnabled(true);
        button->setClipsToBounds(true);
        button->setCornerRadius(4);
        button->setBackgroundColor(faceColor(key));
        button->setTitleColor(platform::Color::label());
        button->setTintColor(platform::Color::label());
        // The tab key needs a title of its own, since displayTitle would trim it down to nothing.
        if (auto symbol = symbolOfKey(key))
            button->setImage(firstAvailableImage({ std::string(*symbol) }));
        else if (key == "\t")
            button->setTitle(std::string("⇥"));
        else
            button->setTitle(displayTitle(key));
        if (isDeleteKey(key)) {
            // The first marker found decides, in the order "/", "#", "?"; a delete key with none
            // of them gets no label of its own.
            auto accessibilityKey = key.find('/') != std::string::npos ? "RemovePath"
                : key.find('#') != std::string::npos                   ? "RemoveFragment"
                : key.find('?') != std::string::npos                   ? "RemoveQuery"
                                                                       : "";
            if (*accessibilityKey)
                button->setAccessibilityLabel(localizedString(accessibilityKey));
        }
        // One point lower than the button and added before it, so just its bottom edge shows
        // beneath the key.
        auto shadow = std::make_shared<platform::View>(platform::Rect { { kFirstKeyX, 4 }, { 60, kKeyHeight } });
        shadow->setTag(index + kShadowTagOffset);
        shadow->setBackgroundColor(shadowColor(key));
        shadow->setCornerRadius(4);
        addSubview(shadow);
        addSubview(button);
    }
}

void KeyboardAccessoryView::layoutKeys()
{
    double width = frame().size.width;
    // Frame and bounds changes that keep the width end here, without measuring the keys again. The
    // starting width of −1 matches no real width, so the first layout goes through.
    if (m_keys.empty() || m_currentWidth == width)
        return;
    m_currentWidth = width;
    int count = static_cast<int>(m_keys.size());
    std::vector<double> widths;
    // The 12 points are the 8 before the first key and the 4 added after the last gap, so the
    // total equals the content width set below when there is nothing to spread.
    double total = 12;
    for (int tag = 1; tag <= count; ++tag) {
        auto* button = viewWithTag(tag);
        double fit = button ? button->systemLayoutSizeFitting({ kMinimumKeyWidth, kBarHeight }, platform::kLayoutPriorityDefaultLow,
                                  platform::kLayoutPriorityRequired)
                                  .width
                            : 0;
        // A key is its fitted width plus 12, rounded down, but at least 25 wide: a fit of 20.6
        // gives 32, a fit of 10 gives 25.
        double keyWidth = std::floor(std::max(fit + 12, kMinimumKeyWidth));
        widths.push_back(keyWidth);
        total += keyWidth + kKeyGap;
    }
    // Spare room is shared equally in whole points. Five keys of 32 in a bar of 300 total 192, so
    // each gains 21 and the content is 297 wide; three such keys total 120 and would gain 60, but
    // stop at 40. Keys that do not fit gain nothing and the row scrolls.
    double extra = total < width ? std::min(std::floor((width - total) / count), kMaximumExtra) : 0;
    double x = kFirstKeyX;
    for (int index = 0; index < count; ++index) {
        auto* shadow = viewWithTag(index + kShadowTagOffset);
        auto* button = viewWithTag(index + 1);
        if (!shadow || !button)
            continue;
        double keyWidth = widths[index] + extra;
        button->setFrame({ { x, 3 }, { keyWidth, kKeyHeight } });
        shadow->setFrame({ { x, 4 }, { keyWidth, kKeyHeight } });
        bringSubviewToFront(*button);
        x += keyWidth + kKeyGap;
    }
    setContentSize({ x + 4, kBarHeight });
}

// The base goes first because layoutKeys reads the new width from the frame.
void KeyboardAccessoryView::setFrame(platform::Rect frame)
{
    ScrollView::setFrame(frame);
    layoutKeys();
}

void KeyboardAccessoryView::setBounds(platform::Rect bounds)
{
    ScrollView::setBounds(bounds);
    layoutKeys();
}

// Null when the input is gone or is no text input. The pointer keeps nothing alive, so use it at
// once; insert takes its own lock because it works in several steps.
platform::TextInput* KeyboardAccessoryView::textInput() const
{
    return dynamic_cast<platform::TextInput*>(m_textField.lock().get());
}

std::optional<std::string> KeyboardAccessoryView::text() const
{
    if (auto* input = textInput())
        return input->text();
    return std::nullopt;
}

void KeyboardAccessoryView::setText(std::string text)
{
    if (auto* input = textInput())
        input->setText(std::move(text));
}

void KeyboardAccessoryView::insert(std::string_view text, bool replaceAll)
{
    auto field = m_textField.lock();
    auto* input = dynamic_cast<platform::TextInput*>(field.get());
    if (!input)
        return;
    if (replaceAll) {
        input->setText(std::string(text));
        return;
    }
    auto range = input->selectedRange();
    if (range.isEmpty() && text.starts_with('.') && text.size() > 1 && range.location > 0
        && input->text()[range.location - 1] == '.')
        text.remove_prefix(1);
    input->replace(range, text);
}

void KeyboardAccessoryView::applyDeleteKey(std::string_view key)
{
    if (key.empty())
        return;
    auto c = key.substr(firstCharacterLength(key));
    auto current = text();
    if (c.empty() || !current || current->empty())
        return;
    std::string head;
    std::string tail = *current;
    // The scheme is set aside so that the slashes in "://" are not taken for the start of the
    // path.
    if (auto scheme = current->find("://"); scheme != std::string::npos) {
        head = current->substr(0, scheme + 3);
        tail = current->substr(scheme + 3);
    }
    auto found = tail.find(c);
    if (found == std::string::npos)
        return;
    tail.resize(found + c.size());
    // A slash stays as the end of the host; for other markers the last character of the marker
    // goes too.
    if (c != "/")
        tail.resize(tail.size() - lastCharacterLength(tail));
    setText(head + tail);
}

// Does nothing unless the bar has a user, a browser pane that can present, and an opener has been
// set.
void KeyboardAccessoryView::scanQRCode(platform::Button& key)
{
    auto* owner = user(*this);
    auto* pane = browserViewController(static_cast<platform::Responder&>(*this));
    auto* presenter = dynamic_cast<platform::ViewController*>(pane);
    auto& opener = qrCodeScannerOpener();
    if (!owner || !presenter || !opener)
        return;
    // The scanner may still be open when the bar is gone, so its callbacks look the bar up again
    // and drop the result if it no longer exists. A scanned address replaces the whole text, while
    // other text goes in at the selection.
    std::weak_ptr<platform::View> weakBar = sharedView();
    auto bar = [weakBar] { return std::static_pointer_cast<KeyboardAccessoryView>(weakBar.lock()); };
    auto open = [bar](const WebURL& url) {
        if (auto self = bar())
            self->insert(url.url().absoluteString(), true);
    };
    auto insertText = [bar](const std::string& text) {
        if (auto self = bar())
            self->insert(text, false);
    };
    opener(*owner, *presenter, key.sharedView(), true, nullptr, std::move(open), std::move(insertText));
}

// Special keys are tested before the plain ones, since whatever reaches the end is typed
// literally.
void KeyboardAccessoryView::keyTapped(platform::Button& button)
{
    int index = button.tag() - 1;
    if (index < 0 || index >= static_cast<int>(m_keys.size()))
        return;
    auto key = m_keys[index];
    button.setBackgroundColor(faceColor(key));
    if (key == kCloseKey) {
        if (auto field = m_textField.lock())
            field->resignFirstResponder();
        return;
    }
    if (key == kPasteKey) {
        auto& board = platform::Pasteboard::general();
        // An address is preferred over a string and replaces the whole content; a string goes in
        // at the selection.
        if (auto url = board.url())
            insert(*url, true);
        else if (auto string = board.string())
            insert(*string, false);
        return;
    }
    if (key == kQRCodeKey) {
        scanQRCode(button);
        return;
    }
    if (isDeleteKey(key)) {
        applyDeleteKey(key);
        return;
    }
    // Types the raw key with its tabs, line feeds and outer blanks, not the title shown on the
    // button.
    insert(key, false);
}

} // namespace vu
