#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::webprocess {

// The frames of one page, by the engine's id, held weakly: a frame the page let go is forgotten.
class WebProcessFrames {
public:
    using AddressOf = const char* (*)(GObject* frame);

    WebProcessFrames() = default;
    ~WebProcessFrames();
    WebProcessFrames(const WebProcessFrames&) = delete;
    WebProcessFrames& operator=(const WebProcessFrames&) = delete;

    // Keeps the frame under its id, once.
    void remember(GObject* frame, guint64 id);
    // A new reference to the frame with the id, or (id 0) to the first live frame whose address is
    // `address`; nothing when there is none.
    GObject* find(guint64 id, const std::string& address, AddressOf);

private:
    struct Entry {
        guint64 id;
        GWeakRef frame;
    };
    void forgetGone();

    std::vector<std::unique_ptr<Entry>> m_frames;
};

} // namespace platform::webprocess
