/*
 * Edits one bookmark, folder or smart folder on a working copy and writes it to the user's
 * bookmarks when the screen goes away. The rows are built from that copy, and their callbacks
 * change it and set m_modified. Rule edits take a longer path: a check changes in m_checks, which
 * is written into m_rules and then into m_bookmark. Both bar buttons merely dismiss the screen,
 * Cancel after setting m_dontSave; viewWillDisappear then collects half-typed text, saves and
 * calls the finished handler. Callbacks hold the screen weakly, so one that arrives after its end
 * does nothing.
 */
#include "screens/bookmarks/BookmarksEditViewController.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "ui/menus/PopupMenuController.h"
#include "screens/downloads/RuleOperators.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Date.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/FilterPopupDateCell.h"
#include "ui/tables/FilterPopupDaysCell.h"
#include "ui/tables/FilterPopupPopupCell.h"
#include "ui/tables/FilterPopupTextfieldCell.h"
#include "ui/tables/PopupCell.h"
#include "users/DictionaryReaders.h"
#include "users/User.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vu {

namespace {

    // The accessory bar of address keys.
    constexpr int kAddressKeys = 1;
    constexpr double kSpacerHeader = 8;
    // A new date check looks back two weeks.
    constexpr double kNewDateCheckAge = 1'209'600;
    // The "Add Rule" menu's title keys, in entry order.
    constexpr std::array<std::string_view, 6> kAddRuleTitles { "URL", "Title", "Label", "IsFolder", "DateDays",
        "DateDate" };

    // Gives null both when the screen is gone and when the responder is of another type, so
    // callers need a single test.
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

    // Runs the action with the screen while it lives.
    template <typename Action> auto withEditor(std::weak_ptr<platform::Responder> weak, Action action)
    {
        // The strong pointer taken inside keeps the screen alive until the action returns.
        // Arguments are forwarded as they come, so the same wrapper fits rows with different
        // callback signatures.
        return [weak = std::move(weak), action = std::move(action)](auto&&... arguments) {
            if (auto self = editorOf(weak))
                action(*self, std::forward<decltype(arguments)>(arguments)...);
        };
    }

    std::vector<std::string> localizedTitles(std::initializer_list<std::string_view> keys)
    {
        std::vector<std::string> titles;
        for (auto key : keys)
            titles.push_back(localizedString(key));
        return titles;
    }

