#include "models/bookmarks/History.h"

#include "foundation/rules/DictionaryValues.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/HTMLTagReader.h"
#include "foundation/text/TextDecoding.h"
#include "models/bookmarks/BookmarkItems.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace vu {

// The index is built from a snapshot of the records; what changed them since is played over it,
// in order, before it answers.
struct History::SuggestionIndexBuild {
    const History* history { nullptr };
    // An added record, or the position of a removed one.
    std::vector<std::variant<platform::Dictionary, std::size_t>> changes;
};

// A history page read: the history it makes, with the records it was merged into.
struct History::ImportedHistory {
    // The page was read as history: text, and a link with a date.
    bool isRead { false };
    RecordList records;
};

namespace {

    constexpr std::string_view kDefaultDayKey = "historyDefaultDay";
    constexpr std::string_view kHistoryMeta
        = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n";
    // A day is never longer than 25 hours: a date this far after a day's start lies in a later day.
    constexpr double kMoreThanADay = 36 * 3600;

    double entryDate(const platform::Dictionary& record)
    {
        double date = dictionaryDouble("date", record, 0);
        return std::isfinite(date) ? date : 0;
    }

    const std::string* storedAddress(const platform::Value& record) { return HistoryAddressIndex::addressOf(record); }

    bool isHistoryPageName(std::string_view name)
    {
        return name.empty() || platform::asciiLowercased(name).find(".htm") != std::string::npos;
    }

    struct ImportedVisit {
        std::string url;
        std::string title;
        double date { 0 };
    };

    // How many links are read between two asks whether the reading is given up.
    constexpr std::size_t kLinksBetweenAsks = 4096;

    // The links of a history page: each "<a " with an address and a date, and the text after it;
    // none once the reading is given up.
    std::vector<ImportedVisit> readHistoryLinks(std::string_view text, const std::function<bool()>& isGivenUp)
    {
        std::vector<ImportedVisit> visits;
        constexpr std::string_view kLinkStart = "<a ";
        std::size_t start = 0;
        for (std::size_t read = 0; start <= text.size(); ++read) {
            if (isGivenUp && read % kLinksBetweenAsks == 0 && isGivenUp())
                return {};
            auto next = text.find(kLinkStart, start);
            auto piece = text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
            start = next == std::string_view::npos ? text.size() + 1 : next + kLinkStart.size();
            auto link = std::string(kLinkStart) + std::string(piece);
            auto tag = parseHTMLTag(link, 0, HTMLEntityPasses::once);
            if (!tag)
                continue;
            auto href = tag->attributes.find("href");
            auto date = tag->attributes.find("date");
            if (href == tag->attributes.end() || date == tag->attributes.end())
                continue;
            auto seconds = numberFromText(date->second);
            if (!seconds)
                continue;
            auto title = readHTMLText(link, tag->endPosition, HTMLEntityPasses::once);
            auto url = platform::URL::create(href->second);
            if (!url || url->scheme() == "about")
                continue;
            visits.push_back({ url->absoluteString(), std::move(title.text), *seconds });
        }
        return visits;
    }

} // namespace

// MARK: Loading

std::optional<platform::Array> History::convertStoredValue(const platform::Value& value) const
{
    auto days = ItemsCollection::convertStoredValue(value);
    if (!days)
        return std::nullopt;
    platform::Array entries;
    for (const auto& day : *days) {
        if (auto* childs = childsOf(*day.dictionary()))
            entries.insert(entries.end(), childs->begin(), childs->end());
    }
    return entries;
}

History::~History()
{
    if (m_addressIndexBuild)
        m_addressIndexBuild->cancel();
}

void History::didReplaceItems()
{
    m_daysData.reset();
    restartSuggestionIndex();
    indexAddresses();
}

// MARK: Readiness

void History::whenReady(std::function<void()> function)
{
    if (!isLoaded()) {
        whenLoaded([this, function = std::move(function)]() mutable { whenReady(std::move(function)); });
        return;
    }
    if (m_addressIndexBuild) {
        m_visitsWaitingForTheIndex.push_back(std::move(function));
        return;
    }
    function();
}

