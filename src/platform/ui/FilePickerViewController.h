#pragma once

#include "platform/ui/ViewController.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A screen in which the person chooses files (or folders) of some types. Presented like any
// screen; a presenter shows the desktop's file chooser for it, and tests answer it directly
// with userPick or userCancel.
class FilePickerViewController : public ViewController {
public:
    // Open: choose existing files (or folders) to read. Export: choose the folder that the
    // picker's files go to.
    enum class Mode { Open, Export };

    Mode mode() const { return m_mode; }
    // A chosen file is of one of these types; kTypeFolder chooses folders.
    const std::vector<std::string>& contentTypes() const { return m_contentTypes; }
    bool isChoosingFolders() const;
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    // Where the chooser starts; nothing leaves it to the desktop.
    const std::optional<std::filesystem::path>& directoryURL() const { return m_directoryURL; }
    void setDirectoryURL(std::optional<std::filesystem::path> folder) { m_directoryURL = std::move(folder); }

    // Whether the person may choose this file: it exists and is of one of the types (a folder
    // when folders are chosen; any folder in export mode).
    bool accepts(const std::filesystem::path&) const;

    // The person chose these files. Refused (false, nothing happens) when there are none, a
    // file is not accepted, or several are given where one is allowed.
    bool userPick(const std::vector<std::filesystem::path>&);
    void userCancel();

protected:
    FilePickerViewController(Mode, std::vector<std::string> contentTypes);
    virtual void didPick(const std::vector<std::filesystem::path>&) = 0;
    virtual void didCancel() = 0;

private:
    Mode m_mode;
    std::vector<std::string> m_contentTypes;
    bool m_allowsMultipleSelection { false };
    std::optional<std::filesystem::path> m_directoryURL;
    bool m_answered { false };
};

} // namespace platform
