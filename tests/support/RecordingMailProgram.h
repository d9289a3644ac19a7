#pragma once

#include "platform/foundation/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <string>
#include <vector>

namespace vu::test {

// A stand-in for xdg-email, first on PATH while the object lives: it records the arguments of
// each call and exits. Mail reaches no real mail program in tests.
class RecordingMailProgram {
public:
    RecordingMailProgram();
    ~RecordingMailProgram();
    RecordingMailProgram(const RecordingMailProgram&) = delete;
    RecordingMailProgram& operator=(const RecordingMailProgram&) = delete;

    // The arguments of every call so far (after the program's name), oldest first; waits for
    // the calls that are still running.
    std::vector<std::vector<std::string>> calls() const;

private:
    TemporaryFolder m_folder { "vu-mail" };
    ScopedEnvironment m_environment;
};

} // namespace vu::test
