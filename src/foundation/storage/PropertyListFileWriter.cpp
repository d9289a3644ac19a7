#include "foundation/storage/PropertyListFileWriter.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TerminalText.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"

#include <fmt/core.h>

#include <cstdio>

namespace vu {

PropertyListFileWriter::PropertyListFileWriter(std::filesystem::path file)
    : m_file(std::move(file))
    , m_copy(std::make_shared<std::optional<platform::Value>>())
    , m_anchor(std::make_shared<PropertyListFileWriter*>(this))
{
}

PropertyListFileWriter::~PropertyListFileWriter()
{
    flush();
    m_anchor.reset();
}

void PropertyListFileWriter::write(platform::Value value)
{
    // A whole value makes what waits needless.
    m_waiting.reset();
    ask(Request { std::move(value), {}, {} });
}

void PropertyListFileWriter::write(FileWrite fileWrite)
{
    m_waiting.reset();
    ask(Request { std::nullopt, std::move(fileWrite), {} });
}

void PropertyListFileWriter::edit(Edit change)
{
    std::vector<Edit> edits;
    edits.push_back(std::move(change));
    ask(Request { std::nullopt, {}, std::move(edits) });
}

void PropertyListFileWriter::ask(Request&& request)
{
    if (m_waiting) {
        if (request.value || request.fileWrite)
            *m_waiting = std::move(request);
        else
            std::ranges::move(request.edits, std::back_inserter(m_waiting->edits));
        return;
    }
    // A write that is done but whose report has not come yet holds nothing up: it reports now.
    if (m_running && m_runningDone->load())
        finishRunning();
    if (m_running) {
        m_waiting = std::move(request);
        return;
    }
    start(std::move(request));
}

void PropertyListFileWriter::writeNow(const platform::Value& value)
{
    m_waiting.reset();
    finishRunning();
    m_copy->reset();
    didWrite(platform::writePropertyListFile(m_file, value));
}

void PropertyListFileWriter::flush()
{
    finishRunning();
    if (!m_waiting)
        return;
    auto request = std::move(*m_waiting);
    m_waiting.reset();
    didWrite(perform(request, m_file, *m_copy));
}

void PropertyListFileWriter::finishRunning()
{
    auto running = m_running;
    if (!running)
        return;
    // What waits behind it is the caller's to write, on this thread.
    m_isFinishingRunning = true;
    running->complete();
    m_isFinishingRunning = false;
    m_running.reset();
    m_runningDone.reset();
}

void PropertyListFileWriter::apply(Request& request, std::optional<platform::Value>& copy)
{
    if (request.value)
        copy = std::move(*request.value);
    if (!copy)
        return;
    for (auto& change : request.edits)
        change(*copy);
}

platform::Expected<void> PropertyListFileWriter::perform(
    Request& request, const std::filesystem::path& file, std::optional<platform::Value>& copy)
{
    if (request.fileWrite) {
        copy.reset();
        return request.fileWrite(file);
    }
    apply(request, copy);
    if (!copy)
        return {};
    return platform::writePropertyListFile(file, *copy);
}

void PropertyListFileWriter::start(Request request)
{
    // At the process's exit the pool may be gone before the last store: the write is made here.
    if (platform::WorkerPool::hasEnded()) {
        didWrite(perform(request, m_file, *m_copy));
        return;
    }
    auto outcome = std::make_shared<platform::Expected<void>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_runningDone = done;
    // Queued behind other work of the pool (a list being read, a large file written), the write
    // can wait for long: a flush takes it over rather than waiting for a worker to reach it.
    m_running = platform::WorkerTask::dispatch(
        [file = m_file, copy = m_copy, request = std::move(request), outcome, done]() mutable {
            *outcome = perform(request, file, *copy);
            // The edits and what they hold go on the thread that wrote, not on the main loop.
            request = {};
            done->store(true);
        },
        [anchor = std::weak_ptr(m_anchor), outcome] {
            if (auto writer = anchor.lock())
                (*writer)->finished(*outcome);
        }, platform::WorkerPool::AtProcessEnd::run);
}

void PropertyListFileWriter::finished(const platform::Expected<void>& outcome)
{
    m_running.reset();
    m_runningDone.reset();
    didWrite(outcome);
    if (!m_waiting || m_isFinishingRunning)
        return;
    auto request = std::move(*m_waiting);
    m_waiting.reset();
    start(std::move(request));
}

void PropertyListFileWriter::didWrite(const platform::Expected<void>& outcome)
{
    if (!outcome)
        fmt::print(stderr, "{} could not be saved: {}\n", platform::terminalSafe(m_file.string()),
            platform::terminalSafe(outcome.error().message));
    if (m_report)
        m_report(outcome);
}

} // namespace vu
