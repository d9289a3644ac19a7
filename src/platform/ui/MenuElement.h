#pragma once

#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class MenuElementState { Off, On, Mixed };

// Attribute bits of an action or command.
using MenuElementAttributes = std::uint32_t;
inline constexpr MenuElementAttributes kMenuElementDisabled = 1 << 0;
inline constexpr MenuElementAttributes kMenuElementDestructive = 1 << 1;
inline constexpr MenuElementAttributes kMenuElementHidden = 1 << 2;
inline constexpr MenuElementAttributes kMenuElementKeepsMenuPresented = 1 << 3;

// An entry of a menu: a submenu, an action with a handler, or a command sent along the
// responder chain. Menus share their elements, so they are held by shared_ptr.
class MenuElement {
public:
    virtual ~MenuElement() = default;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& subtitle() const { return m_subtitle; }
    void setSubtitle(std::string subtitle) { m_subtitle = std::move(subtitle); }
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }

protected:
    MenuElement() = default;
    MenuElement(std::string title, std::shared_ptr<Image> image)
        : m_title(std::move(title))
        , m_image(std::move(image))
    {
    }

private:
    std::string m_title;
    std::string m_subtitle;
    std::shared_ptr<Image> m_image;
};

} // namespace platform
