/*
 * Builds one history row, fills it from a title and an address, and turns taps into calls on
 * handlers that the row's owner supplied. A static registration ties the nib name to the
 * view-building code, so making a row goes through the nib loader and then sets texts, address and
 * open handler. Selecting the row hands an address to the open handler, while the options button
 * leads to the delete handler through a popup menu. Callbacks that outlive a call hold the row
 * weakly, and releasing the handlers leaves later selections without effect.
 */
#include "screens/tabs/TabsHistoryCell.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// The initializer runs for its side effect during static initialization. The name must equal the
// one passed to loadFromNib in make, or the loader has no entry to build this row from.
[[maybe_unused]] const bool tabsHistoryCellRegistered = registerCellNib<TabsHistoryCell>("TabsHistoryCell");

constexpr double kOptionsButtonSide = 30;

std::string rowTitle(std::string title, const std::optional<platform::URL>& url)
{
    if (!title.empty())
        return title;
    if (!url)
        return {};
    if (auto host = url->host(); host && !host->empty())
        return *host;
    return url->lastPathComponent();
}

} // namespace

std::shared_ptr<platform::View> TabsHistoryCell::instantiateNib()
{
    auto cell = std::make_shared<TabsHistoryCell>();
    auto& content = cell->contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    detail->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    detail->setTextColor(platform::Color::secondaryLabel());
    title->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    detail->setLineBreakMode(platform::LineBreakMode::ByTruncatingMiddle);
    button->setImage(firstAvailableImage({ "ellipsis.circle" }));
    makeSizeConstraint(*button, LayoutAttribute::Width, kOptionsButtonSide, "optionsWidth");
    makeSizeConstraint(*button, LayoutAttribute::Height, kOptionsButtonSide, "optionsHeight");
    pinAttribute(*title, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    // The title stops 8 points before the button, and the detail line copies both side edges of
    // the title, so neither text runs under the button.
    pinAttribute(*title, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    pinAttribute(*detail, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*detail, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    pinAttribute(*detail, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    pinAttribute(*button, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The cell's content view holds the button and the button holds this action, so a strong
    // capture would be a cycle that keeps the row alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<TabsHistoryCell>(weakCell.lock()))
            cell->optionsAction(static_cast<platform::Button&>(sender));
    });
    cell->setLabel(title);
    cell->m_detail = detail;
    cell->m_button = button;
    return cell;
}

std::shared_ptr<TabsHistoryCell> TabsHistoryCell::make(
    std::string title, std::optional<platform::URL> url, int displayMode, OpenURLHandler openURLHandler)
{
    // A bare cell made as the fallback has no detail line, which is why the subviews are checked
    // for null below.
    auto cell = std::dynamic_pointer_cast<TabsHistoryCell>(loadFromNib("TabsHistoryCell"));
    if (!cell)
        cell = std::make_shared<TabsHistoryCell>();
    auto shown = rowTitle(std::move(title), url);
    if (auto* label = cell->label())
        label->setText(shown.empty() ? localizedString("Unknown") : shown);
    if (auto* detail = cell->detail()) {
        if (url)
            detail->setText(urlDisplayString(*url, idnDisplayModeFromSetting(displayMode)));
        else
            detail->setText(std::nullopt);
    }
    // The address is moved last because the title and the detail line are both derived from it
    // above.
    cell->m_url = std::move(url);
    cell->m_openURLHandler = std::move(openURLHandler);
    return cell;
}

void TabsHistoryCell::select(TableViewController&, bool)
{
    if (!m_url)
        return;
    std::optional<std::string> title;
    // The title passed on is the text on display, so it can be the host or the localized "Unknown"
    // instead of a page title.
    if (auto* label = this->label())
        title = label->text();
    auto address = WebURL::create(m_url->absoluteString(), { .title = title, .destination = URLDestionation::newTab });
    if (address && m_openURLHandler)
        m_openURLHandler(*address);
}

void TabsHistoryCell::optionsAction(platform::Button& sender)
{
    if (!deleteHandler())
        return;
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The menu answers after this method has returned. By then the row may be gone or its delete
    // handler cleared, so the callback checks both again.
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    PopupItem item { .title = localizedString("Delete"), .icon = std::vector<std::string> { "trash" } };
    PopupMenuController::present({ std::move(item) }, std::nullopt, std::nullopt, std::nullopt, sender.sharedView(),
        std::nullopt, *presenter, -1, [weakCell](int, std::optional<int>) {
            auto cell = std::static_pointer_cast<TabsHistoryCell>(weakCell.lock());
            if (cell && cell->deleteHandler())
                cell->deleteHandler()();
        });
}

void TabsHistoryCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // select tests this handler before calling it, so a released row can still be tapped and does
    // nothing.
    m_openURLHandler = nullptr;
}

} // namespace vu
