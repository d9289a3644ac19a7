#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace vu {

// An open tab as the tab session reads it. The browser tab implements it; the session only
// reads, and asks for a snapshot that arrives later.
class SessionTab {
public:
    // Called on the main loop with the picture, or nullptr when there is none.
    using SnapshotCompletion = std::function<void(std::shared_ptr<platform::Image>)>;

    // The address stored for a tab that has none.
    static constexpr std::string_view kEmptyTabURL = "about:blank?empty";

    virtual ~SessionTab() = default;

    // A UUID text made with the tab; it names the tab's record and files.
    virtual std::string id() const = 0;
    // The page's address; nothing for an empty tab.
    virtual std::optional<platform::URL> url() const = 0;
    // The page title, else the host, else the address.
    virtual std::string title() const = 0;
    // The back-forward list and positions as opaque data; nothing when the tab has none.
    virtual std::optional<platform::Data> savedState() const = 0;
    // A number that changes whenever savedState may answer differently, so the session need
    // not encode a state it already wrote; nothing when the tab cannot tell.
    virtual std::optional<std::uint64_t> stateRevision() const { return std::nullopt; }
    // A number that changes whenever id, url or title may answer differently, taken from
    // newRecordRevision() so that no other tab ever answers it, not even one made later at the
    // same address; nothing when the tab cannot tell. A whole save of thousands of tabs then
    // reads three flags of a tab whose revision it stored, not its record.
    virtual std::optional<std::uint64_t> recordRevision() const { return std::nullopt; }
    // A revision no tab of this process was given before.
    static std::uint64_t newRecordRevision();
    // Shown on screen: in a superview and not hidden.
    virtual bool isActive() const = 0;
    virtual bool isPinned() const = 0;
    virtual bool isPrivate() const = 0;
    // Its web view was released to save memory.
    virtual bool isPurged() const = 0;
    // Its page asked for dialogs in a loop: the tab comes back without loading it.
    virtual bool pageAskedInALoop() const { return false; }
    // The size of the tab's view.
    virtual platform::Size frameSize() const = 0;
    // A picture of the visible page inside `rect` (the tab's coordinates).
    virtual void takeSnapshot(platform::Rect, SnapshotCompletion) = 0;

    // The tab record: "id", "url" (absolute text, or kEmptyTabURL), "title", and "active",
    // "dialogLoop", "pinned", "private" present (true) only when they hold.
    platform::Dictionary sessionDictionary() const;
    // Whether `record` is the one sessionDictionary() would make, found without making it: a
    // pane saves its thousands of tabs whole, and most of them are as they were stored.
    bool hasSessionDictionary(const platform::Dictionary& record) const;
    // Whether `record` holds the flags sessionDictionary() would write, and "id", "url" and
    // "title", and nothing else.
    bool hasSessionFlags(const platform::Dictionary& record) const;
};

} // namespace vu
