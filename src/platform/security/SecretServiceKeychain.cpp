#include "platform/security/SecretServiceKeychain.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/backend/ProcessQuitCancellable.h"
#include "platform/security/SecretServiceItems.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

enum class KeyringEntryState {
    // Its data is the item's.
    Whole,
    // Its data holds the entries written over an item of the keyring that could not be read.
    Overlay,
    // The keyring holds it and could not give its data.
    Unread,
    // The keyring's item is to be deleted.
    Deleted,
};

struct KeyringEntry {
    KeychainItem item;
    KeyringEntryState state { KeyringEntryState::Whole };
    // Its place among the keyring's items, once it has one.
    std::optional<long long> order;
    // The attributes under which the keyring holds it (to replace or delete that version).
    std::optional<KeychainItem> stored;
    // The keyring's version is locked: neither read nor deleted until the keyring is unlocked.
    bool isStoredLocked { false };
    // Changed since the keyring last took it.
    bool isUnsaved { false };
    std::uint64_t generation { 0 };
};

bool isSameKeyringItem(const KeychainItem& first, const KeychainItem& second)
{
    return first.itemClass == second.itemClass && first.service == second.service && first.account == second.account;
}

bool keyringItemMatches(const KeychainItem& item, const KeychainQuery& query)
{
    return item.itemClass == query.itemClass && (!query.service || item.service == *query.service)
        && (!query.account || item.account == *query.account) && (!query.label || item.label == *query.label);
}

KeyringEntry* findKeyringEntry(std::vector<KeyringEntry>& entries, const KeychainItem& item)
{
    auto found = std::ranges::find_if(entries, [&](auto& entry) { return isSameKeyringItem(entry.item, item); });
    return found == entries.end() ? nullptr : &*found;
}

Value mergedKeyringValue(const Value& base, const Value& overlay);

// The base's entries with the overlay's over them: nested dictionaries key by key, lists as the
// overlay's entries followed by the base's that the overlay lacks (a list written while the
// keyring could not be read holds only what was added meanwhile).
Dictionary mergedKeyringDictionary(const Dictionary& base, const Dictionary& overlay)
{
    auto merged = base;
    for (auto& [key, value] : overlay) {
        auto* existing = find(merged, key);
        merged.insert_or_assign(key, existing ? mergedKeyringValue(*existing, value) : value);
    }
    return merged;
}

Value mergedKeyringValue(const Value& base, const Value& overlay)
{
    if (base.isDictionary() && overlay.isDictionary())
        return mergedKeyringDictionary(*base.dictionary(), *overlay.dictionary());
    if (base.isArray() && overlay.isArray()) {
        auto merged = *overlay.array();
        for (auto& entry : *base.array()) {
            if (std::ranges::find(merged, entry) == merged.end())
                merged.push_back(entry);
        }
        return merged;
    }
    return overlay;
}

// Data that is no property-list dictionary on either side is replaced whole.
Data mergedKeyringData(const Data& base, const Data& overlay)
{
    auto baseValue = parsePropertyList(base);
    auto overlayValue = parsePropertyList(overlay);
    if (!baseValue || !overlayValue || !baseValue->isDictionary() || !overlayValue->isDictionary())
        return overlay;
    auto merged = serializePropertyList(mergedKeyringValue(*baseValue, *overlayValue));
    return merged ? std::move(*merged) : overlay;
}

} // namespace

// The keyring's calls, one at a time in the order given, on a thread of their own. A call's
// completion comes back to the main loop through the inbox, as does the news that a call started
// (its time bound runs from there). A call that its cancellation does not end (libsecret waits for a
// prompt to complete even once it dismissed it) is left to end by itself: stopping never waits for it.
class SecretServiceWorker {
public:
    using Completion = std::function<void()>;
    using Call = std::function<Completion(GCancellable*)>;

