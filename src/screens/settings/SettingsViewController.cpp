/*
 * Shows one settings panel as a table built from its description and the user's current settings.
 * A screen plays one of three parts: with a finish handler it is the root list of a window, with
 * neither handler nor panel it is the detail column and shows the first sub-panel, and with a
 * panel it is an ordinary sub-panel. Building runs top to bottom and collects keys to hide, so
 * earlier rows decide about later ones. A settings change rebuilds the sections, a search also
 * looks into linked panels and help documents, and closing runs the finish handler once.
 */
#include "screens/settings/SettingsViewController.h"

#include "foundation/storage/AppInformation.h"
#include "ui/editors/ControllerCell.h"
#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "ui/editors/PanelDescriptions.h"
#include "ui/editors/SettingsRows.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

constexpr platform::Size kAboutFooterSize { 320, 70 };
constexpr double kAboutFooterInset = 20;

std::optional<std::string> settingsTextEntry(const platform::Dictionary& dictionary, std::string_view key)
{
    auto* value = platform::find(dictionary, key);
    return value && value->isString() ? std::optional(*value->string()) : std::nullopt;
}

std::vector<std::string> splitPanelKeys(std::string_view text)
{
    std::vector<std::string> keys;
    appendPanelKeys(keys, text);
    return keys;
}

// The sub-panel the detail column of a settings window shows first: the "parameter" of the
// first link row of the root panel.
std::optional<std::string> firstSubPanel(const PanelDescriptions::Sections& sections)
{
    for (auto& section : sections) {
        auto* items = platform::find(section, "items");
        if (!items || !items->array())
            continue;
        for (auto& item : *items->array()) {
            // A link row without a text parameter is passed over and the search goes on. The order
            // is that of the description; conditions on the rows are not tested here.
            auto* dictionary = item.dictionary();
            if (dictionary && platform::find(*dictionary, "controller"))
                if (auto parameter = settingsTextEntry(*dictionary, "parameter"))
                    return parameter;
        }
    }
    return std::nullopt;
}

std::string aboutText()
{
    auto notice = copyrightNotice();
    return displayName() + " " + versionString() + "\n" + notice.substr(0, notice.find('\n'));
}

} // namespace

// The title key starts as the panel name, or "Settings" without one. It is initialised from
// m_panelId, so the class must declare it after that member.
SettingsViewController::SettingsViewController(User* user, std::optional<std::string> sessionId,
    std::optional<std::string> panelId, std::optional<std::string> key, bool asAdmin, FinishedHandler finishedHandler)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_finishedHandler(std::move(finishedHandler))
    , m_asAdmin(asAdmin)
    , m_sessionId(std::move(sessionId))
    , m_panelId(std::move(panelId))
    , m_key(std::move(key))
    , m_titleKey(m_panelId.value_or("Settings"))
{
    setTitle(localizedString(m_titleKey));
    setUser(user);
    setSupportsSearch(true);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers live no longer than the screen, which removes them first thing when it goes.
    m_localeObserver = center.addObserver("localeHasChanged", [this](const platform::Notification& notification) {
        // A notification that carries an id counts only for that user's screens, one without an
        // object counts for every screen, and any other object is ignored.
        if (auto* id = notification.object.identifier()) {
            if (!this->user() || *id != this->user()->id())
                return;
        } else if (!notification.object.isNone()) {
            return;
        }
        localeTitleChanged();
    });
    // Any settings change rebuilds all sections, because a value can decide which rows and
    // sections show, not just what one row displays.
    m_settingsObserver = center.addObserver(std::string(Settings::kSettingsHaveChanged),
        [this](const platform::Notification&) { reloadSections(); });
}

SettingsViewController::~SettingsViewController()
{
    // The observers go first because the handler runs outside code: a notification posted from
    // there must not reach a screen that is being destroyed. Finishing here covers a screen that
    // goes away without having been dismissed.
    m_localeObserver.reset();
    m_settingsObserver.reset();
    finish();
}

