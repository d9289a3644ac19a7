#pragma once

#include "platform/net/URLSessionTask.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Loads into a file. The finished file is handed to the delegate or the completion function
// and removed when that returns. A stopped or broken download leaves resume data: given to a
// new task of the session it continues with a Range request (validated with If-Range), or
// starts over when the server sends the whole body instead.
class URLSessionDownloadTask : public URLSessionTask {
public:
    // Location of the finished file (nothing after a failure), response, error.
    using Completion = std::function<void(std::optional<std::filesystem::path>, std::shared_ptr<const URLResponse>, std::optional<Error>)>;

    // Stops the download and keeps what arrived; the function gets the resume data, or
    // nothing when the download cannot be resumed (no validator from the server, not a GET).
    // The task then ends with "cancelled".
    void cancelByProducingResumeData(std::function<void(std::optional<Data>)>);
    void cancel() override;

    // After a failure that can be resumed: the resume data, as the system attaches it to the error.
    const std::optional<Data>& resumeData() const { return m_resumeData; }
    // Where the file is written while the task runs.
    const std::filesystem::path& temporaryFile() const { return m_file; }

protected:
    friend class URLSession;
    struct ResumeState {
        // At most this many bytes of the file are kept and continued: the network thread takes what
        // the file holds when the transfer starts, when that is less.
        std::int64_t offset { 0 };
        std::optional<std::string> entityTag;
        std::optional<std::string> lastModified;
    };
    URLSessionDownloadTask(const std::shared_ptr<URLSession>&, std::uint64_t taskIdentifier, URLRequest,
        std::filesystem::path file, Completion);
    static std::optional<Data> makeResumeData(const URLRequest&, const std::filesystem::path& file, std::int64_t size,
        const ResumeState&);

    void setResumeState(ResumeState state) { m_resume = std::move(state); }
    const ResumeState& resumeState() const { return m_resume; }
    // A restored background task whose file had finished before the restart.
    void deliverFinishedFile(std::shared_ptr<const URLResponse>);

    void configureTransfer(TransferParameters&) override;
    void didReceiveResponse(std::optional<std::int64_t> resumedFileBytes) override;
    void didReceiveData(Data) override;
    void didProgress(const TransferProgress&) override;
    void didReceiveWholeBody(Data) override;
    void deliverCompletion(Data body, std::int64_t fileSize) override;

private:
    std::filesystem::path m_file;
    Completion m_completion;
    ResumeState m_resume;
    std::int64_t m_reportedBytes { 0 };
    std::optional<Data> m_resumeData;
};

} // namespace platform
