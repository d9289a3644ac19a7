#include "filters/OrderedFileWriter.h"

#include "platform/foundation/FileSystem.h"
#include "platform/runloop/WorkerPool.h"

#include <mutex>

namespace vu {

struct OrderedFileWriter::State {
    std::filesystem::path file;
    std::mutex mutex;
    std::uint64_t writtenGeneration { 0 };

    void write(std::uint64_t generation, const platform::Data& data)
    {
        std::lock_guard lock(mutex);
        if (generation <= writtenGeneration)
            return;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        (void)platform::writeFileAtomically(file, data);
        writtenGeneration = generation;
    }
};

OrderedFileWriter::OrderedFileWriter(std::filesystem::path file)
    : m_state(std::make_shared<State>())
{
    m_state->file = std::move(file);
}

void OrderedFileWriter::writeInBackground(platform::Data data)
{
    platform::WorkerPool::shared().dispatch(
        [state = m_state, generation = ++m_lastGeneration, data = std::move(data)] { state->write(generation, data); });
}

void OrderedFileWriter::writeNow(const platform::Data& data) { m_state->write(++m_lastGeneration, data); }

} // namespace vu
