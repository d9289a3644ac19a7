// The thumbnails of a downloads folder: made in the background, once per file.

#include "models/downloads/DownloadFolder.h"

#include "models/downloads/Download.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/FilePreview.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vu {

namespace {

    // Where a video's thumbnail is taken from its start, in seconds.
    constexpr double kVideoThumbnailTime = 1;

} // namespace

void DownloadFolder::makeThumbnailIfNeeded(const std::string& name)
{
    auto extension = std::filesystem::path(name).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    auto mime = mimeTypeForExtension(extension);
    bool isVideo = isVideoFileExtension(extension);
    if (!isVideo && !mime.contains("image") && !mime.contains("pdf"))
        return;
    // A file still being written gets its thumbnail once it is whole.
    if (std::ranges::any_of(m_files, [&](const auto& entry) { return entry->name() == name && entry->isRunning(); }))
        return;
    auto file = m_folderURL / name;
    auto thumbnail = m_folderURL / (std::string(Download::kPreviewPrefix) + name);
    std::error_code error;
    // Made once: a thumbnail that exists is never renewed.
    if (std::filesystem::symlink_status(thumbnail, error).type() != std::filesystem::file_type::not_found
        || std::filesystem::is_directory(file, error))
        return;
    if (mime.contains("pdf"))
        makePDFThumbnail(file, thumbnail);
    else if (mime.contains("image"))
        makeImageThumbnail(file, thumbnail);
    else
        makeVideoThumbnail(file, thumbnail);
}

void DownloadFolder::makePDFThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail)
{
    startThumbnailJob([file] { return platform::previewOfPDFFile(file, kPDFThumbnailCanvas); }, file, thumbnail);
}

void DownloadFolder::makeImageThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail)
{
    startThumbnailJob(
        [file] { return platform::previewOfImageFile(file, kMaximumThumbnailSourcePixels); }, file, thumbnail);
}

void DownloadFolder::makeVideoThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail)
{
    startThumbnailJob([file] { return platform::previewOfVideoFile(file, kVideoThumbnailTime); }, file, thumbnail);
}

void DownloadFolder::startThumbnailJob(
    PreviewMaker makePreview, const std::filesystem::path& file, const std::filesystem::path& thumbnail)
{
    // The job only asks whether the folder still exists: it never holds it, so the folder always
    // ends on the main loop.
    platform::WorkerPool::shared().dispatch(
        [weak = weak_from_this(), makePreview = std::move(makePreview), file, thumbnail] {
            auto preview = makePreview();
            if (preview && !weak.expired())
                saveThumbnail(**preview, thumbnail, file);
        });
}

std::optional<platform::Size> DownloadFolder::thumbnailSize(platform::Size size)
{
    auto side = kThumbnailSide;
    // A very long, thin picture still keeps a point of its short side.
    auto atLeastOne = [](double length) { return std::max(1.0, std::floor(length)); };
    if (size.width > side) {
        auto height = atLeastOne(size.height / (size.width / side));
        if (height > side)
            return platform::Size { atLeastOne(side / (height / side)), side };
        return platform::Size { side, height };
    }
    if (size.height > side)
        return platform::Size { atLeastOne(size.width / (size.height / side)), side };
    return std::nullopt;
}

void DownloadFolder::saveThumbnail(
    const platform::Bitmap& image, const std::filesystem::path& thumbnail, const std::filesystem::path& file)
{
    const platform::Bitmap* picture = &image;
    std::unique_ptr<platform::Bitmap> scaled;
    if (auto target = thumbnailSize(image.size())) {
        auto canvas = platform::Bitmap::create(*target, kThumbnailScale, true);
        if (!canvas)
            return;
        scaled = std::move(*canvas);
        platform::GraphicsContext context(*scaled);
        context.drawBitmap(image, { {}, *target });
        picture = scaled.get();
    }
    auto jpeg = platform::encodeJPEG(*picture, kThumbnailQuality);
    if (!jpeg)
        return;
    // A failed write is announced all the same: the list then finds no thumbnail, as before.
    (void)platform::writeFileAtomically(thumbnail, *jpeg);
    platform::RunLoop::main().post([path = file.string()] {
        platform::NotificationCenter::defaultCenter().post(kPreviewChangedNotification, path);
    });
}

} // namespace vu
