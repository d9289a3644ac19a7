/*
 * Shows a translated text in a popover and lets the user pick another target language. show stores
 * the text, language and handler before presenting, because viewDidLoad reads them to fill the
 * view, size the popover and label the language button. The button opens a menu built from m_menu,
 * and the chosen row goes to chooseLanguage as an index into that same list. The popover then
 * closes and the handler receives the language code; nothing is translated here.
 */
#include "screens/siterules/TranslationViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

    // The text is measured 15 narrower than the popover, which leaves room for the space the text
    // view keeps at its sides.
    constexpr double kTranslationWidth = 310;
    constexpr double kTranslationTextWidth = 295;
    constexpr double kTranslationMinimumHeight = 44;

    // Upper-cases the first letter of each ASCII word and lower-cases the rest, so "chinese
    // (simplified)" becomes "Chinese (Simplified)". Bytes from 0x80 up are copied unchanged and
    // count as part of a word, so the "s" after the "ê" of a UTF-8 "português" stays small.
    std::string capitalizedWords(std::string_view text)
    {
        std::string result(text);
        bool startsWord = true;
        for (auto& character : result) {
            // std::isalpha needs a value in the range of unsigned char; a plain char may be
            // negative for non-ASCII bytes.
            auto byte = static_cast<unsigned char>(character);
            if (byte < 0x80 && std::isalpha(byte))
                character = static_cast<char>(startsWord ? std::toupper(byte) : std::tolower(byte));
            startsWord = byte < 0x80 && !std::isalpha(byte);
        }
        return result;
    }

} // namespace

std::vector<std::pair<std::string, std::string>> TranslationViewController::languageMenu(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> menu;
    while (!text.empty()) {
        // Either character ends a line, so "\r\n" produces an extra empty line, which is skipped
        // below. The last line needs no line end.
        auto end = text.find_first_of("\r\n");
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        // "en,x,english" gives the title "English" and the value "en", and fields between the
        // first and last comma are ignored. A line without a comma serves as both: "german" gives
        // "German" and "german".
        auto firstComma = line.find(',');
        auto lastComma = line.rfind(',');
        if (firstComma == std::string_view::npos)
            menu.emplace_back(capitalizedWords(line), std::string(line));
        else
            menu.emplace_back(capitalizedWords(line.substr(lastComma + 1)), std::string(line.substr(0, firstComma)));
    }
    // A stable sort leaves entries whose titles differ only in ASCII case in the order of the
    // resource.
    std::ranges::stable_sort(menu, [](auto& first, auto& second) {
        return platform::asciiLowercased(first.first) < platform::asciiLowercased(second.first);
    });
    return menu;
}

std::shared_ptr<TranslationViewController> TranslationViewController::show(const std::string& text, const std::string& language,
    LanguageChangedHandler handler, platform::ViewController& presenter, std::shared_ptr<platform::View> source, platform::Point point)
{
    auto controller = std::make_shared<TranslationViewController>();
    // The attribution is part of m_text, so the measured height in viewDidLoad includes it.
    controller->m_text = text + "\n\n\n" + localizedString("Translation") + " by Google";
    controller->m_language = language;
    controller->m_languageChangedHandler = std::move(handler);
    controller->navigationItem().setTitle(localizedString("Translation"));
    addCloseButton(*controller);
    presentAsPopover(*controller, std::move(source), presenter, point);
    return controller;
}

void TranslationViewController::loadView()
{
    auto textView = std::make_shared<platform::TextView>();
    textView->setEditable(false);
    textView->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Callout));
    m_textView = textView;
    setView(textView);
}

void TranslationViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    textView()->setText(m_text);
    // Without the resource m_menu stays empty, and the language button is left out below.
    if (auto text = platform::Bundle::main().textOfResource("google-languages", "txt"))
        m_menu = languageMenu(*text);
    auto font = platform::Font::preferredFont(platform::Font::TextStyle::Callout);
    auto height = platform::measureText(m_text, font, 0, kTranslationTextWidth).height;
    // The height is kept between 44 and 1000: a measured 20 becomes 44 and 1500 becomes 1000.
    setPreferredContentSize({ kTranslationWidth, std::max(std::min(height, 1000.0), kTranslationMinimumHeight) });
    if (m_menu.empty()) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // The search compares the codes exactly. A language that is not in the list shows "-" on the
    // button, and the menu can still be opened.
    auto current = std::ranges::find(m_menu, m_language, &std::pair<std::string, std::string>::second);
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::make(current == m_menu.end() ? "-" : current->first,
        nullptr, platform::BarButtonItem::Style::Plain, "languageSelection:", [weak](platform::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<TranslationViewController>(weak.lock()))
                self->languageSelection();
        }));
}

void TranslationViewController::languageSelection()
{
    auto& items = navigationItem().rightBarButtonItems();
    if (items.empty())
        return;
    // The entries keep the order of m_menu, so the row reported by the popup is a valid index for
    // chooseLanguage.
    std::vector<PopupItem> entries;
    for (auto& [title, value] : m_menu)
        entries.push_back({ .title = title });
    auto current = std::ranges::find(m_menu, m_language, &std::pair<std::string, std::string>::second);
    // -1 marks no row as the current one.
    int selection = current == m_menu.end() ? -1 : static_cast<int>(current - m_menu.begin());
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    PopupMenuController::present(std::move(entries), std::nullopt, std::nullopt, std::nullopt, items.front(), std::nullopt,
        *this, selection, [weak](int position, std::optional<int>) {
            if (auto self = std::static_pointer_cast<TranslationViewController>(weak.lock()))
                self->chooseLanguage(position);
        });
}

void TranslationViewController::chooseLanguage(int position)
{
    if (position < 0 || position >= static_cast<int>(m_menu.size()))
        return;
    auto value = m_menu[static_cast<std::size_t>(position)].second;
    // A resource line that starts with a comma has an empty value; choosing it reports English.
    if (value.empty())
        value = "en";
    // The completion captures copies of the handler and the value instead of the controller, so it
    // does not depend on the controller still existing after the dismissal.
    auto handler = m_languageChangedHandler;
    dismiss(true, [handler, value] {
        if (handler)
            handler(value);
    });
}

} // namespace vu
