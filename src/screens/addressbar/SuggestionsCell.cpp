/*
 * Builds the rows used by both lists of the address entry. make() gets a bare cell from the
 * registered description, whose view tree instantiateNib() lays out, and then fills in texts, icon
 * and fill button. A tap on the button goes through fill() to the row's handler.
 */
#include "screens/addressbar/SuggestionsCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Runs during static initialization, so that make() finds the description by its name later;
// nothing reads the variable itself.
[[maybe_unused]] const bool suggestionsCellRegistered = registerCellNib<SuggestionsCell>("SuggestionsCell");

constexpr double kIconSide = 24;
constexpr double kSpacing = 10;

} // namespace

std::shared_ptr<platform::View> SuggestionsCell::instantiateNib()
{
    auto cell = std::make_shared<SuggestionsCell>();
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    title->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Body));
    auto url = addConstrainedSubview(content, std::make_shared<platform::Label>());
    url->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    url->setTextColor(platform::Color::secondaryLabel());
    auto fill = addConstrainedSubview(content, std::make_shared<platform::Button>());
    fill->setTintColor(platform::Color::secondaryLabel());
    // The cell owns the button through its content view, and the button owns this action; a strong
    // pointer here would form a cycle that keeps every row alive.
    std::weak_ptr<SuggestionsCell> weakCell = cell;
    fill->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = weakCell.lock())
            cell->fill();
    });

    setWidth(*icon, kIconSide);
    setHeight(*icon, kIconSide);
    pinAttribute(*icon, LayoutAttribute::Leading, content, LayoutAttribute::LeadingMargin);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*title, LayoutAttribute::Leading, *icon, LayoutAttribute::Trailing, kSpacing);
    pinAttribute(*title, LayoutAttribute::Top, content, LayoutAttribute::TopMargin);
    pinAttribute(*url, LayoutAttribute::Leading, *title, LayoutAttribute::Leading);
    pinAttribute(*url, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    // Closes the vertical chain from the top margin through title and address to the bottom
    // margin; the row's automatic height comes from it.
    pinAttribute(content, LayoutAttribute::BottomMargin, *url, LayoutAttribute::Bottom);
    // The fill button keeps its own width at the trailing margin; both lines end before it.
    pinAttribute(*title, LayoutAttribute::Trailing, *fill, LayoutAttribute::Leading, -kSpacing);
    pinAttribute(*url, LayoutAttribute::Trailing, *fill, LayoutAttribute::Leading, -kSpacing);
    pinAttribute(content, LayoutAttribute::TrailingMargin, *fill, LayoutAttribute::Trailing);
    pinAttribute(*fill, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);

    // The content view owns these views, and the cell keeps only weak pointers to them.
    cell->m_titleLabel = title;
    cell->m_urlLabel = url;
    cell->m_iconView = icon;
    cell->m_fillButton = fill;
    return cell;
}

std::shared_ptr<SuggestionsCell> SuggestionsCell::make(const std::string& title,
    const std::optional<std::string>& address, std::shared_ptr<platform::Image> image,
    const std::optional<std::string>& keyword, bool fieldAtTop, FillHandler fillHandler)
{
    auto cell = std::dynamic_pointer_cast<SuggestionsCell>(CellNibs::instantiate("SuggestionsCell"));
    if (!cell)
        return nullptr;
    // The keyword follows the title in brackets; the headless label has one colour for both.
    cell->titleLabel()->setText(keyword && !keyword->empty() ? title + " [" + *keyword + "]" : title);
    // An empty address becomes no text at all. fill() tests only whether there is a text, so an
    // empty string would win over the title and copy nothing useful.
    cell->urlLabel()->setText(address && !address->empty() ? address : std::nullopt);
    cell->iconView()->setImage(std::move(image));

    auto* button = cell->fillButton();
    auto arrow = firstAvailableImage({ fieldAtTop ? "arrow.up.left" : "arrow.down.left" });
    // Starts from the button's present configuration, so settings not named here are kept.
    platform::ButtonConfiguration configuration = button->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
    configuration.image = arrow;
    button->setConfiguration(configuration);
    button->setPointerInteractionEnabled(true);

    cell->m_fillHandler = std::move(fillHandler);
    if (!cell->m_fillHandler) {
        // Hiding alone isn't enough: title and address end at the button's leading edge, and a
        // hidden view keeps its place in the layout. A handler set later through setFillHandler()
        // doesn't bring the button back.
        button->setHidden(true);
        setWidth(*button, 0);
    }
    return cell;
}

void SuggestionsCell::fill()
{
    // Reads the labels, not the arguments of make(), so a title with a keyword would be copied
    // with its brackets, as in "Example [e]".
    std::optional<std::string> text;
    if (auto* address = urlLabel(); address && address->text())
        text = address->text();
    else if (auto* title = titleLabel(); title && title->text())
        text = title->text();
    if (text && m_fillHandler)
        m_fillHandler(*text);
}

} // namespace vu
