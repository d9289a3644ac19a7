/*
 * Presents the engine's list records as rows, one for each distinct "url", so that a list split
 * into several records shows once. listURLs() defines the row order and recordsOfRow() maps a row
 * back to record positions; reading, removing, replacing and enabling a row go through that
 * mapping. The records stay in the engine, so positions hold only until its lists change.
 * Removing, replacing and enabling reset the procedural filters afterwards. New lists are offered
 * by addActions(), and performAddAction() passes the chosen one to loadFilterList().
 */
#include "screens/filters/StandardFilters.h"

#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/filters/FilterManager.h"
#include "screens/filters/FilterViewActions.h"
#include "foundation/collections/MoveElement.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"

#include <algorithm>

namespace vu {

namespace {

    const std::string* urlOf(const platform::Value& record)
    {
        // Gives null unless the record is a dictionary whose "url" is a text. The pointer leads
        // into the record itself, so it is good only while that record stays unchanged.
        auto* url = record.dictionary() ? platform::find(*record.dictionary(), "url") : nullptr;
        return url ? url->string() : nullptr;
    }

    int recordFilterCount(const platform::Dictionary& record)
    {
        // A stored count wins over the length of "filters". item() relies on this: it puts the sum
        // in "filtersCount" and drops "filters", and the footer reads the sum here.
        if (auto* count = platform::find(record, "filtersCount"); count && count->isInteger())
            return static_cast<int>(count->integerValue());
        if (auto* filters = platform::find(record, "filters"); filters && filters->array())
            return static_cast<int>(filters->array()->size());
        return 0;
    }

    bool isScriptList(const platform::Dictionary& record) { return boolValueForKey("scriptFilter", record, false); }

    // The byte offset where a run of trailing code points that pass the test begins.
    template<typename Test> std::size_t trailingRunStart(std::string_view text, Test&& passes)
    {
        // Walks forward because code points differ in their number of bytes; one that fails the
        // test moves the start behind itself. For "Ads 12" and a number test the start ends at 4,
        // before the "1".
        std::size_t index = 0;
        std::size_t start = 0;
        while (index < text.size()) {
            auto before = index;
            if (!passes(platform::nextCodePoint(text, index)))
                start = index;
            else if (start > before)
                start = before;
        }
        return start;
    }

    std::string_view withoutTrailing(std::string_view text, bool (*test)(char32_t))
    {
        return text.substr(0, trailingRunStart(text, test));
    }

    std::optional<platform::Array> catalogue()
    {
        auto value = PropertyList::load(FilterManager::kCatalogueResourceName, "plist");
        // addActions() takes each element's dictionary without a test, so it depends on the
        // isRecords() check here. An unreadable or unfit resource gives nothing.
        if (!value || !isRecords(*value))
            return std::nullopt;
        return *value->array();
    }

    std::string catalogueText(const platform::Dictionary& entry, std::string_view key)
    {
        auto* value = platform::find(entry, key);
        return value && value->string() ? *value->string() : std::string();
    }

    void complete(const ItemsCollection::AddActionCompletion& completion, std::optional<int> index)
    {
        // A caller may leave the completion empty, so it is tested before the call.
        if (completion)
            completion(index);
    }

} // namespace

namespace {