    explicit SecretServiceWorker(std::function<void()> inboxFilled)
        : m_shared(std::make_shared<Shared>())
    {
        m_shared->inboxFilled = std::move(inboxFilled);
        m_thread = std::thread([shared = m_shared] { shared->run(); });
    }
    ~SecretServiceWorker() { stop(); }

    // `started` runs on the main loop with the call's cancellable when it begins.
    void submit(Call call, std::function<void(GCancellable*)> started)
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->calls.push_back({ std::move(call), std::move(started) });
        }
        m_shared->changed.notify_all();
    }

    bool isIdle()
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->calls.empty() && !m_shared->current;
    }

    // The completions and starts that came back, in order.
    std::deque<Completion> takeInbox()
    {
        std::lock_guard lock(m_shared->mutex);
        return std::exchange(m_shared->inbox, {});
    }

    // Blocks until something comes back or the deadline passes.
    void waitForInbox(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait_until(lock, deadline, [&] { return !m_shared->inbox.empty(); });
    }

    // Cancels the running call, drops the waiting ones and ends the thread.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        std::unique_lock lock(m_shared->mutex);
        m_shared->isStopping = true;
        m_shared->calls.clear();
        if (m_shared->current)
            g_cancellable_cancel(m_shared->current.get());
        m_shared->changed.notify_all();
        bool hasEnded = m_shared->changed.wait_for(lock, kStopWait, [&] { return m_shared->hasEnded; });
        lock.unlock();
        if (hasEnded)
            m_thread.join();
        else
            m_thread.detach();
    }

private:
    static constexpr std::chrono::milliseconds kStopWait { 250 };

    struct Pending {
        Call call;
        std::function<void(GCancellable*)> started;
    };

    struct Shared {
        std::function<void()> inboxFilled;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Pending> calls;
        std::deque<Completion> inbox;
        GObjectPtr<GCancellable> current;
        bool isStopping { false };
        bool hasEnded { false };

        void run()
        {
            std::unique_lock lock(mutex);
            while (true) {
                changed.wait(lock, [&] { return isStopping || !calls.empty(); });
                if (isStopping)
                    break;
                auto pending = std::move(calls.front());
                calls.pop_front();
                current = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
                auto cancellable = current;
                inbox.push_back([started = std::move(pending.started), cancellable] { started(cancellable.get()); });
                lock.unlock();
                changed.notify_all();
                inboxFilled();
                Completion completion;
                {
                    ProcessQuitTie tie(cancellable.get());
                    completion = pending.call(cancellable.get());
                }
                lock.lock();
                current.reset();
                inbox.push_back(std::move(completion));
                lock.unlock();
                changed.notify_all();
                inboxFilled();
                lock.lock();
            }
            hasEnded = true;
            changed.notify_all();
        }
    };

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

struct SecretServiceKeychain::State : std::enable_shared_from_this<State> {
    enum class Phase { Listing, Unlocking, InService, InFile, WithoutService };

    struct PendingDelete {
        KeychainQuery query;
        KeychainDeleteFilter filter;
        std::size_t limit;
    };

    State(const std::filesystem::path& folder, KeychainFile& file, TimeBounds bounds)
        : file(file)
        , bounds(bounds)
        , items(std::make_shared<SecretServiceItems>(folder))
    {
    }

    KeychainFile& file;
    TimeBounds bounds;
    std::shared_ptr<SecretServiceItems> items;
    std::unique_ptr<SecretServiceWorker> worker;
    std::unique_ptr<Timer> deadline;

    Phase phase { Phase::Listing };
    std::vector<KeyringEntry> entries;
    // Deletions asked for before the keyring's items were listed, for those items.
    std::vector<PendingDelete> pendingDeletes;
    bool isListed { false };
    // The keyring holds locked items of the folder whose attributes it keeps to itself.
    bool hasUnnamedLockedItems { false };
    bool hasAskedToUnlock { false };
    bool hasToldUnavailable { false };
    bool hasWaitedForListing { false };
    std::uint64_t submittedCalls { 0 };
    // Set on the keyring's thread by the first change the keyring does not take.
    std::shared_ptr<std::atomic<bool>> keyringRefused { std::make_shared<std::atomic<bool>>(false) };
    // Calls up to this one ran out of time: what they answer later is ignored.
    std::uint64_t abandonedCalls { 0 };
    std::uint64_t nextGeneration { 1 };

