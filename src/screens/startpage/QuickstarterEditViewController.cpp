/*
 * Edits one start-page tile in a table of two text fields and a group popup. The callbacks of the
 * rows change only m_bookmark, m_destinationGroupIdx and m_modified. The store is written in
 * viewWillDisappear, which first collects the text in the fields, then updates the tile, moves it
 * if another group was chosen, and finally calls the finished handler.
 */
#include "screens/startpage/QuickstarterEditViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"
#include "models/startpage/Quickstarter.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/tables/PopupCell.h"
#include "users/User.h"

namespace vu {

namespace {

    constexpr double kEditorPreferredWidth = 450;
    // The accessory bar of address keys.
    constexpr int kTileAddressKeys = 1;

} // namespace

// Both group indexes start out equal; a difference between them on leaving is what triggers the
// move.
QuickstarterEditViewController::QuickstarterEditViewController(
    User& user, platform::Dictionary tile, int groupIndex, std::function<void()> finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_bookmark(std::move(tile))
    , m_groupIdx(groupIndex)
    , m_destinationGroupIdx(groupIndex)
    , m_finishedHandler(std::move(finishedHandler))
{
    setUser(&user);
    setTitle(localizedString("Bookmark"));
}

void QuickstarterEditViewController::configure() { setOptimalPreferredWidth(kEditorPreferredWidth); }

void QuickstarterEditViewController::setText(std::string_view key, const std::string& text)
{
    // Equal text leaves m_modified alone, so reading both fields again on leaving does not cause a
    // save by itself.
    if (recordText(m_bookmark, key) == text)
        return;
    m_bookmark.insert_or_assign(std::string(key), platform::Value(text));
    m_modified = true;
}

void QuickstarterEditViewController::buildSections()
{
    // The cells keep these callbacks and the table keeps the cells, so a strong reference to the
    // controller would form a cycle. withSelf turns an action on the controller into a callback
    // that does nothing once the controller is gone.
    auto weakSelf = std::weak_ptr<platform::Responder>(weak_from_this());
    auto withSelf = [weakSelf](auto action) {
        return [weakSelf, action = std::move(action)](auto&&... arguments) {
            if (auto self = std::dynamic_pointer_cast<QuickstarterEditViewController>(weakSelf.lock()))
                action(*self, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // Title and address have to stay rows 0 and 1 of section 0, because viewWillDisappear finds
    // their cells by position.
    auto fields = addSection();
    addCell(LabelTextFieldCell::make(localizedString("Title"), std::string(recordText(m_bookmark, "title")),
                localizedString("Title"), false, std::nullopt, -1, std::nullopt,
                withSelf([](QuickstarterEditViewController& self, const std::string& text) { self.setText("title", text); })),
        fields);
    addCell(LabelTextFieldCell::make(localizedString("URL"), std::string(recordText(m_bookmark, "url")), localizedString("URL"),
                false, platform::KeyboardType::URL, kTileAddressKeys, std::nullopt,
                withSelf([](QuickstarterEditViewController& self, const std::string& text) { self.setText("url", text); })),
        fields);

    // Without a user there are no groups to list, and the form ends after the two fields.
    auto* owner = user();
    if (!owner)
        return;
    std::vector<std::optional<std::string>> titles;
    for (const auto& element : owner->quickstarter().items()) {
        auto* group = element.dictionary();
        // An item that is not a dictionary still adds an empty title, so that a row of the popup
        // equals the index of the group in the store.
        titles.emplace_back(std::string(group ? recordText(*group, "title") : std::string_view()));
    }
    auto place = addSection(localizedString("LocationInHierachy"));
    addCell(PopupCell::make(localizedString("Group"), std::move(titles), std::nullopt, m_groupIdx, false,
                withSelf([](QuickstarterEditViewController& self, int index) {
                    self.m_destinationGroupIdx = index;
                    // Choosing another group and then the first one again leaves m_modified set:
                    // the tile is written back but not moved.
                    if (index != self.m_groupIdx)
                        self.m_modified = true;
                })),
        place);
}

void QuickstarterEditViewController::viewWillDisappear(bool animated)
{
    // A title or address still being typed counts as entered: its field may lose the focus
    // only after the screen went, without telling its row.
    int row = 0;
    for (auto key : { "title", "url" }) {
        auto cell = std::dynamic_pointer_cast<LabelTextFieldCell>(cellAt({ 0, row++ }));
        if (auto* field = cell ? cell->textField() : nullptr)
            setText(key, field->text());
    }
    TableViewController::viewWillDisappear(animated);
    auto* owner = user();
    if (m_modified && owner) {
        auto& store = owner->quickstarter();
        // The update comes first, while the tile is still in its old group. For a change from
        // group 1 to 3 it is updated in 1 and then moved by its id from 1 to 3.
        store.updateTile(m_bookmark, m_groupIdx, true);
        if (m_destinationGroupIdx != m_groupIdx)
            store.moveTileWithId(recordText(m_bookmark, "id"), m_groupIdx, m_destinationGroupIdx);
    }
    // The handler runs after the store calls, and also when nothing was changed.
    if (m_finishedHandler)
        m_finishedHandler();
}

} // namespace vu
