/*
 * Plays short AIFF sounds through GStreamer, one pipeline for each playback. createSound decodes a
 * file into memory and hands out a number; play builds a pipeline from those samples and keeps it
 * in State::playing until its end is reported. The end is heard on a GStreamer thread and posted
 * to the main loop, where finish drops the pipeline and tells the handler. State has no lock, so
 * play belongs on the main loop as well.
 */
#include "platform/services/SystemSound.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/backend/GLibHandOver.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/AIFFSound.h"

#include <gst/gst.h>

#include <cstdio>
#include <map>

namespace platform {

namespace {

// The static runs the initialisation once, so a failure is printed a single time and later calls
// just get false.
bool gstreamerReady()
{
    static const bool ready = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return true;
        std::fprintf(stderr, "Sounds stay silent: %s\n", error ? error->message : "GStreamer did not start");
        g_clear_error(&error);
        return false;
    }();
    return ready;
}

// AIFF holds signed samples with the high byte first, hence the BE formats; one byte has no order.
// Widths other than 8, 16 and 24 are taken as 32 bits.
const char* sampleFormat(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return "S8";
    case 16:
        return "S16BE";
    case 24:
        return "S24BE";
    default:
        return "S32BE";
    }
}

// A pipeline that is stopped and let go of with its last owner.
struct PipelineDeleter {
    // GStreamer wants an element in the NULL state before its last reference goes; the change also
    // stops the streaming threads.
    void operator()(GstElement* pipeline) const
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineDeleter>;

} // namespace

// Owned through a shared_ptr so that bus handlers can hold it weakly. A sound has at most one
// entry in playing, and the playback number tells its successive runs apart.
struct DesktopSystemSound::State {
    struct Playback {
        std::uint64_t number;
        Pipeline pipeline;
    };
    // What a pipeline's bus handler knows of its playback; it may outlive the player.
    struct BusContext {
        std::weak_ptr<State> state;
        SoundID sound;
        std::uint64_t playback;
    };

    std::string audioSink;
    FinishedHandler finished;
    std::map<SoundID, AIFFSound> sounds;
    std::map<SoundID, Playback> playing;
    SoundID lastSound { 0 };
    std::uint64_t lastPlayback { 0 };

    void finish(SoundID sound, std::uint64_t playback, bool playedToEnd)
    {
        // If playback 7 of a sound was replaced by 8, the late end of 7 finds number 8 here and is
        // ignored, so 8 plays on.
        auto found = playing.find(sound);
        // A playback that a later one of the same sound replaced ended with it.
        if (found == playing.end() || found->second.number != playback)
            return;
        // Erased before the handler is called, so that the handler can play the same sound again
        // without its new entry being removed.
        playing.erase(found);
        if (finished)
            finished(sound, playedToEnd);
    }

    // Runs on GStreamer's threads: the end of the stream, or an error, goes to the main loop.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
            takeOverFromGLib(data);
            auto& context = *static_cast<BusContext*>(data);
            bool playedToEnd = type == GST_MESSAGE_EOS;
            // The task carries the weak reference and locks it only on the main loop. Locked here,
            // it could become the last owner and stop the pipeline from one of the pipeline's own
            // threads.
            RunLoop::main().post([state = context.state, sound = context.sound, playback = context.playback,
                                     playedToEnd] {
                if (auto alive = state.lock())
                    alive->finish(sound, playback, playedToEnd);
            });
            // To the bus's release of the context, on whichever thread that comes.
            handOverThroughGLib(data);
        }
        // A dropped message is the handler's to let go.
        gst_message_unref(message);
        // Messages of every type are dropped, as no one reads the bus and they would pile up in
        // its queue.
        return GST_BUS_DROP;
    }

    Pipeline makePipeline(const AIFFSound& sound)
    {
        GstElement* elements[] = {
            gst_element_factory_make("appsrc", nullptr),
            gst_element_factory_make("audioconvert", nullptr),
            gst_element_factory_make("audioresample", nullptr),
            gst_element_factory_make(audioSink.c_str(), nullptr),
        };
        // A new pipeline has a floating reference; sinking it gives the unique_ptr one of its own
        // to release.
        Pipeline pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
        bool complete = true;
        for (auto* element : elements) {
            // The elements that were made are added even when another is missing: the pipeline
            // then owns them and frees them when this returns null.
            if (element)
                gst_bin_add(GST_BIN(pipeline.get()), element);
            else
                complete = false;
        }
        if (!complete || !gst_element_link_many(elements[0], elements[1], elements[2], elements[3], nullptr))
            return nullptr;

        auto* source = elements[0];
        auto* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, sampleFormat(sound.bitsPerSample),
            "rate", G_TYPE_INT, sound.sampleRate, "channels", G_TYPE_INT, sound.channels, "layout", G_TYPE_STRING,
            "interleaved", nullptr);
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
        gst_caps_unref(caps);

        // The samples are copied, so the buffer does not depend on the sounds map.
        auto* buffer = gst_buffer_new_memdup(sound.samples.data(), sound.samples.size());
        // A frame is one sample for each channel. 16-bit stereo takes 2 * 16 / 8 = 4 bytes, so
        // 176400 bytes are 44100 frames, which last one second at 44100 Hz.
        auto frames = sound.samples.size() / static_cast<std::size_t>(sound.channels * sound.bitsPerSample / 8);
        GST_BUFFER_PTS(buffer) = 0;
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(frames, GST_SECOND, sound.sampleRate);
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
        // The push-buffer signal takes a reference of its own, unlike the function
        // gst_app_src_push_buffer, so this one is released here.
        gst_buffer_unref(buffer);
        // Marks the end right behind the only buffer; without it the pipeline would wait for more
        // data and never report its end.
        g_signal_emit_by_name(source, "end-of-stream", &flow);
        return pipeline;
    }
};

