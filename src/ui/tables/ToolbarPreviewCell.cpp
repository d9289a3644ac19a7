/*
 * Builds a table cell with two labelled sample toolbars, one held to the light look and one to the
 * dark. make loads the cell by its registered name, sets the label texts and styles both bars
 * through configureToolbar. The layout comes from instantiateNib, which also fills the cell's
 * references to its labels and bars. Those references are weak, so the views must stay owned by
 * the content view for make to reach them.
 */
#include "ui/tables/ToolbarPreviewCell.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <array>

namespace vu {

namespace {

using platform::LayoutAttribute;

// The initialiser runs for its side effect and the value is never read. The name must equal the
// one make passes to loadFromNib.
[[maybe_unused]] const bool toolbarPreviewCellRegistered = registerCellNib<ToolbarPreviewCell>("ToolbarPreviewCell");

constexpr double kSymbolPointSize = 17;
// The buttons a browser toolbar shows most, spread out as the real bar spreads them.
constexpr std::array kPreviewSymbols { "chevron.left", "chevron.right", "square.and.arrow.up", "book", "square.on.square" };

// The symbol weights of the icon style setting: unspecified, thin, regular, bold.
int symbolWeight(int iconStyle)
{
    // A number outside 1 to 3 falls through to 0, so an unexpected setting shows like an
    // unspecified one.
    switch (iconStyle) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 7;
    default:
        return 0;
    }
}

std::shared_ptr<platform::Toolbar> makePreviewToolbar()
{
    platform::Toolbar::Items items;
    for (auto* symbol : kPreviewSymbols) {
        // A spacer goes in before each symbol but the first: five symbols make nine items, with no
        // space at either end.
        if (!items.empty())
            items.push_back(platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::FlexibleSpace, "", {}));
        items.push_back(platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ symbol }), platform::BarButtonItem::Style::Plain, "", {}));
    }
    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->setItems(std::move(items));
    return toolbar;
}

} // namespace

std::shared_ptr<platform::View> ToolbarPreviewCell::instantiateNib()
{
    auto cell = std::make_shared<ToolbarPreviewCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    // The toolbar placed last, null until the first row is done. It decides whether a row hangs
    // from the top margin or 8 points below the row before it.
    std::shared_ptr<platform::View> above;
    auto addRow = [&](std::weak_ptr<platform::Label>& labelOutlet, std::weak_ptr<platform::Toolbar>& toolbarOutlet) {
        auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
        auto toolbar = addConstrainedSubview(content, makePreviewToolbar());
        pinAttribute(*label, LayoutAttribute::Left, margins, LayoutAttribute::Left);
        if (above)
            pinAttribute(*label, LayoutAttribute::Top, *above, LayoutAttribute::Bottom, 8);
        else
            pinAttribute(*label, LayoutAttribute::Top, margins, LayoutAttribute::Top);
        pinAttribute(*toolbar, LayoutAttribute::Left, margins, LayoutAttribute::Left);
        pinAttribute(*toolbar, LayoutAttribute::Right, margins, LayoutAttribute::Right);
        pinAttribute(*toolbar, LayoutAttribute::Top, *label, LayoutAttribute::Bottom, 4);
        labelOutlet = label;
        toolbarOutlet = toolbar;
        above = toolbar;
    };
    addRow(cell->m_labelLight, cell->m_toolbarLight);
    addRow(cell->m_labelDark, cell->m_toolbarDark);
    // Closes the vertical chain of margin, label, bar, label, bar, margin, which ties the height
    // of the content to its two rows.
    pinAttribute(*above, LayoutAttribute::Bottom, margins, LayoutAttribute::Bottom);
    return cell;
}

std::shared_ptr<TableViewCell> ToolbarPreviewCell::make(std::optional<platform::Color> tintLight, std::optional<platform::Color> tintDark,
    std::optional<platform::Color> barLight, std::optional<platform::Color> barDark, int iconStyle, bool largeIcons)
{
    auto cell = std::dynamic_pointer_cast<ToolbarPreviewCell>(loadFromNib("ToolbarPreviewCell"));
    // The cast gives null both for a failed load and for a cell of another type. The caller then
    // gets a plain empty cell and never a null pointer.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->labelLight()->setText(localizedString("LightMode"));
    cell->labelDark()->setText(localizedString("DarkMode"));
    configureToolbar(*cell->toolbarLight(), { barLight, tintLight, platform::UserInterfaceStyle::Light, iconStyle, largeIcons });
    configureToolbar(*cell->toolbarDark(), { barDark, tintDark, platform::UserInterfaceStyle::Dark, iconStyle, largeIcons });
    return cell;
}

void ToolbarPreviewCell::configureToolbar(platform::Toolbar& toolbar, const Style& style)
{
    toolbar.setBarTintColor(style.bar);
    toolbar.setBorderWidth(0.5);
    toolbar.setBorderColor(platform::Color::secondaryLabel());
    toolbar.setCornerRadius(4);
    toolbar.setClipsToBounds(true);
    // The override holds each bar to its own mode, whichever mode the rest of the screen is in.
    toolbar.setOverrideUserInterfaceStyle(style.interfaceStyle);
    auto scale = style.largeIcons ? platform::Image::SymbolScale::Large : platform::Image::SymbolScale::Medium;
    // The spacers pass through here as well. An item without an image gets a null configuration
    // and is left without one.
    for (auto& item : toolbar.items()) {
        item->setTintColor(style.tint);
        // A resource picture (no symbol on this system) keeps its own look.
        auto configured = item->image() ? item->image()->withSymbolConfiguration(kSymbolPointSize, symbolWeight(style.iconStyle), scale) : nullptr;
        if (configured)
            item->setImage(std::move(configured));
    }
}

} // namespace vu
