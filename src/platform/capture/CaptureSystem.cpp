/*
 * Hands out the capture system in use: the installed one, or a fallback whose makeSession fails
 * for any device. setShared keeps a plain pointer, so the installed object must outlive its use.
 */
#include "platform/capture/CaptureSystem.h"

namespace platform {

namespace {

    CaptureSystem* s_installed = nullptr;

} // namespace

Expected<std::unique_ptr<CaptureSession>> CaptureSystem::makeSession(const CaptureDevice& device, CaptureOutput)
{
    return unexpectedError("Capture", 1, "no camera " + device.localizedName);
}

CaptureSystem& CaptureSystem::shared()
{
    static CaptureSystem s_withoutCamera;
    return s_installed ? *s_installed : s_withoutCamera;
}

void CaptureSystem::setShared(CaptureSystem* system) { s_installed = system; }

} // namespace platform
