// Subscribed lists: downloading them with the progress alert, bringing them up to date, and the
// script lists that ship with the app.

#include "models/filters/FilterManager.h"

#include "models/filters/FilterListFile.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDataTask.h"
#include "platform/net/URLError.h"
#include "platform/foundation/TerminalText.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"

#include <fmt/format.h>

#include <set>

namespace vu {

namespace {

    // Keeps subscribed lists up to date and serves the script lists found in the resource bundle.
    // Updates, whether one list is asked for or all due ones, pass through updateList, which reads
    // the list's record in m_listCollections, decides if it is due and has downloadFilterList
    // fetch it and hand the body to readList. An oversized download leaves its message in
    // m_importFailure, which reportListDownload shows once the progress alert is gone. Script
    // lists are records in the same m_listCollections, but their code is read from the bundle each
    // time an address is matched.
    constexpr std::string_view kAutomaticUpdatePrefix = "_abp_";
    constexpr double kSecondsPerDay = 86400;
    // The parts a large list was cut into differ from the list's own id only after these.
    constexpr std::array<std::string_view, 4> kPartMarkers { " (Resources)", " (CSS)", " (Cookies)", ", " };

    // The pointer is borrowed from the record: use or copy the text before the record is replaced.
    const std::string* listTextMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

    // Each marker cuts whatever the earlier ones left, so "_abp_x (CSS), 2" becomes "_abp_x" and
    // ", " then finds nothing more. An id without a marker comes back whole.
    std::string subscriptionKey(std::string identifier)
    {
        for (auto marker : kPartMarkers) {
            if (auto found = identifier.find(marker); found != std::string::npos)
                identifier.resize(found);
        }
        return identifier;
    }

