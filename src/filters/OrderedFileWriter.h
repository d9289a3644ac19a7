#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vu {

// Writes snapshots of one file atomically off the main loop, in the order they were taken: a
// write that comes late never replaces the contents of a newer snapshot. A failed write is
// ignored; the next snapshot tries again.
class OrderedFileWriter {
public:
    explicit OrderedFileWriter(std::filesystem::path file);

    void writeInBackground(platform::Data);
    // Writes at once, on the caller's thread (a store that goes away).
    void writeNow(const platform::Data&);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::uint64_t m_lastGeneration { 0 };
};

} // namespace vu
