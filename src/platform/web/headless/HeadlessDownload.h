#pragma once

#include "platform/web/Download.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class URLResponse;
class URLSession;
class URLSessionDownloadTask;
class WebsiteDataStore;

// A download of the headless engine: a download task of its own session (with the cookies
// of the web view's data store). The destination is asked for when the response has come,
// before progress is reported; a file that is complete before the delegate answers waits
// beside the session's file until it does. The running download keeps itself alive.
class HeadlessDownload final : public Download {
public:
    static std::shared_ptr<HeadlessDownload> create(URLRequest, std::weak_ptr<WebView>, const WebsiteDataStore&);
    // Resume data that does not read makes a download that fails when it starts.
    static std::shared_ptr<HeadlessDownload> resume(const Data& resumeData, std::weak_ptr<WebView>, const WebsiteDataStore&);
    ~HeadlessDownload() override;

    // A name the delegate is offered in place of the server's, when not empty (a link's
    // "download" attribute). Set before the start.
    void setSuggestedFilename(std::string name) { m_suggestedFilename = std::move(name); }
    // Starts the transfer; the delegate must be set by now.
    void start();
    void cancel(std::function<void(std::optional<Data>)> completion) override;

private:
    class SessionDelegate;
    friend class SessionDelegate;
    HeadlessDownload(URLRequest, std::weak_ptr<WebView>);
    static std::shared_ptr<HeadlessDownload> make(URLRequest, std::weak_ptr<WebView>, const WebsiteDataStore&);

    void didWriteData(std::int64_t totalWritten, std::int64_t totalExpected);
    void didFinishDownloading(const std::filesystem::path& location);
    void didComplete(const std::optional<Error>&);
    void decideDestinationIfNeeded();
    void destinationWasDecided(std::optional<std::filesystem::path>);
    void placeFileIfReady();
    void fail(Error, std::optional<Data> resumeData);
    void end();

    std::string m_suggestedFilename;
    std::shared_ptr<URLSession> m_session;
    std::shared_ptr<URLSessionDownloadTask> m_task;
    bool m_isDecidingDestination { false };
    std::optional<std::filesystem::path> m_destination;
    std::optional<std::filesystem::path> m_finishedFile;
    bool m_hasEnded { false };
};

} // namespace platform
