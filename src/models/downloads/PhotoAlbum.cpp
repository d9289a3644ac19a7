/*
 * Saves pictures and videos as files in the user's Pictures folder. Both entry points get the
 * folder first and stop with noAlbum when there is none, then take a free name from freeFilePath
 * and write there; the result is the path written or a Failure. No state is kept between calls.
 */
#include "models/downloads/PhotoAlbum.h"

#include "models/downloads/WindowFileServices.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserFolders.h"
#include "platform/graphics/ImageCodec.h"

#include <optional>
#include <system_error>

namespace vu {

namespace {

    // Creates the folder when it is missing. An unknown folder and one that can't be created give
    // the same empty answer, which the callers report as noAlbum.
    std::optional<std::filesystem::path> albumFolder()
    {
        auto folder = platform::picturesFolder();
        std::error_code error;
        if (folder)
            std::filesystem::create_directories(*folder, error);
        if (!folder || error)
            return std::nullopt;
        return folder;
    }

    PhotoAlbum::Result writtenInto(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes)
    {
        auto written = platform::writeFileAtomically(destination, bytes);
        if (!written)
            return std::unexpected(
                PhotoAlbum::Failure { PhotoAlbum::Failure::Reason::failed, written.error().message });
        return destination;
    }

} // namespace

PhotoAlbum::Result PhotoAlbum::addImageData(std::span<const std::uint8_t> bytes, std::string_view fileExtension)
{
    auto folder = albumFolder();
    if (!folder)
        return std::unexpected(Failure { PhotoAlbum::Failure::Reason::noAlbum, {} });
    return writtenInto(freeFilePath(*folder, "Picture." + std::string(fileExtension)), bytes);
}

PhotoAlbum::Result PhotoAlbum::addFile(const std::filesystem::path& file, bool isVideo)
{
    auto folder = albumFolder();
    if (!folder)
        return std::unexpected(Failure { PhotoAlbum::Failure::Reason::noAlbum, {} });
    auto destination = freeFilePath(*folder, file.filename().string());
    // A video is copied from file to file: its bytes aren't loaded into memory or checked here.
    if (isVideo) {
        std::error_code error;
        if (!std::filesystem::copy_file(file, destination, error)) {
            std::filesystem::remove(destination, error);
            return std::unexpected(Failure { Failure::Reason::failed, error.message() });
        }
        return destination;
    }
    auto bytes = platform::readFile(file);
    if (!bytes)
        return std::unexpected(Failure { Failure::Reason::failed, bytes.error().message });
    // Decoding serves only as a test and its image is dropped; the bytes written are the file's
    // own, so nothing is encoded again.
    if (!platform::decodeImage(*bytes))
        return std::unexpected(Failure { Failure::Reason::notAPicture, {} });
    return writtenInto(destination, *bytes);
}

} // namespace vu
