#pragma once

#include "models/filters/FilterStoreFiles.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vu {

// The first read of the filter engine's files, done once, off the main loop: a worker reads them
// at start in two passes (FilterStoreFiles) and hands each to the main loop as it is done, the
// records last. What cannot wait for a report takes that pass's result at once: it waits for the
// worker's pass under way, or reads the pass itself when the worker has not begun it. Either way
// the files are read once and each pass is handed over once.
//
// The worker stops between two records once the process quits or the reading is destroyed, so
// that neither waits for a file of some hundred MiB; stopped, it hands nothing more over.
class FilterStoreReading {
public:
    explicit FilterStoreReading(std::filesystem::path folder);
    ~FilterStoreReading();
    FilterStoreReading(const FilterStoreReading&) = delete;
    FilterStoreReading& operator=(const FilterStoreReading&) = delete;

    // Starts the worker; each function gets its pass's result on the main loop, unless it was
    // taken before or the reading is gone by then.
    void start(std::function<void(FilterStoreContents)> contentsRead, std::function<void(PendingRecords)> recordsRead);
    // A pass's result, on the main loop, at once; the records only after the contents. Nothing once
    // it was handed over, and nothing when the worker's read stopped because the process quits.
    std::optional<FilterStoreContents> takeContents();
    std::optional<PendingRecords> takeRecords();

    // What the reading's workers share with it; its own business.
    struct State;

private:
    std::shared_ptr<State> m_state;
    std::function<void(PendingRecords)> m_recordsRead;
};

} // namespace vu