    std::string_view withoutKindSuffix(std::string_view title)
    {
        for (std::string_view suffix : { " (CSS)", " (Resources)", " (Cookies)" }) {
            if (title.ends_with(suffix))
                return title.substr(0, title.size() - suffix.size());
        }
        return title;
    }

} // namespace

// A part of a split list is titled "Name (Kind), 2/3": its kind stands before the numbering, so
// it goes once the numbering has gone too.
std::string StandardFilters::cleanedTitle(std::string_view title)
{
    title = withoutKindSuffix(title);
    auto copy = withoutTrailing(title, platform::isNumber);
    // Trailing digits alone are no numbering: "Top 10" has no slash before them and is returned
    // with its number.
    if (!copy.ends_with('/'))
        return std::string(title);
    // "Name (CSS), 2/3" is "Name (CSS), 2/" here; it loses the slash, the 2, the space and the
    // comma in turn, and the last suffix test leaves "Name".
    copy.remove_suffix(1);
    copy = withoutTrailing(copy, platform::isNumber);
    copy = withoutTrailing(copy, platform::isWhitespaceOrNewline);
    if (copy.ends_with(','))
        copy.remove_suffix(1);
    return std::string(withoutKindSuffix(copy));
}

std::pair<std::vector<std::string>, std::vector<std::string>> StandardFilters::listURLs() const
{
    // The order of first appearance decides the rows. Addresses A, B, A give the distinct list A,
    // B and the full list A, B, A; a record without a text "url" is in neither and so has no row.
    std::vector<std::string> distinct;
    std::vector<std::string> all;
    for (auto& record : engine().listCollections()) {
        auto* url = urlOf(record);
        if (!url)
            continue;
        all.push_back(*url);
        if (std::ranges::find(distinct, *url) == distinct.end())
            distinct.push_back(*url);
    }
    return { std::move(distinct), std::move(all) };
}

std::vector<int> StandardFilters::recordsOfRow(int row) const
{
    auto distinct = listURLs().first;
    if (row < 0 || row >= std::ssize(distinct))
        return {};
    // With addresses A, B, A, row 0 gives positions 0 and 2, in rising order; removeItem() counts
    // on that order.
    std::vector<int> positions;
    auto& lists = engine().listCollections();
    for (int position = 0; position < std::ssize(lists); ++position) {
        if (auto* url = urlOf(lists[position]); url && *url == distinct[row])
            positions.push_back(position);
    }
    return positions;
}

int StandardFilters::count() const { return static_cast<int>(listURLs().first.size()); }

std::optional<platform::Dictionary> StandardFilters::item(int index) const
{
    int rows = count();
    if (rows == 0 || index < 0)
        return std::nullopt;
    // An index past the end shows the last row. The row was counted from the same records, so at
    // least one position comes back and front() is valid.
    auto positions = recordsOfRow(std::min(index, rows - 1));
    auto& lists = engine().listCollections();
    // A copy, so the cleaned title and the sum don't reach the engine's record. Other fields, such
    // as "enabled", come from the first part alone; parts with 300 and 120 rules show 420.
    auto row = *lists[positions.front()].dictionary();
    int total = 0;
    for (auto position : positions)
        total += recordFilterCount(*lists[position].dictionary());
    if (auto* title = platform::find(row, "title"); title && title->string())
        row["title"] = cleanedTitle(*title->string());
    row["filtersCount"] = total;
    row.erase("filters");
    return row;
}

void StandardFilters::resetProceduralFilters() { engine().resetProceduralFilters(); }

void StandardFilters::removeItem(int index)
{
    auto positions = recordsOfRow(index);
    // Goes from the back, because removing position 0 first would shift the record at 2 to 1 and
    // the next removal would miss it.
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        engine().removeFilterGroup(*position, FilterCollectionKind::lists);
        resetProceduralFilters();
    }
}

void StandardFilters::moveItem(int from, int to)
{
    auto distinct = listURLs().first;
    moveElement(distinct, from, to);
    engine().moveFilterList(distinct);
}

void StandardFilters::replaceItem(int index, const platform::Dictionary& edited, bool, bool)
{
    auto& filters = engine();
    // The positions are fetched once, before the loop: a changed "url" on the first part would
    // otherwise take it out of the row and alter what the index means.
    for (auto position : recordsOfRow(index)) {
        auto record = *filters.listCollections()[position].dictionary();
        bool changed = false;
        // Only four fields are taken over, and only with the right type. A row from item() carries
        // the sum of all parts and no "filters", so storing it whole would overwrite each part's
        // own count and lose its rules.
        auto take = [&](std::string_view key, bool (platform::Value::*isType)() const) {
            auto* value = platform::find(edited, key);
            if (!value || !(value->*isType)())
                return;
            auto* current = platform::find(record, key);
            if (!current || *current != *value) {
                record.insert_or_assign(std::string(key), *value);
                changed = true;
            }
        };
        take("url", &platform::Value::isString);
        take("updateInterval", &platform::Value::isInteger);
        take("enabled", &platform::Value::isBoolean);
        take("title", &platform::Value::isString);
        if (!changed)
            continue;
        filters.replaceFilterList(position, std::move(record));
        resetProceduralFilters();
    }
}