    // Only an HTTP answer has a status to judge: 200 to 299 passes, 304 or 404 does not. A null or
    // non-HTTP response passes too, so the caller must also check that a body came.
    bool isSuccessfulAnswer(const platform::URLResponse* response)
    {
        auto* http = response ? response->httpResponse() : nullptr;
        return !http || (http->statusCode() >= 200 && http->statusCode() < 300);
    }

} // namespace

void FilterManager::showProgress(std::string title, platform::ViewController* presenter)
{
    m_progress.show(std::move(title), presenter, [weak = weakManager()] {
        if (auto* manager = lock(weak))
            manager->hideProgress();
    });
}

void FilterManager::hideProgress(Completion completion) { m_progress.hide(std::move(completion)); }

// An unusable answer ends in completion(false); otherwise readList takes over the completion. If
// the manager is gone when the answer arrives, the completion is not called.
void FilterManager::downloadFilterList(const platform::URL& address, std::optional<std::string> title,
    int updateInterval, bool readExpiry, BoolCompletion completion)
{
    platform::URLRequest request(
        address, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kDownloadTimeout);
    // The rules decide what pages may load: they arrive as encrypted as their address promised.
    request.setRefusesInsecureRedirects(true);
    // A server that sends without end must not fill the memory.
    request.setMaximumBodySize(m_maximumListDownloadSize);
    // A message left by an earlier download would otherwise be shown for this one's failure.
    m_importFailure.reset();
    auto task = platform::URLSession::shared()->dataTask(std::move(request),
        [weak = weakManager(), address, title = std::move(title), updateInterval, readExpiry,
            completion = std::move(completion)](std::optional<platform::Data> body,
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Error> error) {
            auto* manager = lock(weak);
            if (!manager)
                return;
            if (error && platform::isURLError(*error, platform::URLErrorCode::DataLengthExceedsMaximum)) {
                manager->m_importFailure = localizedFormat("FilterListTooLarge#", address.absoluteString());
                fmt::print("FilterManager: the list at \"{}\" is not imported: it holds more than {} bytes\n",
                    platform::terminalSafe(address.absoluteString()), manager->m_maximumListDownloadSize);
            }
            // An error page is no list: it fails like a broken connection. So does a property
            // list: a subscription brings list text, never a whole filter setup.
            if (!body || !isSuccessfulAnswer(response.get()) || isPropertyListData(*body)) {
                if (completion)
                    completion(false);
                return;
            }
            manager->readList(std::move(*body),
                listReaderOptions(address.lastPathComponent(), address, title, updateInterval,
                    (readExpiry ? kReadExpiryFlag : 0) | kEnabledFlag),
                true, completion);
        });
    task->resume();
}

// On success the index is that of the last collection: with 5 lists it is 4. A failure reports
// index 0, so callers must look at the failed flag before using the index.
void FilterManager::reportListDownload(
    bool imported, const std::function<void(int index, bool failed)>& completion, platform::ViewController* presenter)
{
    // The alert may take its time to leave, and the screen that asked may go meanwhile.
    std::weak_ptr<platform::Responder> weakPresenter;
    if (presenter)
        weakPresenter = presenter->weak_from_this();
    hideProgress([weak = weakManager(), imported, completion, weakPresenter] {
        auto* manager = lock(weak);
        if (imported) {
            if (completion)
                completion(manager ? static_cast<int>(manager->m_listCollections.size()) - 1 : 0, false);
            return;
        }
        // The cast back is sound because the weak pointer was taken from a ViewController. It
        // yields null when there was no presenter or it has gone.
        auto presenter = std::static_pointer_cast<platform::ViewController>(weakPresenter.lock());
        auto message = manager && manager->m_importFailure ? *manager->m_importFailure : localizedString("FilterImportFailed");
        AlertController::showMessage(localizedString("Error"), message, presenter.get());
        if (completion)
            completion(0, true);
    });
}

// Returns true only when a download was started. On false the completion has already run, before
// the return. Force skips the interval and due checks, but not those of the index and the address.
bool FilterManager::updateList(int index, bool force, Completion completion)
{
    // Captures by reference, so it may be called only before the completion is moved into the
    // download's callback below.
    auto finish = [&] {
        if (completion)
            completion();
        return false;
    };
    if (!ensureLoaded() || index < 0 || index >= static_cast<int>(m_listCollections.size()))
        return finish();
    auto& record = *m_listCollections[static_cast<std::size_t>(index)].dictionary();
    auto* url = listTextMember(record, "url");
    auto address = url ? platform::URL::create(*url, platform::URL::InvalidCharacters::Reject) : std::nullopt;
    if (!address || !address->scheme() || address->isFileURL())
        return finish();
    auto* title = listTextMember(record, "title");
    auto* storedInterval = platform::find(record, "updateInterval");
    // A record without an integer interval is checked every 7 days, and its download is asked to
    // read the expiry from the list.
    int interval = 7;
    bool readExpiry = true;
    if (storedInterval && storedInterval->isInteger()) {
        interval = static_cast<int>(storedInterval->integerValue());
        readExpiry = false;
        // Such lists never update by themselves.
        if (interval <= 0 && !force)
            return finish();
    }
    // A missing time, or one not stored as a real, counts as 0, the reference date itself, which
    // makes the list due under any ordinary interval.
    auto* lastUpdate = platform::find(record, "lastUpdate");
    double updated = lastUpdate && lastUpdate->isReal() ? lastUpdate->realValue() : 0;
    // With 7 days the wait is 7 * 86400 = 604800 seconds: a list updated at 1000000 is due once
    // the clock has passed 1604800.
    bool isDue = updated + interval * kSecondsPerDay < platform::Date::now().timeIntervalSinceReferenceDate();
    if (!isDue && !force)
        return finish();
    // The assumed 7 days are not handed on as if they had been stored: 0 goes instead, together
    // with readExpiry.
    downloadFilterList(*address, title ? std::optional(*title) : std::nullopt,
        storedInterval && storedInterval->isInteger() ? interval : 0, readExpiry,
        [completion = std::move(completion)](bool) {
            if (completion)
                completion();
        });
    return true;
}

// The alert must be shown before updateList is called, since a list with nothing to fetch runs the
// callback at once, and that hides the alert again. The caller's completion is passed on to
// hideProgress.
bool FilterManager::updateFilterList(int index, bool force, platform::ViewController* presenter, Completion completion)
{
    showProgress(localizedString("UpdatingFilter"), presenter);
    return updateList(index, force, [weak = weakManager(), completion = std::move(completion)] {
        auto* manager = lock(weak);
        if (!manager) {
            if (completion)
                completion();
            return;
        }
        manager->hideProgress(completion);
    });
}

// A subscription is marked as started only when updateList really began a download. If its first
// part is not due or has no usable address, a later part with the same key still gets its turn.
void FilterManager::updateDueLists()
{
    ensureLoaded();
    std::set<std::string, std::less<>> started;
    for (int index = 0; index < static_cast<int>(m_listCollections.size()); ++index) {
        auto* identifier = listTextMember(*m_listCollections[static_cast<std::size_t>(index)].dictionary(), "id");
        if (!identifier || !identifier->starts_with(kAutomaticUpdatePrefix))
            continue;
        auto key = subscriptionKey(*identifier);
        if (started.contains(key))
            continue;
        // One download brings every part of a subscription again.
        if (updateList(index, false))
            started.insert(key);
    }
}

// The text's first line becomes the title and its last line the description: "Night\nv2\nDarkens
// pages" gives "Night" and "Darkens pages". A single line serves as both, a closing line break
// leaves the description empty, and no text leaves both empty.
void FilterManager::addFilterListRecord(
    const platform::URL& script, std::optional<std::string> text, std::string pattern, BoolCompletion completion)
{
    std::string title;
    std::string description;
    if (text) {
        auto firstBreak = text->find('\n');
        title = text->substr(0, firstBreak);
        auto lastBreak = text->rfind('\n');
        description = lastBreak == std::string::npos ? *text : text->substr(lastBreak + 1);
    }
    if (!ensureLoaded()) {
        if (completion)
            completion(false);
        return;
    }
    platform::Dictionary record { { "url", script.absoluteString() }, { "title", title },
        { "description", description }, { "enabled", true }, { "scriptFilter", true }, { "filter", std::move(pattern) },
        { "id", script.absoluteString() } };
    // The script's address is also its id, so adding the same script again replaces its record in
    // place and the other lists keep their indexes.
    if (auto index = indexOfCollection(script.absoluteString()))
        m_listCollections[static_cast<std::size_t>(*index)] = std::move(record);
    else
        m_listCollections.emplace_back(std::move(record));
    markFiltersChanged();
    if (completion)
        completion(true);
}

// Scripts come in the order of their records. When none applies the result is nullopt, never an
// empty vector.
std::optional<std::vector<FilterManager::ScriptFilter>> FilterManager::scriptFiltersForURL(
    std::string_view address) const
{
    // Script lists are lists: they come with the files' contents.
    ensureContentsLoaded();
    std::vector<ScriptFilter> scripts;
    auto& bundle = PropertyList::resourceBundle();
    for (auto& element : m_listCollections) {
        auto& record = *element.dictionary();
        if (!boolValueForKey("enabled", record, false) || !boolValueForKey("scriptFilter", record, false))
            continue;
        if (!wildcardMatch(address, stringValueForKey("filter", record, "")))
            continue;
        auto* url = listTextMember(record, "url");
        auto scriptURL = url ? platform::URL::create(*url) : std::nullopt;
        // Only the last part of the address counts: one ending in "/dark.js" is looked up as
        // "dark.js", with no separate extension because the name already holds it.
        auto file = scriptURL ? bundle.pathForResource(scriptURL->lastPathComponent(), "") : std::nullopt;
        auto contents = file ? platform::readFile(*file)
                             : platform::Expected<platform::Data>(std::unexpected(platform::Error {}));
        // A script whose address or resource cannot be read is passed over, and the others are
        // still returned.
        if (!contents)
            continue;
        scripts.emplace_back(stringValueForKey("id", record, ""), std::string(contents->begin(), contents->end()));
    }
    if (scripts.empty())
        return std::nullopt;
    return scripts;
}

} // namespace vu
