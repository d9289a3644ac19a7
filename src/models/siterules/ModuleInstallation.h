#pragma once

#include "ui/shell/TabServices.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace vu {

class User;

// Installs module files the person chose: from links and from the file picker alike, a file
// without an id, or with one the user may not have, is refused; any other file is installed only
// after one confirmation that says what it is and what it will do: where it came from, its title
// and id, its description, the sites it runs on, the module it replaces and the page API its code
// calls. Cancelling stores nothing.
class ModuleInstallation {
public:
    using Completion = std::function<void(ModuleInstallOutcome, std::optional<int> index)>;

    // `sourceHost` is the host the file was downloaded from (empty for a picked file).
    static void install(User&, const std::filesystem::path& file, const std::string& sourceHost,
        const std::string& fileName, platform::ViewController* presenter, Completion);
    // The document picker for module files, several at once; each file is asked for in turn.
    // The completion gets the highest index installed, nothing when none was.
    static void importFiles(User&, platform::ViewController* presenter, std::function<void(std::optional<int>)> completion);

    // The confirmation's text for a parsed module the user may have.
    static std::string confirmationMessage(
        User&, const platform::Dictionary& record, const std::string& sourceHost, const std::string& fileName);
    // The type identifier of module files.
    static std::string moduleFileType();
};

} // namespace vu