void SettingsViewController::registerScreen()
{
    SettingsRows::registerScreen("SettingsViewController",
        [](const platform::Dictionary& row, const std::optional<std::string>& sessionId,
            const std::optional<std::string>&, TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // The row's parameter becomes the panel to show, and its "orderKey" becomes the key
            // that qualifies the settings there. Without a handler the new screen does not count
            // as the root of a window.
            return std::make_shared<SettingsViewController>(
                from.user(), sessionId, settingsTextEntry(row, "parameter"), settingsTextEntry(row, "orderKey"), false, nullptr);
        });
}

void SettingsViewController::localeTitleChanged()
{
    setTitle(localizedString(m_titleKey));
}

std::optional<std::string_view> SettingsViewController::qualifier() const
{
    return m_key ? std::optional<std::string_view>(*m_key) : std::nullopt;
}

void SettingsViewController::updateDependents(const Item& item)
{
    SettingsRows::updateDependentCells(item, *this);
}

// MARK: Building

std::optional<std::string> SettingsViewController::rootPanelName() const
{
    // A panel given at creation wins; otherwise the user names the root panel, which can differ
    // for the administrator.
    if (m_panelId)
        return m_panelId;
    if (!user())
        return std::nullopt;
    return user()->settingsPanelName(m_asAdmin);
}

// Rebuilds everything from the descriptions. Hidden keys are cleared first, since each build
// collects them anew from the present values; old ones would keep rows hidden after their switch
// had changed.
void SettingsViewController::buildSections()
{
    m_hiddenKeys.clear();
    auto name = rootPanelName();
    if (!name)
        return;
    // A pointer is used so that the detail column can switch to another description below. An
    // empty result means that no panel has this name, and the table stays without sections.
    const auto* sections = &PanelDescriptions::panel(*name);
    if (!*sections)
        return;
    // The panel whose links this screen shows: they open further panels pushed on its stack.
    auto shownPanel = m_panelId;
    if (!m_panelId && !m_finishedHandler && !(*sections)->empty()) {
        // The detail column of a settings window shows the first sub-panel of the root panel.
        if (auto first = firstSubPanel(**sections)) {
            // The new title key is stored so that a change of language translates the title of the
            // sub-panel. m_panelId stays unset, which makes the next rebuild start from the root
            // panel again.
            m_titleKey = *first;
            setTitle(localizedString(m_titleKey));
            shownPanel = first;
            sections = &PanelDescriptions::panel(*first);
            if (!*sections)
                return;
        }
    }
    for (auto& section : **sections)
        buildSection(section, shownPanel);
    // Selection has to be allowed before editing begins, so that rows still react to taps while
    // the handles show. A rebuild during editing leaves the mode alone.
    if (hasMovableSections() && !isEditing()) {
        // The rows of an ordered list show their handles at once.
        setCanSelectCellsDuringEditing(true);
        tableView().setAllowsSelectionDuringEditing(true);
        setEditing(true, false);
    }
}

bool SettingsViewController::isSectionShown(const platform::Dictionary& section) const
{
    // With a key on the screen this list decides alone and "required" is not consulted: a section
    // that lists a and b is hidden when the key is c. Without a key the test falls through to the
    // condition.
    if (auto names = settingsTextEntry(section, "requiredOrderKeys"); names && m_key)
        return std::ranges::count(splitPanelKeys(*names), *m_key) > 0;
    if (auto required = settingsTextEntry(section, "required"))
        return user() && user()->settings().evaluateCondition(*required);
    return true;
}

