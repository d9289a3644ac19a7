/*
 * Builds a login picker row from a nib, fills it, and on selection runs a parameterless handler
 * until releaseHandlers drops it. The subviews are held weakly because the content view owns them.
 */
#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Image;
class ImageView;
}

namespace vu {

// A row of the login picker: the user's picture, name and kind.
class LoginCell : public TableViewCell {
public:
    using ResultHandler = std::function<void()>;

    // Falls back to an empty plain TableViewCell when the nib yields no LoginCell, so callers get
    // a usable row without picture, name or handler.
    static std::shared_ptr<TableViewCell> make(const std::string& name, const std::string& kind,
        std::shared_ptr<platform::Image> avatar, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Label* infoLabel() const { return m_infoLabel.lock().get(); }
    platform::ImageView* avatarView() const { return m_avatarView.lock().get(); }

    void select(TableViewController&, bool editing) override;
    void releaseHandlers() override;

private:
    std::weak_ptr<platform::Label> m_infoLabel;
    std::weak_ptr<platform::ImageView> m_avatarView;
    ResultHandler m_resultHandler;
};

} // namespace vu
