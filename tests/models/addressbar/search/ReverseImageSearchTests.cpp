/*
 * Checks the two ways to search by picture: an image address becomes the value of a query
 * parameter, and image data becomes the JPEG part of a multipart POST. The first tests call
 * multipartImageBody and imageSearchURL directly. The ImageUploadTest cases go through
 * SearchEngines::searchImageByUpload and take the finished request apart again, cutting the JPEG
 * out of the body and decoding it to learn its size.
 */
#include "models/addressbar/search/ReverseImageSearch.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/ServiceHosts.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

std::string text(const platform::Data& data)
{
    return std::string(data.begin(), data.end());
}

TEST(ReverseImageSearch, BuildsTheMultipartBodyByteForByte)
{
    // The bytes hold a zero and a CR LF pair, so a body built through a C string or cut at line
    // ends would fail. The expected text needs its s suffix for the same reason: as a plain
    // literal it would end at \x00.
    const std::uint8_t jpeg[] = { 0xFF, 0xD8, 0x00, '\r', '\n', 0xFF, 0xD9 };
    auto body = multipartImageBody("7.5", jpeg);
    using namespace std::string_literals;
    EXPECT_EQ(text(body),
        "--7.5\r\n"
        "Content-Disposition: form-data; name=\"encoded_image\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n"
        "\xFF\xD8\x00\r\n\xFF\xD9"
        "\r\n--7.5--\r\n"s);
}

TEST(ReverseImageSearch, SearchesAnImageAddressAsOneQueryValue)
{
    // The space ends up escaped twice: the address holds it as %20, and inside the query value
    // that percent sign becomes %25, which gives %2520. The characters = & # are escaped so that
    // they can't end the value or start another parameter, while : / ? stay as they are.
    auto image = platform::URL::create("https://cdn.example/a b.jpg?size=2&crop=1#x");
    auto url = imageSearchURL(&*image);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
        "https://lens.google.com/uploadbyurl?&re=df&ep=gisbubu&url="
        "https://cdn.example/a%2520b.jpg?size%3D2%26crop%3D1%23x");
    EXPECT_EQ(url->destination(), URLDestionation::standard);
    EXPECT_FALSE(url->searchTerm());
    EXPECT_FALSE(imageSearchURL(nullptr));
}

class ImageUploadTest : public AddressBarTest {
protected:
    std::shared_ptr<platform::Image> picture(int width, int height)
    {
        auto bitmap = platform::Bitmap::create(width, height);
        EXPECT_TRUE(bitmap);
        auto image = platform::Image::fromData(*platform::encodePNG(**bitmap));
        EXPECT_TRUE(image);
        return *image;
    }
    // The JPEG a request uploads.
    platform::Size uploadedSize(const platform::URLRequest& request)
    {
        auto body = text(*request.httpBody());
        auto start = body.find("\r\n\r\n") + 4;
        // Searching from the back finds the closing boundary even if the JPEG happens to hold the
        // same four bytes.
        auto end = body.rfind("\r\n--");
        std::span bytes(reinterpret_cast<const std::uint8_t*>(body.data()) + start, end - start);
        EXPECT_EQ(platform::sniffImageFormat(bytes), platform::ImageFormat::JPEG);
        auto decoded = platform::decodeImage(bytes);
        return decoded ? (*decoded)->size() : platform::Size {};
    }

    ImageUploadTest() { m_engines->setURLSession(m_session); }

    std::unique_ptr<SearchEngines> m_engines { ItemsCollection::create<SearchEngines>(m_user.get(), userFolder()) };
};

TEST_F(ImageUploadTest, UploadsThePictureScaledToFit)
{
    auto request = m_engines->searchImageByUpload(*picture(4000, 3000));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->httpMethod(), "POST");
    EXPECT_EQ(request->url().absoluteString(), "https://lens.google.com/v3/upload?ep=gisbubb&re=df&vpw=1080&vph=1013");
    EXPECT_EQ(request->timeoutInterval(), 60);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(request->httpBody()->size()));
    // The longer side comes down to 400 and the other keeps the ratio: 4000 x 3000 divided by 10
    // is 400 x 300, and the upright picture below gives 300 x 400.
    EXPECT_EQ(uploadedSize(*request), (platform::Size { 400, 300 }));

    EXPECT_EQ(uploadedSize(*m_engines->searchImageByUpload(*picture(3000, 4000))), (platform::Size { 300, 400 }));
    EXPECT_EQ(uploadedSize(*m_engines->searchImageByUpload(*picture(300, 200))), (platform::Size { 300, 200 }))
        << "a small picture is sent as it is";
}

TEST_F(ImageUploadTest, EachUploadHasItsOwnBoundary)
{
    auto first = m_engines->searchImageByUpload(*picture(10, 10));
    // One millisecond on the test clock between two uploads must be enough to give them different
    // boundaries.
    m_clock.advance(std::chrono::milliseconds(1));
    auto second = m_engines->searchImageByUpload(*picture(10, 10));
    auto boundary = [](const platform::URLRequest& request) {
        auto type = *request.valueForHTTPHeaderField("Content-Type");
        EXPECT_TRUE(type.starts_with("multipart/form-data; boundary="));
        auto value = type.substr(type.find('=') + 1);
        EXPECT_TRUE(text(*request.httpBody()).starts_with("--" + value + "\r\n"));
        EXPECT_TRUE(text(*request.httpBody()).ends_with("\r\n--" + value + "--\r\n"));
        return value;
    };
    EXPECT_NE(boundary(*first), boundary(*second));
}

} // namespace

} // namespace vu::test
