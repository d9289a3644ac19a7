#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TraitCollection.h"
#include "ui/tables/TableViewCell.h"

#include <memory>
#include <optional>

namespace platform {
class Toolbar;
}

namespace vu {

// Two small toolbars that preview the toolbar colours and the icon style, one drawn light and
// one dark (the appearance settings). It reports nothing.
class ToolbarPreviewCell : public TableViewCell {
public:
    // Colours left out are the system's; `iconStyle` 0 to 3: unspecified, thin, regular, bold.
    static std::shared_ptr<TableViewCell> make(std::optional<platform::Color> tintLight, std::optional<platform::Color> tintDark,
        std::optional<platform::Color> barLight, std::optional<platform::Color> barDark, int iconStyle, bool largeIcons);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Toolbar* toolbarLight() const { return m_toolbarLight.lock().get(); }
    platform::Toolbar* toolbarDark() const { return m_toolbarDark.lock().get(); }
    platform::Label* labelLight() const { return m_labelLight.lock().get(); }
    platform::Label* labelDark() const { return m_labelDark.lock().get(); }

private:
    struct Style {
        std::optional<platform::Color> bar;
        std::optional<platform::Color> tint;
        platform::UserInterfaceStyle interfaceStyle;
        int iconStyle;
        bool largeIcons;
    };
    static void configureToolbar(platform::Toolbar&, const Style&);

    std::weak_ptr<platform::Toolbar> m_toolbarLight;
    std::weak_ptr<platform::Toolbar> m_toolbarDark;
    std::weak_ptr<platform::Label> m_labelLight;
    std::weak_ptr<platform::Label> m_labelDark;
};

} // namespace vu
