#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class WorkerTask;
}

namespace vu {

// Writes one property-list file on the worker pool, so that encoding and syncing a large file
// keep off the main loop. The writer keeps its own copy of the value it last wrote: a caller
// hands it either a whole new value or edits of that copy, which cost far less to make than a
// copy of a large value. The writes reach the file in the order they were asked for and never
// two at a time; what is asked for while one is written follows it as one write. Each write
// replaces the file atomically, as writePropertyListFile does. A write that fails is said on the
// console (the file and why), and reported to the store when it asked for reports.
//
// Main loop only; the edits run on a worker thread, on the writer's copy alone. Destroying the
// writer waits until the last value asked for is on disk.
class PropertyListFileWriter {
public:
    using Edit = std::function<void(platform::Value&)>;
    // Writes the file's contents itself, atomically: a value too large to keep a copy of.
    using FileWrite = std::function<platform::Expected<void>(const std::filesystem::path&)>;
    // What became of a write, on the main loop.
    using Report = std::function<void(const platform::Expected<void>&)>;

    explicit PropertyListFileWriter(std::filesystem::path file);
    ~PropertyListFileWriter();
    PropertyListFileWriter(const PropertyListFileWriter&) = delete;
    PropertyListFileWriter& operator=(const PropertyListFileWriter&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    // Runs after each write that reached the file or failed; within flush() or writeNow() for the
    // writes they make.
    void setReport(Report report) { m_report = std::move(report); }

    // Writes the value later, off the main loop; the writer owns it from now on.
    void write(platform::Value);
    // Writes what the function writes, later and off the main loop, in turn with the values. The
    // writer keeps no copy of it: an edit() has nothing to change until the next whole value.
    void write(FileWrite);
    // Writes the last value handed in, changed by the edit, later and off the main loop. Only
    // after a write(): an edit that has no value to change is dropped.
    void edit(Edit);
    // Writes the value on this thread once the write under way is done; what still waits is
    // older and is dropped. The writer keeps no copy of this value: the next write() must
    // hand in a whole one.
    void writeNow(const platform::Value&);
    // Returns once every value asked for is on disk. A write still queued behind other work of
    // the pool is written on this thread, so that only a write a worker has begun is waited for.
    // For quitting, going to the background and tests.
    void flush();
    bool isWriting() const { return m_running != nullptr || m_waiting.has_value(); }

private:
    using Anchor = std::shared_ptr<PropertyListFileWriter*>;
    // What was asked for since the last write began: a whole value, edits after it, or both.
    struct Request {
        std::optional<platform::Value> value;
        FileWrite fileWrite;
        std::vector<Edit> edits;
    };
    // The writer's copy; touched by the write under way only, or on the main loop while none runs.
    using Copy = std::shared_ptr<std::optional<platform::Value>>;

    void ask(Request&&);
    void start(Request);
    // The write under way is done (on the main loop): its outcome is told, and what waits starts.
    void finished(const platform::Expected<void>& outcome);
    void didWrite(const platform::Expected<void>& outcome);
    // Takes the write under way to its end: written here while it is still queued, else waited for.
    void finishRunning();
    static void apply(Request&, std::optional<platform::Value>& copy);
    // Applies the request and writes the file; on the worker, or on the main loop in a flush.
    static platform::Expected<void> perform(Request&, const std::filesystem::path&, std::optional<platform::Value>& copy);

    std::filesystem::path m_file;
    Copy m_copy;
    Report m_report;
    // The write under way: queued on the pool or being written; none while none runs.
    std::shared_ptr<platform::WorkerTask> m_running;
    // Set by the write under way once its file is in place, before its report comes.
    std::shared_ptr<std::atomic<bool>> m_runningDone;
    // While the caller takes the write under way to its end, its report starts nothing after it.
    bool m_isFinishingRunning { false };
    std::optional<Request> m_waiting;
    // Expires with the writer; the reports of the writes hold it weakly.
    Anchor m_anchor;
};

} // namespace vu
