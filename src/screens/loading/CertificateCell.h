#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Label;
}

namespace vu {

// One field of a certificate: its title at the left, its value at the right. With a select
// handler the row opens something (it shows the disclosure indicator); without one, a tap on a
// long hexadecimal value (a serial number, key, signature or digest) offers to copy it.
class CertificateCell final : public TableViewCell {
public:
    using SelectHandler = std::function<void()>;

    static std::shared_ptr<CertificateCell> make(std::string title, std::string value, SelectHandler = {});

    platform::Label* detail() const { return m_detail.lock().get(); }
    const SelectHandler& selectHandler() const { return m_selectHandler; }

    void releaseHandlers() override;
    void select(TableViewController&, bool editing) override;

    // Whether a value has the shape of blank-separated hexadecimal pairs worth copying.
    static bool isCopyableValue(std::string_view);

private:
    std::weak_ptr<platform::Label> m_detail;
    SelectHandler m_selectHandler;
};

} // namespace vu
