/*
 * Builds a table row around a single button. instantiateNib creates the button and wires its tap,
 * and make takes a cell loaded under the name registered below and fills in title, image and
 * handler. A tap then runs from the button's action through tapAction to the handler, until
 * releaseHandlers drops it.
 */
#include "ui/controls/ButtonCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellButton.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

// The name has to match the one make passes to loadFromNib, or make falls back to a plain cell.
[[maybe_unused]] const bool buttonCellRegistered = registerCellNib<ButtonCell>("ButtonCell");

constexpr double kImagePadding = 8;

} // namespace

std::shared_ptr<platform::View> ButtonCell::instantiateNib()
{
    // The sides follow the layout margins, while top and bottom follow the content view itself, so
    // the button takes taps over the row's full height.
    auto cell = std::make_shared<ButtonCell>();
    auto& content = cell->contentView();
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    pinAttribute(*button, platform::LayoutAttribute::Left, content.layoutMarginsGuide(), platform::LayoutAttribute::Left);
    pinAttribute(*button, platform::LayoutAttribute::Right, content.layoutMarginsGuide(), platform::LayoutAttribute::Right);
    pinAttribute(*button, platform::LayoutAttribute::Top, content, platform::LayoutAttribute::Top);
    pinAttribute(*button, platform::LayoutAttribute::Bottom, content, platform::LayoutAttribute::Bottom);
    cell->m_button = button;
    // The cell's view tree holds the button and the button holds this action, so a strong capture
    // would keep the cell alive in a cycle.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<ButtonCell>(weakCell.lock()))
            cell->tapAction(static_cast<platform::Button&>(sender));
    });
    return cell;
}

std::shared_ptr<TableViewCell> ButtonCell::make(const std::string& title, const std::optional<std::string>& imageName, TapHandler tapHandler)
{
    auto cell = std::dynamic_pointer_cast<ButtonCell>(loadFromNib("ButtonCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    auto& button = *cell->button();
    button.setTitle(title);
    button.setCornerRadius(8);
    std::shared_ptr<platform::Image> image;
    // An empty name counts as no name: the image stays null and the button is configured without
    // one.
    if (imageName && !imageName->empty())
        image = firstAvailableImage({ *imageName });
    configureCellButton(image, platform::ButtonConfiguration::SymbolScale::Medium, kImagePadding, false, std::nullopt, button);
    cell->m_tapHandler = std::move(tapHandler);
    return cell;
}

void ButtonCell::tapAction(platform::Button& sender)
{
    // The haptic comes before the handler check, so a row without a handler still answers the tap.
    platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
    if (m_tapHandler)
        m_tapHandler(sender);
}

void ButtonCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_tapHandler = nullptr;
}

} // namespace vu
