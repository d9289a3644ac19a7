#pragma once

#include "platform/web/Download.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitDownload WebKitDownload;

namespace platform {

// A download of the real engine. The engine asks for the destination once the response has
// come; the delegate answers when it likes, and the engine waits. The file appears at the
// destination only when it is whole. The engine never replaces a file, and it cannot resume a download: cancelling
// keeps the bytes that arrived and gives resume data of the app's URL sessions for them (where the server named a
// validator), which a session task goes on from. The engine does not tell of a download's redirects, so the delegate
// is not asked about them. A running download keeps itself alive until it ends.
class WebKitGTKDownload final : public Download {
public:
    // The download that stands for the engine's, made on first sight; later calls give the same.
    static std::shared_ptr<WebKitGTKDownload> wrap(WebKitDownload*, URLRequest originalRequest, std::weak_ptr<WebView>);
    static bool isWrapped(WebKitDownload*);
    ~WebKitGTKDownload() override;

    // The delegate hears nothing until this is called, once the download has been handed over:
    // the engine may want a destination, or even end, before the app has heard of it.
    void start();

    void cancel(std::function<void(std::optional<Data>)> completion) override;

    struct Signals;

private:
    friend struct Signals;
    WebKitGTKDownload(WebKitDownload*, URLRequest, std::weak_ptr<WebView>);

    // Runs an engine event that tells the delegate now, or at start().
    void whenStarted(std::function<void()> event);
    void decideDestination(const std::string& suggestedFilename);
    void destinationWasDecided(std::optional<std::filesystem::path>);
    void updateProgress();
    void finish();
    // Fewer bytes came than the response announced.
    bool isCutShort(std::int64_t received) const;
    void fail(Error);
    // Stops the engine's transfer, then fails.
    void abort(Error);
    // A second name of the engine's partial file beside it, and resume data for its bytes; nothing
    // (and no second name) when the transfer cannot be continued.
    std::optional<Data> keepPartialFile(const std::filesystem::path& partial);
    // Lets go of the engine's download and hears no more of it; the caller drops m_keepAlive.
    void end();

    GObjectPtr<WebKitDownload> m_download;
    std::shared_ptr<WebKitGTKDownload> m_keepAlive;
    bool m_isStarted { false };
    std::vector<std::function<void()>> m_heldEvents;
    bool m_isDecidingDestination { false };
    // Where the delegate wants the file; the engine writes it under a hidden name beside it.
    std::optional<std::filesystem::path> m_destination;
    bool m_hasEnded { false };
};

} // namespace platform
