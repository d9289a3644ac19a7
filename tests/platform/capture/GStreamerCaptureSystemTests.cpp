// The desktop's cameras through GStreamer, run on a still picture that stands in for a camera:
// frames and codes reach the main loop, stop, start again, and the ways a session fails to open.

#include "support/RunUntil.h"
#include "support/StandInCamera.h"
#include "support/TemporaryFolder.h"

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Image.h"

namespace vu::test {
namespace {

using platform::CaptureDevice;
using platform::GStreamerCaptureSystem;

// What a session has handed over so far: a running frame count, the size of the latest frame, and
// one entry per codes callback.
struct Delivered {
    int frames { 0 };
    std::vector<std::vector<std::string>> codes;
    platform::Size frameSize;
};

// Both callbacks write straight into the caller's object, so it must outlive any session that can
// still call them. The tests declare it before the session, which makes it be destroyed after.
platform::CaptureOutput recordInto(Delivered& delivered)
{
    return { .frame = [&](std::shared_ptr<platform::Image> image) {
                ++delivered.frames;
                delivered.frameSize = image->size();
            },
        .codes = [&](std::vector<std::string> codes) { delivered.codes.push_back(std::move(codes)); } };
}

TEST(GStreamerCapture, HandsTheFramesAndCodesOfAStandInCameraToTheMainLoop)
{
    TemporaryFolder folder;
    auto standIn = standInCamera(folder.path(), "https://example.org/camera");
    GStreamerCaptureSystem system({ standIn });
    // Listed off the main loop.
    std::optional<std::vector<CaptureDevice>> devices;
    system.videoDevices([&](std::vector<CaptureDevice> listed) { devices = std::move(listed); });
    // The callback must not have run by the time the call returns; the list arrives only once
    // runUntil lets the main loop turn.
    EXPECT_FALSE(devices) << "listed on the main loop";
    ASSERT_TRUE(runUntil([&] { return devices.has_value(); }));
    ASSERT_FALSE(devices->empty());
    EXPECT_EQ(devices->back(), standIn.device); // after the desktop's own cameras

    Delivered delivered;
    auto session = system.makeSession(standIn.device, recordInto(delivered));
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_FALSE((*session)->isRunning());
    (*session)->startRunning();
    EXPECT_TRUE((*session)->isRunning());
    // Waits for a code and not just a frame, since a code needs a frame to have been read and
    // decoded. By then at least one frame must have been counted too.
    ASSERT_TRUE(runUntil([&] { return !delivered.codes.empty(); }));
    EXPECT_EQ(delivered.codes.front(), std::vector<std::string> { "https://example.org/camera" });
    EXPECT_GE(delivered.frames, 1);
    // The expected width is measured from a QR bitmap made here from the same text, so the check
    // does not depend on a fixed pixel count.
    auto expectedSide = static_cast<double>(platform::qrCodeBitmap("https://example.org/camera", 4).value()->pixelWidth());
    EXPECT_EQ(delivered.frameSize.width, expectedSide);

    (*session)->stopRunning();
    EXPECT_FALSE((*session)->isRunning());
    auto framesAtStop = delivered.frames;
    // Frames queued for the main loop before the stop would be handed over now. Draining the loop
    // and finding the count unchanged shows that stopping also drops what was already on its way.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delivered.frames, framesAtStop) << "a frame read before the stop reached the output";

    // The camera opens again for the next scan.
    delivered.codes.clear();
    (*session)->startRunning();
    // The codes were cleared before the restart, so a non-empty list here means the same session
    // has delivered again.
    EXPECT_TRUE(runUntil([&] { return !delivered.codes.empty(); }));
}

TEST(GStreamerCapture, FailsToOpenADeviceThatIsGoneOrGivesNoVideo)
{
    struct Case {
        const char* name;
        CaptureDevice device;
        const char* sourceDescription;
    };
    const Case cases[] = {
        { "unknown device", { "/dev/no-such-camera", "Gone" }, nullptr },
        { "broken description", { "broken", "Broken" }, "no-such-element-anywhere" },
        { "sound instead of video", { "sound", "Sound" }, "audiotestsrc" },
    };
    std::vector<GStreamerCaptureSystem::StandIn> standIns;
    for (const auto& test : cases) {
        // A null description keeps the device out of the system, so asking for it later is asking
        // for a camera it was never given.
        if (test.sourceDescription)
            standIns.push_back({ test.device, test.sourceDescription });
    }
    GStreamerCaptureSystem system(std::move(standIns));
    for (const auto& test : cases) {
        Delivered delivered;
        auto session = system.makeSession(test.device, recordInto(delivered));
        // The failure must show up in makeSession itself, before anything is started. The case
        // name tells which row broke.
        EXPECT_FALSE(session) << test.name;
    }
}

} // namespace
} // namespace vu::test
