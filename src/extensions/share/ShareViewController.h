#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class ExtensionContext;
class ImageView;
class Label;
class TextView;
class UserDefaults;
class View;
}

namespace vu::extensions {
class ExtensionStrings;
}

namespace vu::share {

// The share sheet: shows the shared link's title and preview, lets the user choose where the
// link goes in the browser and hands it to the app through the app group's defaults, where the
// app's window takes it the next time it logs its user in or comes to the foreground. It never
// calls the app.
class ShareViewController final : public platform::ViewController {
public:
    // Where the link goes; the numbers are the app's.
    static constexpr int kBookmarks = 0;
    static constexpr int kReadingList = 1;
    static constexpr int kTabs = 2;
    static constexpr int kStartPage = 3;

    static constexpr const char* kDestinationKey = "shareExtensionDestination";
    static constexpr const char* kItemsKey = "shareExtensionItems";

    struct Entry {
        std::string title;
        int destination;
    };

    // `userDefaults` is the app group's suite, borrowed; nullptr when it cannot be opened.
    ShareViewController(platform::ExtensionContext&, extensions::ExtensionStrings&, platform::UserDefaults* userDefaults);
    ~ShareViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // Save: hands the first URL attachment over and finishes.
    void saveAction();
    // Cancel: finishes without a hand-over; the chosen destination is still remembered.
    void cancelAction();
    // The destination button's own action: its menu chooses.
    void optionAction() { }

    int selection() const { return m_selection; }
    // Whether this sheet wrote a hand-over for the app.
    bool didHandOver() const { return m_didHandOver; }
    const std::vector<Entry>& values() const { return m_values; }

    platform::TextView& textView() const { return *m_textView; }
    platform::ImageView& imageView() const { return *m_imageView; }
    platform::Label& optionLabel() const { return *m_optionLabel; }
    platform::Button& optionButton() const { return *m_optionButton; }
    platform::View& boxView() const { return *m_boxView; }

private:
    void choose(int destination);
    void showPreviews();
    void store(const std::optional<platform::URL>&, const std::string& title);
    void finish();

    platform::ExtensionContext& m_context;
    extensions::ExtensionStrings& m_strings;
    platform::UserDefaults* m_userDefaults;
    int m_selection { 0 };
    bool m_didHandOver { false };
    std::vector<Entry> m_values;

    std::shared_ptr<platform::View> m_boxView;
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::ImageView> m_imageView;
    std::shared_ptr<platform::Label> m_optionLabel;
    std::shared_ptr<platform::Button> m_optionButton;
};

} // namespace vu::share
