#pragma once

#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/LabelTextFieldCell.h"

#include <memory>
#include <optional>
#include <string>

namespace vu::test {

// Drives the collection editor of a user's lists as a person would, with the app's panels:
// opens it for a key, taps its add button, reads the rows of its last list and types into the
// item editor. A test fixture mixes it in after the fixture that makes the user.
class CollectionEditorDriver {
protected:
    CollectionViewController& open(User& user, std::string key, std::optional<std::string> panel,
        std::optional<std::string> editPanel)
    {
        m_editor = std::make_shared<CollectionViewController>(
            &user, std::nullopt, std::move(key), std::move(panel), std::move(editPanel), nullptr, nullptr);
        m_driver.emplace(std::make_shared<platform::NavigationController>(m_editor));
        return *m_editor;
    }
    // Closes the editor before the lists it shows go.
    void close()
    {
        m_driver.reset();
        m_editor.reset();
    }
    void tapAdd()
    {
        for (auto& button : m_editor->navigationItem().rightBarButtonItems()) {
            if (button->actionName() == "addAction:")
                button->tap();
        }
        m_driver->settle();
    }
    TableViewCell& listCell(int row) { return *m_editor->sections().back().cells.at(row); }
    // The item editor when it is the screen shown.
    CollectionDetailViewController* detail()
    {
        return dynamic_cast<CollectionDetailViewController*>(&m_driver->currentScreen());
    }
    // Types into the item editor's text row of that position, as a person ends editing it.
    void typeInto(int row, std::string text)
    {
        auto& cell = dynamic_cast<LabelTextFieldCell&>(*detail()->sections()[0].cells.at(row));
        cell.textField()->setText(std::move(text));
        cell.textFieldDidEndEditing(*cell.textField());
    }

    std::shared_ptr<CollectionViewController> m_editor;
    std::optional<ScreenDriver> m_driver;
};

} // namespace vu::test
