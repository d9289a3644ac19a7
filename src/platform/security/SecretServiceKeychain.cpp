#include "platform/security/SecretServiceKeychain.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/security/KeychainEntries.h"
#include "platform/security/KeyringThread.h"
#include "platform/security/SecretServiceItems.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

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
    // The versions of it that the keyring holds, without their data, the one that counts first (to
    // replace or delete them). More than one are left by a replace cut between its two calls.
    std::vector<SecretServiceItem> versions;
    // Of an overlay: the keys of the keyring's dictionary taken out meanwhile.
    std::vector<std::string> removedKeys;
    // Changed since the keyring last took it.
    bool isUnsaved { false };
    // Counts its changes, so that the keyring's answer for an earlier one is told from the last.
    std::uint64_t change { 0 };

    // A locked version is neither read nor deleted until the keyring is unlocked.
    bool isStoredLocked() const { return std::ranges::any_of(versions, &SecretServiceItem::isLocked); }
};

// What one call does to one item of the keyring: it stores a version (with its data), then removes
// the versions that no longer count, or only removes them.
struct KeyringChange {
    KeychainItem item;
    std::uint64_t change { 0 };
    std::optional<SecretServiceItem> stored;
    std::vector<SecretServiceItem> removed;
};

// Which version of an item counts: the newest; of those stored before there were versions, the
// first one added (they come in the order of adding).
long long keyringVersionRank(const SecretServiceItem& version) { return version.generation.value_or(-1); }

KeyringEntry* findKeyringEntry(std::vector<KeyringEntry>& entries, const KeychainItem& item)
{
    auto found = std::ranges::find_if(entries, [&](auto& entry) { return entry.item.isSameItem(item); });
    return found == entries.end() ? nullptr : &*found;
}

Value mergedKeyringValue(const KeychainItem&, std::string_view key, const Value& base, const Value& overlay);

// The base's entries with the overlay's over them: nested dictionaries key by key, lists by their
// entries (a list written while the keyring could not be read holds only what was added meanwhile).
Dictionary mergedKeyringDictionary(const KeychainItem& item, const Dictionary& base, const Dictionary& overlay)
{
    auto merged = base;
    for (auto& [key, value] : overlay) {
        auto* existing = find(merged, key);
        merged.insert_or_assign(key, existing ? mergedKeyringValue(item, key, *existing, value) : value);
    }
    return merged;
}

// A list under `key` (none: the item's whole data) merges as a late unlock merges its records: an
// entry written takes the place of the keyring's of the same identity (by how the keychain was told
// the item's list merges), and the ones the keyring lacks follow its own.
Value mergedKeyringValue(const KeychainItem& item, std::string_view key, const Value& base, const Value& overlay)
{
    if (base.isDictionary() && overlay.isDictionary())
        return mergedKeyringDictionary(item, *base.dictionary(), *overlay.dictionary());
    if (base.isArray() && overlay.isArray()) {
        auto& listMerge = Keychain::listMerge();
        auto merge = listMerge ? listMerge(item, key) : KeychainListMerge {};
        return mergedKeychainEntries(*base.array(), *overlay.array(), {}, merge.identityOf, merge.combined);
    }
    return overlay;
}

// The keys taken out go first, so that a key taken out and written again is the value written. A
// list written over the keyring's list (a store of entries, such as the site passwords) holds what
// was added meanwhile, and is merged as a list in a dictionary is. Other data is replaced whole.
// `item` is the overlay's.
Data mergedKeyringData(const KeychainItem& item, const Data& base, const std::vector<std::string>& removedKeys)
{
    auto& overlay = item.data;
    auto baseValue = parsePropertyList(base);
    auto overlayValue = parsePropertyList(overlay);
    if (!baseValue || !overlayValue)
        return overlay;
    std::optional<Value> merged;
    if (baseValue->isDictionary() && overlayValue->isDictionary()) {
        auto remaining = *baseValue->dictionary();
        for (auto& key : removedKeys)
            remaining.erase(key);
        merged = mergedKeyringDictionary(item, remaining, *overlayValue->dictionary());
    } else if (baseValue->isArray() && overlayValue->isArray()) {
        merged = mergedKeyringValue(item, {}, *baseValue, *overlayValue);
    }
    if (!merged)
        return overlay;
    auto data = serializePropertyList(*merged);
    return data ? std::move(*data) : overlay;
}

