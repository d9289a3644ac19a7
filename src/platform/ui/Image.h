#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bitmap;
class Bundle;

// An image: a named system symbol, a picture read from a file, or one drawn in memory.
// Headless, an image is its name and size; the graphics facility resolves the pixels, and
// a drawn image carries its own.
class Image {
public:
    enum class Kind { Symbol, File, Drawn };
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };
    // How large a symbol is drawn beside text of its point size.
    enum class SymbolScale { Default, Small, Medium, Large };

    // The system symbol of that name, or nothing when the system has no such symbol: the
    // symbols are those of the symbol table and the drawn squares (SymbolTable.h).
    static std::shared_ptr<Image> systemImage(std::string_view name);
    // Reads the size of a PNG, JPEG, GIF or ICO file; the pixels are left to the backend.
    static Expected<std::shared_ptr<Image>> fromFile(const std::filesystem::path&);
    static std::shared_ptr<Image> drawn(Size, double scale = 1);
    // A drawn image with its pixels; `size` is in points.
    static std::shared_ptr<Image> withBitmap(std::shared_ptr<const Bitmap>, Size, double scale);
    // A PNG, JPEG, GIF or ICO picture held in memory, such as a snapshot; its size in points is
    // read from the data at the given scale.
    static Expected<std::shared_ptr<Image>> fromData(Data, double scale = 1);
    // The app's image resource of that name: "<name>.png", ".jpg" or ".gif", looked for in
    // that order in the "images" folder of the bundle's resources. Nothing when there is
    // none or it is not a readable image. Without a bundle, the app's main bundle.
    static std::shared_ptr<Image> named(std::string_view name);
    static std::shared_ptr<Image> named(std::string_view name, const Bundle&);

    Kind kind() const { return m_kind; }
    // The symbol name, the resource name, or the file's name without folder.
    const std::string& name() const { return m_name; }
    const std::filesystem::path& filePath() const { return m_filePath; }
    // The encoded picture of an image made from data; empty for the others.
    const Data& data() const { return m_data; }
    // The pixels of a drawn image that has them; nothing otherwise.
    const std::shared_ptr<const Bitmap>& bitmap() const { return m_bitmap; }
    // For a symbol: the icon of the installed theme that draws it; empty for a drawn square.
    const std::string& iconName() const { return m_iconName; }
    // Size in points (pixels divided by the scale).
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    RenderingMode renderingMode() const { return m_renderingMode; }
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    // What a screen reader says for the image where it stands alone, as in a menu without titles.
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }

    // The weight a symbol is drawn with, 1 (ultra light) to 9 (black); 0 when unspecified.
    int symbolWeight() const { return m_symbolWeight; }
    // The point size a symbol is drawn at (0: its own size) and its scale.
    double symbolPointSize() const { return m_symbolPointSize; }
    SymbolScale symbolScale() const { return m_symbolScale; }
    // The symbol drawn with that weight; nothing for an image that is no symbol.
    std::shared_ptr<Image> withSymbolWeight(int weight) const;
    // The symbol drawn at that point size, weight and scale; nothing for an image that is no symbol.
    std::shared_ptr<Image> withSymbolConfiguration(double pointSize, int weight, SymbolScale) const;
    // The symbol drawn into a box of that size in points, as large as it is shown, where
    // enlarging its drawing at its own size would blur it; nothing for an image that is no symbol.
    std::shared_ptr<Image> withSymbolSize(Size) const;
    std::shared_ptr<Image> withRenderingMode(RenderingMode) const;
    std::shared_ptr<Image> withTintColor(Color) const;

    // Symbols that a system lacks; a backend without a symbol set, or a test of the
    // fall-back to an image resource, declares them here.
    static void setMissingSystemSymbols(std::initializer_list<std::string_view>);

private:
    // A copy to configure, for a symbol; nothing for any other image.
    std::shared_ptr<Image> symbolCopy() const;
    Kind m_kind { Kind::Drawn };
    std::string m_name;
    std::filesystem::path m_filePath;
    Data m_data;
    std::shared_ptr<const Bitmap> m_bitmap;
    std::string m_iconName;
    int m_symbolWeight { 0 };
    double m_symbolPointSize { 0 };
    SymbolScale m_symbolScale { SymbolScale::Default };
    Size m_size;
    double m_scale { 1 };
    RenderingMode m_renderingMode { RenderingMode::Automatic };
    std::optional<Color> m_tintColor;
    std::string m_accessibilityLabel;
};

} // namespace platform
