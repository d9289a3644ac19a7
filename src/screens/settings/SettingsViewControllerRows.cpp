// The rows of a settings panel by their item's "type", bound to the settings of the screen's
// user, to the user itself or to one of its service accounts.

#include "screens/settings/SettingsViewController.h"

#include "ui/editors/PanelRows.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/LoadingStores.h"
#include "screens/settings/SettingsAppearanceRows.h"
#include "ui/editors/SettingsRows.h"
#include "screens/settings/SettingsUserRows.h"
#include "ui/editors/WeakScreen.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// The settings of the screen's user, found again whenever a row reads or writes.
class SettingsOfScreen {
public:
    explicit SettingsOfScreen(TableViewController& screen)
        : m_screen(screen)
    {
    }
    // Null once the screen is gone or has no user, so callers test the pointer before they use it.
    // It is looked up anew on each call and isn't stored by the rows, which is why a row can
    // outlive its screen.
    Settings* operator()() const
    {
        auto screen = m_screen.lock();
        return screen && screen->user() ? &screen->user()->settings() : nullptr;
    }

private:
    WeakScreen m_screen;
};

} // namespace

// Picks the maker of an item's rows by comparing its type with the constants of PanelRowType.
// `section` is both input and result: the caller passes the section being filled and goes on with
// whatever value is left in it.
void SettingsViewController::addRowsOfItem(const Item& item, std::int64_t type, int& section)
{
    using namespace PanelRowType;
    if (type == kListConfiguration) {
        auto sections = SettingsAppearanceRows::listConfigurationSections(item, *this);
        // With no sections to add, `section` keeps its value and the items that follow stay in the
        // current section.
        if (!sections.empty())
            section = addSections(std::move(sections), section);
        return;
    }
    // One item yields several cells here, so this kind is finished before the part below, which
    // handles a single row.
    if (type == kUserList) {
        addCells(SettingsUserRows::userListCells(item, *this, m_sessionId), section);
        return;
    }
    std::shared_ptr<TableViewCell> row;
    // Both tests rely on the numeric order of the constants. The user range stops short of
    // kUserList, which was dealt with above, while the account range includes both its ends.
    if (type >= kUserSwitch && type < kUserList)
        row = SettingsUserRows::makeUserRow(item, type, *this, m_sessionId);
    else if (type >= kAccountTextField && type <= kAccountImage)
        row = SettingsUserRows::makeAccountRow(item, type, *this);
    else
        row = makeSettingsRow(item, type);
    // A maker may return null, as makeSettingsRow does without a user; the item then leaves no
    // row.
    if (row)
        addCell(std::move(row), section);
}

std::shared_ptr<TableViewCell> SettingsViewController::makeSettingsRow(const Item& item, std::int64_t type)
{
    using namespace PanelRowType;
    // An information row needs no settings; every other row is bound to them.
    if (type == kInfo)
        return SettingsRows::infoRow(item, *this);
    // This has to come before the switch: the number row dereferences the user while it is being
    // built.
    if (!user())
        return nullptr;
    SettingsOfScreen settings(*this);
    std::optional<std::string> qualifier = m_key;
    // Each callback that copies this lambda gets its own copy of the key. The view it returns
    // points into that copy, so it doesn't depend on m_key or on the screen still being there.
    auto asQualifier = [qualifier] {
        return qualifier ? std::optional<std::string_view>(*qualifier) : std::nullopt;
    };
    switch (type) {
    // Reads and writes pass the same qualifier, so a switch in a panel opened for one list entry
    // changes the value of that entry. Without a store it reads as off and a write is dropped.
    case kSwitch:
        return SettingsRows::switchCell(
            item,
            [settings, asQualifier](const std::string& key) {
                auto* store = settings();
                return store && store->boolForQualifiedKey(key, asQualifier());
            },
            [settings, asQualifier](const std::string& key, bool on) {
                if (auto* store = settings())
                    store->setValue(on, key, asQualifier());
            },
            *this);
    // Popup, text and interval rows use the plain key; among the rows bound here, only switches
    // and numbers pass the qualifier.
    case kPopup: {
        WeakScreen weakScreen(*this);
        return SettingsRows::popupCell(
            item,
            [settings](const std::string& key) {
                auto* store = settings();
                return store ? store->valueForKey(key) : platform::Value();
            },
            [weakScreen](const std::string& collection) {
                // The choices belong to a user, so they are looked up through the screen when
                // asked for; with the screen gone the lookup gets a null user.
                auto screen = weakScreen.lock();
                return SettingsRows::collectionValues(screen ? screen->user() : nullptr, collection);
            },
            [settings](const std::string& key, platform::Value value) {
                if (auto* store = settings())
                    store->setValue(std::move(value), key);
            },
            *this);
    }
    case kTextField:
        return SettingsRows::textFieldCell(
            item,
            [settings](const std::string& key) {
                auto* store = settings();
                return store ? store->stringForKey(key) : std::nullopt;
            },
            [settings](const std::string& key, const std::string& text) {
                if (auto* store = settings())
                    store->setValue(text, key);
            },
            *this);
    case kTimeInterval:
        return SettingsRows::timeIntervalCell(
            item,
            [settings](const std::string& key) {
                auto* store = settings();
                return store ? doubleFromValue(store->valueForKey(key), 0) : 0.0;
            },
            [settings](const std::string& key, double seconds) {
                if (auto* store = settings())
                    store->setValue(seconds, key);
            },
            *this);
    // Unlike the rows above, this one is given the number itself and no read callback: it starts
    // with what the setting held when the row was built, or 0 when unset.
    case kNumber: {
        auto key = rowString(item, "key");
        WeakScreen weakScreen(*this);
        return SettingsRows::numberCell(item, user()->settings().intForQualifiedKey(key, asQualifier()).value_or(0), false,
            [weakScreen, settings, asQualifier, item, key](std::int64_t number) {
                auto screen = weakScreen.lock();
                auto* store = settings();
                if (!screen || !store)
                    return;
                // The value is stored before the dependents are updated, so that a rebuild reads
                // the new number. The item is captured by copy because the callback runs long
                // after this call has returned.
                store->setValue(number, key, asQualifier());
                SettingsRows::updateDependentCells(item, *screen);
            });
    }
    case kSlider:
        return SettingsRows::sliderCell(item, *this);
    case kLabelButton:
        return SettingsRows::labelButtonCell(item, *this);
    case kButton:
        return SettingsRows::actionButtonCell(item, *this);
    case kActionLink:
        return SettingsRows::actionLinkCell(item, *this);
    case kExportImport:
        return SettingsRows::exportImportCell(item, *this);
    case kDeleteMenu:
        return SettingsRows::deleteMenuCell(item, *this);
    // Types not matched above are left to the appearance rows.
    default:
        return SettingsAppearanceRows::makeRow(item, type, *this);
    }
}

} // namespace vu
