#pragma once

#include "platform/services/ApertiumTranslationService.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <string_view>

namespace vu::test {

// The offline translator where it is installed, as the app installs it; nothing elsewhere.
inline std::shared_ptr<platform::ApertiumTranslationService> installedTranslator()
{
    return platform::ApertiumTranslationService::createIfInstalled({});
}

#define VU_REQUIRE_SPANISH_TRANSLATOR(translator)                                                                     \
    auto translator = installedTranslator();                                                                          \
    if (!translator || translator->status("en", "es") != platform::LanguageAvailabilityStatus::installed)             \
    GTEST_SKIP() << "Apertium's English-Spanish pair is not installed (scripts/install-deps installs it)"

// Stand-ins of the translator's pipeline: a folder of modes, and a line of shell run in place of a
// mode's pipeline that reads the NUL-ended texts as the pipeline does and answers as the test says.
class StandInTranslator {
public:
    // Answers each text with the text and " (translated)" at its end, as the pipeline would with
    // the sentence end that the stream puts after every text.
    static constexpr std::string_view kTranslating
        = R"(while IFS= read -r -d '' text; do printf '%s\0' "${text%. \[\]} (translated). []"; done)";

    StandInTranslator()
    {
        for (const auto& pair : platform::ApertiumTranslationService::kPairs)
            writeFile(m_modes / (std::string(pair.mode) + ".mode"), "stand-in\n");
    }

    // A translator whose every pair runs `script` (given the mode file as "$1").
    std::shared_ptr<platform::ApertiumTranslationService> service(std::string_view script,
        std::chrono::duration<double> answerTimeout = std::chrono::seconds(30)) const
    {
        return std::make_shared<platform::ApertiumTranslationService>(platform::ApertiumTranslationService::Configuration {
            .modesFolder = m_modes.path(),
            .command = { "/bin/bash", "-c", std::string(script), "stand-in" },
            .answerTimeout = answerTimeout,
        });
    }

    // Answers `count` texts as kTranslating does, then ends with the kill signal, as a translator
    // that someone kills halfway.
    static std::string killedAfter(std::size_t count)
    {
        return "count=0; while IFS= read -r -d '' text; do "
               "if [ $count -eq "
            + std::to_string(count) + " ]; then kill -KILL $$; fi; count=$((count + 1)); "
                                      R"(printf '%s\0' "${text%. \[\]} (translated). []"; done)";
    }

    // Answers as kTranslating does once the test lets it go (release()): each batch waits at a
    // gate, a FIFO that it reads one line from.
    std::string heldUntilReleased() const
    {
        mkfifo(gate().c_str(), 0600);
        return "read -r _ < '" + gate().string() + "'; " + std::string(kTranslating);
    }
    // Lets the batch that waits at the gate go, once it waits there; false when none comes.
    bool release() const
    {
        int descriptor = -1;
        // A FIFO opens for writing without waiting only while its reader has it open.
        if (!runUntil([&] { return (descriptor = open(gate().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
            return false;
        bool isWritten = write(descriptor, "\n", 1) == 1;
        close(descriptor);
        return isWritten;
    }

    const std::filesystem::path& modesFolder() const { return m_modes.path(); }

private:
    std::filesystem::path gate() const { return m_modes / "gate"; }

    TemporaryFolder m_modes { "vu-apertium-modes" };
};

// Whether a process is gone (or only waits to be reaped), by its identifier.
inline bool hasProcessEnded(int identifier)
{
    auto stat = readFile(std::filesystem::path("/proc") / std::to_string(identifier) / "stat");
    if (stat.empty())
        return true;
    auto state = stat.find(") ");
    return state != std::string::npos && state + 2 < stat.size() && (stat[state + 2] == 'Z' || stat[state + 2] == 'X');
}

} // namespace vu::test
