#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ImageView;
}

namespace vu {

// A row that shows the current icon of a list and opens the icon grid when selected; reports
// the index of the chosen icon.
class IconSelectionCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(int)>;

    static std::shared_ptr<TableViewCell> make(const std::string& text, std::vector<std::string> icons, int selectedIndex,
        int columns, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    int selectedIndex() const { return m_selectedIndex; }

    void updateIcon();
    void select(TableViewController&, bool editing) override;
    void releaseHandlers() override;

private:
    std::string currentName() const;

    std::weak_ptr<platform::Label> m_detailLabel;
    std::weak_ptr<platform::ImageView> m_iconView;
    ResultHandler m_resultHandler;
    std::vector<std::string> m_icons;
    int m_columns { 5 };
    int m_selectedIndex { 0 };
};

} // namespace vu
