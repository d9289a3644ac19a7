#pragma once

#include "ui/editors/CollectionCell.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
class ImageView;
class LayoutConstraint;
}

namespace vu {

// A row with an optional icon, a title and a detail that opens something when chosen.
class ControllerCell : public CollectionCell {
public:
    using PanelIdHandler = std::function<std::optional<std::string>()>;

    // With an icon the title follows it; without one the icon is hidden and the title moves to
    // the leading edge. The handler runs once per tap or keyboard activation.
    static std::shared_ptr<ControllerCell> make(
        std::string title, std::shared_ptr<platform::Image> icon, std::optional<std::string> detail, SelectHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    // The settings panel this row opens, for the settings search to look into.
    const PanelIdHandler& panelIdHandler() const { return m_panelIdHandler; }
    void setPanelIdHandler(PanelIdHandler handler) { m_panelIdHandler = std::move(handler); }
    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Label* detailLabel() const { return m_detailLabel.lock().get(); }
    // Both placements of the title are kept, whichever is active.
    platform::LayoutConstraint* iconLabelContraint() const { return m_iconLabelContraint.get(); }
    platform::LayoutConstraint* superViewLabelConstraint() const { return m_superViewLabelConstraint.get(); }

private:
    PanelIdHandler m_panelIdHandler;
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Label> m_detailLabel;
    std::shared_ptr<platform::LayoutConstraint> m_iconLabelContraint;
    std::shared_ptr<platform::LayoutConstraint> m_superViewLabelConstraint;
};

} // namespace vu