// The keys that a new version of an overlay's dictionary no longer has: each was read from the
// overlay, so the keyring's value under it is taken out with it. Not a list: an overlay's list holds
// only the entries added while the keyring could not be read, and emptying it says nothing of the
// keyring's own entries.
std::vector<std::string> keysTakenOut(const Data& before, const Data& after)
{
    auto beforeValue = parsePropertyList(before);
    auto afterValue = parsePropertyList(after);
    if (!beforeValue || !afterValue || !beforeValue->isDictionary() || !afterValue->isDictionary())
        return {};
    std::vector<std::string> keys;
    for (auto& [key, value] : *beforeValue->dictionary()) {
        if (!value.isArray() && !find(*afterValue->dictionary(), key))
            keys.push_back(key);
    }
    return keys;
}

} // namespace

struct SecretServiceKeychain::State : std::enable_shared_from_this<State> {
    enum class Phase { Listing, Unlocking, InService, InFile, WithoutService };

    // What a call on the keyring's thread answers: the main loop's part of it.
    using Answer = std::move_only_function<void(std::function<void(State&)>)>;
    using KeyringCall = std::move_only_function<void(GCancellable*, Answer)>;
    using Items = std::shared_ptr<const SecretServiceItems>;

    State(const std::filesystem::path& folder, KeychainFile& file, TimeBounds bounds)
        : file(file)
        , bounds(bounds)
        , items(std::make_shared<SecretServiceItems>(folder))
    {
    }

    KeychainFile& file;
    TimeBounds bounds;
    Items items;
    std::unique_ptr<KeyringThread> thread;
    std::unique_ptr<Timer> deadline;

    Phase phase { Phase::Listing };
    std::vector<KeyringEntry> entries;
    // Deletions of the keyring's items that it has not named (not listed yet, or locked and keeping
    // their attributes to themselves), in the order asked; the file keeps them until it has.
    std::vector<KeychainDeletion> pendingDeletes;
    bool isListed { false };
    // The keyring holds locked items of the folder whose attributes it keeps to itself.
    bool hasUnnamedLockedItems { false };
    bool hasAskedToUnlock { false };
    bool hasToldUnavailable { false };
    bool hasWaitedForListing { false };
    // The keychain is going: nothing more is sent, timed or told.
    bool isStopped { false };
    std::uint64_t submittedCalls { 0 };
    // Set on the keyring's thread by the first change the keyring does not take.
    std::shared_ptr<std::atomic<bool>> keyringRefused { std::make_shared<std::atomic<bool>>(false) };
    // Calls up to this one ran out of time: what they answer later is ignored.
    std::uint64_t abandonedCalls { 0 };
    std::uint64_t nextChange { 1 };

    bool mayHoldUnlistedItems() const { return !isListed || hasUnnamedLockedItems; }

    // Whether the keyring may hold an item the query matches that it has not named, and that no
    // deletion waiting for its items takes.
    bool mayHoldUnlisted(const KeychainQuery& query) const
    {
        return mayHoldUnlistedItems()
            && std::ranges::none_of(pendingDeletes, [&](auto& deletion) { return deletionTakes(deletion.query, query); });
    }

    // What a read answers for an item the keyring may hold without having named it: that it cannot be
    // read now; on a desktop without a keyring, that there is none (the file is all there is here).
    KeychainStatus unlistedItemStatus() const
    {
        return phase == Phase::WithoutService ? KeychainStatus::ItemNotFound : KeychainStatus::Locked;
    }

