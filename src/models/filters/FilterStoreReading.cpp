#include "models/filters/FilterStoreReading.h"

#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vu {

// One pass: whether someone began it, its result once done, and whether it was handed over.
template<typename Result> struct FilterStorePass {
    bool isBegun { false };
    bool isDone { false };
    bool isTaken { false };
    std::optional<Result> result;
};

struct FilterStoreReading::State {
    explicit State(std::filesystem::path folder)
        : files(std::move(folder))
    {
    }

    FilterStoreFiles files;
    std::mutex mutex;
    std::condition_variable passDone;
    FilterStorePass<FilterStoreContents> contents;
    FilterStorePass<PendingRecords> records;
    std::atomic<bool> isAbandoned { false };

    bool shouldStop() const { return isAbandoned || platform::isProcessQuitting(); }

    // Claims the pass for the caller; false when another claimed it first.
    template<typename Result> bool claim(FilterStorePass<Result>& pass)
    {
        std::lock_guard lock(mutex);
        if (pass.isBegun)
            return false;
        pass.isBegun = true;
        return true;
    }

    template<typename Result> void finish(FilterStorePass<Result>& pass, std::optional<Result> result)
    {
        {
            std::lock_guard lock(mutex);
            pass.result = std::move(result);
            pass.isDone = true;
        }
        passDone.notify_all();
    }

    // The pass's result once it is done, handed over once.
    template<typename Result> std::optional<Result> take(FilterStorePass<Result>& pass, bool wait)
    {
        std::unique_lock lock(mutex);
        if (wait)
            passDone.wait(lock, [&] { return pass.isDone; });
        if (!pass.isDone || pass.isTaken)
            return std::nullopt;
        pass.isTaken = true;
        return std::exchange(pass.result, std::nullopt);
    }
};

namespace {

    // Hands a pass's result to the main loop, unless the reading is gone by then.
    template<typename Result>
    void report(const std::shared_ptr<FilterStoreReading::State>& state, FilterStorePass<Result> FilterStoreReading::State::*pass,
        std::function<void(Result)> read)
    {
        platform::RunLoop::main().post([weak = std::weak_ptr(state), pass, read = std::move(read)] {
            auto state = weak.lock();
            if (!state || state->isAbandoned)
                return;
            if (auto result = state->take(state.get()->*pass, false))
                read(std::move(*result));
        });
    }

    // The records' pass on a worker, unless the main loop began it.
    void readRecordsLater(const std::shared_ptr<FilterStoreReading::State>& state, std::function<void(PendingRecords)> read)
    {
        platform::WorkerPool::shared().dispatch([state, read = std::move(read)]() mutable {
            if (!state->claim(state->records))
                return;
            state->finish(state->records, state->files.readRecords([&state] { return state->shouldStop(); }));
            report(state, &FilterStoreReading::State::records, std::move(read));
        });
    }

} // namespace

FilterStoreReading::FilterStoreReading(std::filesystem::path folder)
    : m_state(std::make_shared<State>(std::move(folder)))
{
}

FilterStoreReading::~FilterStoreReading() { m_state->isAbandoned = true; }

void FilterStoreReading::start(
    std::function<void(FilterStoreContents)> contentsRead, std::function<void(PendingRecords)> recordsRead)
{
    m_recordsRead = recordsRead;
    platform::WorkerPool::shared().dispatch(
        [state = m_state, contentsRead = std::move(contentsRead), recordsRead = std::move(recordsRead)]() mutable {
            // The main loop that began the contents reads them itself and sends the records to a
            // worker once they are read: the records' pass needs what the contents' pass found.
            if (!state->claim(state->contents))
                return;
            auto contents = state->files.readContents([&state] { return state->shouldStop(); });
            bool stopped = !contents;
            state->finish(state->contents, std::move(contents));
            report(state, &State::contents, std::move(contentsRead));
            if (stopped)
                return;
            // The records follow on this worker, unless the main loop took them first.
            if (!state->claim(state->records))
                return;
            state->finish(state->records, state->files.readRecords([&state] { return state->shouldStop(); }));
            report(state, &State::records, std::move(recordsRead));
        });
}

std::optional<FilterStoreContents> FilterStoreReading::takeContents()
{
    if (m_state->claim(m_state->contents)) {
        // No worker has begun: nothing stops a read the main loop waits for. The records follow
        // on a worker.
        m_state->finish(m_state->contents, m_state->files.readContents());
        readRecordsLater(m_state, m_recordsRead);
    }
    return m_state->take(m_state->contents, true);
}

std::optional<PendingRecords> FilterStoreReading::takeRecords()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->contents.isTaken)
            return std::nullopt;
    }
    if (m_state->claim(m_state->records))
        m_state->finish(m_state->records, m_state->files.readRecords());
    return m_state->take(m_state->records, true);
}

} // namespace vu
