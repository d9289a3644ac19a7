#pragma once

#include "models/downloads/DownloadEngineTest.h"
#include "platform/net/URLRequest.h"
#include "platform/web/Download.h"

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// A web view's download that never loads: it only stands for a running transfer of the engine.
class HeldWebDownload final : public platform::Download {
public:
    HeldWebDownload()
        : platform::Download(platform::URLRequest(*platform::URL::create("https://x.test/held")), {})
    {
    }
    void cancel(std::function<void(std::optional<platform::Data>)> completion) override
    {
        if (completion)
            completion(std::nullopt);
    }
};

// The download engine's data root with helpers that put entries into the user's downloads.
class DownloadsScreenTest : public DownloadEngineTest {
protected:
    void advance(double seconds) { m_clock.advance(platform::RunLoop::Duration(seconds)); }

    // A finished file of the folder (root when none), with its contents.
    std::shared_ptr<Download> finishedFile(
        const std::string& name, std::string_view contents = "data", std::shared_ptr<DownloadFolder> folder = nullptr)
    {
        folder = folder ? folder : root();
        writeFile(folder->folderURL() / name, contents);
        folder->scanDirectory();
        return entryNamed(*folder, name);
    }
    // A subfolder of the root holding the named files.
    std::shared_ptr<Download> subfolder(const std::string& name, const std::vector<std::string>& files = {})
    {
        for (const auto& file : files)
            writeFile(root()->folderURL() / name / file);
        std::filesystem::create_directories(root()->folderURL() / name);
        root()->scanDirectory();
        return entryNamed(*root(), name);
    }
    // A download of the root folder from the address, stopped (never started).
    std::shared_ptr<Download> stoppedDownload(const std::string& name)
    {
        auto folder = root();
        auto entry = Download::makeWithURL(
            *folder, platform::URL::create("https://x.test/" + name), name, std::nullopt, false);
        folder->addDownload(entry, false);
        return entry;
    }
    // A running download of the engine in the root folder, with its sizes (-1: unknown total).
    std::shared_ptr<Download> runningDownload(const std::string& name, std::int64_t received, std::int64_t expected)
    {
        auto entry = stoppedDownload(name);
        entry->setWebDownload(m_webDownloads.emplace_back(std::make_shared<HeldWebDownload>()));
        entry->updateProgress(received, expected);
        return entry;
    }
    static std::shared_ptr<Download> entryNamed(const DownloadFolder& folder, std::string_view name)
    {
        for (const auto& entry : folder.files()) {
            if (entry->name() == name)
                return entry;
        }
        return nullptr;
    }

    std::vector<std::shared_ptr<platform::Download>> m_webDownloads;
};

} // namespace vu::test
