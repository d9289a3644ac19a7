#pragma once

#include "ui/tables/TableViewCell.h"

namespace platform {
class ImageView;
}

namespace vu {

// A row that only shows one image; the settings screens load it by its class name and set
// the image.
class ImageCell : public TableViewCell {
public:
    static std::shared_ptr<platform::View> instantiateNib();

    platform::ImageView* imgView() const { return m_imgView.lock().get(); }

private:
    std::weak_ptr<platform::ImageView> m_imgView;
};

} // namespace vu
