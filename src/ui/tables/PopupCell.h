#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class Image;
class ImageView;
class LayoutConstraint;
}

namespace vu {

// An icon of a choice: a picture, or the name of a symbol or image resource (shown in the menu
// only).
using PopupIcon = std::variant<std::monostate, std::shared_ptr<platform::Image>, std::string>;

// A row that shows the chosen one of fixed values and opens the popup menu to choose another.
class PopupCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int index)>;

    // A value without text gives a menu row that cannot be chosen. Told the index of every
    // choice, also when the same value is chosen again. A plain cell when the description yields
    // no popup cell.
    static std::shared_ptr<TableViewCell> make(std::string title, std::vector<std::optional<std::string>> values,
        std::optional<std::vector<PopupIcon>> icons, int selectedIndex, bool disabled, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::LayoutConstraint* aspectIconConstraint() const { return m_aspectIconConstraint.get(); }
    platform::LayoutConstraint* detailWidthConstraint() const { return m_detailWidthConstraint.get(); }
    int selectedIndex() const { return m_selectedIndex; }

    void releaseHandlers() override;
    // Opens the menu with the current value marked.
    void select(TableViewController&, bool editing) override;

private:
    void updateDetail();
    void chose(int index);

    std::weak_ptr<platform::Label> m_detailLabel;
    std::shared_ptr<platform::LayoutConstraint> m_aspectIconConstraint;
    std::shared_ptr<platform::LayoutConstraint> m_detailWidthConstraint;
    std::weak_ptr<platform::ImageView> m_iconView;
    ResultHandler m_resultHandler;
    std::vector<std::optional<std::string>> m_values;
    std::optional<std::vector<PopupIcon>> m_icons;
    bool m_disabled { false };
    int m_selectedIndex { 0 };
};

} // namespace vu
