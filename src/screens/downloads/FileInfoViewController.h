#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vu {

class Download;

// The information sheet of one downloads entry: name, folder contents or state, and for a finished
// file its size, dates, type, source, backup state and three checksums. It renders a list of
// section dictionaries ("title" and "values", each row "title" and "value"; titles are text keys).
class FileInfoViewController : public TableViewController {
public:
    explicit FileInfoViewController(platform::Array plist);

    // Builds the description of the entry and shows the sheet as a popover at the source. The
    // checksums of a finished file are computed on the worker pool and fill their rows when done.
    static std::shared_ptr<FileInfoViewController> showInfo(
        const std::shared_ptr<Download>&, platform::ViewController& presenter, PopoverSource);
    // The description without checksums, as of now.
    static platform::Array describe(Download&);
    // The checksum section of a file: MD5, SHA1 and SHA256 as blank-separated upper-case hex
    // pairs, or one "error" row when the file cannot be read.
    static platform::Dictionary checksumSection(const std::filesystem::path&);
    // Each byte as two upper-case hexadecimal digits.
    static std::vector<std::string> hexString(std::span<const std::uint8_t>);

    const platform::Array& plist() const { return m_plist; }
    void setPlist(platform::Array plist) { m_plist = std::move(plist); }

    double heightForRow(platform::TableView&, IndexPath) override;

protected:
    void configure() override;
    void buildSections() override;

private:
    platform::Array m_plist;
};

} // namespace vu
