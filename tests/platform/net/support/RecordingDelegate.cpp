/*
 * Keeps a finished download's contents in memory, so a test can compare them directly.
 */
#include "RecordingDelegate.h"

#include "support/TemporaryFolder.h"

namespace vu::test {

void RecordingDelegate::downloadTaskDidFinishDownloading(
    platform::URLSession&, platform::URLSessionDownloadTask&, const std::filesystem::path& location)
{
    downloadedFile = readFile(location);
}

} // namespace vu::test