void History::takeInWaitingVisits()
{
    // Taking in the records runs what waited for them; what then waits for the index runs with it.
    (void)items();
    if (auto build = m_addressIndexBuild)
        build->complete();
}

void History::flushStore()
{
    // The visits that wait for an import are made on the history as it was before it.
    giveUpImport();
    // Without a visit waiting, a history still read has nothing to save: it is not read for it.
    if (m_waitingVisitCount > 0)
        takeInWaitingVisits();
    flush();
}

void History::restoreBackup()
{
    // What was visited before is what the backup undoes.
    takeInWaitingVisits();
    ItemsCollection::restoreBackup();
}

void History::indexAddresses()
{
    if (auto build = std::exchange(m_addressIndexBuild, nullptr))
        build->cancel();
    m_addressChanges.clear();
    if (items().size() < kAddressIndexOnAWorker) {
        m_addressChunks.rebuild(items());
        runVisitsWaitingForTheIndex();
        return;
    }
    // The table goes to the worker, which fills it anew where it has the size the records need.
    auto index = std::make_shared<HistoryAddressIndex>(std::exchange(m_addressChunks, {}));
    m_addressIndexBuild = platform::WorkerTask::dispatch([index, records = itemsSnapshot()] { index->rebuild(records); },
        [anchor = weakAnchor(), index] {
            if (auto collection = anchor.lock())
                static_cast<History*>(*collection)->finishIndexingAddresses(std::move(*index));
        }, platform::WorkerPool::AtProcessEnd::letGo);
}

const HistoryAddressIndex& History::addressIndexNow()
{
    takeInWaitingVisits();
    return m_addressChunks;
}

void History::finishIndexingAddresses(HistoryAddressIndex index)
{
    m_addressIndexBuild.reset();
    m_addressChunks = std::move(index);
    for (const auto& change : std::exchange(m_addressChanges, {}))
        changeAddressIndex(change);
    runVisitsWaitingForTheIndex();
}

void History::runVisitsWaitingForTheIndex()
{
    auto anchor = weakAnchor();
    for (auto& visit : std::exchange(m_visitsWaitingForTheIndex, {})) {
        if (anchor.expired())
            return;
        visit();
    }
}

int History::historyLimit() const { return limitSetting("historySize"); }

// MARK: Changes

void History::changed() { m_daysData.reset(); }

std::vector<std::size_t> History::positionsOfURL(std::string_view url)
{
    std::vector<std::size_t> positions;
    for (auto id : addressIndexNow().chunks(HistoryAddressIndex::hashOf(url))) {
        auto chunk = items().chunkPositions(id);
        if (!chunk)
            continue;
        auto record = items().begin() + static_cast<std::ptrdiff_t>(chunk->first);
        for (auto position = chunk->first; position < chunk->second; ++position, ++record) {
            auto* address = storedAddress(*record);
            if (address && *address == url && std::ranges::find(positions, position) == positions.end())
                positions.push_back(position);
        }
    }
    std::ranges::sort(positions);
    return positions;
}

std::optional<int> History::positionOfURL(std::string_view url)
{
    auto positions = positionsOfURL(url);
    if (positions.empty())
        return std::nullopt;
    return static_cast<int>(positions.front());
}

void History::rememberAddress(std::size_t position)
{
    if (auto* address = storedAddress(items()[position]))
        changeAddressIndex({ true, HistoryAddressIndex::hashOf(*address), items().chunkIdAt(position) });
}

void History::forgetAddress(std::size_t position)
{
    if (auto* address = storedAddress(items()[position]))
        changeAddressIndex({ false, HistoryAddressIndex::hashOf(*address), items().chunkIdAt(position) });
}

