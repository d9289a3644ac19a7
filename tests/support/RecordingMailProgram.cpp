/*
 * Puts a shell script ahead of the real programs on PATH and reads back the log it writes beside
 * itself. The constructor installs the script, each run appends one record, and calls() splits the
 * log into calls and arguments after waiting for running composers.
 */
#include "support/RecordingMailProgram.h"

#include "platform/services/MailComposer.h"

#include <cstdlib>
#include <filesystem>

namespace vu::test {

namespace {

// Each call appends its arguments, each ended by a NUL byte, and a record separator after them.
constexpr std::string_view kScript = "#!/bin/sh\n"
                                     "log=\"$(dirname \"$0\")/calls\"\n"
                                     "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$log\"; done\n"
                                     "printf '\\036' >> \"$log\"\n";

} // namespace

RecordingMailProgram::RecordingMailProgram()
{
    auto program = m_folder / "xdg-email";
    writeFile(program, kScript);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::string path = m_folder.path().string();
    if (auto* current = std::getenv("PATH"))
        path += ":" + std::string(current);
    m_environment.set("PATH", path);
}

RecordingMailProgram::~RecordingMailProgram()
{
    // Runs before the members are destroyed, so a script still at work keeps its folder until it
    // has finished.
    platform::MailComposer::waitForComposersForTesting();
}

std::vector<std::vector<std::string>> RecordingMailProgram::calls() const
{
    platform::MailComposer::waitForComposersForTesting();
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> current;
    std::string argument;
    // A call with "a" and "b" is logged as a, NUL, b, NUL, separator. A call without arguments
    // leaves just the separator and yields an empty list.
    for (char byte : readFile(m_folder / "calls")) {
        if (byte == '\036') {
            calls.push_back(std::move(current));
            current.clear();
        } else if (byte == '\0') {
            current.push_back(std::move(argument));
            argument.clear();
        } else {
            argument += byte;
        }
    }
    return calls;
}

} // namespace vu::test
