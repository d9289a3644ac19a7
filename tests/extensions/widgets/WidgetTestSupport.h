#pragma once

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace vu::test {

enum class PictureFormat { PNG, JPEG };

// A picture of one colour, encoded as the app encodes tile pictures and snapshots.
inline platform::Data solidPicture(int width, int height, platform::Bitmap::Pixel colour, PictureFormat format = PictureFormat::PNG)
{
    auto bitmap = platform::Bitmap::create(width, height, 1, true);
    EXPECT_TRUE(bitmap);
    if (!bitmap)
        return {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            (*bitmap)->setPixel(x, y, colour);
    }
    auto data = format == PictureFormat::PNG ? platform::encodePNG(**bitmap) : platform::encodeJPEG(**bitmap, 0.7);
    EXPECT_TRUE(data);
    return data ? *data : platform::Data {};
}

// A PNG signature followed by bytes no decoder reads.
inline platform::Data brokenPicture()
{
    return { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 8, 0, 0, 0, 8, 1, 2, 3 };
}

// A data root of its own, with the app group's suite emptied of the widget lists.
class WidgetDataRootTest : public ::testing::Test {
protected:
    WidgetDataRootTest() { platform::AppContainer::setRoot(m_root.path()); }
    ~WidgetDataRootTest() override { platform::AppContainer::setRoot({}); }

    static platform::UserDefaults& suite()
    {
        return *platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    }

    TemporaryFolder m_root { "vu-widgets" };
};

} // namespace vu::test
