/*
 * Builds a reading-list row and turns its gestures into requests to open an address.
 * instantiateNib() lays out the views and wires the read-now button; make() fills in the texts,
 * adds the long press and stores the address and handler. A tap and the button both go through
 * open(), differing in one flag, while a long press shows the bookmark menu. All three paths end
 * in the same handler.
 */
#include "ui/tables/ReadingListCell.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool readingListCellRegistered = registerCellNib<ReadingListCell>("ReadingListCell");

constexpr double kReadingListLongPressDuration = 0.4;
constexpr double kClosedBottomMargin = -4;

} // namespace

std::shared_ptr<platform::View> ReadingListCell::instantiateNib()
{
    auto cell = std::make_shared<ReadingListCell>();
    auto& content = cell->contentView();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto url = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto summary = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto readNow = addConstrainedSubview(content, std::make_shared<platform::Button>());
    url->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    summary->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    summary->setNumberOfLines(3);
    readNow->setImage(firstAvailableImage({ "book" }));
    pinAttribute(*icon, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*icon, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*title, LayoutAttribute::Left, *icon, LayoutAttribute::Right, 10);
    pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    // The title fills the space between icon and button, ending 8 points before the button.
    pinAttribute(*title, LayoutAttribute::Right, *readNow, LayoutAttribute::Left, -8);
    pinAttribute(*readNow, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*readNow, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*url, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*url, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 2);
    pinAttribute(*summary, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*summary, LayoutAttribute::Top, *url, LayoutAttribute::Bottom, 2);
    // The address and the summary end where the title does, before the read-now button: a long
    // address is shortened and the summary wraps instead of running past the row.
    pinAttribute(*url, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    pinAttribute(*summary, LayoutAttribute::Right, *title, LayoutAttribute::Right);
    // Closes the vertical chain from the top margin through title, address and summary to the
    // bottom margin, so the texts set the height of the row. The constraint is kept because make()
    // may change its constant.
    auto bottom = pinAttribute(*summary, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
    // The button belongs to the cell's own content, so a strong reference in its action would form
    // a cycle and keep the cell alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    readNow->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<ReadingListCell>(weakCell.lock()))
            cell->open(true);
    });
    cell->setLabel(title);
    cell->m_urlLabel = url;
    cell->m_summaryLabel = summary;
    cell->m_iconView = icon;
    cell->m_readNowButton = readNow;
    cell->m_bottomMarginConstraint = bottom;
    return cell;
}

std::shared_ptr<TableViewCell> ReadingListCell::make(std::string title, platform::URL url, std::optional<std::string> summary,
    int hostDisplayMode, bool showURL, bool isRead, OpenURLHandler openURLHandler)
{
    auto cell = std::dynamic_pointer_cast<ReadingListCell>(loadFromNib("ReadingListCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    // An entry without title shows its host; if the address has no host either, the label gets a
    // single space.
    if (title.empty())
        title = url.host().value_or("");
    cell->label()->setText(title.empty() ? std::string(" ") : title);
    if (showURL) {
        cell->urlLabel()->setText(urlDisplayString(url, idnDisplayModeFromSetting(hostDisplayMode)));
        cell->urlLabel()->setTextColor(platform::Color::secondaryLabel());
    } else {
        // The label stays in the layout without text, as the summary hangs from its bottom edge.
        cell->urlLabel()->setText(std::nullopt);
    }
    // Must be worked out before the summary is moved into its label. A missing summary and an
    // empty one count the same.
    bool noSummary = !summary || summary->empty();
    cell->summaryLabel()->setText(std::move(summary));
    // The bottom margin changes just for rows with the title alone; an address line or a summary
    // keeps the constant from the nib.
    if (!showURL && noSummary)
        cell->bottomMarginConstraint()->setConstant(kClosedBottomMargin);
    // Weak for the same reason as in the button's action: the recognizer is attached to the cell's
    // content view.
    std::weak_ptr<platform::Responder> weakCell = cell;
    auto press = std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::LongPress, [weakCell](platform::GestureRecognizer& recognizer) {
        if (auto cell = std::static_pointer_cast<ReadingListCell>(weakCell.lock()))
            cell->longPressGesture(recognizer);
    });
    press->setMinimumPressDuration(kReadingListLongPressDuration);
    cell->contentView().addGestureRecognizer(std::move(press));
    // Moved last, since the host and the display text above are still read from the parameter.
    cell->m_url = std::move(url);
    cell->m_openURLHandler = std::move(openURLHandler);
    cell->iconView()->setImage(firstAvailableImage({ isRead ? "bookmark" : "bookmark.fill" }));
    cell->contentView().layoutIfNeeded();
    return cell;
}

// Makes a request from the stored address, with the destination that defaultBookmarkDestination()
// gives for this cell at the time of the tap. Nothing happens without an address or a handler, nor
// when WebURL::create() yields no request.
void ReadingListCell::open(bool readNow)
{
    if (!m_url || !m_openURLHandler)
        return;
    auto request = WebURL::create(m_url->absoluteString(), { .destination = defaultBookmarkDestination(*this), .readNow = readNow });
    if (request)
        m_openURLHandler(*request);
}

void ReadingListCell::select(TableViewController&, bool) { open(false); }

void ReadingListCell::longPressGesture(platform::GestureRecognizer& recognizer)
{
    // A long press goes through several states; acting on Began alone opens one menu per press,
    // while the finger is still down.
    if (recognizer.state() != platform::GestureRecognizer::State::Began || !recognizer.view())
        return;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // The handler is looked up when the menu reports, not captured when it opens, so a handler
    // released in between is not called.
    presentBookmarkMenu(*this, *recognizer.view(), m_url, std::nullopt, [weakThis](const WebURL& request) {
        auto cell = std::static_pointer_cast<ReadingListCell>(weakThis.lock());
        if (cell && cell->m_openURLHandler)
            cell->m_openURLHandler(request);
    });
}

void ReadingListCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // From here on open() returns early, and a bookmark menu still on screen has no handler to
    // report to.
    m_openURLHandler = nullptr;
}

} // namespace vu
