#pragma once

#if defined(VU_HANDOVER_APP_EXECUTABLE)

#include "support/ChildProcess.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vu::test {

// The recording app instance (helpers/HandOverRecordingApp.cpp) of a data root: started, waited
// for on the bus, and read: "open <url>" and "foreground" lines.
class HandOverApp {
public:
    explicit HandOverApp(std::filesystem::path root)
        : m_root(std::move(root))
        , m_process(std::make_unique<ChildProcess>(std::vector<std::string> { VU_HANDOVER_APP_EXECUTABLE, "--data-root", m_root.string() }))
    {
        m_isReady = runUntil([&] { return !readFile(m_root / "handover-app.pid").empty(); });
    }
    bool isReady() const { return m_isReady; }
    std::string record() const { return readFile(m_root / "handovers.txt"); }
    bool waitForRecord(const std::string& expected) const
    {
        return runUntil([&] { return record() == expected; });
    }

private:
    std::filesystem::path m_root;
    std::unique_ptr<ChildProcess> m_process;
    bool m_isReady { false };
};

} // namespace vu::test

#endif
