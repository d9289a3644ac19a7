/*
 * Builds bookmark rows and turns gestures on them into requests for the owner. A static
 * initialiser registers four layouts by name; make() loads the one that fits its options, fills in
 * the texts and icon, and stores the address, children and handlers in the cell. A tap goes
 * through select(), a long press through longPressGesture() and presentBookmarkMenu(), and a
 * choice in that menu comes back to the cell's open handler. Both paths look the handler up at the
 * moment of use, so releaseHandlers() also cuts off a menu that is still open.
 */
#include "ui/tables/BookmarkCell.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Runs for its side effect during static initialisation; the bool merely gives the lambda
// something to initialise. The outer lambda is the loader, run once per name, and the inner one
// makes a new view tree for each cell. Both capture the flags by value because they run after the
// loop has ended.
[[maybe_unused]] const bool bookmarkCellRegistered = [] {
    for (int index = 0; index < 4; ++index) {
        bool detailLine = index % 2 == 0;
        bool alternative = index >= 2;
        CellNibs::registerNib("BookmarkCell" + std::to_string(index), [detailLine, alternative] {
            return CellNibs::Instantiate([detailLine, alternative] { return BookmarkCell::instantiateNib(detailLine, alternative); });
        });
    }
    return true;
}();

constexpr double kLongPressDuration = 0.4;

std::string shownTitle(std::string title, const std::optional<platform::URL>& url)
{
    if (!title.empty())
        return title;
    if (url) {
        if (auto host = url->host(); host && !host->empty())
            return *host;
        if (auto last = url->lastPathComponent(); !last.empty())
            return last;
    }
    return localizedString("Unknown");
}

} // namespace

URLDestionation defaultBookmarkDestination(platform::Responder& row)
{
    // Without a user for the row the setting can't be read, and the current tab is used.
    auto* owner = user(row);
    bool newTabs = owner && owner->settings().boolForKey("openBookmarksInNewTabs", false);
    return newTabs ? URLDestionation::newTab : URLDestionation::currentTab;
}

void presentBookmarkMenu(TableViewCell& row, platform::View& pressed, std::optional<platform::URL> url, std::optional<platform::Array> childs,
    std::function<void(const WebURL&)> openURLHandler)
{
    // The menu needs a controller to present it and a title to show. Without either, or while that
    // controller is in edit mode, the long press has no effect.
    auto* presenter = firstViewController(row);
    auto* title = row.label() ? &row.label()->text() : nullptr;
    if (!presenter || !title || !*title || presenter->isEditing())
        return;
    auto* owner = user(row);
    BookmarkContextualMenu::Options options;
    // The first three options depend on the row's user; with no user they are off.
    options.hasDownloadOption = owner && owner->settings().userHasDownloadOption();
    options.hasShareOption = owner && owner->settings().userHasShareOption();
    options.hasTwinOption = owner && owner->settings().userHasTwinOption();
    options.hasQROption = true;
    options.hasEditOption = false;
    // No id is passed: it would serve as the title of an edit request, and the edit option is off
    // here.
    BookmarkContextualMenu::present(**title, std::move(url), std::nullopt, std::move(childs), pressed.sharedView(), *presenter, {}, true,
        options, std::move(openURLHandler));
}

