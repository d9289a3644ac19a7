#pragma once

#include "platform/ui/ScrollView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Button;
class TextInput;
}

namespace vu {

// The row of extra keys shown under a text field or text view while it is edited. A key types
// its text at the insertion point, or does one of a few special things: "#close#" ends the
// editing, "#paste#" pastes (shown only when there is something to paste), "#qrcode#" opens the
// QR code scanner over the user's browser pane, and keys beginning with "⌫" cut an address back to its host, path or query. The
// row scrolls when its keys do not fit and widens them (by up to 40 points) when they do.
class KeyboardAccessoryView : public platform::ScrollView {
public:
    static constexpr std::string_view kCloseKey = "#close#";
    static constexpr std::string_view kPasteKey = "#paste#";
    static constexpr std::string_view kQRCodeKey = "#qrcode#";
    static constexpr std::string_view kDeleteKeyPrefix = "⌫";

    // Holds the text input weakly; `input` is the field's own view.
    static std::shared_ptr<KeyboardAccessoryView> make(std::vector<std::string> keys, std::shared_ptr<platform::View> input);

    const std::vector<std::string>& keys() const { return m_keys; }
    double currentWidth() const { return m_currentWidth; }

    void keyTapped(platform::Button&);
    void layoutKeys();
    // The whole text of the field; nothing when the field is gone.
    std::optional<std::string> text() const;
    void setText(std::string);
    void applyDeleteKey(std::string_view key);
    // With `replaceAll` the text becomes the whole content; else it replaces the selection
    // (after a caret that follows a ".", a text beginning with "." loses that dot).
    void insert(std::string_view text, bool replaceAll);

    void setFrame(platform::Rect) override;
    void setBounds(platform::Rect) override;

    // What a key shows as its title: trimmed, line feeds as "…", tabs removed.
    static std::string displayTitle(std::string_view key);

private:
    platform::TextInput* textInput() const;
    void buildKeys();
    void scanQRCode(platform::Button& key);

    std::vector<std::string> m_keys;
    std::weak_ptr<platform::View> m_textField;
    double m_currentWidth { -1 };
};

} // namespace vu
