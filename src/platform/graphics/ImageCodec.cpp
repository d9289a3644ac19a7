/*
 * Converts between encoded pictures and bitmaps: gdk-pixbuf decodes and encodes the raster
 * formats, while SVG goes to its own backend, which draws through cairo. Decoding recognises the
 * format from the bytes, lets a callback limit or shrink the size before pixels are made, then
 * copies the result into a bitmap. The copies in both directions translate between gdk-pixbuf's
 * separate, unpremultiplied bytes and cairo's premultiplied 32-bit words. The functions that take
 * a path read the file under a size limit and pass the bytes on.
 */
#include "platform/graphics/ImageCodec.h"

#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/backend/GObjectPointers.h"
#include "platform/graphics/backend/SVGBackend.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>

namespace platform {

namespace {

// Files above this size are not read for decoding; no picture the app shows comes close.
constexpr std::uintmax_t kMaximumEncodedSize = 64 * 1024 * 1024;

// Code 3 marks a picture that was refused or could not be decoded; a failed read carries 4 and a
// failed encoding 5.
std::unexpected<Error> decodeError(std::string message)
{
    return unexpectedError("Graphics", 3, std::move(message));
}

// The names are those gdk-pixbuf registers its loaders under; an unknown name would make creating
// the loader fail.
const char* loaderType(ImageFormat format)
{
    switch (format) {
    case ImageFormat::PNG:
        return "png";
    case ImageFormat::JPEG:
        return "jpeg";
    case ImageFormat::GIF:
        return "gif";
    case ImageFormat::ICO:
        return "ico";
    case ImageFormat::SVG:
        return "svg";
    }
    return "png";
}

// Copies the pixels, so the pixbuf stays the caller's and may go afterwards. The size limits are
// those of Bitmap::create.
Expected<std::shared_ptr<Bitmap>> bitmapFromPixbuf(GdkPixbuf* pixbuf, double scale)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    auto bitmap = Bitmap::create(width, height, scale, false);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    auto* surface = static_cast<cairo_surface_t*>((*bitmap)->nativeSurface());
    // The pixels are written past cairo, so pending drawing is flushed first and the surface
    // marked dirty after the loop.
    cairo_surface_flush(surface);
    auto* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    for (int y = 0; y < height; ++y) {
        // Rows are reached by their stride since they can be padded: five RGB pixels take 15
        // bytes, but the next row may start at 16.
        auto* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t alpha = hasAlpha ? in[3] : 255;
            // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto premultiply = [&](std::uint32_t component) { return (component * alpha + 127) / 255; };
            out[x] = (alpha << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

// The caller owns the pixbuf returned, which is null when memory runs out. Without keepAlpha the
// alpha is dropped, not blended with a background: half-transparent red becomes full red, and a
// fully transparent pixel black.
GdkPixbuf* pixbufFromBitmap(const Bitmap& bitmap, bool keepAlpha)
{
    int width = bitmap.pixelWidth();
    int height = bitmap.pixelHeight();
    auto* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, keepAlpha, 8, width, height);
    if (!pixbuf)
        return nullptr;
    auto* surface = static_cast<cairo_surface_t*>(bitmap.nativeSurface());
    cairo_surface_flush(surface);
    const auto* source = cairo_image_surface_get_data(surface);
    int sourceStride = cairo_image_surface_get_stride(surface);
    auto* target = gdk_pixbuf_get_pixels(pixbuf);
    int targetStride = gdk_pixbuf_get_rowstride(pixbuf);
    int channels = keepAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(source + static_cast<std::ptrdiff_t>(y) * sourceStride);
        auto* out = target + static_cast<std::ptrdiff_t>(y) * targetStride;
        for (int x = 0; x < width; ++x, out += channels) {
            std::uint32_t value = in[x];
            // An opaque bitmap's top byte is unused, so it must not be read as alpha.
            std::uint32_t alpha = bitmap.isOpaque() ? 255 : value >> 24;
            auto unpremultiply = [&](std::uint32_t component) -> guint8 {
                component &= 0xff;
                if (alpha == 0)
                    return 0;
                // Premultiplying loses precision at low alpha: 200 at alpha 128 was stored as 100
                // and comes back as (25500 + 64) / 128 = 199.
                return static_cast<guint8>(std::min<std::uint32_t>(255, (component * 255 + alpha / 2) / alpha));
            };
            out[0] = unpremultiply(value >> 16);
            out[1] = unpremultiply(value >> 8);
            out[2] = unpremultiply(value);
            if (keepAlpha)
                out[3] = static_cast<guint8>(alpha);
        }
    }
    return pixbuf;
}

// Regular files only, so that a FIFO or a device in place of a stored picture blocks nothing.
Expected<Data> readPictureFile(const std::filesystem::path& path)
{
    auto data = readFile(path, kMaximumEncodedSize);
    // A file over the limit counts as a picture that cannot be decoded; other failures keep their
    // message under the code for reading.
    if (!data && data.error().code == EFBIG)
        return decodeError("picture too large: " + path.string());
    if (!data)
        return unexpectedError("Graphics", 4, data.error().message);
    return data;
}

Expected<Data> encode(const Bitmap& bitmap, const char* type, const char* optionKey, const char* optionValue)
{
    // JPEG has no alpha channel, and an opaque bitmap has no alpha worth storing.
    bool keepAlpha = std::string_view(type) == "png" && !bitmap.isOpaque();
    GObjectPointer<GdkPixbuf> pixbuf { pixbufFromBitmap(bitmap, keepAlpha) };
    if (!pixbuf.object)
        return unexpectedError("Graphics", 5, "out of memory");
    gchar* buffer = nullptr;
    gsize length = 0;
    GErrorPointer error;
    // The options are a list of key and value pairs ended by a null, so a call without an option
    // needs the shorter form.
    gboolean saved = optionKey
        ? gdk_pixbuf_save_to_buffer(pixbuf.object, &buffer, &length, type, &error.error, optionKey, optionValue, nullptr)
        : gdk_pixbuf_save_to_buffer(pixbuf.object, &buffer, &length, type, &error.error, nullptr);
    if (!saved)
        return unexpectedError("Graphics", 5, error.message());
    // The buffer is GLib's memory, so it is copied out and then freed with g_free.
    Data data(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return data;
}

} // namespace

// Judges by the content alone, never by a file name. Empty input matches nothing.
std::optional<ImageFormat> sniffImageFormat(std::span<const std::uint8_t> bytes)
{
    auto startsWith = [&](std::initializer_list<std::uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    if (startsWith({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' }))
        return ImageFormat::PNG;
    if (startsWith({ 0xff, 0xd8, 0xff }))
        return ImageFormat::JPEG;
    if (startsWith({ 'G', 'I', 'F', '8' }))
        return ImageFormat::GIF;
    // The first four bytes are weak evidence, so the entry count in the next two must also be
    // nonzero.
    if (startsWith({ 0, 0, 1, 0 }) && bytes.size() >= 6 && (bytes[4] | bytes[5]) != 0)
        return ImageFormat::ICO;
    // An SVG has no fixed first bytes, as a declaration or comment may come before its root. It is
    // looked for last, and only within the first 512 bytes.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
    if (text.find("<svg") != std::string_view::npos)
        return ImageFormat::SVG;
    return std::nullopt;
}

// Shrinks to fit and never enlarges, rounding the other side down. For 400 by 300 in a box of 100
// by 50, the width step gives 100 by 75, then the height step 66 by 50. A very thin picture can
// end with a side of 0.
Size fittedSize(Size size, Size box)
{
    if (size.width > box.width) {
        size.height = std::floor(size.height / (size.width / box.width));
        size.width = box.width;
    }
    if (size.height > box.height) {
        size.width = std::floor(size.width / (size.height / box.height));
        size.height = box.height;
    }
    return size;
}

namespace {

    // What the decoder is to make of the picture's size as its header gives it.
    struct DecodeSize {
        // In pixels; when unset, the picture keeps its own size.
        std::optional<Size> fittingPixels;
    };

    // The loader calls this when it has read the header, before it makes the pixels. Besides the
    // limit on each side there is one on the total, 64 * 1024 * 1024 pixels: 9000 by 9000 exceeds
    // it, while 16384 by 4096 just meets it.
    void prepareDecodeSize(GdkPixbufLoader* loader, int width, int height, gpointer data)
    {
        // Refuse a hostile header's size before the decoder allocates it.
        if (width > 16384 || height > 16384 || static_cast<long long>(width) * height > 64LL * 1024 * 1024) {
            gdk_pixbuf_loader_set_size(loader, 1, 1);
            return;
        }
        auto& size = *static_cast<DecodeSize*>(data);
        if (!size.fittingPixels)
            return;
        Size whole { static_cast<double>(width), static_cast<double>(height) };
        // Rounding down can leave 0, for instance for 1000 by 1 in a box 100 wide, so the size
        // given to the loader below is at least 1 each way.
        auto fitted = fittedSize(whole, *size.fittingPixels);
        if (fitted == whole)
            return;
        // The JPEG decoder then reads the picture at an eighth, a quarter or half of its size.
        gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(fitted.width)), std::max(1, static_cast<int>(fitted.height)));
    }

    // The picture of an icon file's largest entry when that entry is stored as a PNG (as most
    // sites' favicons are); none when it is a bitmap or lies outside the file.
    std::optional<std::span<const std::uint8_t>> largestPNGEntryOfIcon(std::span<const std::uint8_t> bytes)
    {
        // Reads a little-endian number, highest byte first: the bytes 0x10 0x01 give 0x0110, or
        // 272. It checks no bounds, so the caller must know that the bytes are there.
        auto little = [&](std::size_t at, int length) {
            std::uint64_t value = 0;
            for (int index = length - 1; index >= 0; --index)
                value = value << 8 | bytes[at + static_cast<std::size_t>(index)];
            return value;
        };
        constexpr std::size_t headerLength = 6;
        constexpr std::size_t entryLength = 16;
        if (bytes.size() < headerLength)
            return std::nullopt;
        auto count = static_cast<std::size_t>(little(4, 2));
        std::optional<std::size_t> largest;
        std::uint64_t largestArea = 0;
        // The count comes from the file and may promise too much, so an entry must also fit: 22
        // bytes hold one entry whatever the count says.
        for (std::size_t index = 0; index < count && headerLength + (index + 1) * entryLength <= bytes.size(); ++index) {
            auto at = headerLength + index * entryLength;
            // A width or height of 0 stands for 256.
            std::uint64_t width = bytes[at] ? bytes[at] : 256;
            std::uint64_t height = bytes[at + 1] ? bytes[at + 1] : 256;
            // Among entries of equal area the first one wins.
            if (!largest || width * height > largestArea) {
                largest = at;
                largestArea = width * height;
            }
        }
        if (!largest)
            return std::nullopt;
        // An entry keeps the length of its picture at byte 8 and its offset from the start of the
        // file at byte 12.
        auto length = little(*largest + 8, 4);
        auto offset = little(*largest + 12, 4);
        // Checking the offset first keeps the subtraction from wrapping. In a file of 100 bytes,
        // offset 90 with length 20 is refused, as only 10 bytes remain.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return std::nullopt;
        auto entry = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        if (sniffImageFormat(entry) != ImageFormat::PNG)
            return std::nullopt;
        return entry;
    }

    // The shared path of both decodeImage functions. The size is held by value, so its address
    // stays valid for the callback while the loader runs.
    Expected<std::shared_ptr<Bitmap>> decodeAtSize(std::span<const std::uint8_t> bytes, double scale, DecodeSize size)
    {
        auto format = sniffImageFormat(bytes);
        if (!format || *format == ImageFormat::SVG)
            return decodeError("not a PNG, JPEG, GIF or ICO picture");
        // GTK's icon decoder refuses entries stored as PNG: such an entry is decoded as the PNG it is.
        if (*format == ImageFormat::ICO) {
            // Goes one level deep at most, since the entry returned is known to be a PNG.
            if (auto png = largestPNGEntryOfIcon(bytes))
                return decodeAtSize(*png, scale, size);
        }
        if (!(scale > 0))
            return decodeError("no scale");
        GErrorPointer error;
        GObjectPointer<GdkPixbufLoader> loader { gdk_pixbuf_loader_new_with_type(loaderType(*format), &error.error) };
        if (!loader.object)
            return decodeError(error.message());
        g_signal_connect(loader.object, "size-prepared", G_CALLBACK(prepareDecodeSize), &size);
        bool written = gdk_pixbuf_loader_write(loader.object, bytes.data(), bytes.size(), &error.error);
        // The loader must be closed even after a failed write. It then gets no place for an error,
        // because the write's error is already stored there and must not be overwritten.
        bool closed = gdk_pixbuf_loader_close(loader.object, written ? &error.error : nullptr);
        if (!written || !closed)
            return decodeError(error.message());
        // The loader still owns this pixbuf, so it is copied into a bitmap before the loader is
        // released on return.
        auto* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.object);
        if (!pixbuf)
            return decodeError("the picture has no pixels");
        return bitmapFromPixbuf(pixbuf, scale);
    }

} // namespace

Expected<std::shared_ptr<Bitmap>> decodeImage(std::span<const std::uint8_t> bytes, double scale)
{
    return decodeAtSize(bytes, scale, {});
}

Expected<std::shared_ptr<Bitmap>> decodeImage(std::span<const std::uint8_t> bytes, double scale, Size fittingPixels)
{
    return decodeAtSize(bytes, scale, { fittingPixels });
}

Expected<std::shared_ptr<Bitmap>> decodeImageFile(const std::filesystem::path& path, double scale)
{
    auto data = readPictureFile(path);
    if (!data)
        return std::unexpected(data.error());
    return decodeImage(*data, scale);
}

// The size is in points: 32 by 32 at scale 2 makes a bitmap of 64 by 64 pixels, and the backend is
// still told 32 by 32 because the surface carries the scale.
Expected<std::shared_ptr<Bitmap>> renderSVG(std::span<const std::uint8_t> bytes, Size size, double scale)
{
    auto bitmap = Bitmap::create(size, scale, false);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    auto backend = SVGBackend::shared();
    if (!backend)
        return unexpectedError("Graphics", 7, backend.error().message);
    auto* cairo = cairo_create(static_cast<cairo_surface_t*>((*bitmap)->nativeSurface()));
    auto rendered = (*backend)->render(bytes, cairo, size.width, size.height);
    // Released before the result is looked at, so that a failed rendering does not leak the
    // context.
    cairo_destroy(cairo);
    if (!rendered)
        return decodeError(rendered.error());
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

Expected<std::shared_ptr<Bitmap>> renderSVGFile(const std::filesystem::path& path, Size size, double scale)
{
    auto data = readPictureFile(path);
    if (!data)
        return std::unexpected(data.error());
    return renderSVG(*data, size, scale);
}

Expected<Data> encodePNG(const Bitmap& bitmap)
{
    return encode(bitmap, "png", nullptr, nullptr);
}

Expected<Data> encodeJPEG(const Bitmap& bitmap, double quality)
{
    // Rounded rather than cut off: 0.29 * 100 comes out slightly below 29 and would otherwise
    // become 28. A quality outside 0 to 1 is brought to the nearer end.
    auto percent = std::to_string(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    return encode(bitmap, "jpeg", "quality", percent.c_str());
}

} // namespace platform
