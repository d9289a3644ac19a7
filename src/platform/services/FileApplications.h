#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A program of the desktop that opens a kind of file, known by its desktop entry ("name.desktop").
struct FileApplication {
    std::string identifier;
    std::string name;
    bool isDefault { false };
};

// The programs the desktop has registered for the file's type, as its "Open with" lists them: the
// desktop's default first, then the others. Empty when no program takes that type.
std::vector<FileApplication> applicationsForFile(const std::filesystem::path&);

// Starts the program with the file; false when the desktop has no such entry or it did not start.
bool openFileWithApplication(const std::filesystem::path&, std::string_view identifier);

} // namespace platform