// Returns the section's items in the order the user has stored. For items a, b, c and a stored
// order of c, a the result is c, a: an item not named in the order is left out, and a name without
// an item is skipped. With no order key, no user or a stored value that is not a list of texts,
// the order of the description stands.
std::vector<SettingsViewController::Item> SettingsViewController::itemsInStoredOrder(
    const platform::Dictionary& section) const
{
    std::vector<Item> items;
    if (auto* list = platform::find(section, "items"); list && list->array()) {
        for (auto& item : *list->array()) {
            if (auto* dictionary = item.dictionary())
                items.push_back(*dictionary);
        }
    }
    auto orderKey = settingsTextEntry(section, "orderKey");
    if (!orderKey || !user())
        return items;
    // `order` points into this value, so it has to stay alive until the loop is done.
    auto stored = user()->settings().valueForKey(*orderKey);
    auto* order = stored.array();
    if (!order || !std::ranges::all_of(*order, [](auto& name) { return name.isString(); }))
        return items;
    std::vector<Item> ordered;
    for (auto& name : *order) {
        auto found = std::ranges::find_if(items, [&](const Item& item) {
            auto* itemName = platform::find(item, "orderKey");
            return itemName && *itemName == name;
        });
        if (found != items.end())
            ordered.push_back(*found);
    }
    return ordered;
}

void SettingsViewController::buildSection(
    const platform::Dictionary& section, const std::optional<std::string>& shownPanel)
{
    // Taken before the visibility test, so a section that does not show can still supply the
    // action. If several sections name one, the last is kept.
    if (auto action = settingsTextEntry(section, "dismissAction"))
        m_dismissAction = action;
    if (!isSectionShown(section))
        return;
    auto header = settingsTextEntry(section, "header");
    auto footer = settingsTextEntry(section, "footer");
    std::shared_ptr<platform::View> headerView;
    if (auto nib = settingsTextEntry(section, "headerView"))
        headerView = CellNibs::instantiate(*nib);
    auto headerSize = dictionaryInt("headerSize", section);
    int current = addSection(header ? std::optional(localizedString(*header)) : std::nullopt, std::move(headerView),
        footer ? std::optional(localizedString(*footer)) : std::nullopt,
        headerSize ? std::optional(static_cast<int>(*headerSize)) : std::nullopt, settingsTextEntry(section, "orderKey"));

    for (auto& item : itemsInStoredOrder(section)) {
        auto key = rowString(item, "key");
        // The settings say, for the value now chosen, which companion rows have nothing to
        // configure; their keys join the hidden ones before those rows are reached.
        if (dictionaryBool("hidesIfNotParam", item) && user()) {
            auto& settings = user()->settings();
            if (auto companions = settings.gestureActionKeys(key, intFromValue(settings.valueForKey(key))))
                m_hiddenKeys.insert(m_hiddenKeys.end(), companions->begin(), companions->end());
        }
        // The list holds what the rows built so far have hidden, in this and earlier sections. A
        // row can therefore hide only rows that come after it, and moving a switch below its
        // dependents would leave them visible.
        if (std::ranges::find(m_hiddenKeys, key) != m_hiddenKeys.end())
            continue;
        auto required = settingsTextEntry(item, "required");
        // A condition needs settings to be tested against, so it fails when there is no user.
        bool requirementFails = required && (!user() || !user()->settings().evaluateCondition(*required));
        // Link rows are handled before the type is read, so they need none, and they hide no keys.
        if (platform::find(item, "controller")) {
            if (!requirementFails)
                addCell(SettingsRows::controllerCell(item, m_sessionId, shownPanel, *this), current);
            continue;
        }
        auto type = dictionaryInt("type", item);
        // A row without a type is skipped. A failed condition stops only types up to
        // kLastConditionalType; higher ones go on to the row builders regardless.
        if (!type || (*type <= PanelRowType::kLastConditionalType && requirementFails))
            continue;
        // Keys are hidden before the row is added, so they are in place when the loop reaches the
        // next item.
        hideKeysOfItem(item, *type);
        addRowsOfItem(item, *type, current);
    }
    // Tested only after all items have been tried, because conditions and hidden keys may have
    // removed every one of them.
    if (dictionaryBool("preventEmpty", section) && cellsOfSection(current).empty())
        removeSection(current);
}

