#include "ui/controls/ColorSchemesCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool colorSchemesCellRegistered = registerCellNib<ColorSchemesCell>("ColorSchemesCell");

// A scheme's box: the light and the dark preview side by side, each a toolbar colour with a
// toolbar symbol in the scheme's tint, wide enough to show the symbol whole. The previews stay
// inside the width of the chosen box's border, so that the border shows all round.
constexpr platform::Size kSchemeBoxSize { 56, 32 };
constexpr double kMarkedBorderWidth = 2;
constexpr std::string_view kPreviewSymbol = "square.and.arrow.up";

platform::Button* preview(platform::View& box, int tag)
{
    for (auto& subview : box.subviews()) {
        if (subview->tag() == tag)
            return dynamic_cast<platform::Button*>(subview.get());
    }
    return nullptr;
}

} // namespace

std::shared_ptr<platform::View> ColorSchemesCell::instantiateNib()
{
    auto cell = std::make_shared<ColorSchemesCell>();
    using platform::LayoutAttribute;
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->setLabel(label);
    std::weak_ptr<platform::Responder> weakCell = cell;
    // The boxes stand side by side at the trailing margin, first box first; the title ends
    // before them. Each box shows the light preview in its left half and the dark one in its right.
    platform::LayoutItem* trailing = &content.layoutMarginsGuide();
    for (int index = kBoxCount; index-- > 0;) {
        auto box = addConstrainedSubview(content, std::make_shared<platform::View>());
        setWidth(*box, kSchemeBoxSize.width);
        setHeight(*box, kSchemeBoxSize.height);
        pinAttribute(*box, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        if (trailing == &content.layoutMarginsGuide())
            pinAttribute(*box, LayoutAttribute::Right, *trailing, LayoutAttribute::Right);
        else
            pinAttribute(*box, LayoutAttribute::Right, *trailing, LayoutAttribute::Left, -8);
        trailing = box.get();
        box->setClipsToBounds(true);
        for (int tag : { 1, 2 }) {
            // A system button draws its symbol in its tint, the scheme's tint.
            auto button = addConstrainedSubview(*box, std::make_shared<platform::Button>(platform::Button::Type::System));
            pinAttribute(*button, LayoutAttribute::Top, *box, LayoutAttribute::Top, kMarkedBorderWidth);
            pinAttribute(*button, LayoutAttribute::Bottom, *box, LayoutAttribute::Bottom, -kMarkedBorderWidth);
            auto side = tag == 1 ? LayoutAttribute::Left : LayoutAttribute::Right;
            pinAttribute(*button, side, *box, side, tag == 1 ? kMarkedBorderWidth : -kMarkedBorderWidth);
            setWidth(*button, kSchemeBoxSize.width / 2 - kMarkedBorderWidth);
            button->setImage(platform::Image::systemImage(kPreviewSymbol));
            button->setTag(tag);
            button->addAction(platform::kControlEventTouchUpInside, [weakCell, index](platform::Control&) {
                if (auto cell = std::static_pointer_cast<ColorSchemesCell>(weakCell.lock()))
                    cell->selectAction(index);
            });
        }
        cell->m_colorBoxes[index] = box;
    }
    pinAttribute(*label, LayoutAttribute::Right, *trailing, LayoutAttribute::Left, -8);
    return cell;
}

std::shared_ptr<TableViewCell> ColorSchemesCell::make(
    const std::string& text, const std::vector<ToolbarColorScheme>& schemes, int selectedIndex, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<ColorSchemesCell>(loadFromNib("ColorSchemesCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(text);
    for (int index = 0; index < kBoxCount; ++index) {
        auto* box = cell->colorBox(index);
        if (!box)
            continue;
        box->setCornerRadius(7);
        box->setBorderColor(platform::Color::secondaryLabel());
        if (index >= static_cast<int>(schemes.size()))
            continue;
        auto& scheme = schemes[index];
        if (auto* light = preview(*box, 1)) {
            light->setBackgroundColor(scheme.lightToolbar);
            light->setTintColor(scheme.lightTint);
        }
        if (auto* dark = preview(*box, 2)) {
            dark->setBackgroundColor(scheme.darkToolbar);
            dark->setTintColor(scheme.darkTint);
        }
    }
    cell->m_resultHandler = std::move(resultHandler);
    cell->highlightScheme(selectedIndex);
    return cell;
}

void ColorSchemesCell::highlightScheme(int index)
{
    for (int box = 0; box < kBoxCount; ++box) {
        auto* view = colorBox(box);
        if (!view)
            continue;
        bool marked = box == index;
        view->setBorderWidth(marked ? 2.0 : 0.5);
        auto* light = preview(*view, 1);
        view->setBorderColor(marked && light ? light->tintColor() : platform::Color::secondaryLabel());
    }
}

void ColorSchemesCell::selectAction(int index)
{
    highlightScheme(index);
    if (m_resultHandler)
        m_resultHandler(index);
}

void ColorSchemesCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
