/*
 * Shows and deletes the website data that the user's store holds for one key, below a panel of
 * settings read from a property list. viewDidLoad() lays the panel out first and then asks the
 * store for the records; the answer fills m_records and rebuilds the table. Deletions take records
 * out of m_records, hand them to the store and fetch again once it is done, so the table ends up
 * showing what the store still has. Callbacks hold the screen weakly and do nothing if it has gone
 * by then.
 */
#include "screens/filters/WebStorageViewController.h"

#include "models/filters/CookieFilterManager.h"
#include "ui/editors/CollectionCell.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/ControllerCell.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/text/ValueFormatting.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "models/loading/LoadingStores.h"
#include "platform/ui/NavigationController.h"
#include "ui/editors/SettingsRows.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ButtonCell.h"
#include "ui/tables/CookieCell.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    constexpr std::string_view kCacheSizeToken = "#c#";
    constexpr std::string_view kDataTypePrefix = "WKWebsiteDataType";

    // Null stands for both a missing key and a value that is not text. The pointer leads into the
    // dictionary, so it must not outlive it.
    const std::string* textOf(const platform::Dictionary& dictionary, std::string_view key)
    {
        auto* value = platform::find(dictionary, key);
        return value ? value->string() : nullptr;
    }

    // The search resumes behind the inserted text, so a replacement containing the token is not
    // replaced again. In "#c# of #c#" with "5 MB", the first hit is at 0, the search goes on from
    // 4 and finds the second at 8. The token must not be empty, or the loop would never end.
    std::string replacingAll(std::string text, std::string_view token, std::string_view replacement)
    {
        for (auto found = text.find(token); found != std::string::npos; found = text.find(token, found + replacement.size()))
            text.replace(found, token.size(), replacement);
        return text;
    }

} // namespace

WebStorageViewController::WebStorageViewController()
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
}

std::shared_ptr<WebStorageViewController> WebStorageViewController::make(User* user, std::optional<std::string> sessionId,
    std::optional<std::string> key, std::optional<std::string> panelId, FinishedHandler finished)
{
    // The callbacks below take weak_from_this(), which needs an object owned by a shared pointer,
    // so the screen is created with make_shared.
    auto screen = std::make_shared<WebStorageViewController>();
    screen->setUser(user);
    screen->m_sessionId = std::move(sessionId);
    screen->m_key = std::move(key);
    screen->m_panelId = std::move(panelId);
    screen->m_finishedHandler = std::move(finished);
    screen->navigationItem().setTitle(localizedString(screen->m_key.value_or("Settings")));
    screen->setSupportsSearch(true);
    return screen;
}

void WebStorageViewController::registerScreen()
{
    SettingsRows::registerScreen("WebStorageViewController",
        [](const platform::Dictionary& row, const std::optional<std::string>& sessionId, const std::optional<std::string>&,
            TableViewController& from) -> std::shared_ptr<platform::ViewController> {
            // The row's "key" picks the kind of data and its "parameter" names the property list
            // of the panel; either may be missing. No finished handler is set for screens opened
            // this way.
            auto* key = textOf(row, "key");
            auto* panel = textOf(row, "parameter");
            return make(from.user(), sessionId, key ? std::optional(*key) : std::nullopt,
                panel ? std::optional(*panel) : std::nullopt, nullptr);
        });
}

WebStorage* WebStorageViewController::storage() const
{
    auto* owner = user();
    return owner ? &LoadingStores::shared().webStorage(*owner) : nullptr;
}

void WebStorageViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // Only an array that passes isRecords is kept, since buildSections() dereferences each element
    // as a dictionary without a test. Otherwise m_sections stays empty and the table has no panel.
    if (auto panel = m_panelId ? PropertyList::load(*m_panelId, "plist") : std::nullopt; panel && isRecords(*panel))
        m_sections = std::move(*panel->array());
    reloadSections();
    loadRecords();
}

void WebStorageViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    if (m_finishedHandler)
        m_finishedHandler();
}

void WebStorageViewController::loadRecords()
{
    auto* store = m_key ? storage() : nullptr;
    if (!store)
        return;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    store->fetchDataRecords(*m_key, [weak](WebStorage::DataRecords records) {
        auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
        if (!screen)
            return;
        screen->m_records = std::move(records);
        screen->reloadSections();
    });
}

// The panel's sections come first and the records last, an order that matchesSearch() and
// deleteAllConfirmed() rely on when they treat section 0 as the panel. The descriptions in
// m_sections stay as loaded and are used again at each build.
void WebStorageViewController::buildSections()
{
    for (auto& element : m_sections) {
        auto& description = *element.dictionary();
        std::optional<std::string> header;
        std::optional<std::string> footer;
        if (auto* text = textOf(description, "header"))
            header = localizedString(*text);
        if (auto* text = textOf(description, "footer")) {
            footer = localizedString(*text);
            // The size is asked for only if the footer mentions it, and anew at each build, so it
            // can change after a deletion. Without a user it is formatted as 0 bytes.
            if (footer->find(kCacheSizeToken) != std::string::npos)
                footer = replacingAll(*footer, kCacheSizeToken, formatByteCount(storage() ? storage()->cacheSize() : 0));
        }
        auto* size = platform::find(description, "headerSize");
        auto headerSize = size ? intFromValue(*size) : std::nullopt;
        int section = addSection(std::move(header), nullptr, std::move(footer),
            headerSize ? std::optional(static_cast<int>(*headerSize)) : std::nullopt);
        if (auto* items = platform::find(description, "items"); items && isRecords(*items)) {
            for (auto& item : *items->array())
                addPanelRow(*item.dictionary(), section);
        }
    }
    addRecordRows();
}