std::shared_ptr<platform::View> BookmarkCell::instantiateNib(bool detailLine, bool alternative)
{
    auto cell = std::make_shared<BookmarkCell>();
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    detail->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    // The detail label exists in all four layouts, so detail() and the constraints don't depend on
    // the layout. When hidden it has no bottom pin and doesn't add to the row's height.
    detail->setHidden(!detailLine);
    double iconSide = alternative ? 36 : 28;
    platform::LayoutConstraint::make(*icon, LayoutAttribute::Width, platform::LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, iconSide)
        ->setActive(true);
    platform::LayoutConstraint::make(*icon, LayoutAttribute::Height, platform::LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, iconSide)
        ->setActive(true);
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // A title with the address below it starts at the top margin, and the address ends at the
    // bottom one; a title alone stands in the middle of the row, level with the icon. A long title
    // wraps and the row grows with it.
    if (detailLine) {
        title->setNumberOfLines(0);
        pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
        pinAttribute(*detail, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
    } else {
        pinAttribute(*title, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        wrapInRow(*title, content);
    }
    pinAttribute(*detail, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    pinAttribute(*detail, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*title, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // A long address is shortened at the row's margin like the title above it.
    pinAttribute(*detail, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    // Two rival left edges for the title: 10 points after the icon, or at the margin when there is
    // no icon. pinAttribute() activates what it makes, so the second is switched off at once;
    // make() later leaves exactly one of them active.
    cell->m_iconLabelMarginConstraint = pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 10);
    cell->m_leftLabelConstraint = pinAttribute(*title, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    cell->m_leftLabelConstraint->setActive(false);
    cell->setLabel(title);
    // The cell holds these two views weakly; the content view they were added to keeps them alive.
    cell->m_detail = detail;
    cell->m_iconView = icon;
    return cell;
}

std::shared_ptr<BookmarkCell> BookmarkCell::make(std::string title, std::optional<platform::URL> url, std::optional<platform::Array> childs,
    Options options, SelectHandler selectHandler, OpenURLHandler openURLHandler)
{
    // Must match the numbering of the registration loop: an even index has a detail line, and 2 or
    // more means the alternative layout. Alternative without detail gives 2 + 1 = 3, registered
    // with detailLine false and alternative true.
    int layout = (options.alternativeLayout ? 2 : 0) + (options.showDetail ? 0 : 1);
    auto cell = std::dynamic_pointer_cast<BookmarkCell>(loadFromNib("BookmarkCell" + std::to_string(layout)));
    // An unknown name or a view of another class gives a bare cell. It stores no address and no
    // handlers, so select() does nothing on it.
    if (!cell)
        return std::make_shared<BookmarkCell>();
    cell->label()->setText(shownTitle(std::move(title), url));
    if (options.showDetail && url) {
        cell->detail()->setText(urlDisplayString(*url, idnDisplayModeFromSetting(options.hostDisplayMode)));
        cell->detail()->setTextColor(platform::Color::secondaryLabel());
    }
    // A row with neither address nor children has no menu to offer and gets no recognizer. This
    // test, like the title and detail texts above, has to come before url and childs are moved
    // into the cell.
    if (url || childs) {
        // The recognizer is attached to the cell's own content view, so a strong capture would let
        // the cell keep itself alive.
        std::weak_ptr<platform::Responder> weakCell = cell;
        auto press = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress, [weakCell](platform::GestureRecognizer& recognizer) {
            if (auto cell = std::static_pointer_cast<BookmarkCell>(weakCell.lock()))
                cell->longPressGesture(recognizer);
        });
        press->setMinimumPressDuration(kLongPressDuration);
        cell->contentView().addGestureRecognizer(std::move(press));
    }
    cell->m_url = std::move(url);
    cell->m_childs = std::move(childs);
    cell->m_openURLHandler = std::move(openURLHandler);
    cell->m_selectHandler = std::move(selectHandler);
    cell->m_defaultDestination = options.defaultDestination;
    auto& iconView = *cell->iconView();
    if (options.icon) {
        cell->m_leftLabelConstraint->setActive(false);
        cell->m_iconLabelMarginConstraint->setActive(true);
        iconView.setImage(options.icon);
        iconView.setTintColor(options.iconTint);
        if (options.bordered) {
            iconView.setBorderWidth(0.5);
            iconView.setBorderColor(platform::Color::systemGray().withAlphaComponent(0.5));
        }
        iconView.setClipsToBounds(true);
        iconView.setCornerRadius(6);
    } else {
        cell->m_leftLabelConstraint->setActive(true);
        cell->m_iconLabelMarginConstraint->setActive(false);
        iconView.setHidden(true);
    }
    return cell;
}

void BookmarkCell::select(TableViewController&, bool editing)
{
    // In edit mode the address is ignored: the owner is asked to edit the row, whether it is a
    // bookmark or a folder.
    if (editing) {
        if (m_selectHandler)
            m_selectHandler(true);
        return;
    }
    if (!m_url) {
        if (m_selectHandler)
            m_selectHandler(false);
        return;
    }
    // The setting is read at each tap, so a change applies to rows already on screen. A
    // destination given in the options takes precedence.
    auto destination = m_defaultDestination.value_or(defaultBookmarkDestination(*this));
    // The request carries the title as shown, which may be the host chosen by shownTitle(). If no
    // request can be made from the address, the owner is called as for a row without one.
    auto request = WebURL::create(m_url->absoluteString(), { .title = label()->text(), .destination = destination });
    if (request && m_openURLHandler)
        m_openURLHandler(*request);
    else if (!request && m_selectHandler)
        m_selectHandler(false);
}

void BookmarkCell::longPressGesture(platform::GestureRecognizer& recognizer)
{
    // A long press reports several states; reacting to Began alone opens one menu per press.
    if (recognizer.state() != platform::GestureRecognizer::State::Began || !recognizer.view() || (!m_url && !m_childs))
        return;
    // The menu gets copies of the address and children but reaches the handler through a weak
    // reference. If the row is gone or its handlers are released by then, the choice is dropped.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    presentBookmarkMenu(*this, *recognizer.view(), m_url, m_childs, [weakThis](const WebURL& request) {
        auto cell = std::static_pointer_cast<BookmarkCell>(weakThis.lock());
        if (cell && cell->m_openURLHandler)
            cell->m_openURLHandler(request);
    });
}

void BookmarkCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_openURLHandler = nullptr;
    m_selectHandler = nullptr;
}

} // namespace vu