    bool mayHoldUnlistedItems() const { return !isListed || hasUnnamedLockedItems; }

    void start()
    {
        // The keyring's thread reports to the main loop, which belongs to the thread that asks for
        // it first: this one.
        (void)RunLoop::main();
        std::weak_ptr<State> weak = weak_from_this();
        worker = std::make_unique<SecretServiceWorker>([weak] {
            RunLoop::main().post([weak] {
                if (auto state = weak.lock())
                    state->drainInbox();
            });
        });
        submit(bounds.answer, [items = items](GCancellable* cancellable) -> std::function<void(State&)> {
            auto connection = SecretServiceItems::connect(cancellable);
            if (connection != SecretServiceItems::Connection::Open)
                return [connection](State& state) { state.didNotConnect(connection); };
            auto listed = items->list(cancellable);
            return [listed = std::move(listed)](State& state) { state.didList(listed); };
        });
    }

    // Runs `call` on the keyring's thread within `bound`; its answer runs on the main loop. A call
    // not answered in time is cancelled and its answer no longer counts: the run goes on without the
    // keyring.
    void submit(RunLoop::Duration bound, std::function<std::function<void(State&)>(GCancellable*)> call)
    {
        std::weak_ptr<State> weak = weak_from_this();
        auto number = ++submittedCalls;
        worker->submit(
            [weak, number, call = std::move(call)](GCancellable* cancellable) -> SecretServiceWorker::Completion {
                auto answer = call(cancellable);
                return [weak, number, answer = std::move(answer)] {
                    auto state = weak.lock();
                    if (!state || number <= state->abandonedCalls)
                        return;
                    state->deadline.reset();
                    answer(*state);
                };
            },
            [weak, number, bound](GCancellable* cancellable) {
                auto state = weak.lock();
                if (!state || number <= state->abandonedCalls)
                    return;
                auto held = GObjectPtr<GCancellable>::retain(cancellable);
                state->deadline = RunLoop::main().scheduleTimer(bound, [weak, number, held] {
                    g_cancellable_cancel(held.get());
                    if (auto state = weak.lock())
                        state->abandon(number);
                });
            });
    }

    void abandon(std::uint64_t number)
    {
        abandonedCalls = std::max(abandonedCalls, number);
        keepInFile();
    }

    void drainInbox()
    {
        if (!worker)
            return;
        for (auto& completion : worker->takeInbox())
            completion();
    }

    // MARK: Answers of the keyring

    bool isAwaitingKeyring() const { return phase == Phase::Listing || phase == Phase::Unlocking; }

