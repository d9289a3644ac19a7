#pragma once

#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Switch;
}

namespace vu {

// A rule-editor row with two captioned switches; reports both after every flip.
class FilterCheckCheckCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(bool firstOn, bool secondOn)>;

    static std::shared_ptr<TableViewCell> make(std::string label, std::string firstCaption, bool firstOn, std::string secondCaption,
        bool secondOn, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Switch* checkButton1() const { return m_checkButton1.lock().get(); }
    platform::Switch* checkButton2() const { return m_checkButton2.lock().get(); }
    platform::Label* checkLabel1() const { return m_checkLabel1.lock().get(); }
    platform::Label* checkLabel2() const { return m_checkLabel2.lock().get(); }

    void releaseHandlers() override;

protected:
    // The switches at the trailing margin, each after its caption; answers the leftmost view.
    std::shared_ptr<platform::View> addSwitches();
    void setSwitches(std::string firstCaption, bool firstOn, std::string secondCaption, bool secondOn, ResultHandler);
    void switchAction();

private:
    std::weak_ptr<platform::Switch> m_checkButton1;
    std::weak_ptr<platform::Switch> m_checkButton2;
    std::weak_ptr<platform::Label> m_checkLabel1;
    std::weak_ptr<platform::Label> m_checkLabel2;
    ResultHandler m_resultHandler;
};

} // namespace vu
