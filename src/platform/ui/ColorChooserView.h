#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

#include <optional>

namespace platform {

// The system's colour chooser as a view: its palettes and editor show the colour, and a colour a
// person chooses there reports a value change.
class ColorChooserView : public Control {
public:
    const std::optional<Color>& color() const { return m_color; }
    void setColor(std::optional<Color>);
    bool supportsAlpha() const { return m_supportsAlpha; }
    void setSupportsAlpha(bool);

    // What a person does: chooses a colour (its alpha dropped unless the chooser offers it).
    void userChooseColor(Color);

    Size intrinsicContentSize() const override { return { 320, 300 }; }

private:
    std::optional<Color> m_color;
    bool m_supportsAlpha { true };
};

} // namespace platform