// Adds the keys that this row's present value hides. Switches and popups, of the settings or of
// the user, are the only types that hide anything.
void SettingsViewController::hideKeysOfItem(const Item& item, std::int64_t type)
{
    auto* user = this->user();
    if (!user)
        return;
    auto key = rowString(item, "key");
    auto hide = [this](std::string_view keys) {
        for (auto& hidden : splitPanelKeys(keys))
            m_hiddenKeys.push_back(std::move(hidden));
    };
    if (type == PanelRowType::kSwitch || type == PanelRowType::kUserSwitch) {
        bool on = type == PanelRowType::kSwitch ? user->settings().boolForQualifiedKey(key, qualifier()) : user->boolValue(key);
        // "shows" hides its keys while the switch is off, "hides" does so while it is on. If an
        // item has both, only "shows" counts.
        if (auto shows = settingsTextEntry(item, "shows")) {
            if (!on)
                hide(*shows);
        } else if (auto hides = settingsTextEntry(item, "hides"); hides && on) {
            hide(*hides);
        }
        return;
    }
    if (type != PanelRowType::kPopup && type != PanelRowType::kUserPopup)
        return;
    // For a popup the entry at the position of the chosen value lists the keys to hide. With
    // entries "", "a" a value of 0 hides nothing, 1 hides a, and 2 lies outside the list. A list
    // with anything but texts in it is ignored as a whole.
    auto* hides = platform::find(item, "hides");
    auto* entries = hides ? hides->array() : nullptr;
    if (!entries || !std::ranges::all_of(*entries, [](auto& entry) { return entry.isString(); }))
        return;
    auto value = type == PanelRowType::kPopup ? user->settings().intForQualifiedKey(key, std::nullopt).value_or(0)
                                              : user->intValue(key);
    // A value without an entry hides nothing.
    if (value < 0 || value >= static_cast<std::int64_t>(entries->size()))
        return;
    if (auto& entry = *(*entries)[static_cast<std::size_t>(value)].string(); !entry.empty())
        hide(entry);
}

// MARK: Moving and searching

void SettingsViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable)
{
    // An order belongs to one section, so a move into another section is ignored, as is a section
    // without an order key.
    if (from.section != to.section || !movable || !user())
        return;
    auto& settings = user()->settings();
    auto stored = settings.valueForKey(*movable);
    auto* order = stored.array();
    if (!order || !std::ranges::all_of(*order, [](auto& name) { return name.isString(); }))
        return;
    if (from.row < 0 || from.row >= static_cast<int>(order->size()))
        return;
    // Works on a copy and stores it whole. The target counts after the removal: in a, b, c, d a
    // move from 0 to 2 first leaves b, c, d and then gives b, c, a, d. A target of 9 is clamped to
    // 3, which puts the name at the end.
    auto names = *order;
    auto moved = names[static_cast<std::size_t>(from.row)];
    names.erase(names.begin() + from.row);
    auto destination = std::clamp(to.row, 0, static_cast<int>(names.size()));
    names.insert(names.begin() + destination, std::move(moved));
    settings.setValue(std::move(names), *movable);
}

// A link row also matches if the panel behind it contains the text, so a search on the root list
// finds settings several levels down. The row's own text is tried first, which saves the walk
// through the panels.
bool SettingsViewController::matchesSearch(std::string_view text, IndexPath stored, TableViewCell* cell)
{
    if (TableViewController::matchesSearch(text, stored, cell))
        return true;
    auto* link = dynamic_cast<ControllerCell*>(cell);
    if (!link || !link->panelIdHandler())
        return false;
    auto panel = link->panelIdHandler()();
    return panel && panelContainsText(*panel, text);
}

// Lowercases the text once for the whole walk and starts with no panels visited. The overload
// below relies on this, as it compares with lowercased documents byte by byte.
bool SettingsViewController::panelContainsText(std::string_view panelName, std::string_view text) const
{
    std::set<std::string> visited;
    return panelContainsText(panelName, platform::lowercased(text), visited);
}

