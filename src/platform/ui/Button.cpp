/*
 * Resolves what a button shows and how large it wants to be. Titles, colours and images are kept
 * per state and looked up through forState; a configuration's title or image, when present, takes
 * their place in every state. Setters announce what changed, and setTitle and setImage also ask
 * for layout, since they can alter the size.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Label.h"

#include <algorithm>

namespace platform {

std::optional<std::string> Button::title(ControlState state) const
{
    return forState(m_titles, state);
}

void Button::setTitle(std::optional<std::string> title, ControlState state)
{
    m_titles[state] = std::move(title);
    setNeedsLayout();
    notifyChange(kViewChangeText);
}

std::optional<Color> Button::titleColor(ControlState state) const
{
    return forState(m_titleColors, state);
}

void Button::setTitleColor(std::optional<Color> color, ControlState state)
{
    m_titleColors[state] = std::move(color);
    // A colour cannot change the size, so no layout is asked for.
    notifyChange(kViewChangeColors);
}

std::shared_ptr<Image> Button::image(ControlState state) const
{
    return forState(m_images, state);
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state)
{
    m_images[state] = std::move(image);
    setNeedsLayout();
    notifyChange(kViewChangeImage);
}

std::optional<std::string> Button::currentTitle() const
{
    if (m_configuration && m_configuration->title)
        return m_configuration->title;
    return title(state());
}

std::shared_ptr<Image> Button::currentImage() const
{
    if (m_configuration && m_configuration->image)
        return m_configuration->image;
    return image(state());
}

std::shared_ptr<Menu> Button::menuForInteraction(bool longPress) const
{
    if (!m_menu || !isEnabled())
        return nullptr;
    // A plain tap yields the menu only when it is the primary action; a long press needs no such
    // setting.
    if (!longPress && !m_showsMenuAsPrimaryAction)
        return nullptr;
    return m_menu;
}

Size Button::intrinsicContentSize() const
{
    auto titleSize = measureText(currentTitle().value_or(""), m_titleFont);
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size {};
    EdgeInsets insets = m_configuration ? m_configuration->contentInsets : EdgeInsets {};
    // The gap counts only between two parts: a title 40 wide beside an image 20 wide makes 64
    // before insets, the image alone 20.
    double spacing = image && titleSize.width > 0 ? 4 : 0;
    return { titleSize.width + imageSize.width + spacing + insets.left + insets.right,
        std::max(titleSize.height, imageSize.height) + insets.top + insets.bottom };
}

} // namespace platform
