#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
class Image;
}

namespace vu::widgets {

// The extension's own resources, "widgets/" among the app's: its picture "Icon" (the app's icon)
// and its text tables "<language>.lproj/Localizable.strings" (English and German).
class WidgetResources {
public:
    static const platform::Bundle& bundle();
    // The image asset "Icon"; it ships with the extension.
    static std::shared_ptr<platform::Image> icon();
    // The text of the key in the table of the user's language; the key itself without one.
    static std::string localizedString(std::string_view key);
    // Chooses the table of the language (for tests and the host's --language); empty: the user's.
    static void setLanguage(std::string language);
};

} // namespace vu::widgets