    // Every item the query matches is one the deletion's query matches. Its filter picks every item
    // that cannot be read, and its limit (the first start's, 250) goes well past a folder's items.
    static bool deletionTakes(const KeychainQuery& deletion, const KeychainQuery& query)
    {
        auto takes = [](const std::optional<std::string>& deleted, const std::optional<std::string>& asked) {
            return !deleted || deleted == asked;
        };
        return deletion.itemClass == query.itemClass && takes(deletion.service, query.service)
            && takes(deletion.account, query.account) && takes(deletion.label, query.label);
    }

    // Keeps a deletion for the keyring's unnamed items; one asked twice is kept once, so that the
    // file's marks stay small on a desktop that never has a keyring. Whether it was added.
    bool keepDeletion(KeychainDeletion deletion)
    {
        auto same = [&](const KeychainDeletion& kept) {
            return kept.query.itemClass == deletion.query.itemClass && kept.query.service == deletion.query.service
                && kept.query.account == deletion.query.account && kept.query.label == deletion.query.label
                && kept.limit == deletion.limit
                && (kept.filter ? std::optional(kept.filter->textKey) : std::nullopt)
                == (deletion.filter ? std::optional(deletion.filter->textKey) : std::nullopt);
        };
        if (std::ranges::any_of(pendingDeletes, same))
            return false;
        pendingDeletes.push_back(std::move(deletion));
        return true;
    }

    void start()
    {
        std::weak_ptr<State> weak = weak_from_this();
        thread = std::make_unique<KeyringThread>([weak] {
            RunLoop::main().post([weak] {
                if (auto state = weak.lock())
                    state->drainInbox();
            });
        });
        submit(bounds.answer, [items = items](GCancellable* cancellable, Answer answer) {
            items->list(cancellable, [answer = std::move(answer)](SecretServiceListing listed) mutable {
                answer([listed = std::move(listed)](State& state) { state.didList(listed); });
            });
        });
    }