// A change made while a worker builds the index is played over it once it is done: the entries
// keep their chunks, whose ids the records it was built from share.
void History::changeAddressIndex(const AddressChange& change)
{
    if (m_addressIndexBuild)
        m_addressChanges.push_back(change);
    else if (change.isAdded)
        m_addressChunks.add(change.hash, change.chunk);
    else
        m_addressChunks.remove(change.hash, change.chunk);
}

void History::removeAt(int position)
{
    if (position < 0 || position >= count())
        return;
    forgetAddress(static_cast<std::size_t>(position));
    auto& records = mutableItems();
    records.erase(records.begin() + position);
    if (m_suggestionIndex)
        m_suggestionIndex->remove(static_cast<std::size_t>(position));
    else if (m_suggestionIndexBuild)
        m_suggestionIndexBuild->changes.emplace_back(static_cast<std::size_t>(position));
    setNeedsSave(true, false);
}

void History::append(platform::Dictionary record)
{
    auto prepared = prepareItem(record);
    if (m_suggestionIndex)
        m_suggestionIndex->append(prepared);
    else if (m_suggestionIndexBuild)
        m_suggestionIndexBuild->changes.emplace_back(prepared);
    mutableItems().emplace_back(std::move(prepared));
    rememberAddress(items().size() - 1);
    setNeedsSave(true, false);
}

void History::trimToLimit()
{
    auto excess = count() - historyLimit();
    if (excess <= 0)
        return;
    if (excess == 1) {
        removeAt(0);
        return;
    }
    // The limit was lowered: the oldest entries go at once, and what is kept about the rest is
    // worked out anew (the suggestion index on a worker).
    auto& records = mutableItems();
    records.erase(records.begin(), records.begin() + excess);
    didReplaceItems();
    setNeedsSave(true, false);
}

void History::appendItem(const platform::Dictionary& record)
{
    if (historyLimit() < 1)
        return;
    auto* url = platform::find(record, "url");
    auto existing = url && url->isString() ? positionOfURL(*url->string())
                                           : indexOfItem(url ? *url : platform::Value::null(), "url");
    if (existing)
        removeAt(*existing);
    append(record);
    trimToLimit();
    changed();
}

void History::addVisit(
    const std::optional<platform::URL>& url, std::string_view title, std::optional<platform::Date> date)
{
    if (!url || url->scheme() == "about")
        return;
    if (!isReady()) {
        ++m_waitingVisitCount;
        whenReady([this, url, title = std::string(title), date = date.value_or(platform::Date::now())] {
            --m_waitingVisitCount;
            addVisit(url, title, date);
        });
        return;
    }
    const auto& address = url->absoluteString();
    auto existing = positionOfURL(address);
    if (existing)
        removeAt(*existing);
    if (historyLimit() < 1) {
        if (existing)
            changed();
        return;
    }
    // A second entry of the address, which a file of an earlier version may hold.
    if (auto again = positionOfURL(address))
        removeAt(*again);
    auto time = date.value_or(platform::Date::now()).timeIntervalSinceReferenceDate();
    append({ { "url", platform::Value(address) }, { "title", platform::Value(title) },
        { "date", platform::Value(time) } });
    trimToLimit();
    changed();
}

void History::removeURL(std::string_view url)
{
    auto existing = positionOfURL(url);
    if (!existing)
        return;
    removeAt(*existing);
    changed();
}

void History::removeItem(int position)
{
    removeAt(position);
    changed();
}

void History::removeAllItems()
{
    // Visits made before are gone with the rest.
    takeInWaitingVisits();
    setItems({});
    setNeedsSave(true, false);
    changed();
}

// MARK: Days

