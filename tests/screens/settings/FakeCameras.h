/*
 * Stands in for the platform's cameras by making itself the shared capture system for as long as
 * it lives. It lists made-up devices, notes which ones were opened and keeps the latest session's
 * output, through which a test delivers its frames. Sessions report to it by reference, so it must
 * outlive them.
 */
#pragma once

#include "platform/capture/CaptureSystem.h"
#include "platform/foundation/Error.h"

#include <string>
#include <utility>
#include <vector>

namespace vu::test {

// Cameras whose sessions the test drives: it hands the scanner frames and codes itself.
class FakeCameras : public platform::CaptureSystem {
public:
    class Session : public platform::CaptureSession {
    public:
        explicit Session(FakeCameras& cameras)
            : m_cameras(cameras)
        {
        }
        ~Session() override { stopRunning(); }
        // Adds one only when the session was stopped: a second start exchanges true for true and
        // adds 0.
        void startRunning() override { m_cameras.running += !std::exchange(m_running, true); }
        // Subtracts one only when it was running, so the destructor's stop after an explicit one
        // changes nothing.
        void stopRunning() override { m_cameras.running -= std::exchange(m_running, false); }
        bool isRunning() const override { return m_running; }

    private:
        FakeCameras& m_cameras;
        bool m_running { false };
    };

    explicit FakeCameras(int count)
    {
        for (int index = 0; index < count; ++index)
            devices.push_back({ "camera" + std::to_string(index), "Camera " + std::to_string(index) });
        setShared(this);
    }
    ~FakeCameras() override { setShared(nullptr); }

    // Answers at once, unless the listing is held (as a first start's takes seconds).
    void videoDevices(DevicesCompletion completion) override
    {
        ++listings;
        if (holdsListings)
            heldListings.push_back(std::move(completion));
        else
            completion(devices);
    }
    // The flag is cleared and the list emptied before the calls, so a completion that asks for the
    // devices again is answered at once and cannot change the list being walked.
    void releaseListings()
    {
        holdsListings = false;
        for (auto& completion : std::exchange(heldListings, {}))
            completion(devices);
    }
    platform::Expected<std::unique_ptr<platform::CaptureSession>> makeSession(
        const platform::CaptureDevice& device, platform::CaptureOutput sessionOutput) override
    {
        // A refused session leaves both opened and output as they were.
        if (!opens)
            return platform::unexpectedError("Capture", 1, "access denied");
        opened.push_back(device.uniqueID);
        output = std::move(sessionOutput);
        return std::make_unique<Session>(*this);
    }

    std::vector<platform::CaptureDevice> devices;
    bool opens { true };
    std::vector<std::string> opened;
    platform::CaptureOutput output;
    int running { 0 };
    int listings { 0 };
    bool holdsListings { false };
    std::vector<DevicesCompletion> heldListings;
};

} // namespace vu::test