void StandardFilters::setEnabled(int index, bool all, bool enabled)
{
    auto& filters = engine();
    if (all) {
        // The row index is ignored here: a single engine call with the all flag set replaces the
        // loop over positions.
        filters.setCollectionEnabled(0, true, enabled, FilterCollectionKind::lists);
        resetProceduralFilters();
        return;
    }
    for (auto position : recordsOfRow(index)) {
        filters.setCollectionEnabled(position, false, enabled, FilterCollectionKind::lists);
        resetProceduralFilters();
    }
}

std::shared_ptr<CollectionCell> StandardFilters::makeCell(const platform::Dictionary& row, int)
{
    auto count = isScriptList(row) ? 1 : recordFilterCount(row);
    return FilterCheckItemCell::make(titleOf(row), "(" + std::to_string(count) + ")", isCheckedRecord(row));
}

std::optional<std::string> StandardFilters::footerText(std::string_view key, std::optional<int> index) const
{
    auto row = item(index.value_or(0));
    if (!row)
        return std::nullopt;
    if (key == "numberFilters")
        return localizedString("NumberRulesInList") + std::to_string(isScriptList(*row) ? 1 : recordFilterCount(*row));
    if (key != "lastUpdate")
        return std::nullopt;
    if (isScriptList(*row)) {
        auto* description = platform::find(*row, "description");
        return description && description->string() ? std::optional(*description->string()) : std::nullopt;
    }
    auto* updated = platform::find(*row, "lastUpdate");
    // The time has to be stored as a real number, in seconds from the reference date; another type
    // gives no footer.
    if (!updated || !updated->isReal())
        return std::nullopt;
    auto text = localizedString("LastFilterUpdate")
        + shortDateTimeText(platform::Date::fromTimeIntervalSinceReferenceDate(updated->realValue()));
    if (auto* info = platform::find(*row, "info"); info && info->array() && !info->array()->empty()) {
        // One break here and one before each line set the info off by a blank line.
        text += "\n";
        for (auto& line : *info->array())
            text += "\n" + std::string(line.stringValue());
    }
    return text;
}

std::vector<platform::Dictionary> StandardFilters::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    if (!key || *key == "addStandardFilter") {
        std::vector<platform::Dictionary> entries;
        for (auto& element : catalogue().value_or(platform::Array {})) {
            auto& entry = *element.dictionary();
            platform::Dictionary action { { "title", catalogueText(entry, "title") + "\n" + catalogueText(entry, "info") },
                { "url", catalogueText(entry, "url") }, { "key", "loadFilterList" } };
            // The "filter" text goes along only when a key was asked for; performAddAction() takes
            // a missing one as the empty pattern.
            if (key)
                action["filter"] = catalogueText(entry, "filter");
            entries.push_back(std::move(action));
        }
        return entries;
    }
    if (*key == "addStandardFilterByURL") {
        return { { { "title", localizedString("LoadFilterByURL") }, { "key", "loadFilterByURL" }, { "icon", "plus.circle" } },
            {},
            { { "title", localizedString("EasyListPage") }, { "url", kEasyListPage }, { "key", "openWebSite" }, { "icon", "globe" } },
            { { "title", localizedString("AdBlockPlusPage") }, { "url", kAdblockPlusListsPage }, { "key", "openWebSite" },
                { "icon", "globe" } } };
    }
    if (*key == "updateFilterList")
        return { { { "title", localizedString("UpdatingFilter") }, { "key", "updateFilterList" } } };
    return {};
}

void StandardFilters::performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    performAddAction(index, action, {}, nullptr, std::move(completion));
}