bool SettingsViewController::panelContainsText(
    std::string_view panelName, std::string_view text, std::set<std::string>& visited) const
{
    // A description that refers back to a panel already looked through adds nothing and must
    // not send the search round in a circle.
    if (!visited.emplace(panelName).second)
        return false;
    if (auto& sections = PanelDescriptions::panel(panelName)) {
        for (auto& section : *sections) {
            auto* items = platform::find(section, "items");
            if (!items || !items->array())
                continue;
            for (auto& element : *items->array()) {
                auto* item = element.dictionary();
                if (!item)
                    continue;
                // The translated title is compared, so the search matches the words the user sees
                // and not the keys of the description.
                if (platform::containsIgnoringCase(localizedString(rowString(*item, "title")), text))
                    return true;
                auto parameter = settingsTextEntry(*item, "parameter");
                if (parameter && platform::find(*item, "controller") && panelContainsText(*parameter, text, visited))
                    return true;
            }
        }
        // A known panel is answered from its rows alone; the document lookup below is only for
        // names without a description.
        return false;
    }
    // No panel of that name: the name of a help document.
    std::optional<std::string> userId = user() ? std::optional(user()->id()) : std::nullopt;
    auto path = LocaleManager::shared().localizedDocument(panelName, "html", userId, nullptr, false);
    if (!path)
        return false;
    // Document and text are both lowercase by now, so a plain find ignores case. A document that
    // could not be had counts as no match.
    auto& document = PanelDescriptions::lowercasedDocument(*path);
    return document && document->find(text) != std::string::npos;
}

// MARK: Lifecycle

void SettingsViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // A root list gets the footer and a close button. A screen without a handler gets the button
    // only if the split view is collapsed when the screen loads.
    if (m_finishedHandler) {
        installAboutFooter();
        addCloseButton(*this);
    } else if (auto* split = splitViewController(); split && split->isCollapsed()) {
        addCloseButton(*this);
    }
}

void SettingsViewController::installAboutFooter()
{
    auto footer = std::make_shared<platform::View>(platform::Rect { {}, kAboutFooterSize });
    auto label = addConstrainedSubview(*footer, std::make_shared<platform::Label>());
    label->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Footnote));
    // Zero lifts the limit on lines, which the text needs because it has a line break and may
    // wrap.
    label->setNumberOfLines(0);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(platform::Color::secondaryLabel());
    label->setText(aboutText());
    using platform::LayoutAttribute;
    pinAttribute(*label, LayoutAttribute::Top, *footer, LayoutAttribute::Top);
    pinAttribute(*label, LayoutAttribute::Bottom, *footer, LayoutAttribute::Bottom);
    // The right inset is negative because offsets count towards the right. At the initial width of
    // 320 the text gets 320 - 20 - 20 = 280.
    pinAttribute(*label, LayoutAttribute::Left, *footer, LayoutAttribute::Left, kAboutFooterInset);
    pinAttribute(*label, LayoutAttribute::Right, *footer, LayoutAttribute::Right, -kAboutFooterInset);
    tableView().setTableFooterView(std::move(footer));
}

void SettingsViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // The action runs each time the screen disappears, not only when the window closes. It comes
    // before the finish handler, so a handler that stores the settings sees its effect.
    if (m_dismissAction && user())
        user()->settings().performAction(*m_dismissAction);
    // Disappearing alone does not mean closing, so the handler waits for a real dismissal.
    if (m_finishedHandler && isBeingDismissed(*this))
        finish();
}

// The member is cleared before the call, so the destructor, or a call made from inside the
// handler, finds nothing left to run.
void SettingsViewController::finish()
{
    if (auto handler = std::exchange(m_finishedHandler, nullptr))
        handler();
}

} // namespace vu