    // A number stored as decimal text; 0 for anything else, and kept within an int for the rows.
    int checkInteger(std::string_view text)
    {
        // The clamp has to come before the cast, which could otherwise turn a large number into an
        // unrelated one. "14" gives 14, and with a 32-bit int 3000000000 becomes 2147483647.
        auto value = integerFromText(text).value_or(0);
        return static_cast<int>(
            std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

} // namespace

// m_wasFavorites keeps the flag as it was on opening, because the switch row later changes it in
// m_bookmark and save() compares the two. The flag and title are read from m_bookmark, since node
// has already been moved from.
BookmarksEditViewController::BookmarksEditViewController(
    User& user, platform::Dictionary node, std::optional<std::string> folderId, std::function<void()> finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_bookmark(std::move(node))
    , m_folderId(std::move(folderId))
    , m_finishedHandler(std::move(finishedHandler))
{
    m_wasFavorites = flagOf(m_bookmark, "favorites");
    setUser(&user);
    setTitle(localizedString(hasChilds(m_bookmark) ? "Folder" : "Bookmark"));
}

// An empty or missing id marks an item that is not stored yet. This decides whether the bar has
// buttons, and whether save() adds or updates.
bool BookmarksEditViewController::isNew() const { return nodeText(m_bookmark, "id").empty(); }

void BookmarksEditViewController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

void BookmarksEditViewController::setText(std::string_view key, const std::string& text)
{
    // Equal text is not an edit. takeTypedTexts passes the fields through here on closing, so
    // without this test an untouched bookmark would count as modified.
    if (nodeText(m_bookmark, key) == text)
        return;
    m_bookmark.insert_or_assign(std::string(key), platform::Value(text));
    m_modified = true;
}

// The title and address must stay the first two rows of the first section, in this order, because
// takeTypedTexts finds them by position.
void BookmarksEditViewController::buildSections()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto withSelf = [weak](auto action) { return withEditor(weak, std::move(action)); };
    bool isFolder = hasChilds(m_bookmark);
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
    addCell(PopupCell::make(localizedString("Label"), std::move(labels), std::move(swatches),
                static_cast<int>(bookmarkLabel(m_bookmark)), false, withSelf([](BookmarksEditViewController& self, int index) {
                    // The popup's index is the label number itself, so picking the current label
                    // again leaves the bookmark unmodified.
                    if (index == bookmarkLabel(self.m_bookmark))
                        return;
                    setLabelOfItem(index, self.m_bookmark);
                    self.m_modified = true;
                })),
        labelSection);

    // Only a plain folder can be made the favourites folder here; bookmarks and smart folders do
    // not get the switch.
    if (isFolder && !isSmartFolder(m_bookmark)) {
        auto options = addSection(localizedString("Options"));
        addCell(SwitchCell::make(localizedString("IsFavoritesFolder"), flagOf(m_bookmark, "favorites"),
                    withSelf([](BookmarksEditViewController& self, bool on) {
                        setFlagOfItem(on, "favorites", self.m_bookmark);
                        self.m_modified = true;
                    })),
            options);
    }
    if (isSmartFolder(m_bookmark))
        buildRuleSections();

    // Without a user there is no folder list, so the location section is left out while the rows
    // above stay.
    auto* owner = user();
    if (!owner)
        return;
    // The node's own id is left out, and with it everything below it: a folder never moves into itself.
    auto folders = owner->bookmarks().folderList(std::vector<std::string> { std::string(nodeText(m_bookmark, "id")) });
    std::vector<std::optional<std::string>> titles;
    std::vector<PopupIcon> icons;
    int selected = 0;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& folder = folders[index];
        // Two spaces per level show the nesting: a folder at depth 3 is indented by six.
        titles.emplace_back(std::string(static_cast<std::size_t>(folder.depth) * 2, ' ') + folder.title);
        icons.emplace_back(folder.icon);
        // With matches at rows 2 and 5, row 2 stays selected. With no match the popup shows row 0,
        // but nothing moves unless the user picks a folder, since m_destinationId is set only in
        // the callback.
        if (folder.id == m_folderId && selected == 0)
            selected = static_cast<int>(index);
    }
    auto place = addSection(localizedString("LocationInHierachy"));
    addCell(PopupCell::make("", std::move(titles), std::move(icons), selected, false,
                withSelf([folders](BookmarksEditViewController& self, int index) {
                    // The callback owns a copy of the folder list, so an index refers to the rows
                    // as they were shown, even if the bookmarks have changed since.
                    if (index < 0 || index >= static_cast<int>(folders.size()))
                        return;
                    const auto& chosen = folders[static_cast<std::size_t>(index)].id;
                    if (chosen == self.m_folderId) {
                        // Picking the original folder again withdraws an earlier choice, so that
                        // save() asks for no move.
                        self.m_destinationId.reset();
                        return;
                    }
                    self.m_destinationId = chosen;
                    self.m_modified = true;
                })),
        place);
}

// Loads m_rules and m_checks afresh from m_bookmark each time the sections are built. An edit that
// has not gone through storeRules() before a rebuild is therefore lost. Missing or wrongly typed
// rules start out empty.
void BookmarksEditViewController::buildRuleSections()
{
    auto* rules = platform::find(m_bookmark, "rules");
    m_rules = rules && rules->dictionary() ? *rules->dictionary() : platform::Dictionary {};
    auto* checks = platform::find(m_rules, "checks");
    // The loop below dereferences the dictionary of each entry without a test, so whatever is put
    // into m_checks must be a dictionary.
    m_checks = checks && isRecords(*checks) ? *checks->array() : platform::Array {};

    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto rulesSection = addSection(localizedString("Rules"));
    auto* maxCount = platform::find(m_rules, "maxCount");
    addCell(NumberInputCell::make(localizedString("MaxNumberBookmarks"),
                maxCount && maxCount->isInteger() ? maxCount->integerValue() : 0, false,
                withEditor(weak,
                    [](BookmarksEditViewController& self, std::int64_t count) {
                        self.m_rules.insert_or_assign("maxCount", platform::Value(count));
                        self.storeRules();
                    })),
        rulesSection);
    // Row 0 stands for "AND" being true and row 1 for false. Rules without the key show row 1,
    // because flagOf reads a missing flag as false.
    addCell(
        PopupCell::make(localizedString("MatchingRules"), { localizedString("MatchAll"), localizedString("MatchOne") },
            std::nullopt, flagOf(m_rules, "AND") ? 0 : 1, false,
            withEditor(weak,
                [](BookmarksEditViewController& self, int choice) {
                    self.m_rules.insert_or_assign("AND", platform::Value(choice == 0));
                    self.storeRules();
                })),
        rulesSection);

    auto checksSection = addSection(std::nullopt, nullptr, std::nullopt, kSpacerHeader);
    // The position counts entries in m_checks, not rows. A check without a cell is skipped here
    // but stays stored: if check 1 of three has none, the second row still edits check 2.
    for (std::size_t position = 0; position < m_checks.size(); ++position) {
        auto cell = checkCell(*m_checks[position].dictionary(), position);
        if (!cell)
            continue;
        cell->setDeleteHandler(
            withEditor(weak, [position](BookmarksEditViewController& self) { self.deleteCheck(position); }));
        addCell(std::move(cell), checksSection);
    }

    auto addSectionIndex = addSection(std::nullopt, nullptr, std::nullopt, kSpacerHeader);
    addCell(ButtonCell::make(localizedString("AddRule"), std::string("plus.circle"),
                withEditor(weak,
                    [](BookmarksEditViewController& self, platform::Button& button) { self.showAddRuleMenu(button); })),
        addSectionIndex);
}

// Returns null for a check without a text key and operator, or with a key not handled below. The
// check itself is left unchanged.
std::shared_ptr<TableViewCell> BookmarksEditViewController::checkCell(
    const platform::Dictionary& check, std::size_t position)
{
    auto* keyValue = platform::find(check, "key");
    auto* operatorValue = platform::find(check, "operator");
    if (!keyValue || !keyValue->string() || !operatorValue || !operatorValue->string())
        return nullptr;
    const auto& key = *keyValue->string();
    const auto& storedOperator = *operatorValue->string();
    auto value = std::string(nodeText(check, "value"));
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // The row remembers a position instead of a reference to its record, because appending a check
    // or rebuilding the sections can move the records in memory.
    auto change = [weak, position](std::function<void(platform::Dictionary&)> edit) {
        if (auto self = editorOf(weak))
            self->changeCheck(position, edit);
    };
    auto setOperator = [](platform::Dictionary& record, std::string_view op) {
        record.insert_or_assign("operator", platform::Value(std::string(op)));
    };

    // This check has no value; the operator alone carries the answer. "=" shows as Yes and any
    // other operator as No.
    if (key == "folder") {
        return PopupCell::make(localizedString("IsFolder"), { localizedString("Yes"), localizedString("No") },
            std::nullopt, storedOperator == "=" ? 0 : 1, false, [change, setOperator](int choice) {
                change([&](platform::Dictionary& record) { setOperator(record, choice == 0 ? "=" : "!="); });
            });
    }
    if (key == "label") {
        auto choices = colorLabelChoices();
        std::vector<PopupIcon> swatches(choices.swatches.begin(), choices.swatches.end());
        // The label number is stored as text: choosing "IsNot" with label 3 writes the operator
        // "!=" and the value "3", which checkInteger turns back into 3.
        return FilterPopupPopupCell::make(localizedString("Label"), localizedTitles({ "Is", "IsNot" }),
            storedOperator == "=" ? 0 : 1, std::move(choices.titles), std::move(swatches), checkInteger(value),
            [change, setOperator](int operatorIndex, int label) {
                change([&](platform::Dictionary& record) {
                    setOperator(record, operatorIndex == 0 ? "=" : "!=");
                    record.insert_or_assign("value", platform::Value(std::to_string(label)));
                });
            });
    }
    if (key == "creation") {
        // "lastXDays" with "14" shows as less than 14 days. Switching to the second operator with
        // 30 stores "moreThanXDays" and "30".
        return FilterPopupDaysCell::make(localizedString("Added"), localizedTitles({ "LessThan", "MoreThan" }),
            storedOperator == "lastXDays" ? 0 : 1, checkInteger(value),
            [change, setOperator](int operatorIndex, int days) {
                change([&](platform::Dictionary& record) {
                    setOperator(record, operatorIndex == 0 ? "lastXDays" : "moreThanXDays");
                    record.insert_or_assign("value", platform::Value(std::to_string(days)));
                });
            });
    }
    if (key == "date") {
        return FilterPopupDateCell::make(
            localizedString("Added"), localizedTitles({ "SinceDate", "UntilDate" }),
            storedOperator == "sinceDate" ? 0 : 1,
            [change, setOperator](int operatorIndex, double date) {
                change([&](platform::Dictionary& record) {
                    setOperator(record, operatorIndex == 0 ? "sinceDate" : "beforeDate");
                    // The date is stored as plain decimal text rounded to a whole number, so
                    // 700000000.6 becomes "700000001".
                    record.insert_or_assign("value", platform::Value(fmt::format("{:.0f}", date)));
                });
            },
            numberFromText(value).value_or(0));
    }
    if (key == "url" || key == "title") {
        // The callback keeps its own copy of this list, so the chosen index is looked up in the
        // same list that supplied the titles. A stored operator that is not in it shows as the
        // first entry, yet stays stored until the row is changed.
        auto operators = textRuleOperators();
        return FilterPopupTextfieldCell::makeCell(localizedString(key == "url" ? "URL" : "Title"),
            operatorTitles(operators), static_cast<int>(operatorChoiceIndex(operators, storedOperator).value_or(0)),
            value, [change, setOperator, operators](int operatorIndex, const std::string& text) {
                if (operatorIndex < 0 || static_cast<std::size_t>(operatorIndex) >= operators.size())
                    return;
                change([&](platform::Dictionary& record) {
                    setOperator(record, operators[static_cast<std::size_t>(operatorIndex)].value);
                    record.insert_or_assign("value", platform::Value(text));
                });
            });
    }
    return nullptr;
}

void BookmarksEditViewController::showAddRuleMenu(platform::Button& button)
{
    std::vector<std::string> titles;
    for (auto key : kAddRuleTitles)
        titles.push_back(localizedString(key));
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    PopupMenuController::present(popupItems(titles), std::nullopt, std::nullopt, std::nullopt,
        std::static_pointer_cast<platform::View>(button.shared_from_this()), std::nullopt, *this, -1,
        [weak](int entry, std::optional<int>) {
            if (auto self = editorOf(weak))
                self->appendCheck(entry);
        });
}

// The case numbers are positions in kAddRuleTitles, so the two must change together. Entry 4,
// "DateDays", for example, appends a "creation" check with "lastXDays" and "14".
void BookmarksEditViewController::appendCheck(int entry)
{
    auto text = [](std::string_view value) { return platform::Value(std::string(value)); };
    platform::Dictionary check;
    switch (entry) {
    case 0:
    case 1:
        check
            = { { "key", text(entry == 0 ? "url" : "title") }, { "operator", text("match") }, { "value", text("*") } };
        break;
    case 2:
        check = { { "key", text("label") }, { "operator", text("=") }, { "value", text("1") } };
        break;
    case 3:
        check = { { "key", text("folder") }, { "operator", text("=") } };
        break;
    case 4:
        check = { { "key", text("creation") }, { "operator", text("lastXDays") }, { "value", text("14") } };
        break;
    // The start date is worked out when the rule is added: at 800000000 seconds the stored value
    // is 798790400.
    case 5:
        check = { { "key", text("date") }, { "operator", text("sinceDate") },
            { "value",
                platform::Value(
                    shortestRealText(platform::Date::now().timeIntervalSinceReferenceDate() - kNewDateCheckAge)) } };
        break;
    default:
        // An entry outside the menu adds nothing and does not mark the bookmark as modified.
        return;
    }
    m_checks.emplace_back(std::move(check));
    // Has to come before the reload, which reads the checks back from m_bookmark and would drop
    // the new one.
    writeBackChecks();
    reloadSections();
}

void BookmarksEditViewController::deleteCheck(std::size_t position)
{
    // Later checks move up by one: deleting check 1 of three puts check 2 at position 1. The rows
    // hold their old positions, which is why they are rebuilt afterwards.
    if (position < m_checks.size())
        m_checks.erase(m_checks.begin() + static_cast<std::ptrdiff_t>(position));
    writeBackChecks();
    // The table finishes its own deletion first.
    platform::RunLoop::main().post([weak = std::weak_ptr<platform::Responder>(weak_from_this())] {
        // The screen may have closed before the posted task runs, hence the weak pointer.
        if (auto self = editorOf(weak))
            self->reloadSections();
    });
}

// Does not rebuild the rows: the cell that reports the change already shows it, and no position
// moves.
void BookmarksEditViewController::changeCheck(
    std::size_t position, const std::function<void(platform::Dictionary&)>& edit)
{
    if (position >= m_checks.size() || !m_checks[position].dictionary())
        return;
    edit(*m_checks[position].dictionary());
    writeBackChecks();
}

// Stores copies, one level inside the other, so m_checks and m_rules remain usable for the next
// edit.
void BookmarksEditViewController::writeBackChecks()
{
    m_rules.insert_or_assign("checks", platform::Value(m_checks));
    storeRules();
}

// Every rule edit ends here, whether to the count, the matching mode or a check, so this is where
// rule changes mark the bookmark as modified.
void BookmarksEditViewController::storeRules()
{
    m_bookmark.insert_or_assign("rules", platform::Value(m_rules));
    m_modified = true;
}

// Only a new item gets Cancel and Save; a stored one is saved simply by leaving the screen. The
// button is made once and kept, and its handler holds the screen weakly because the screen owns
// the button.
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
        m_saveItem = platform::BarButtonItem::makeSystem(platform::BarButtonItem::SystemItem::Save, "saveAction:",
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
    // Must be set before dismissing, because viewWillDisappear reads it to decide whether to save.
    m_dontSave = true;
    dismiss(true);
}

// Needs no save call of its own, as viewWillDisappear saves unless m_dontSave is set.
void BookmarksEditViewController::saveAction() { dismiss(true); }

// A title or address still being typed counts as entered: its field may lose the focus only
// after the screen went, without telling its row.
void BookmarksEditViewController::takeTypedTexts()
{
    // Without sections there is no first one to read, and front() on an empty list is undefined.
    if (sections().empty())
        return;
    const auto& cells = sections().front().cells;
    // The keys match the first two rows made in buildSections. A folder has only the title row, so
    // the loop ends before "url".
    const char* keys[] = { "title", "url" };
    for (std::size_t row = 0; row < cells.size() && row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<LabelTextFieldCell>(cells[row]);
        if (auto* field = cell ? cell->textField() : nullptr)
            setText(keys[row], field->text());
    }
}

// The closing work runs once, however often the screen disappears. Typed text must be taken in
// before save(), and the handler comes last so that it finds the bookmarks already updated. It is
// called after a cancel too.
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

void BookmarksEditViewController::save()
{
    auto* owner = user();
    // A stored item without edits is not written again, while a new one is added even if the user
    // changed nothing.
    if (!owner || (!m_modified && !isNew()))
        return;
    auto& bookmarks = owner->bookmarks();
    std::optional<platform::Dictionary> stored;
    if (!isNew()) {
        // The old folder and the chosen one are passed separately; an empty m_destinationId means
        // no other folder was picked. If the update fails, stored stays empty and the favourites
        // step below is skipped.
        if (bookmarks.updateItem(m_bookmark, m_folderId, m_destinationId))
            stored = m_bookmark;
    } else {
        // A new item goes into the folder picked in the popup, or else into the one the screen was
        // opened with.
        stored = bookmarks.addItems(m_bookmark, m_destinationId ? m_destinationId : m_folderId, std::nullopt, true);
    }
    // Runs when the flag was switched either on or off, but not when it ended as it began. For a
    // new folder the record passed on is the one addItems returned, since the working copy was
    // made without an id.
    if (stored && flagOf(m_bookmark, "favorites") != m_wasFavorites)
        bookmarks.setFavoritesFolder(stored);
}

} // namespace vu