void StandardFilters::performAddAction(std::optional<int> index, const platform::Dictionary& action,
    const platform::PopoverSource&,
    platform::ViewController* presenter, AddActionCompletion completion)
{
    auto key = actionKey(action);
    auto* urlText = platform::find(action, "url");
    // An action without a text key compares unequal to the names below and ends at the last line,
    // which completes without an index.
    if (key == "loadFilterList") {
        auto url = urlText && urlText->string() ? platform::URL::create(*urlText->string()) : std::nullopt;
        if (!url || !url->scheme())
            return;
        auto* title = platform::find(action, "title");
        auto* pattern = platform::find(action, "filter");
        return loadFilterList(*url, title && title->string() ? std::optional(*title->string()) : std::nullopt,
            pattern && pattern->string() ? *pattern->string() : std::string(), presenter, std::move(completion));
    }
    if (key == "loadFilterByURL") {
        // The question is answered later, when this collection may be gone, so it is reached
        // through the weak anchor. A refusal, an address without a scheme or a lost collection
        // completes without an index.
        auto weak = weakAnchor();
        AlertController::askForText(localizedString("Filter"), localizedString("EnterFilterURLMessage"), std::nullopt, false, false, presenter,
            [weak, presenter, completion](bool confirmed, std::optional<std::string> text) {
                auto url = confirmed && text ? platform::URL::create(*text) : std::nullopt;
                auto anchor = weak.lock();
                if (!url || !url->scheme() || !anchor)
                    return complete(completion, std::nullopt);
                static_cast<StandardFilters*>(*anchor)->loadFilterList(*url, url->lastPathComponent(), {}, presenter, completion);
            });
        return;
    }
    if (key == "openWebSite") {
        auto url = urlText && urlText->string() ? platform::URL::create(*urlText->string()) : std::nullopt;
        if (url && presenter) {
            // The window is found through the presenter, so this comes before the dismissal, which
            // happens even when no window is found.
            if (auto* window = dynamic_cast<ShellPane*>(browserViewController(*presenter)))
                window->openURL(WebURL(*url));
            presenter->dismiss(true);
        }
        return complete(completion, std::nullopt);
    }
    if (key == "updateFilterList") {
        auto positions = recordsOfRow(index.value_or(0));
        if (positions.empty())
            return;
        engine().updateFilterList(positions.front(), true, presenter, [completion] { complete(completion, std::nullopt); });
        return;
    }
    complete(completion, std::nullopt);
}

void StandardFilters::loadFilterList(const platform::URL& url, std::optional<std::string> title, std::string pattern,
    platform::ViewController* presenter, AddActionCompletion completion)
{
    auto& filters = engine();
    auto weak = weakAnchor();
    // A file needs no download, so no progress is shown. The completion gets the last row's index,
    // 3 for four distinct addresses, or -1 if the collection has gone meanwhile.
    if (url.isFileURL()) {
        filters.addFilterListRecord(url, std::move(title), std::move(pattern), [weak, completion](bool) {
            auto anchor = weak.lock();
            complete(completion, anchor ? static_cast<StandardFilters*>(*anchor)->count() - 1 : -1);
        });
        return;
    }
    filters.showProgress(localizedString("DownloadingFilter"), presenter);
    std::weak_ptr<platform::Responder> weakPresenter;
    if (presenter)
        weakPresenter = presenter->weak_from_this();
    // The callback holds the user, not this collection, so a finished download is still reported
    // after the collection has gone. Once the user is gone it completes without an index; a
    // vanished presenter is passed on as null.
    filters.downloadFilterList(url, std::move(title), 0, true,
        [weak = user()->weakUser(), weakPresenter, completion](bool imported) {
            auto anchor = weak.lock();
            if (!anchor)
                return complete(completion, std::nullopt);
            auto presenter = std::static_pointer_cast<platform::ViewController>(weakPresenter.lock());
            (*anchor)->filters().reportListDownload(
                imported,
                [completion](int index, bool failed) { complete(completion, failed ? std::nullopt : std::optional(index)); },
                presenter.get());
        });
}

} // namespace vu
