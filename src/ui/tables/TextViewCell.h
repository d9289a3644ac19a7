#pragma once

#include "platform/ui/TextView.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vu {

// A multi-line text entry of adjustable height; reports the text when editing ends, on one
// line unless the accessory bar's kind keeps line breaks.
class TextViewCell : public TableViewCell, public platform::TextViewDelegate {
public:
    using ResultHandler = std::function<void(const std::string& text)>;

    // `accessoryKind` below 0 leaves the text view's own input settings; 0 to 7 chooses the
    // accessory bar (0 none) and turns capitalisation and corrections off.
    static std::shared_ptr<TableViewCell> make(std::optional<std::string> text, std::optional<platform::KeyboardType>,
        std::optional<double> height, int accessoryKind, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::TextView* textView() const { return m_textView.lock().get(); }
    platform::LayoutConstraint* height() const { return m_height.lock().get(); }
    bool preserveLineBreaks() const { return m_preserveLineBreaks; }

    void releaseHandlers() override;
    void textViewDidEndEditing(platform::TextView&) override;

private:
    std::weak_ptr<platform::TextView> m_textView;
    std::weak_ptr<platform::LayoutConstraint> m_height;
    bool m_preserveLineBreaks { false };
    ResultHandler m_resultHandler;
};

} // namespace vu
