#pragma once

#include "platform/capture/GStreamerCaptureSystem.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vu::test {

// A camera for machines without one: a still picture of the text's QR code, decoded by GStreamer
// and frozen into an endless stream, which the real capture reads as it would a camera's frames.
inline platform::GStreamerCaptureSystem::StandIn standInCamera(
    const std::filesystem::path& folder, const std::string& text)
{
    auto picture = folder / "camera.png";
    auto code = platform::qrCodeBitmap(text, 4);
    EXPECT_TRUE(code);
    auto png = platform::encodePNG(**code);
    EXPECT_TRUE(png);
    EXPECT_TRUE(platform::writeFileAtomically(picture, *png));
    return { .device = { .uniqueID = "stand-in", .localizedName = "Picture camera" },
        .sourceDescription = "filesrc location=\"" + picture.string() + "\" ! pngdec ! imagefreeze" };
}

} // namespace vu::test
