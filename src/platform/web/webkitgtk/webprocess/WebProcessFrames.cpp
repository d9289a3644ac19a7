/*
 * Tracks a page's frames through weak references, so that tracking does not keep them alive.
 * Adding and searching both sweep out dead entries first, and a frame found is handed out with a
 * reference the caller must release.
 */
#include "platform/web/webkitgtk/webprocess/WebProcessFrames.h"

#include <algorithm>

namespace platform::webprocess {

WebProcessFrames::~WebProcessFrames()
{
    // GLib records the address of a weak reference, so it must be cleared before its memory goes.
    for (auto& entry : m_frames)
        g_weak_ref_clear(&entry->frame);
}

void WebProcessFrames::forgetGone()
{
    std::erase_if(m_frames, [](const std::unique_ptr<Entry>& entry) {
        auto* frame = g_weak_ref_get(&entry->frame);
        if (frame) {
            g_object_unref(frame);
            return false;
        }
        g_weak_ref_clear(&entry->frame);
        return true;
    });
}

void WebProcessFrames::remember(GObject* frame, guint64 id)
{
    forgetGone();
    if (std::ranges::any_of(m_frames, [id](const auto& entry) { return entry->id == id; }))
        return;
    // A GWeakRef must stay at one address, so each entry has its own allocation and a growing
    // vector moves pointers alone.
    auto entry = std::make_unique<Entry>();
    entry->id = id;
    g_weak_ref_init(&entry->frame, frame);
    m_frames.push_back(std::move(entry));
}

GObject* WebProcessFrames::find(guint64 id, const std::string& address, AddressOf addressOf)
{
    forgetGone();
    for (auto& entry : m_frames) {
        if (id && entry->id != id)
            continue;
        auto* frame = static_cast<GObject*>(g_weak_ref_get(&entry->frame));
        if (!frame)
            continue;
        if (id)
            return frame;
        const char* uri = addressOf(frame);
        if (uri && address == uri)
            return frame;
        g_object_unref(frame);
    }
    return nullptr;
}

} // namespace platform::webprocess