const std::vector<History::Day>& History::buildDayIndex()
{
    if (m_daysData)
        return *m_daysData;
    auto zone = platform::TimeZone::current();
    auto locale = platform::Locale::current();
    std::vector<Day> days;
    std::optional<Day> running;
    platform::Date nextDayStart;
    auto element = items().end();
    for (int position = count() - 1; position >= 0; --position) {
        auto* record = (--element)->dictionary();
        auto date = platform::Date::fromTimeIntervalSinceReferenceDate(record ? entryDate(*record) : 0);
        bool isSameDay = running && date >= running->start && date < nextDayStart;
        if (!isSameDay) {
            if (running)
                days.push_back(std::move(*running));
            auto start = zone.startOfDay(date);
            nextDayStart = zone.startOfDay(start.addingTimeInterval(kMoreThanADay));
            using Style = platform::DateFormatterStyle;
            running
                = Day { platform::localizedString(start, Style::mediumStyle, Style::none, locale, zone), start, {} };
        }
        running->positions.push_back(position);
    }
    if (running)
        days.push_back(std::move(*running));
    m_daysData = std::move(days);
    return *m_daysData;
}

std::vector<std::pair<std::string, platform::Date>> History::days()
{
    std::vector<std::pair<std::string, platform::Date>> list;
    for (const auto& day : buildDayIndex())
        list.emplace_back(day.title, day.start);
    return list;
}

History::Entry History::entryAt(int position) const
{
    auto blank = Entry { WebURL(*platform::URL::create("about:blank")), {}, 0 };
    if (position < 0 || position >= count())
        return blank;
    auto* record = items()[static_cast<std::size_t>(position)].dictionary();
    if (!record)
        return blank;
    auto* url = platform::find(*record, "url");
    auto webURL = url && url->isString() ? WebURL::create(*url->string()) : std::nullopt;
    if (!webURL)
        return blank;
    return { std::move(*webURL), std::string(nodeText(*record, "title")), entryDate(*record) };
}

std::optional<std::pair<std::string, std::vector<History::Entry>>> History::entriesOfDay(int day)
{
    const auto& index = buildDayIndex();
    if (day < 0 || day >= static_cast<int>(index.size()))
        return std::nullopt;
    const auto& found = index[static_cast<std::size_t>(day)];
    std::vector<Entry> entries;
    for (int position : found.positions)
        entries.push_back(entryAt(position));
    return std::pair { found.title, std::move(entries) };
}

void History::removeEntry(int entry, int day)
{
    const auto& index = buildDayIndex();
    if (day < 0 || day >= static_cast<int>(index.size()))
        return;
    const auto& positions = index[static_cast<std::size_t>(day)].positions;
    if (entry < 0 || entry >= static_cast<int>(positions.size()))
        return;
    removeItem(positions[static_cast<std::size_t>(entry)]);
}

bool History::removeVisit(const WebURL& url, double date)
{
    auto positions = positionsOfURL(url.absoluteString());
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        if (auto* record = items()[*position].dictionary(); record && entryDate(*record) == date) {
            removeItem(static_cast<int>(*position));
            return true;
        }
    }
    if (!positions.empty())
        return false;
    // An address stored in another spelling of the same URL (by an earlier version) is found by its form.
    for (int position = count() - 1; position >= 0; --position) {
        auto* record = items()[static_cast<std::size_t>(position)].dictionary();
        if (!record || entryDate(*record) != date)
            continue;
        auto stored = WebURL::create(nodeText(*record, "url"));
        if (stored && stored->absoluteString() == url.absoluteString()) {
            removeItem(position);
            return true;
        }
    }
    return false;
}

std::optional<int> History::defaultDayIndex()
{
    auto* owner = user();
    if (!owner)
        return std::nullopt;
    double remembered = doubleFromValue(owner->settings().valueForKey(kDefaultDayKey), 0);
    if (remembered == 0)
        return std::nullopt;
    const auto& index = buildDayIndex();
    for (std::size_t day = 0; day < index.size(); ++day) {
        if (index[day].start.timeIntervalSinceReferenceDate() == remembered)
            return static_cast<int>(day);
    }
    return std::nullopt;
}