    // Runs `call` on the keyring's thread within `bound`; its answer runs on the main loop. A call
    // not answered in time is cancelled and its answer no longer counts: the run goes on without the
    // keyring.
    void submit(RunLoop::Duration bound, KeyringCall call)
    {
        std::weak_ptr<State> weak = weak_from_this();
        auto number = ++submittedCalls;
        thread->submit(
            [weak, number, call = std::move(call)](GCancellable* cancellable, KeyringThread::Reply reply) mutable {
                call(cancellable, [weak, number, reply = std::move(reply)](std::function<void(State&)> answer) mutable {
                    reply([weak, number, answer = std::move(answer)] {
                        auto state = weak.lock();
                        if (!state || number <= state->abandonedCalls)
                            return;
                        state->deadline.reset();
                        answer(*state);
                    });
                });
            },
            [weak, number, bound](GCancellable* cancellable) {
                auto state = weak.lock();
                if (!state || state->isStopped || number <= state->abandonedCalls)
                    return;
                auto held = GObjectPtr<GCancellable>::retain(cancellable);
                state->deadline = RunLoop::main().scheduleTimer(bound, [weak, number, held] {
                    // A keychain that went has stopped its thread, and the call with it.
                    auto state = weak.lock();
                    if (!state)
                        return;
                    state->thread->cancel(held.get());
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
        if (!thread)
            return;
        for (auto& completion : thread->takeInbox())
            completion();
    }

    // MARK: Answers of the keyring

    bool isAwaitingKeyring() const { return phase == Phase::Listing || phase == Phase::Unlocking; }

    // Drains what came back until the phase leaves Listing or the time is up. A moment at the start
    // of a run, measured on the wall clock: a keyring that lists late is met as one that has not
    // listed yet, never waited for.
    void waitWhileListing(RunLoop::Duration bound)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(bound);
        while (true) {
            drainInbox();
            auto now = std::chrono::steady_clock::now();
            if (phase != Phase::Listing || now >= until)
                return;
            thread->waitForInbox(until - now);
        }
    }

    void waitForListingOnce()
    {
        if (hasWaitedForListing)
            return;
        hasWaitedForListing = true;
        waitWhileListing(bounds.firstRead);
    }

    void didList(const SecretServiceListing& listed)
    {
        if (!isAwaitingKeyring())
            return;
        if (!listed) {
            if (listed.error() == SecretServiceFailure::Absent)
                keepWithoutService();
            else
                keepInFile();
            return;
        }
        integrate(*listed);
        // A locked item is unlocked before anything else is written, even one that is to be
        // deleted: the keyring deletes no locked item.
        bool hasLocked = hasUnnamedLockedItems || std::ranges::any_of(entries, &KeyringEntry::isStoredLocked);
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
        submit(bounds.prompt, [items = items](GCancellable* cancellable, Answer answer) {
            items->unlock(cancellable,
                [items, cancellable = GObjectPtr<GCancellable>::retain(cancellable), answer = std::move(answer)](
                    KeychainResult<void> unlocked) mutable {
                    if (!unlocked)
                        return answer([](State& state) {
                            if (state.isAwaitingKeyring())
                                state.keepInFile();
                        });
                    items->list(cancellable.get(), [answer = std::move(answer)](SecretServiceListing listed) mutable {
                        answer([listed = std::move(listed)](State& state) { state.didList(listed); });
                    });
                });
        });
    }

    // The keyring's items of the folder, with this run's changes (and the file's) over them.
    void integrate(const std::vector<SecretServiceItem>& listed)
    {
        hasUnnamedLockedItems = false;
        // The versions of each item, in the order the items were first added.
        std::vector<std::vector<SecretServiceItem>> itemVersions;
        for (auto& version : listed) {
            if (version.isLocked && version.item.account.empty()) {
                hasUnnamedLockedItems = true;
                continue;
            }
            auto same = std::ranges::find_if(
                itemVersions, [&](auto& versions) { return versions.front().item.isSameItem(version.item); });
            if (same == itemVersions.end())
                itemVersions.push_back({ version });
            else
                same->push_back(version);
        }
        std::vector<KeyringEntry> merged;
        for (auto& versions : itemVersions) {
            std::ranges::stable_sort(versions, std::ranges::greater {}, keyringVersionRank);
            auto& newest = versions.front();
            KeyringEntry entry { .item = newest.item,
                .state = newest.isLocked ? KeyringEntryState::Unread : KeyringEntryState::Whole,
                .order = newest.order };
            for (auto& version : versions) {
                entry.versions.push_back(version);
                entry.versions.back().item.data.clear();
            }
            merged.push_back(std::move(entry));
        }
        for (auto& pending : pendingDeletes)
            deleteIn(merged, pending.query, pending.filter, pending.limit);
        // Locked items that keep their names to themselves have still to meet the deletions.
        if (!hasUnnamedLockedItems)
            pendingDeletes.clear();
        for (auto& own : entries) {
            if (!own.isUnsaved)
                continue;
            auto* base = findKeyringEntry(merged, own.item);
            if (!base) {
                // The deleted item may be one of the locked ones the keyring does not name now: the
                // deletion waits for it as one asked by its name.
                if (own.state == KeyringEntryState::Deleted) {
                    if (hasUnnamedLockedItems)
                        keepDeletion({ .query = { own.item.itemClass, own.item.service, own.item.account, std::nullopt } });
                    continue;
                }
                auto added = own;
                added.order.reset();
                added.versions.clear();
                // Entries written over nothing are the whole item, unless a locked item may be under them.
                if (added.state == KeyringEntryState::Overlay && !hasUnnamedLockedItems) {
                    added.state = KeyringEntryState::Whole;
                    added.removedKeys.clear();
                }
                merged.push_back(std::move(added));
                continue;
            }
            overlay(*base, own);
            base->isUnsaved = true;
            base->change = nextChange++;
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
        auto data = base.state == KeyringEntryState::Whole
            ? mergedKeyringData(own.item, base.item.data, own.removedKeys)
            : own.item.data;
        auto wasUnread = base.state == KeyringEntryState::Unread;
        base.item = own.item;
        base.item.data = std::move(data);
        base.state = wasUnread ? KeyringEntryState::Overlay : KeyringEntryState::Whole;
        base.removedKeys = wasUnread ? own.removedKeys : std::vector<std::string> {};
    }

    void useKeyring()
    {
        phase = Phase::InService;
        // What changed goes to the keyring, and the versions a cut replace left behind go from it.
        for (auto& entry : entries) {
            if (entry.isUnsaved || entry.versions.size() > 1)
                sendToKeyring(entry);
        }
        removeFileWhenAllStored();
        tellReadable();
    }

    // For the rest of the run the file keeps what the keyring has not taken, and the person is told
    // once that it does.
    void keepInFile()
    {
        if (phase == Phase::InFile || phase == Phase::WithoutService)
            return;
        phase = Phase::InFile;
        keyringRefused->store(true);
        (void)saveFile();
        // At the end of the process, or of the keychain, nobody is left to tell.
        if (hasToldUnavailable || isStopped || isProcessQuitting())
            return;
        hasToldUnavailable = true;
        NotificationCenter::defaultCenter().post(Keychain::kKeyringUnavailableNotification);
    }

    // The desktop has no keyring: the file is the keychain, as always there, and this run's changes
    // are kept in it as they would be for a keyring that cannot be read, in case a later run has one.
    void keepWithoutService()
    {
        phase = Phase::WithoutService;
        keyringRefused->store(true);
        (void)saveFile();
        tellReadable();
    }

    // Reads answered Locked until now: what read them meanwhile hears, outside of any keychain call,
    // that they answer what there is.
    void tellReadable()
    {
        if (isStopped || isProcessQuitting())
            return;
        RunLoop::main().post([] { NotificationCenter::defaultCenter().post(Keychain::kKeyringReadableNotification); });
    }

    // MARK: Keeping the changes

    void sendToKeyring(KeyringEntry& entry)
    {
        auto change = plannedChange(entry);
        submit(bounds.prompt, [items = items, refused = keyringRefused, change](GCancellable* cancellable, Answer answer) mutable {
            auto answered = [refused, change, answer = std::move(answer)](KeychainResult<void> result) mutable {
                if (!result)
                    refused->store(true);
                answer([result, change](State& state) { state.didStore(change, result); });
            };
            // Once one change is refused (or its prompt cancelled), the others waiting behind it do
            // not ask again: the run keeps them in the file.
            if (refused->load())
                return answered(std::unexpected(KeychainStatus::IOError));
            applyChange(items, std::move(change), cancellable, std::move(answered));
        });
    }

    // What the keyring is to do with the entry; its versions become what the keyring holds once done.
    KeyringChange plannedChange(KeyringEntry& entry)
    {
        KeyringChange change { .item = entry.item, .change = entry.change };
        if (entry.state == KeyringEntryState::Deleted) {
            change.removed = entry.versions;
            return change;
        }
        if (!entry.isUnsaved) {
            change.removed.assign(entry.versions.begin() + 1, entry.versions.end());
            entry.versions.resize(1);
            return change;
        }
        if (!entry.order)
            entry.order = nextOrder();
        // The same attributes replace the version that counts where it stands; other attributes make
        // another item, a newer version, and the earlier ones go once it is stored.
        auto* newest = entry.versions.empty() ? nullptr : &entry.versions.front();
        bool isInPlace = newest && newest->generation && newest->order == *entry.order
            && newest->item.label == entry.item.label && newest->item.accessibility == entry.item.accessibility;
        SecretServiceItem stored { .item = entry.item,
            .order = *entry.order,
            .generation = isInPlace ? *newest->generation : (newest ? newest->generation.value_or(0) + 1 : 1) };
        for (auto& version : entry.versions) {
            if (!isInPlace || &version != newest)
                change.removed.push_back(version);
        }
        change.stored = stored;
        stored.item.data.clear();
        entry.versions = { std::move(stored) };
        return change;
    }

    // On the keyring's thread: the new version first, then the removals, one after the other; the
    // first failure ends the change.
    static void applyChange(Items items, KeyringChange change, GCancellable* cancellable,
        SecretServiceItems::Answer<KeychainResult<void>> answer)
    {
        if (!change.stored)
            return removeVersions(std::move(items), std::move(change.removed), cancellable, std::move(answer));
        auto stored = std::move(*change.stored);
        items->store(stored.item, stored.order, *stored.generation, cancellable,
            [items, removed = std::move(change.removed), cancellable = GObjectPtr<GCancellable>::retain(cancellable),
                answer = std::move(answer)](KeychainResult<void> result) mutable {
                if (!result)
                    return answer(result);
                removeVersions(std::move(items), std::move(removed), cancellable.get(), std::move(answer));
            });
    }

    static void removeVersions(Items items, std::vector<SecretServiceItem> versions, GCancellable* cancellable,
        SecretServiceItems::Answer<KeychainResult<void>> answer)
    {
        if (versions.empty())
            return answer({});
        auto version = std::move(versions.front());
        versions.erase(versions.begin());
        items->remove(version, cancellable,
            [items, versions = std::move(versions), cancellable = GObjectPtr<GCancellable>::retain(cancellable),
                answer = std::move(answer)](KeychainResult<void> result) mutable {
                if (!result)
                    return answer(result);
                removeVersions(std::move(items), std::move(versions), cancellable.get(), std::move(answer));
            });
    }

    void didStore(const KeyringChange& change, const KeychainResult<void>& result)
    {
        if (phase != Phase::InService)
            return;
        if (!result) {
            keepInFile();
            return;
        }
        auto* entry = findKeyringEntry(entries, change.item);
        if (entry && entry->change == change.change) {
            if (entry->state == KeyringEntryState::Deleted)
                std::erase_if(entries, [&](auto& candidate) { return &candidate == entry; });
            else
                entry->isUnsaved = false;
        }
        // What the keyring has goes from the file; what it has not yet stays there.
        if (file.exists())
            (void)saveFile();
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

    // A deletion is kept by the item's attributes alone: the secret that is to go is not written again.
    static KeychainItem deletionMark(const KeyringEntry& entry)
    {
        auto mark = entry.versions.empty() ? entry.item : entry.versions.front().item;
        mark.data.clear();
        return mark;
    }

    KeychainResult<void> saveFile()
    {
        KeychainFileContents unsaved { .deletions = pendingDeletes };
        for (auto& entry : entries) {
            if (!entry.isUnsaved)
                continue;
            switch (entry.state) {
            case KeyringEntryState::Whole:
                unsaved.entries.push_back({ entry.item, KeychainEntryKind::Whole });
                break;
            case KeyringEntryState::Overlay:
                unsaved.entries.push_back({ entry.item, KeychainEntryKind::Overlay, entry.removedKeys });
                break;
            case KeyringEntryState::Deleted:
                unsaved.entries.push_back({ deletionMark(entry), KeychainEntryKind::Deleted });
                break;
            case KeyringEntryState::Unread:
                break;
            }
        }
        if (unsaved.deletions.empty() && unsaved.entries.empty())
            return file.exists() ? file.remove() : KeychainResult<void> {};
        return file.save(unsaved);
    }

    // Keeps the changed entries in the file, and sends them on to the keyring when it takes them:
    // a store may wait there for the keyring's unlock prompt as long as the person takes, and a
    // change reported done is on disk meanwhile. A file that cannot be written takes the change
    // back, and the caller hears why.
    KeychainResult<void> commit(std::vector<KeyringEntry> before, const std::vector<KeychainItem>& changed)
    {
        for (auto& item : changed) {
            if (auto* entry = findKeyringEntry(entries, item)) {
                entry->isUnsaved = true;
                entry->change = nextChange++;
            }
        }
        // An item added and deleted before the keyring had it leaves nothing to keep or send.
        if (auto saved = saveFile(); !saved) {
            entries = std::move(before);
            return saved;
        }
        if (phase == Phase::InService) {
            for (auto& item : changed) {
                if (auto* entry = findKeyringEntry(entries, item))
                    sendToKeyring(*entry);
            }
        }
        return {};
    }

    // MARK: Operations

    // Marks the matching items deleted (forgets those the keyring never had); how many there were.
    std::size_t deleteIn(std::vector<KeyringEntry>& list, const KeychainQuery& query,
        const std::optional<KeychainDeleteFilter>& filter, std::size_t limit, std::vector<KeychainItem>* changed = nullptr)
    {
        std::size_t count = 0;
        for (auto& entry : list) {
            if (count == limit)
                break;
            if (entry.state == KeyringEntryState::Deleted || !query.matches(entry.item))
                continue;
            bool isReadable = entry.state == KeyringEntryState::Whole || entry.state == KeyringEntryState::Overlay;
            if (filter && !filter->picks(isReadable ? &entry.item.data : nullptr))
                continue;
            ++count;
            entry.state = KeyringEntryState::Deleted;
            entry.removedKeys.clear();
            entry.isUnsaved = true;
            entry.change = nextChange++;
            if (changed)
                changed->push_back(entry.item);
        }
        std::erase_if(list, [](auto& entry) { return entry.state == KeyringEntryState::Deleted && entry.versions.empty(); });
        return count;
    }
};

SecretServiceKeychain::SecretServiceKeychain(
    const std::filesystem::path& folder, KeychainFile& file, KeychainFileContents fileContents, TimeBounds bounds)
    : m_state(std::make_shared<State>(folder, file, bounds))
{
    m_state->pendingDeletes = std::move(fileContents.deletions);
    for (auto& [item, kind, removedKeys] : fileContents.entries) {
        auto state = kind == KeychainEntryKind::Whole ? KeyringEntryState::Whole
            : kind == KeychainEntryKind::Overlay     ? KeyringEntryState::Overlay
                                                     : KeyringEntryState::Deleted;
        // A deletion names the keyring's item it is for: kept as such until the keyring's items are
        // known, whatever else is deleted before then.
        std::vector<SecretServiceItem> versions;
        if (state == KeyringEntryState::Deleted)
            versions.push_back({ .item = item });
        m_state->entries.push_back({ .item = std::move(item),
            .state = state,
            .versions = std::move(versions),
            .removedKeys = std::move(removedKeys),
            .isUnsaved = true,
            .change = m_state->nextChange++ });
    }
    m_state->start();
}

SecretServiceKeychain::~SecretServiceKeychain()
{
    finishWrites();
    auto& state = *m_state;
    state.isStopped = true;
    state.thread->stop();
    // What the keyring answered before its thread stopped still counts; nothing is sent any more.
    state.drainInbox();
    state.deadline.reset();
    if (state.phase == State::Phase::InService)
        (void)state.saveFile();
}

void SecretServiceKeychain::finishWrites()
{
    auto& state = *m_state;
    // Measured on the run loop's clock: under a test's manual clock, what is waited for is the event
    // itself, the keyring having taken every change.
    auto& clock = currentClock();
    auto deadline = clock.uptime() + std::chrono::duration_cast<std::chrono::nanoseconds>(state.bounds.finish);
    while (true) {
        // Idle before the inbox is drained: every answer is in it then.
        bool isIdle = state.thread->isIdle();
        state.drainInbox();
        if (state.phase != State::Phase::InService || isIdle)
            break;
        auto left = deadline - clock.uptime();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        state.thread->waitForInbox(left);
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
    // Without a keyring, what the file holds is all there is.
    if (m_state->phase == State::Phase::WithoutService)
        return false;
    bool anyMatch = false;
    for (auto& entry : m_state->entries) {
        if (entry.state == KeyringEntryState::Deleted || !query.matches(entry.item))
            continue;
        anyMatch = true;
        if (entry.state == KeyringEntryState::Unread || entry.state == KeyringEntryState::Overlay)
            return true;
    }
    return !anyMatch && m_state->mayHoldUnlisted(query);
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
        KeychainQuery sameItem { item.itemClass, item.service, item.account, std::nullopt };
        state.entries.push_back(
            { .item = item, .state = state.mayHoldUnlisted(sameItem) ? KeyringEntryState::Overlay : KeyringEntryState::Whole });
    }
    return state.commit(std::move(before), { item });
}

KeychainResult<void> SecretServiceKeychain::update(const KeychainQuery& query, const KeychainItemChanges& changes)
{
    auto& state = *m_state;
    auto before = state.entries;
    std::vector<KeychainItem> changed;
    for (auto& entry : state.entries) {
        if (entry.state == KeyringEntryState::Deleted || !query.matches(entry.item))
            continue;
        if (entry.state == KeyringEntryState::Unread) {
            // Only new data can be written over what cannot be read.
            if (!changes.data)
                return std::unexpected(KeychainStatus::Locked);
            entry.state = KeyringEntryState::Overlay;
        } else if (entry.state == KeyringEntryState::Overlay && changes.data) {
            for (auto& key : keysTakenOut(entry.item.data, *changes.data)) {
                if (std::ranges::find(entry.removedKeys, key) == entry.removedKeys.end())
                    entry.removedKeys.push_back(key);
            }
        }
        if (changes.data)
            entry.item.data = *changes.data;
        if (changes.accessibility)
            entry.item.accessibility = *changes.accessibility;
        changed.push_back(entry.item);
    }
    if (changed.empty())
        return std::unexpected(state.mayHoldUnlisted(query) ? state.unlistedItemStatus() : KeychainStatus::ItemNotFound);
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
        if (entry.state == KeyringEntryState::Deleted || !query.matches(entry.item))
            continue;
        if (entry.state == KeyringEntryState::Unread)
            return std::unexpected(KeychainStatus::Locked);
        found.push_back(entry.item);
    }
    if (found.empty())
        return std::unexpected(m_state->mayHoldUnlisted(query) ? m_state->unlistedItemStatus() : KeychainStatus::ItemNotFound);
    return found;
}

KeychainResult<void> SecretServiceKeychain::deleteMatching(
    const KeychainQuery& query, const std::optional<KeychainDeleteFilter>& filter, std::size_t limit)
{
    auto& state = *m_state;
    auto before = state.entries;
    std::vector<KeychainItem> changed;
    auto count = state.deleteIn(state.entries, query, filter, limit, &changed);
    // Items the keyring has not named meet the deletion once it names them (at the next start when
    // this run ends first), ahead of any later change.
    bool isQueued = state.mayHoldUnlisted(query);
    if (!count && !isQueued)
        return std::unexpected(KeychainStatus::ItemNotFound);
    bool isKept = isQueued && state.keepDeletion({ query, filter, limit });
    if (auto committed = state.commit(std::move(before), changed); !committed) {
        if (isKept)
            state.pendingDeletes.pop_back();
        return committed;
    }
    // Kept for the keyring's items, the deletion has deleted nothing known: the caller hears that
    // it is not done, as it would from a keyring that cannot be read.
    if (!count)
        return std::unexpected(state.unlistedItemStatus());
    return {};
}

} // namespace platform
