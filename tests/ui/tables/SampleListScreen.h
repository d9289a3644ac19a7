/*
 * A list screen that tests configure through its public fields and then question through the calls
 * it has recorded. buildSections() turns the content into sections and rows, making cells at once
 * or leaving them to makeLazyCell(), and both ways end in makeRow(). Moves and deletions also
 * change the content, so the next reload shows their result. Index paths are used as positions in
 * the content, and textAt() throws for one outside it.
 */
#pragma once

#include "ui/tables/TableViewCell.h"
#include "ui/tables/TableViewController.h"

#include "platform/ui/Label.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vu::test {

// A row that shows one text and records what the screen asks of it.
class TextCell : public TableViewCell {
public:
    explicit TextCell(std::string text)
    {
        auto label = std::make_shared<platform::Label>(std::move(text));
        contentView().addSubview(label);
        // The label must be both in the view and registered here, since text() reads it back
        // through label().
        setLabel(label);
    }
    std::string text() const { return label()->text().value_or(""); }
    void select(TableViewController&, bool editing) override { selections.push_back(editing); }
    void releaseHandlers() override
    {
        // The base class still has to let go of its own handlers; the count only records how often
        // that was asked.
        TableViewCell::releaseHandlers();
        ++releases;
    }
    // One entry per call, holding whether the screen was editing at the time.
    std::vector<bool> selections;
    int releases { 0 };
};

// A line between groups of rows.
class LineCell : public TableViewCell {
public:
    bool isSeparator() const override { return true; }
    void select(TableViewController&, bool) override { ++selections; }
    int selections { 0 };
};

// A list screen built the way the app's screens are: a description of its sections, rows made
// lazily where the description says so, and every hook recorded.
class SampleListScreen : public TableViewController {
public:
    // Describes one section. Lazy rows get their cells through makeLazyCell(), and deletable rows
    // get a delete handler. A row whose text is \"-\" becomes a separator line.
    struct Section {
        std::optional<std::string> header;
        std::vector<std::string> rows;
        std::optional<std::string> movable;
        bool lazy { false };
        bool deletable { false };
    };

    std::vector<Section> content;
    std::function<void()> extraBuild;
    // Keyed by the text of a row, as the folders below are, so rows with equal texts share one
    // answer.
    std::map<std::string, std::string> webURLs;
    std::vector<std::string> folders;
    bool multiSelect { false };
    bool confirmDeletes { false };
    bool dataDrops { false };
    int builds { 0 };
    int lazyCellsMade { 0 };
    std::vector<std::string> deleted;
    std::vector<std::pair<IndexPath, IndexPath>> moves;
    std::vector<std::pair<IndexPath, IndexPath>> movesInto;
    struct Drop {
        std::string url;
        std::optional<std::string> title;
        IndexPath destination;
        bool into;
    };
    std::vector<Drop> drops;
    // Keeps \"no selection\" (std::nullopt) apart from a selection that is present but empty.
    std::vector<std::optional<std::vector<IndexPath>>> selections;

    // What a row shows; placeholders are made from this too.
    std::string textAt(IndexPath stored) const { return content.at(stored.section).rows.at(stored.row); }

protected:
    void buildSections() override
    {
        ++builds;
        for (int section = 0; section < static_cast<int>(content.size()); ++section) {
            auto& description = content[section];
            // The returned index is used to look up the rows' texts again, so it has to match the
            // section's place in the content.
            int index = addSection(description.header, nullptr, std::nullopt, std::nullopt, description.movable);
            if (description.lazy) {
                // Passes only the number of rows; their texts are read when each cell is asked
                // for.
                addLazyCells(static_cast<int>(description.rows.size()), index);
                continue;
            }
            for (int row = 0; row < static_cast<int>(description.rows.size()); ++row)
                addCell(makeRow({ index, row }), index);
        }
        if (extraBuild)
            extraBuild();
    }
    std::shared_ptr<TableViewCell> makeLazyCell(IndexPath stored) override
    {
        ++lazyCellsMade;
        return makeRow(stored);
    }
    bool supportsMultiSelect() override { return multiSelect; }
    void selectionChanged(const std::optional<std::vector<IndexPath>>& selected) override { selections.push_back(selected); }
    bool deleteNeedsConfirmation(IndexPath) override { return confirmDeletes; }
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&) override
    {
        moves.push_back({ from, to });
        moveContent(from, to);
    }
    void moveRowInto(IndexPath from, IndexPath to) override
    {
        movesInto.push_back({ from, to });
        // The row leaves its section and is put nowhere else, as if the folder had swallowed it.
        auto& rows = content.at(from.section).rows;
        rows.erase(rows.begin() + from.row);
    }
    std::optional<std::string> dragWebURL(IndexPath stored) override
    {
        auto found = webURLs.find(textAt(stored));
        return found == webURLs.end() ? std::nullopt : std::optional(found->second);
    }
    bool canDropInto(std::optional<IndexPath> stored) override
    {
        // The bounds are tested first because textAt() throws past the end, and a drop may aim
        // below the last row or at no row.
        return stored && stored->section < static_cast<int>(content.size())
            && stored->row < static_cast<int>(content[stored->section].rows.size())
            && std::ranges::find(folders, textAt(*stored)) != folders.end();
    }
    bool acceptsDataDrops() override { return dataDrops; }
    void dropURLInto(const std::string& url, const std::optional<std::string>& title, IndexPath to) override
    {
        drops.push_back({ url, title, to, true });
    }
    void dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath to) override
    {
        drops.push_back({ url, title, to, false });
    }

private:
    std::shared_ptr<TableViewCell> makeRow(IndexPath stored)
    {
        auto text = textAt(stored);
        if (text == "-")
            return std::make_shared<LineCell>();
        auto cell = std::make_shared<TextCell>(text);
        if (content[stored.section].deletable) {
            // Held weakly so that a cell's handler does not keep the screen alive.
            std::weak_ptr<platform::Responder> weakThis = weak_from_this();
            cell->setDeleteHandler([weakThis, text] {
                auto screen = std::static_pointer_cast<SampleListScreen>(weakThis.lock());
                if (!screen)
                    return;
                screen->deleted.push_back(text);
                // Rows are found by text, not position, so the handler still works after other
                // rows have moved. Rows with the same text go too, in whichever section they are.
                for (auto& section : screen->content)
                    std::erase(section.rows, text);
            });
        }
        return cell;
    }
    void moveContent(IndexPath from, IndexPath to)
    {
        auto& source = content.at(from.section).rows;
        auto text = source.at(from.row);
        source.erase(source.begin() + from.row);
        auto& target = content.at(to.section).rows;
        // The target row counts after the removal: moving row 0 of A, B, C to row 2 leaves B, C
        // and then gives B, C, A. A row past the end is brought back to the end.
        target.insert(target.begin() + std::min<std::size_t>(to.row, target.size()), text);
    }
};

} // namespace vu::test