void History::setDefaultDay(std::optional<int> day)
{
    auto* owner = user();
    if (!owner)
        return;
    const auto& index = buildDayIndex();
    if (!day || *day < 0 || *day >= static_cast<int>(index.size())) {
        owner->settings().setValue(platform::Value(), kDefaultDayKey);
        return;
    }
    owner->settings().setValue(
        platform::Value(index[static_cast<std::size_t>(*day)].start.timeIntervalSinceReferenceDate()), kDefaultDayKey);
}

// MARK: Export and import

std::optional<platform::Data> History::exportData() const
{
    auto& self = const_cast<History&>(*this);
    std::string html;
    html += kHistoryMeta;
    html += kHistoryMeta;
    html += "<title>Viduv Vidazi History</title>\r\n<body>\r\n<h1>Viduv Vidazi History</h1>\r\n";
    for (const auto& day : self.buildDayIndex()) {
        html += fmt::format("<h2>{}</h2>\r\n<ul>\r\n", escapingHTML(day.title, HTMLApostrophe::kept));
        for (int position : day.positions) {
            auto entry = entryAt(position);
            auto seconds = integerFromReal(entry.date).value_or(0);
            html += fmt::format("<li><a date=\"{}\" href=\"{}\">{}</a>\r\n", seconds,
                escapingHTML(entry.url.absoluteString(), HTMLApostrophe::kept),
                escapingHTML(entry.title, HTMLApostrophe::kept));
        }
        html += "</ul>\r\n";
    }
    html += "</body>\r\n";
    return platform::Data(html.begin(), html.end());
}

bool History::importItems(const platform::Data* data, std::string_view name, bool merge)
{
    if (!isHistoryPageName(name) || !data)
        return false;
    auto imported = readImport(*data, merge ? itemsSnapshot() : RecordList {}, historyLimit());
    if (!imported.isRead)
        return false;
    takeImport(std::move(imported));
    return true;
}

void History::startImport(platform::Data data, std::string_view name, bool merge, ImportCompletion completion)
{
    if (!isHistoryPageName(name)) {
        if (completion)
            completion(false);
        return;
    }
    // A merge starts from the records with the visits made before it; visits made while the page is
    // read wait for it.
    whenReady([this, data = std::move(data), merge, completion = std::move(completion)]() mutable {
        auto imported = std::make_shared<ImportedHistory>();
        prepareItemsOnAWorker(
            [imported, data = std::move(data), kept = merge ? itemsSnapshot() : RecordList {}, limit = historyLimit(),
                anchor = weakAnchor()] {
                // A quit gives the import up, and does not wait for the rest of a long page.
                *imported = readImport(data, kept, limit, [&anchor] { return anchor.expired() || platform::isProcessQuitting(); });
            },
            [this, imported, completion] {
                bool isRead = imported->isRead;
                if (isRead)
                    takeImport(std::move(*imported));
                if (completion)
                    completion(isRead);
            },
            IncomingItems::import);
    });
}

