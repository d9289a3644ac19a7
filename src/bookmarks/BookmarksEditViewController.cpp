/*
 * Builds the table form for one bookmark node and carries its edits back to the user's bookmarks.
 * Each row's handler changes the private copy m_bookmark or m_destinationId and raises m_modified;
 * the store is not touched while the form is open. Everything converges on viewWillDisappear(),
 * which runs its ending once: it collects the typed texts, calls save() unless cancelled, then
 * tells the finished handler. The bar buttons merely dismiss the screen, so closing it in another
 * way takes the same path.
 */
#include "bookmarks/BookmarksEditViewController.h"

#include "bookmarks/BookmarkItems.h"
#include "bookmarks/Bookmarks.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "users/User.h"

namespace vu {

namespace {

    // The accessory bar of address keys.
    constexpr int kAddressKeys = 1;

    // Null when the screen is already gone or the responder is of another class, so a late
    // callback ends quietly.
    std::shared_ptr<BookmarksEditViewController> editorOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<BookmarksEditViewController>(weak.lock());
    }

    // A missing key or a value that is not a boolean reads as false.
    bool flagOf(const platform::Dictionary& node, std::string_view key)
    {
        auto* value = platform::find(node, key);
        return value && value->isBoolean() && value->boolValue();
    }

} // namespace

BookmarksEditViewController::BookmarksEditViewController(
    User& user, platform::Dictionary node, std::optional<std::string> folderId, std::function<void()> finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_bookmark(std::move(node))
    , m_folderId(std::move(folderId))
    , m_finishedHandler(std::move(finishedHandler))
{
    // Read from m_bookmark because node has been moved from by now. save() compares the flag with
    // this starting value to see whether the favourites folder has to change.
    m_wasFavorites = flagOf(m_bookmark, "favorites");
    setUser(&user);
    setTitle(localizedString(hasChilds(m_bookmark) ? "Folder" : "Bookmark"));
}

bool BookmarksEditViewController::isNew() const { return nodeText(m_bookmark, "id").empty(); }

void BookmarksEditViewController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

// An equal text must not raise m_modified: takeTypedTexts() passes every field through here at
// closing, and an untouched form would otherwise be written back each time.
void BookmarksEditViewController::setText(std::string_view key, const std::string& text)
{
    if (nodeText(m_bookmark, key) == text)
        return;
    m_bookmark.insert_or_assign(std::string(key), platform::Value(text));
    m_modified = true;
}

void BookmarksEditViewController::buildSections()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // Wraps a row action so that it holds the controller weakly. The controller keeps its cells
    // and the cells keep these handlers, so a strong reference would form a cycle and the screen
    // would never be freed.
    auto withSelf = [weak](auto action) {
        return [weak, action = std::move(action)](auto&&... arguments) {
            if (auto self = editorOf(weak))
                action(*self, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    bool isFolder = hasChilds(m_bookmark);
    // takeTypedTexts() relies on this being the first section, with the title in row 0 and the
    // address in row 1. A row put before or between them would be stored under the wrong key.
    auto fields = addSection(title());
    addCell(LabelTextFieldCell::make(localizedString("Title"), std::string(nodeText(m_bookmark, "title")), localizedString("Title"),
                false, std::nullopt, -1, std::nullopt,
                withSelf([](BookmarksEditViewController& self, const std::string& text) { self.setText("title", text); })),
        fields);
    if (!isFolder) {
        addCell(LabelTextFieldCell::make(localizedString("URL"), std::string(nodeText(m_bookmark, "url")), localizedString("URL"),
                    false, platform::KeyboardType::URL, kAddressKeys, std::nullopt,
                    withSelf([](BookmarksEditViewController& self, const std::string& text) { self.setText("url", text); })),
            fields);
    }

    auto choices = colorLabelChoices();
    std::vector<std::optional<std::string>> labels(choices.titles.begin(), choices.titles.end());
    std::vector<PopupIcon> swatches(choices.swatches.begin(), choices.swatches.end());
    auto labelSection = addSection(std::nullopt, nullptr, std::nullopt, 8);
    // The popup's row index is itself the label number, so titles and swatches must stay in label
    // order.
    addCell(PopupCell::make(localizedString("Label"), std::move(labels), std::move(swatches),
                static_cast<int>(bookmarkLabel(m_bookmark)), false, withSelf([](BookmarksEditViewController& self, int index) {
                    if (index == bookmarkLabel(self.m_bookmark))
                        return;
                    setLabelOfItem(index, self.m_bookmark);
                    self.m_modified = true;
                })),
        labelSection);

    // Smart folders and plain bookmarks get no favourites switch.
    if (isFolder && !isSmartFolder(m_bookmark)) {
        auto options = addSection(localizedString("Options"));
        addCell(SwitchCell::make(localizedString("IsFavoritesFolder"), flagOf(m_bookmark, "favorites"),
                    withSelf([](BookmarksEditViewController& self, bool on) {
                        setFlagOfItem(on, "favorites", self.m_bookmark);
                        self.m_modified = true;
                    })),
            options);
    }

    auto* owner = user();
    if (!owner)
        return;
    // The node's own id is left out, and with it everything below it: a folder never moves into itself.
    auto folders = owner->bookmarks().folderList(std::vector<std::string> { std::string(nodeText(m_bookmark, "id")) });
    std::vector<std::optional<std::string>> titles;
    std::vector<PopupIcon> icons;
    // Row 0 stays selected when the current folder is not in the list.
    int selected = 0;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& folder = folders[index];
        // Two spaces for each level show the tree in a flat popup: a folder at depth 2 is indented
        // by four.
        titles.emplace_back(std::string(static_cast<std::size_t>(folder.depth) * 2, ' ') + folder.title);
        icons.emplace_back(folder.icon);
        if (folder.id == m_folderId && selected == 0)
            selected = static_cast<int>(index);
    }
    auto place = addSection(localizedString("LocationInHierachy"));
    addCell(PopupCell::make("", std::move(titles), std::move(icons), selected, false,
                withSelf([folders](BookmarksEditViewController& self, int index) {
                    // The handler has its own copy of the folder list, so an index still means the
                    // row that was shown even if the bookmarks change while the form is open.
                    if (index < 0 || index >= static_cast<int>(folders.size()))
                        return;
                    const auto& chosen = folders[static_cast<std::size_t>(index)].id;
                    if (chosen == self.m_folderId) {
                        // Going back to the original folder withdraws an earlier choice: with the
                        // node in A, picking B and then A leaves no destination, hence no move.
                        self.m_destinationId.reset();
                        return;
                    }
                    self.m_destinationId = chosen;
                    self.m_modified = true;
                })),
        place);
}

// Only a new node gets Cancel and Done; a stored one is saved by leaving the screen. The button is
// made once and handed out again on later calls.
std::optional<TableViewController::BarItems> BookmarksEditViewController::leftBarItems()
{
    if (!isNew())
        return std::nullopt;
    if (!m_cancelItem) {
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        m_cancelItem = platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::Cancel, "cancelAction:",
            [weak](platform::BarButtonItem&) {
                if (auto self = editorOf(weak))
                    self->cancelAction();
            });
        m_cancelItem->setAccessibilityLabel(localizedString("Cancel"));
    }
    return BarItems { m_cancelItem };
}

std::optional<TableViewController::BarItems> BookmarksEditViewController::rightBarItems()
{
    if (!isNew())
        return std::nullopt;
    if (!m_saveItem) {
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        m_saveItem = platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::Done, "saveAction:",
            [weak](platform::BarButtonItem&) {
                if (auto self = editorOf(weak))
                    self->saveAction();
            });
        m_saveItem->setAccessibilityLabel(localizedString("Save"));
    }
    return BarItems { m_saveItem };
}