    // Drains what came back until the phase leaves Listing or the time is up.
    void waitWhileListing(RunLoop::Duration bound)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(bound);
        while (true) {
            drainInbox();
            if (phase != Phase::Listing || std::chrono::steady_clock::now() >= until)
                return;
            worker->waitForInbox(until);
        }
    }

    void waitForListingOnce()
    {
        if (hasWaitedForListing)
            return;
        hasWaitedForListing = true;
        waitWhileListing(bounds.firstRead);
    }

    void didNotConnect(SecretServiceItems::Connection connection)
    {
        if (!isAwaitingKeyring())
            return;
        if (connection == SecretServiceItems::Connection::Absent) {
            // The file is the keychain; this run's changes are in it already.
            phase = Phase::WithoutService;
            return;
        }
        keepInFile();
    }

    void didList(const KeychainResult<std::vector<SecretServiceItem>>& listed)
    {
        if (!isAwaitingKeyring())
            return;
        if (!listed) {
            keepInFile();
            return;
        }
        integrate(*listed);
        // A locked item is unlocked before anything else is written, even one that is to be
        // deleted: the keyring deletes no locked item.
        bool hasLocked = hasUnnamedLockedItems || std::ranges::any_of(entries, [](auto& entry) { return entry.isStoredLocked; });
        if (!hasLocked) {
            useKeyring();
            return;
        }
        // One prompt a run: the person who cancelled it is not asked again.
        if (hasAskedToUnlock) {
            keepInFile();
            return;
        }
        hasAskedToUnlock = true;
        phase = Phase::Unlocking;
        submit(bounds.prompt, [items = items](GCancellable* cancellable) -> std::function<void(State&)> {
            auto unlocked = items->unlock(cancellable);
            if (!unlocked)
                return [](State& state) {
                    if (state.isAwaitingKeyring())
                        state.keepInFile();
                };
            auto listed = items->list(cancellable);
            return [listed = std::move(listed)](State& state) { state.didList(listed); };
        });
    }

    // The keyring's items of the folder, with this run's changes (and the file's) over them.
    void integrate(const std::vector<SecretServiceItem>& listed)
    {
        std::vector<KeyringEntry> merged;
        hasUnnamedLockedItems = false;
        for (auto& stored : listed) {
            if (stored.isLocked && stored.item.account.empty()) {
                hasUnnamedLockedItems = true;
                continue;
            }
            // Two versions of one item (a replace stopped half-way): the first one added counts.
            if (findKeyringEntry(merged, stored.item))
                continue;
            auto attributes = stored.item;
            attributes.data.clear();
            merged.push_back({ .item = stored.item,
                .state = stored.isLocked ? KeyringEntryState::Unread : KeyringEntryState::Whole,
                .order = stored.order,
                .stored = attributes,
                .isStoredLocked = stored.isLocked });
        }
        for (auto& pending : std::exchange(pendingDeletes, {}))
            deleteIn(merged, pending.query, pending.filter, pending.limit);
        for (auto& own : entries) {
            if (!own.isUnsaved)
                continue;
            auto* base = findKeyringEntry(merged, own.item);
            if (!base) {
                if (own.state == KeyringEntryState::Deleted)
                    continue;
                auto added = own;
                added.order.reset();
                added.stored.reset();
                // Entries written over nothing are the whole item, unless a locked item may be under them.
                if (added.state == KeyringEntryState::Overlay && !hasUnnamedLockedItems)
                    added.state = KeyringEntryState::Whole;
                merged.push_back(std::move(added));
                continue;
            }
            overlay(*base, own);
            base->isUnsaved = true;
            base->generation = nextGeneration++;
        }
        entries = std::move(merged);
        isListed = true;
    }

    static void overlay(KeyringEntry& base, const KeyringEntry& own)
    {
        switch (own.state) {
        case KeyringEntryState::Whole:
            base.item = own.item;
            base.state = KeyringEntryState::Whole;
            return;
        case KeyringEntryState::Deleted:
            base.state = KeyringEntryState::Deleted;
            return;
        case KeyringEntryState::Unread:
            return;
        case KeyringEntryState::Overlay:
            break;
        }
        auto data = base.state == KeyringEntryState::Whole ? mergedKeyringData(base.item.data, own.item.data) : own.item.data;
        auto wasUnread = base.state == KeyringEntryState::Unread;
        base.item = own.item;
        base.item.data = std::move(data);
        base.state = wasUnread ? KeyringEntryState::Overlay : KeyringEntryState::Whole;
    }

    void useKeyring()
    {
        phase = Phase::InService;
        for (auto& entry : entries) {
            if (entry.isUnsaved)
                sendToKeyring(entry);
        }
        removeFileWhenAllStored();
    }

    // For the rest of the run the file keeps what the keyring has not taken, and the person is told
    // once that it does.
    void keepInFile()
    {
        if (phase == Phase::InFile)
            return;
        phase = Phase::InFile;
        keyringRefused->store(true);
        (void)saveFile();
        // At the end of the process nobody is left to tell.
        if (hasToldUnavailable || isProcessQuitting())
            return;
        hasToldUnavailable = true;
        NotificationCenter::defaultCenter().post(Keychain::kKeyringUnavailableNotification);
    }

    // MARK: Keeping the changes

    void sendToKeyring(KeyringEntry& entry)
    {
        if (entry.state != KeyringEntryState::Deleted && !entry.order)
            entry.order = nextOrder();
        auto sent = entry;
        submit(bounds.prompt, [items = items, refused = keyringRefused, sent](GCancellable* cancellable) -> std::function<void(State&)> {
            // Once one change is refused (or its prompt cancelled), the others waiting behind it do
            // not ask again: the run keeps them in the file.
            auto result = refused->load() ? KeychainResult<void>(std::unexpected(KeychainStatus::IOError))
                                          : storeInKeyring(*items, sent, cancellable);
            if (!result)
                refused->store(true);
            return [result, sent](State& state) { state.didStore(sent, result); };
        });
    }

    static KeychainResult<void> storeInKeyring(SecretServiceItems& items, const KeyringEntry& entry, GCancellable* cancellable)
    {
        if (entry.state == KeyringEntryState::Deleted)
            return entry.stored ? items.remove(*entry.stored, entry.order.value_or(0), cancellable) : KeychainResult<void> {};
        if (auto stored = items.store(entry.item, *entry.order, cancellable); !stored)
            return stored;
        // Other attributes make another item in the keyring: the earlier version goes once this one is in.
        bool isReplaced = entry.stored && entry.stored->label == entry.item.label
            && entry.stored->accessibility == entry.item.accessibility;
        if (entry.stored && !isReplaced)
            return items.remove(*entry.stored, *entry.order, cancellable);
        return {};
    }

    void didStore(const KeyringEntry& sent, const KeychainResult<void>& result)
    {
        if (phase != Phase::InService)
            return;
        if (!result) {
            keepInFile();
            return;
        }
        auto* entry = findKeyringEntry(entries, sent.item);
        if (entry && entry->generation == sent.generation) {
            if (entry->state == KeyringEntryState::Deleted) {
                std::erase_if(entries, [&](auto& candidate) { return &candidate == entry; });
            } else {
                entry->isUnsaved = false;
                entry->stored = entry->item;
                entry->stored->data.clear();
            }
        }
        removeFileWhenAllStored();
    }

    // The file goes once every entry of it is in the keyring.
    void removeFileWhenAllStored()
    {
        if (phase != Phase::InService || !file.exists())
            return;
        if (std::ranges::any_of(entries, [](auto& entry) { return entry.isUnsaved; }))
            return;
        (void)file.remove();
    }

    long long nextOrder() const
    {
        long long next = 0;
        for (auto& entry : entries) {
            if (entry.order)
                next = std::max(next, *entry.order + 1);
        }
        return next;
    }

    KeychainResult<void> saveFile()
    {
        std::vector<KeychainEntry> unsaved;
        for (auto& entry : entries) {
            if (!entry.isUnsaved)
                continue;
            switch (entry.state) {
            case KeyringEntryState::Whole:
                unsaved.push_back({ entry.item, KeychainEntryKind::Whole });
                break;
            case KeyringEntryState::Overlay:
                unsaved.push_back({ entry.item, KeychainEntryKind::Overlay });
                break;
            case KeyringEntryState::Deleted:
                unsaved.push_back({ entry.stored.value_or(entry.item), KeychainEntryKind::Deleted });
                break;
            case KeyringEntryState::Unread:
                break;
            }
        }
        if (unsaved.empty())
            return file.exists() ? file.remove() : KeychainResult<void> {};
        return file.save(unsaved);
    }

    // Keeps the changed entries: on their way to the keyring, or in the file. A file that cannot
    // be written takes the change back, and the caller hears why.
    KeychainResult<void> commit(std::vector<KeyringEntry> before, const std::vector<KeychainItem>& changed)
    {
        for (auto& item : changed) {
            if (auto* entry = findKeyringEntry(entries, item)) {
                entry->isUnsaved = true;
                entry->generation = nextGeneration++;
            }
        }
        if (phase == Phase::InService) {
            for (auto& item : changed) {
                if (auto* entry = findKeyringEntry(entries, item))
                    sendToKeyring(*entry);
            }
            // An item added and deleted before the keyring had it leaves nothing to send.
            removeFileWhenAllStored();
            return {};
        }
        if (auto saved = saveFile(); !saved) {
            entries = std::move(before);
            return saved;
        }
        return {};
    }

    // MARK: Operations

    // Marks the matching items deleted (forgets those the keyring never had); how many there were.
    std::size_t deleteIn(std::vector<KeyringEntry>& list, const KeychainQuery& query, const KeychainDeleteFilter& filter,
        std::size_t limit, std::vector<KeychainItem>* changed = nullptr)
    {
        std::size_t count = 0;
        for (auto& entry : list) {
            if (count == limit)
                break;
            if (entry.state == KeyringEntryState::Deleted || !keyringItemMatches(entry.item, query))
                continue;
            bool isReadable = entry.state == KeyringEntryState::Whole || entry.state == KeyringEntryState::Overlay;
            if (filter && !filter(isReadable ? &entry.item.data : nullptr))
                continue;
            ++count;
            entry.state = KeyringEntryState::Deleted;
            entry.isUnsaved = true;
            entry.generation = nextGeneration++;
            if (changed)
                changed->push_back(entry.item);
        }
        std::erase_if(list, [](auto& entry) { return entry.state == KeyringEntryState::Deleted && !entry.stored; });
        return count;
    }
};

