#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Short interface sounds, made once from a file and played by their number (0: none). The
// desktop's player is the shared one; a test installs one that records each call.
class SystemSound {
public:
    using SoundID = std::uint32_t;

    virtual ~SystemSound() = default;

    static SystemSound& shared();
    // Installs a player (borrowed); nullptr goes back to the desktop's.
    static void setShared(SystemSound*);

    // A number for the sound in the file; 0 when the file cannot be a sound.
    virtual SoundID createSound(const std::filesystem::path&) = 0;
    virtual void play(SoundID) = 0;
};

// The desktop's player: each sound (an uncompressed AIFF file) goes through GStreamer to the
// desktop's sound server. Playing a sound that still plays starts it again.
class DesktopSystemSound final : public SystemSound {
public:
    // Told on the main loop when a sound stopped: whether it played to its end.
    using FinishedHandler = std::function<void(SoundID, bool playedToEnd)>;

    // `audioSink` names the GStreamer element that sounds come out of; "autoaudiosink" takes
    // the desktop's sound server, or its sound card.
    explicit DesktopSystemSound(std::string audioSink = "autoaudiosink", FinishedHandler = {});
    ~DesktopSystemSound() override;
    DesktopSystemSound(const DesktopSystemSound&) = delete;
    DesktopSystemSound& operator=(const DesktopSystemSound&) = delete;

    SoundID createSound(const std::filesystem::path&) override;
    void play(SoundID) override;

private:
    struct State;
    // Shared with the pipelines' bus handlers, which tell the main loop of a sound's end.
    std::shared_ptr<State> m_state;
};

} // namespace platform
