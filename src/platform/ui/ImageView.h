#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView : public View {
public:
    // ScaleAspectFillTop fills the view as ScaleAspectFill does but keeps the image's top edge
    // instead of its middle: a picture of a page shows the page's head, where its title is.
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, ScaleAspectFillTop, Center };

    ImageView() = default;
    explicit ImageView(std::shared_ptr<Image> image)
        : m_image(std::move(image))
    {
    }

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image)
    {
        m_image = std::move(image);
        setNeedsLayout();
        notifyChange(kViewChangeImage);
    }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode)
    {
        m_contentMode = mode;
        notifyChange(kViewChangeImage);
    }

    // Whether a scaled picture is smoothed; without, each of its pixels is drawn as a block of
    // the shown size (small pictures stay crisp).
    bool interpolatesPixels() const { return m_interpolatesPixels; }
    void setInterpolatesPixels(bool interpolates)
    {
        m_interpolatesPixels = interpolates;
        notifyChange(kViewChangeImage);
    }

    Size intrinsicContentSize() const override
    {
        return m_image ? m_image->size() : Size { kNoIntrinsicMetric, kNoIntrinsicMetric };
    }

private:
    std::shared_ptr<Image> m_image;
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    bool m_interpolatesPixels { true };
};

} // namespace platform