void WebStorageViewController::addPanelRow(const platform::Dictionary& item, int section)
{
    auto* owner = user();
    if (rowString(item, "controller") == "CollectionViewController") {
        addCell(SettingsRows::controllerCell(item, m_sessionId, m_panelId, *this), section);
        return;
    }
    // 6 makes a button, 2 a popup and 1 a switch. A missing type reads as 0 and, like other
    // numbers, adds no row; popups and switches are also left out when there is no user.
    auto type = intValueForKey("type", item, 0);
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Cells read and write through this lookup instead of holding the settings, so a cell that
    // outlives the screen gets null: the popup then reads an empty value, the switch reads off,
    // and writes are dropped.
    auto settings = [weak]() -> Settings* {
        auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
        return screen && screen->user() ? &screen->user()->settings() : nullptr;
    };
    if (type == 6) {
        auto* title = textOf(item, "title");
        auto* icon = textOf(item, "icon");
        auto key = rowString(item, "key");
        addCell(ButtonCell::make(localizedString(title ? *title : ""), icon ? std::optional(*icon) : std::nullopt,
                    [weak, key](auto&&...) {
                        auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
                        if (screen && key == "delete")
                            screen->deleteAll();
                    }),
            section);
    } else if (type == 2 && owner) {
        addCell(SettingsRows::popupCell(
                    item,
                    [settings](const std::string& key) {
                        auto* store = settings();
                        return store ? store->valueForKey(key) : platform::Value();
                    },
                    {},
                    [settings](const std::string& key, platform::Value value) {
                        if (auto* store = settings())
                            store->setValue(std::move(value), key);
                    },
                    *this),
            section);
    } else if (type == 1 && owner) {
        addCell(SettingsRows::switchCell(
                    item,
                    [settings](const std::string& key) {
                        auto* store = settings();
                        return store && store->boolForKey(key);
                    },
                    [settings](const std::string& key, bool on) {
                        if (auto* store = settings())
                            store->setValue(on, key);
                    },
                    *this),
            section);
    }
}

void WebStorageViewController::addRecordRows()
{
    // No records means no section at all, so the header does not stand over an empty list.
    auto count = recordCount();
    if (count == 0)
        return;
    int section = addSection(m_key ? std::optional(localizedString(*m_key)) : std::nullopt);
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    for (std::size_t position = 0; position < count; ++position) {
        auto description = describeRecord(position);
        std::shared_ptr<TableViewCell> cell;
        if (description.isCookie) {
            cell = CookieCell::make(description.title, description.detail, description.date, [weak, position] {
                if (auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock()))
                    screen->filterCookie(position);
            });
        } else {
            cell = LabelDescriptionCell::make(description.title, description.detail, 1);
        }
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        // The row finds its record again by value: earlier deletions move the positions.
        cell->setDeleteHandler([weak, cookie = description.isCookie ? std::optional(m_records.cookies[position]) : std::nullopt,
                                   record = description.isCookie ? std::nullopt : std::optional(m_records.records[position])] {
            auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
            if (!screen)
                return;
            auto& records = screen->m_records;
            // Exactly one of the two captured copies is set, so without a cookie the record can be
            // dereferenced. If a reload has already dropped the record, the search finds nothing
            // and no deletion is sent.
            if (cookie) {
                if (auto found = std::ranges::find(records.cookies, *cookie); found != records.cookies.end())
                    screen->deleteRecord(static_cast<std::size_t>(found - records.cookies.begin()));
            } else if (auto found = std::ranges::find(records.records, *record); found != records.records.end()) {
                screen->deleteRecord(static_cast<std::size_t>(found - records.records.begin()));
            }
        });
        addCell(std::move(cell), section);
    }
}

WebStorageViewController::RecordDescription WebStorageViewController::describeRecord(std::size_t position) const
{
    // The key alone decides which list a position refers to. A position past its end gives an
    // empty description, which counts as no cookie.
    if (showsCookies()) {
        if (position >= m_records.cookies.size())
            return {};
        auto& cookie = m_records.cookies[position];
        return { cookie.domain() + ", " + cookie.path(), cookie.name() + "=" + cookie.value(), cookie.expiresDate(), true };
    }
    if (position >= m_records.records.size())
        return {};
    auto& record = m_records.records[position];
    std::string types;
    for (auto& type : record.dataTypes) {
        if (!types.empty())
            types += ", ";
        // The prefix is cut off to get the text key: "WKWebsiteDataTypeDiskCache" is looked up as
        // "DiskCache". Names without it are looked up whole, and several types are joined with
        // commas.
        std::string_view name = type;
        if (name.starts_with(kDataTypePrefix))
            name.remove_prefix(kDataTypePrefix.size());
        types += localizedString(name);
    }
    return { record.displayName, std::move(types), std::nullopt, false };
}