DesktopSystemSound::DesktopSystemSound(std::string audioSink, FinishedHandler finished)
    : m_state(std::make_shared<State>())
{
    m_state->audioSink = std::move(audioSink);
    m_state->finished = std::move(finished);
}

// The state goes with its last owner, which stops the pipelines still playing. Ends already posted
// then find no state, and the handler is not called.
DesktopSystemSound::~DesktopSystemSound() = default;

SystemSound::SoundID DesktopSystemSound::createSound(const std::filesystem::path& file)
{
    auto bytes = readFile(file);
    if (!bytes)
        return 0;
    auto sound = readAIFF(*bytes);
    if (!sound)
        return 0;
    // Counted up before use, so the first sound is 1 and 0 is left to mean failure.
    auto number = ++m_state->lastSound;
    m_state->sounds.emplace(number, std::move(*sound));
    return number;
}

// An unknown number is ignored without a call to the handler. When a pipeline cannot be made or
// started, the handler hears false before play returns.
void DesktopSystemSound::play(SoundID sound)
{
    auto found = m_state->sounds.find(sound);
    if (found == m_state->sounds.end())
        return;
    // Started again: the playback still running stops first.
    m_state->playing.erase(sound);
    auto playback = ++m_state->lastPlayback;
    Pipeline pipeline = gstreamerReady() ? m_state->makePipeline(found->second) : nullptr;
    if (!pipeline) {
        if (m_state->finished)
            m_state->finished(sound, false);
        return;
    }
    auto* bus = gst_element_get_bus(pipeline.get());
    // The bus owns its handler's context and lets go of it with the pipeline.
    auto context = std::make_unique<State::BusContext>(State::BusContext { m_state, sound, playback });
    // GStreamer's streaming threads run the handler.
    handOverThroughGLib(context.get());
    gst_bus_set_sync_handler(bus, &State::busMessage, context.release(), [](gpointer data) {
        takeOverFromGLib(data);
        std::unique_ptr<State::BusContext> context(static_cast<State::BusContext*>(data));
    });
    gst_object_unref(bus);
    // A failed start may also post an error on the bus. As the playback is not yet in playing,
    // finish ignores that message and the failure is told once.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (m_state->finished)
            m_state->finished(sound, false);
        return;
    }
    // Added after the start, yet an early end is not lost: it is posted to the main loop and
    // handled after play returns.
    m_state->playing.emplace(sound, State::Playback { playback, std::move(pipeline) });
}

namespace {

SystemSound*& installed()
{
    static SystemSound* sound = nullptr;
    return sound;
}

} // namespace

SystemSound& SystemSound::shared()
{
    // Made on the first call even if another player is installed, but GStreamer is not started
    // until a known sound is played.
    static DesktopSystemSound desktop;
    return installed() ? *installed() : desktop;
}

// The pointer is borrowed, so the player must stay alive while installed; null brings back the
// desktop's.
void SystemSound::setShared(SystemSound* sound)
{
    installed() = sound;
}

} // namespace platform
