#pragma once

#include "platform/ui/Geometry.h"
#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TextView;
class View;
}

namespace vu {

// The popover that shows a translated text with its attribution and, in its navigation bar, the
// target language; choosing another language from "google-languages.txt" closes the popover and
// hands the new language code to the tab, which translates again.
class TranslationViewController : public KeyCommandViewController {
public:
    using LanguageChangedHandler = std::function<void(std::string)>;

    static std::shared_ptr<TranslationViewController> show(const std::string& text, const std::string& language,
        LanguageChangedHandler, platform::ViewController& presenter, std::shared_ptr<platform::View> source, platform::Point);

    // The language list: {"title", "value"} from each line of the resource (the last field,
    // each word capitalised, and the first field), sorted by lower-cased title.
    static std::vector<std::pair<std::string, std::string>> languageMenu(std::string_view resourceText);

    const std::string& text() const { return m_text; }
    const std::string& language() const { return m_language; }
    const std::vector<std::pair<std::string, std::string>>& menu() const { return m_menu; }
    platform::TextView* textView() const { return m_textView.lock().get(); }

    // Opens the list of languages at the language button.
    void languageSelection();
    // Closes the popover, then reports the language of the entry at the position.
    void chooseLanguage(int position);

    void loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<platform::TextView> m_textView;
    std::string m_text;
    std::string m_language;
    LanguageChangedHandler m_languageChangedHandler;
    std::vector<std::pair<std::string, std::string>> m_menu;
};

} // namespace vu