// Section 0 stays visible during a search whatever the text, so the panel's controls remain in
// reach while the records below are narrowed.
bool WebStorageViewController::matchesSearch(std::string_view text, IndexPath stored, TableViewCell* cell)
{
    return stored.section == 0 || TableViewController::matchesSearch(text, stored, cell);
}

void WebStorageViewController::removeRecords(WebStorage::DataRecords records, bool explicitly)
{
    auto* store = storage();
    if (!store || !m_key)
        return;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Fetching again after the removal, not before, keeps the store the authority: records it did
    // not remove come back into the list.
    store->removeDataRecords(records, explicitly, *m_key, [weak] {
        if (auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock()))
            screen->loadRecords();
    });
}

// The record leaves m_records before the store is asked, so a second tap on the same row finds
// nothing to delete while the first removal is still running.
void WebStorageViewController::deleteRecord(std::size_t position)
{
    WebStorage::DataRecords removed;
    if (showsCookies()) {
        if (position >= m_records.cookies.size())
            return;
        removed.cookies.push_back(m_records.cookies[position]);
        m_records.cookies.erase(m_records.cookies.begin() + static_cast<std::ptrdiff_t>(position));
    } else {
        if (position >= m_records.records.size())
            return;
        removed.records.push_back(m_records.records[position]);
        m_records.records.erase(m_records.records.begin() + static_cast<std::ptrdiff_t>(position));
    }
    removeRecords(std::move(removed), true);
}

void WebStorageViewController::deleteAll()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    AlertController::confirmDelete(user(), false, this, [weak](bool confirmed) {
        auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
        if (screen && confirmed)
            screen->deleteAllConfirmed();
    });
}

void WebStorageViewController::deleteAllConfirmed()
{
    WebStorage::DataRecords removed;
    // No result set means no search is active, so everything goes. The swap empties m_records at
    // once, and "explicitly" is false here alone: the person did not pick these records one by one
    // or by a search.
    auto found = searchResultIndexPaths();
    if (!found) {
        std::swap(removed, m_records);
        removeRecords(std::move(removed), false);
        return;
    }
    // The records section is the one after the panel's; from the last row so positions hold.
    auto results = *found;
    // With rows 1 and 3 found, 3 is erased first and 1 stays valid. Erasing 1 first would move the
    // old 3 to 2, and the next erase would hit the wrong record.
    std::ranges::sort(results, [](auto& left, auto& right) { return left.row > right.row; });
    for (auto& path : results) {
        // A search keeps the panel's rows among the results; they are no records and must not be
        // used as positions.
        if (path.section == 0 || path.row < 0)
            continue;
        auto position = static_cast<std::size_t>(path.row);
        if (showsCookies() && position < m_records.cookies.size()) {
            removed.cookies.push_back(m_records.cookies[position]);
            m_records.cookies.erase(m_records.cookies.begin() + path.row);
        } else if (!showsCookies() && position < m_records.records.size()) {
            removed.records.push_back(m_records.records[position]);
            m_records.records.erase(m_records.records.begin() + path.row);
        }
    }
    removeRecords(std::move(removed), true);
}

void WebStorageViewController::filterCookie(std::size_t position)
{
    auto* owner = user();
    if (!owner || !showsCookies() || position >= m_records.cookies.size())
        return;
    // The domain is copied before the question is put, as a reload could replace m_records before
    // the answer comes.
    auto domain = m_records.cookies[position].domain();
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    AlertController::confirm(localizedString("Filter"), localizedFormat("FilterForCookie", domain), this, [weak, domain](bool confirmed) {
        auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
        if (!confirmed || !screen || !screen->user())
            return;
        auto& cookies = screen->user()->cookieFilters();
        cookies.addCookieFilter(domain, 0);
        // The new rule is taken to be the last one of collection 0: with four rules after the
        // addition, added is 3. It is already stored when the editor opens, and the edited version
        // later replaces it under the same index.
        int added = cookies.cookieFilterCount(0) - 1;
        auto rule = cookies.cookieFilter(added, 0);
        auto* navigation = screen->navigationController();
        if (!rule || !navigation)
            return;
        navigation->pushViewController(std::make_shared<CollectionDetailViewController>(screen->user(), "CookieFilterGroupEditSettings",
            *rule, nullptr, std::nullopt, [weak, added](const platform::Dictionary& edited) {
                auto screen = std::static_pointer_cast<WebStorageViewController>(weak.lock());
                if (!screen || !screen->user())
                    return;
                screen->user()->cookieFilters().replaceCookieFilter(edited, added, 0);
                screen->reloadSections();
            }));
    });
}

} // namespace vu