// Touches nothing but its arguments: it runs on a worker.
History::ImportedHistory History::readImport(
    const platform::Data& data, const RecordList& kept, int limit, const std::function<bool()>& isGivenUp)
{
    // A page that is UTF-8, as exported pages are, is read where it lies, after a check that asks for
    // a give-up between its parts; only another encoding is converted.
    auto isUTF8 = platform::isValidUTF8(data, isGivenUp);
    if (!isUTF8)
        return {};
    std::optional<std::string> converted;
    if (!*isUTF8) {
        converted = decodeText(data, platform::TextEncoding::utf8());
        if (!converted)
            return {};
    }
    auto text = converted ? std::string_view(*converted) : std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
    auto visits = readHistoryLinks(text, isGivenUp);
    // A page without a link replaces nothing.
    if (visits.empty())
        return {};

    auto records = kept.toArray();
    if (limit >= 1) {
        std::unordered_set<std::string_view> known;
        for (const auto& record : records) {
            if (auto* address = storedAddress(record))
                known.emplace(*address);
        }
        // A later visit of an address replaces an earlier one, as visiting it again does.
        std::unordered_map<std::string_view, std::size_t> lastVisit;
        for (std::size_t index = 0; index < visits.size(); ++index) {
            if (!known.contains(visits[index].url))
                lastVisit[visits[index].url] = index;
        }
        known.clear();
        for (std::size_t index = 0; index < visits.size(); ++index) {
            auto found = lastVisit.find(visits[index].url);
            if (found == lastVisit.end() || found->second != index)
                continue;
            auto& visit = visits[index];
            records.emplace_back(platform::Dictionary { { "url", platform::Value(visit.url) },
                { "title", platform::Value(std::move(visit.title)) }, { "date", platform::Value(visit.date) } });
        }
        // The oldest by position go past the limit, as visits made one by one would push them out.
        if (records.size() > static_cast<std::size_t>(limit))
            records.erase(records.begin(), records.end() - limit);
    }

    if (isGivenUp && isGivenUp())
        return {};
    // By date, the earlier position first among equal dates: each record's date is read once, and
    // the records move into their places.
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        auto* record = records[index].dictionary();
        order.emplace_back(record ? entryDate(*record) : 0, index);
    }
    std::ranges::sort(order);
    platform::Array sorted;
    sorted.reserve(records.size());
    for (const auto& [date, index] : order)
        sorted.push_back(std::move(records[index]));
    return { .isRead = true, .records = RecordList(std::move(sorted)) };
}

void History::takeImport(ImportedHistory imported)
{
    setItems(std::move(imported.records));
    setNeedsSave(true, false);
    changed();
}

// MARK: Suggestions

ItemsCollection::SuggestionSearch History::makeSuggestionSearch() const
{
    if (m_suggestionIndex && m_suggestionIndex->size() == static_cast<std::size_t>(count()))
        return m_suggestionIndex->makeSearch(itemsSnapshot());
    // Out of step (a change that bypassed it): built again like the first.
    dropSuggestionIndex();
    startSuggestionIndexBuild();
    return ItemsCollection::makeSuggestionSearch();
}

void History::startSuggestionIndexBuild() const
{
    if (m_suggestionIndexBuild)
        return;
    auto build = std::make_shared<SuggestionIndexBuild>();
    build->history = this;
    m_suggestionIndexBuild = build;
    // The worker holds the build weakly: a history replaced or gone meanwhile drops it.
    std::weak_ptr<SuggestionIndexBuild> weakBuild = build;
    platform::WorkerPool::shared().dispatch([weakBuild, records = itemsSnapshot()] {
        if (weakBuild.expired())
            return;
        auto index = std::make_shared<HistorySuggestionIndex>();
        index->rebuild(records);
        platform::RunLoop::main().post([weakBuild, index] {
            auto build = weakBuild.lock();
            if (!build || build->history->m_suggestionIndexBuild != build)
                return;
            build->history->installSuggestionIndex(std::move(*index));
        });
    });
}

void History::installSuggestionIndex(HistorySuggestionIndex index) const
{
    auto build = std::move(m_suggestionIndexBuild);
    for (auto& change : build->changes) {
        if (auto* record = std::get_if<platform::Dictionary>(&change))
            index.append(*record);
        else
            index.remove(std::get<std::size_t>(change));
    }
    if (index.size() != static_cast<std::size_t>(count())) {
        startSuggestionIndexBuild();
        return;
    }
    m_suggestionIndex = std::move(index);
}

// An index of a million pages held the main loop for tens of milliseconds as it was freed.
void History::dropSuggestionIndex() const
{
    if (!m_suggestionIndex)
        return;
    platform::WorkerPool::letGo(std::move(*m_suggestionIndex));
    m_suggestionIndex.reset();
}

// The records were replaced or reordered: an index in use is built anew from them, off the main
// loop; one never asked for waits for the first search.
void History::restartSuggestionIndex()
{
    bool wasInUse = m_suggestionIndex || m_suggestionIndexBuild;
    dropSuggestionIndex();
    m_suggestionIndexBuild.reset();
    if (wasInUse)
        startSuggestionIndexBuild();
}

} // namespace vu
