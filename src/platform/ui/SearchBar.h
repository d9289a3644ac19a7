#pragma once

#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform {

class SearchController;

// The text field of a search controller.
class SearchBar : public View {
public:
    // Absent until something is typed or set.
    const std::optional<std::string>& text() const { return m_text; }
    // Sets the text as code does; the search results are not asked to update.
    void setText(std::optional<std::string> text)
    {
        m_text = std::move(text);
        notifyChange(kViewChangeText);
    }
    const std::optional<std::string>& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder)
    {
        m_placeholder = std::move(placeholder);
        notifyChange(kViewChangeText);
    }
    TextInputTraits& traits() { return m_traits; }
    const TextInputTraits& traits() const { return m_traits; }
    SearchController* searchController() const { return m_controller; }

    bool canBecomeFirstResponder() const override { return true; }

    // What the user does: tap into the bar (activating the search), type, cancel.
    void userBeginEditing();
    void userType(std::string_view);
    void userSetText(std::string);
    void userCancel();

private:
    friend class SearchController;
    std::optional<std::string> m_text;
    std::optional<std::string> m_placeholder;
    TextInputTraits m_traits;
    SearchController* m_controller { nullptr };
};

} // namespace platform