void BookmarksEditViewController::cancelAction()
{
    // Set before dismissing, because viewWillDisappear() reads it to decide about saving.
    m_dontSave = true;
    dismiss(true);
}

// Saves nothing by itself: the dismissal brings on viewWillDisappear(), which does.
void BookmarksEditViewController::saveAction() { dismiss(true); }

// A title or address still being typed counts as entered: its field may lose the focus only
// after the screen went, without telling its row.
void BookmarksEditViewController::takeTypedTexts()
{
    // Without sections the form was never built and there is no field to read.
    if (sections().empty())
        return;
    const auto& cells = sections().front().cells;
    const char* keys[] = { "title", "url" };
    // A folder has just the title row, so the loop ends after one pass; a bookmark has both.
    for (std::size_t row = 0; row < cells.size() && row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<LabelTextFieldCell>(cells[row]);
        if (auto* field = cell ? cell->textField() : nullptr)
            setText(keys[row], field->text());
    }
}

// The view can disappear more than once, and a second pass would add a new node again, so
// m_finished lets only the first through. The typed texts come before save(), which looks at
// m_modified. The finished handler runs after Cancel too.
void BookmarksEditViewController::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    if (m_finished)
        return;
    m_finished = true;
    takeTypedTexts();
    if (!m_dontSave)
        save();
    if (m_finishedHandler)
        m_finishedHandler();
}

// An unchanged stored node is skipped, while a new one is added even if nothing was edited. A new
// node goes to the chosen destination, or else to the folder the form was opened with.
void BookmarksEditViewController::save()
{
    auto* owner = user();
    if (!owner || (!m_modified && !isNew()))
        return;
    auto& bookmarks = owner->bookmarks();
    std::optional<platform::Dictionary> stored;
    if (!isNew()) {
        if (bookmarks.updateItem(m_bookmark, m_folderId, m_destinationId))
            stored = m_bookmark;
    } else {
        stored = bookmarks.addItems(m_bookmark, m_destinationId ? m_destinationId : m_folderId, std::nullopt, true);
    }
    // Follows the write, and only if it succeeded and the flag differs from its value at opening:
    // switching it on and off again changes nothing here.
    if (stored && flagOf(m_bookmark, "favorites") != m_wasFavorites)
        bookmarks.setFavoritesFolder(stored);
}

} // namespace vu