SecretServiceKeychain::SecretServiceKeychain(
    const std::filesystem::path& folder, KeychainFile& file, std::vector<KeychainEntry> fileEntries, TimeBounds bounds)
    : m_state(std::make_shared<State>(folder, file, bounds))
{
    for (auto& [item, kind] : fileEntries) {
        auto state = kind == KeychainEntryKind::Whole ? KeyringEntryState::Whole
            : kind == KeychainEntryKind::Overlay     ? KeyringEntryState::Overlay
                                                     : KeyringEntryState::Deleted;
        m_state->entries.push_back(
            { .item = std::move(item), .state = state, .isUnsaved = true, .generation = m_state->nextGeneration++ });
    }
    m_state->start();
}

SecretServiceKeychain::~SecretServiceKeychain()
{
    finishWrites();
    m_state->worker->stop();
    m_state->drainInbox();
    m_state->deadline.reset();
    if (m_state->phase == State::Phase::InService)
        (void)m_state->saveFile();
}

void SecretServiceKeychain::finishWrites()
{
    auto& state = *m_state;
    auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(state.bounds.finish);
    while (true) {
        state.drainInbox();
        if (state.phase != State::Phase::InService || state.worker->isIdle())
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        state.worker->waitForInbox(deadline);
    }
    // What the keyring has not taken yet waits for the next start in the file.
    if (state.phase == State::Phase::InService
        && std::ranges::any_of(state.entries, [](auto& entry) { return entry.isUnsaved; }))
        (void)state.saveFile();
}

