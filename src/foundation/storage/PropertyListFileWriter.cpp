#include "foundation/storage/PropertyListFileWriter.h"

#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <chrono>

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
    // A write that is done but whose report has not come yet holds nothing up.
    if (m_running && m_running->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        m_running.reset();
    if (m_running) {
        m_waiting = std::move(request);
        return;
    }
    start(std::move(request));
}

void PropertyListFileWriter::writeNow(const platform::Value& value)
{
    m_waiting.reset();
    waitForRunning();
    m_copy->reset();
    (void)platform::writePropertyListFile(m_file, value);
}

void PropertyListFileWriter::flush()
{
    waitForRunning();
    if (!m_waiting)
        return;
    auto request = std::move(*m_waiting);
    m_waiting.reset();
    perform(request, m_file, *m_copy);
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

void PropertyListFileWriter::perform(
    Request& request, const std::filesystem::path& file, std::optional<platform::Value>& copy)
{
    if (request.fileWrite) {
        copy.reset();
        (void)request.fileWrite(file);
        return;
    }
    apply(request, copy);
    if (copy)
        (void)platform::writePropertyListFile(file, *copy);
}

void PropertyListFileWriter::start(Request request)
{
    auto done = std::make_shared<std::promise<void>>();
    m_running = done->get_future();
    auto job = ++m_job;
    platform::WorkerPool::shared().dispatch([file = m_file, copy = m_copy, request = std::move(request), done, job,
                                                anchor = std::weak_ptr(m_anchor)]() mutable {
        perform(request, file, *copy);
        // The edits and what they hold go here, not on the main loop.
        request = {};
        done->set_value();
        platform::RunLoop::main().post([anchor, job] {
            if (auto writer = anchor.lock())
                (*writer)->finished(job);
        });
    });
}

void PropertyListFileWriter::finished(std::uint64_t job)
{
    // The report of a write that a flush already waited for is late: a newer one may run.
    if (job != m_job || !m_running)
        return;
    m_running.reset();
    if (!m_waiting)
        return;
    auto request = std::move(*m_waiting);
    m_waiting.reset();
    start(std::move(request));
}

void PropertyListFileWriter::waitForRunning()
{
    if (!m_running)
        return;
    m_running->wait();
    m_running.reset();
}

} // namespace vu
