#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vu {

// Writes one property-list file on the worker pool, so that encoding and syncing a large file
// keep off the main loop. The writer keeps its own copy of the value it last wrote: a caller
// hands it either a whole new value or edits of that copy, which cost far less to make than a
// copy of a large value. The writes reach the file in the order they were asked for and never
// two at a time; what is asked for while one is written follows it as one write. Each write
// replaces the file atomically, as writePropertyListFile does.
//
// Main loop only; the edits run on a worker thread, on the writer's copy alone. Destroying the
// writer waits until the last value asked for is on disk.
class PropertyListFileWriter {
public:
    using Edit = std::function<void(platform::Value&)>;
    // Writes the file's contents itself, atomically: a value too large to keep a copy of.
    using FileWrite = std::function<platform::Expected<void>(const std::filesystem::path&)>;

    explicit PropertyListFileWriter(std::filesystem::path file);
    ~PropertyListFileWriter();
    PropertyListFileWriter(const PropertyListFileWriter&) = delete;
    PropertyListFileWriter& operator=(const PropertyListFileWriter&) = delete;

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
    // Returns once every value asked for is on disk: waits for the write under way and writes
    // what waits on this thread. For quitting, going to the background and tests.
    void flush();
    bool isWriting() const { return m_running.has_value() || m_waiting.has_value(); }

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
    // The worker's report on the main loop that the write of `job` is done.
    void finished(std::uint64_t job);
    void waitForRunning();
    static void apply(Request&, std::optional<platform::Value>& copy);
    // Applies the request and writes the file; on the worker, or on the main loop in a flush.
    static void perform(Request&, const std::filesystem::path&, std::optional<platform::Value>& copy);

    std::filesystem::path m_file;
    Copy m_copy;
    // Done once the running write's file is in place; empty while none runs.
    std::optional<std::future<void>> m_running;
    std::uint64_t m_job { 0 };
    std::optional<Request> m_waiting;
    // Expires with the writer; the worker's report holds it weakly.
    Anchor m_anchor;
};

} // namespace vu