SecretServiceKeychain::Place SecretServiceKeychain::place() const
{
    switch (m_state->phase) {
    case State::Phase::Listing:
    case State::Phase::Unlocking:
        return Place::Undecided;
    case State::Phase::InService:
        return Place::SecretService;
    case State::Phase::InFile:
        return Place::File;
    case State::Phase::WithoutService:
        return Place::NoService;
    }
    return Place::Undecided;
}

bool SecretServiceKeychain::holdsUnreadItems(const KeychainQuery& query) const
{
    m_state->waitForListingOnce();
    bool anyMatch = false;
    for (auto& entry : m_state->entries) {
        if (entry.state == KeyringEntryState::Deleted || !keyringItemMatches(entry.item, query))
            continue;
        anyMatch = true;
        if (entry.state == KeyringEntryState::Unread || entry.state == KeyringEntryState::Overlay)
            return true;
    }
    return !anyMatch && m_state->mayHoldUnlistedItems();
}

KeychainResult<void> SecretServiceKeychain::add(const KeychainItem& item)
{
    auto& state = *m_state;
    auto before = state.entries;
    if (auto* entry = findKeyringEntry(state.entries, item)) {
        switch (entry->state) {
        case KeyringEntryState::Whole:
        case KeyringEntryState::Overlay:
            return std::unexpected(KeychainStatus::DuplicateItem);
        case KeyringEntryState::Unread:
            entry->item = item;
            entry->state = KeyringEntryState::Overlay;
            break;
        case KeyringEntryState::Deleted:
            entry->item = item;
            entry->state = KeyringEntryState::Whole;
            break;
        }
    } else {
        // Before the keyring's items are known, what is added may be written over one of them.
        state.entries.push_back(
            { .item = item, .state = state.mayHoldUnlistedItems() ? KeyringEntryState::Overlay : KeyringEntryState::Whole });
    }
    return state.commit(std::move(before), { item });
}

