/*
 * Turns one list out of a map of menus into table rows, where a command row dismisses the menu and
 * reports its entry, and a submenu row pushes another controller of this type over the same map.
 * The root entry given at construction picks the list that buildSections shows. An optional
 * preview with a tap cover is prepared by setPreview, which has to run before the sections are
 * built for the preview to appear. Row and tap callbacks hold the menu weakly, because the menu
 * itself owns the views that store them.
 */
#include "ui/tables/ContextualMenuViewController.h"

#include "ui/editors/ControllerCell.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/SeparatorCell.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

constexpr double kContextualMenuWidth = 320;
constexpr double kTitleHeight = 44;
constexpr double kPreviewHeight = 240;

// The menu keeps its width, so a command's title longer than the row ("Open in Tab Group in
// Background") goes on in a second line of the row instead of being cut.
void showWholeTitle(ControllerCell& row)
{
    row.label()->setNumberOfLines(2);
}

} // namespace

ContextualMenuViewController::ContextualMenuViewController(
    Items items, std::optional<std::string> url, ToolbarItemType rootMenu, SelectionHandler selectionHandler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_items(std::move(items))
    , m_rootMenu(rootMenu)
    , m_selectionHandler(std::move(selectionHandler))
    , m_url(std::move(url))
{
    // Reads the member, since the url parameter has already been moved into it.
    setTitle(m_url);
    auto titleView = std::make_shared<platform::Label>(m_url);
    titleView->setFrame({ {}, { kContextualMenuWidth, kTitleHeight } });
    titleView->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    titleView->setNumberOfLines(2);
    titleView->setTextAlignment(platform::TextAlignment::Center);
    navigationItem().setTitleView(std::move(titleView));
    setStandardNavigationBarAppearance(true);
}

void ContextualMenuViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    setOptimalPreferredWidth(kContextualMenuWidth);
}

std::optional<platform::Size> ContextualMenuViewController::defaultPreferredContentSize() const
{
    // The top-level menu decides, so a submenu pushed inside the popover keeps its size.
    auto top = m_items.find(ToolbarItemType::rootMenu);
    if (top == m_items.end())
        return platform::Size { kContextualMenuWidth, 44 };
    auto count = std::ranges::count_if(top->second, [](ToolbarItemType entry) {
        return entry != ToolbarItemType::separator && entry != ToolbarItemType::separatorLine;
    });
    // The row height follows the user's text size: a 17-point Body font gives floor(44.03) = 44.
    // Four commands and one separator then make 4 * 44 = 176 points, or 416 with the preview; a
    // list without commands still gets the height of one row.
    double rowHeight = std::floor(platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 2.59);
    double previewHeight = m_preview ? kPreviewHeight : 0;
    return platform::Size { kContextualMenuWidth,
        previewHeight + static_cast<double>(std::max<std::ptrdiff_t>(count, 1)) * rowHeight };
}

// Makes the preview's controller a child of the menu and stacks its view and then the cover in one
// frame, so the cover lies on top and receives the taps. The menu must already be owned by a
// shared_ptr, as the tap callback takes its weak reference here; calling this from the constructor
// would leave that reference empty.
void ContextualMenuViewController::setPreview(std::shared_ptr<platform::ViewController> preview, std::function<void()> commit)
{
    m_preview = std::move(preview);
    m_commitPreview = std::move(commit);
    if (!m_preview)
        return;
    addChild(m_preview);
    // The page under a cover that takes the tap: the preview is looked at, not used.
    platform::Rect bounds { {}, { kContextualMenuWidth, kPreviewHeight } };
    m_previewFrame = std::make_shared<platform::View>(bounds);
    m_preview->view().setFrame(bounds);
    m_previewFrame->addSubview(m_preview->view().sharedView());
    auto cover = std::make_shared<platform::View>(bounds);
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    cover->addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(platform::GestureRecognizer::Kind::Tap,
        [weakThis](platform::GestureRecognizer&) {
            if (auto menu = std::static_pointer_cast<ContextualMenuViewController>(weakThis.lock()))
                menu->commitPreview();
        }));
    m_previewFrame->addSubview(std::move(cover));
}

// The completion carries its own copy of the commit function, so it does not need the menu to
// exist by the time it runs. The local shared_ptr keeps the menu alive until the dismiss call has
// returned.
void ContextualMenuViewController::commitPreview()
{
    if (!m_commitPreview)
        return;
    auto keepAlive = shared_from_this();
    dismiss(true, [commit = m_commitPreview] { commit(); });
}

// Shows the list stored under m_rootMenu, in its order; when the map has none, no section is
// added, not even the one for the preview. The callbacks capture each entry by value because the
// loop variable is gone when a row is chosen.
void ContextualMenuViewController::buildSections()
{
    auto list = m_items.find(m_rootMenu);
    if (list == m_items.end())
        return;
    if (m_previewFrame)
        addSection(std::nullopt, m_previewFrame, std::nullopt, static_cast<int>(kPreviewHeight));
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    for (auto entry : list->second) {
        if (entry == ToolbarItemType::separatorLine) {
            auto separator = SeparatorCell::make();
            // The line is a row like the others to the table, so selection is turned off to keep
            // it from highlighting.
            separator->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            separator->setBackgroundColor(platform::Color::systemGray4());
            separator->contentView().setBackgroundColor(platform::Color::systemGray4());
            separator->setSeparatorInset({});
            addCell(std::move(separator), 0);
            continue;
        }
        if (entry.isSubmenu()) {
            auto row = ControllerCell::make(entry.titles().front(), entry.icon(), std::nullopt, [weakThis, entry] {
                if (auto menu = std::static_pointer_cast<ContextualMenuViewController>(weakThis.lock()))
                    menu->openSubmenu(entry);
            });
            showWholeTitle(*row);
            addCell(std::move(row), 0);
            continue;
        }
        auto row = ControllerCell::make(entry.listTitle(), entry.icon(), std::nullopt, [weakThis, entry] {
            if (auto menu = std::static_pointer_cast<ContextualMenuViewController>(weakThis.lock()))
                menu->choose(entry);
        });
        // A command ends the menu, so its row shows no accessory; the submenu row above keeps the
        // one its cell was made with.
        row->setAccessoryType(platform::TableViewCellAccessoryType::None);
        showWholeTitle(*row);
        addCell(std::move(row), 0);
    }
}

// The new controller gets a copy of the whole map, not just its own list, so that a submenu can
// open further submenus. It shares the title and selection handler, and a choice at any depth
// reaches the same receiver. Outside a navigation controller nothing opens.
void ContextualMenuViewController::openSubmenu(ToolbarItemType entry)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    navigation->pushViewController(std::make_shared<ContextualMenuViewController>(m_items, m_url, entry, m_selectionHandler), true);
}

// The handler is called from the dismissal's completion, so whatever it presents does not compete
// with a menu still on screen. The local shared_ptr covers only the dismiss call itself; the
// completion looks the menu up again through the weak reference.
void ContextualMenuViewController::choose(ToolbarItemType entry)
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto keepAlive = shared_from_this();
    dismiss(true, [weakThis, entry] {
        auto menu = std::static_pointer_cast<ContextualMenuViewController>(weakThis.lock());
        if (menu && menu->m_selectionHandler)
            menu->m_selectionHandler(entry);
    });
}

} // namespace vu
