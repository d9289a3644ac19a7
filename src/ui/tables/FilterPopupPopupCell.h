#pragma once

#include "ui/tables/FilterOperatorCell.h"
#include "ui/tables/PopupCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ImageView;
class LayoutConstraint;
}

namespace vu {

// A rule-editor row with an operator popup and a detail popup whose choices may carry icons;
// reports both indexes after every change.
class FilterPopupPopupCell : public FilterOperatorCell {
public:
    using ResultHandler = std::function<void(int operatorIndex, int detailIndex)>;

    // `detailIcons` holds one entry per detail (a picture shown in the row, or an icon name
    // shown in the popup only); nothing for a row without icons.
    static std::shared_ptr<TableViewCell> make(std::string label, std::vector<std::string> operatorValues, int operatorIndex,
        std::vector<std::string> detailValues, std::optional<std::vector<PopupIcon>> detailIcons, int detailIndex, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* detailButton() const { return m_detailButton.lock().get(); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::LayoutConstraint* aspectIconConstraint() const { return m_aspectIconConstraint.get(); }
    int selectedDetailIndex() const { return m_selectedDetailIndex; }

    void releaseHandlers() override;

protected:
    virtual void detailAction(platform::Button&);
    void reportOperatorChange() override;

private:
    void updateDetail();
    void report();

    std::weak_ptr<platform::Button> m_detailButton;
    // Held here: the factory switches it off for rows without icons.
    std::shared_ptr<platform::LayoutConstraint> m_aspectIconConstraint;
    std::weak_ptr<platform::ImageView> m_iconView;
    ResultHandler m_resultHandler;
    std::vector<std::string> m_detailValues;
    std::optional<std::vector<PopupIcon>> m_detailIcons;
    int m_selectedDetailIndex { 0 };
};

} // namespace vu