KeychainResult<void> SecretServiceKeychain::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    auto& state = *m_state;
    auto before = state.entries;
    std::vector<KeychainItem> changed;
    for (auto& entry : state.entries) {
        if (entry.state == KeyringEntryState::Deleted || !keyringItemMatches(entry.item, query))
            continue;
        if (entry.state == KeyringEntryState::Unread) {
            // Only new data can be written over what cannot be read.
            if (!changes.data)
                return std::unexpected(KeychainStatus::Locked);
            entry.state = KeyringEntryState::Overlay;
        }
        if (changes.data)
            entry.item.data = *changes.data;
        if (changes.accessibility)
            entry.item.accessibility = *changes.accessibility;
        changed.push_back(entry.item);
    }
    if (changed.empty())
        return std::unexpected(state.mayHoldUnlistedItems() ? KeychainStatus::Locked : KeychainStatus::ItemNotFound);
    return state.commit(std::move(before), changed);
}

KeychainResult<std::vector<KeychainItem>> SecretServiceKeychain::copyAllMatching(
    const KeychainQuery& query, std::size_t limit) const
{
    m_state->waitForListingOnce();
    std::vector<KeychainItem> found;
    for (auto& entry : m_state->entries) {
        if (found.size() == limit)
            break;
        if (entry.state == KeyringEntryState::Deleted || !keyringItemMatches(entry.item, query))
            continue;
        if (entry.state == KeyringEntryState::Unread)
            return std::unexpected(KeychainStatus::Locked);
        found.push_back(entry.item);
    }
    if (found.empty())
        return std::unexpected(m_state->mayHoldUnlistedItems() ? KeychainStatus::Locked : KeychainStatus::ItemNotFound);
    return found;
}

KeychainResult<void> SecretServiceKeychain::deleteMatching(
    const KeychainQuery& query, const KeychainDeleteFilter& filter, std::size_t limit)
{
    auto& state = *m_state;
    auto before = state.entries;
    std::vector<KeychainItem> changed;
    auto count = state.deleteIn(state.entries, query, filter, limit, &changed);
    // Before the keyring's items are known the deletion waits for them too, ahead of any later change.
    bool isQueued = !state.isListed;
    if (isQueued)
        state.pendingDeletes.push_back({ query, filter, limit });
    if (!count && !isQueued)
        return std::unexpected(KeychainStatus::ItemNotFound);
    if (auto committed = state.commit(std::move(before), changed); !committed) {
        if (isQueued)
            state.pendingDeletes.pop_back();
        return committed;
    }
    return {};
}

} // namespace platform
