// The app's pasteboard and the display's clipboard kept in step, and rows dragged out to
// other programs and data dropped in from them.

#include "GTKPresenterTest.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TableViewDragDrop.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/gtk/GTKContentExchange.h"
#include "platform/ui/gtk/GTKDragAndDrop.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

std::string textOf(const Data& data)
{
    return std::string(data.begin(), data.end());
}

class LinkRows : public TableViewController, public TableViewDragDelegate, public TableViewDropDelegate {
public:
    std::vector<std::string> links { "https://a.example/", "https://b.example/" };
    std::vector<std::string> dropped;
    std::optional<IndexPath> droppedAt;

    void viewDidLoad() override
    {
        TableViewController::viewDidLoad();
        tableView().setDragDelegate(this);
        tableView().setDropDelegate(this);
        tableView().setDragInteractionEnabled(true);
    }
    int numberOfRows(TableView&, int) override { return static_cast<int>(links.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("link");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "link");
        cell->textLabel().setText(links[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    std::vector<DragItem> itemsForBeginningDragSession(TableView&, DragSession&, IndexPath indexPath) override
    {
        return { { ItemProvider::withURL(links[static_cast<std::size_t>(indexPath.row)]), std::nullopt } };
    }
    DropProposal dropSessionDidUpdate(TableView&, DropSession&, std::optional<IndexPath>) override
    {
        return { DropOperation::Copy, DropIntent::InsertAtDestinationIndexPath };
    }
    void performDrop(TableView&, DropCoordinator& coordinator) override
    {
        droppedAt = coordinator.destinationIndexPath();
        for (auto& item : coordinator.items()) {
            auto& provider = *item.dragItem.itemProvider;
            auto type = provider.hasItemConformingTo(kTypeURL) ? kTypeURL : kTypePlainText;
            provider.loadDataRepresentation(type, [&](Expected<Data> data) {
                if (data)
                    dropped.push_back(textOf(*data));
            });
        }
    }
};

struct ClipboardAndDragOnGTK : vu::test::GTKPresenterTest {
    std::shared_ptr<LinkRows> rows = std::make_shared<LinkRows>();

    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(show(rows, { 600, 400 }));
        ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "https://b.example/"); }));
    }

    GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

    std::optional<std::string> clipboardText()
    {
        std::optional<std::string> text;
        bool done = false;
        auto answer = std::make_pair(&text, &done);
        gdk_clipboard_read_text_async(clipboard(), nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& [text, done] = *static_cast<decltype(answer)*>(data);
            if (auto* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                *text = read;
                g_free(read);
            }
            *done = true;
        }, &answer);
        EXPECT_TRUE(settle([&] { return done; }));
        return text;
    }

    // What a provider gives another program asking for a MIME type.
    std::string written(GdkContentProvider* provider, const char* mimeType)
    {
        auto* stream = g_memory_output_stream_new_resizable();
        bool done = false;
        gdk_content_provider_write_mime_type_async(provider, mimeType, stream, G_PRIORITY_DEFAULT, nullptr,
            [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &done);
        EXPECT_TRUE(settle([&] { return done; }));
        auto* memory = G_MEMORY_OUTPUT_STREAM(stream);
        std::string text(static_cast<const char*>(g_memory_output_stream_get_data(memory)), g_memory_output_stream_get_data_size(memory));
        g_object_unref(stream);
        return text;
    }
};

TEST_F(ClipboardAndDragOnGTK, WhatTheAppCopiesReachesTheClipboardAndWhatGTKCopiesComesBack)
{
    auto& pasteboard = Pasteboard::general();
    pasteboard.setURL("https://copied.example/");
    EXPECT_EQ(clipboardText(), "https://copied.example/");
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), "text/uri-list"));

    // The app's own types travel under their private MIME types.
    pasteboard.setItems({ { { std::string(kTypeBookmark), Data { 1, 2, 3 } } } });
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), mimeTypeForType(kTypeBookmark).c_str()));

    // A copy made by a GTK widget (a field's selection) is the pasteboard's next content, once.
    auto count = pasteboard.changeCount();
    gdk_clipboard_set_text(clipboard(), "typed elsewhere");
    ASSERT_TRUE(settle([&] { return pasteboard.string() == "typed elsewhere"; }));
    EXPECT_EQ(pasteboard.changeCount(), count + 1);
    EXPECT_EQ(clipboardText(), "typed elsewhere");

    pasteboard.clear();
    EXPECT_FALSE(pasteboard.string());
}

TEST_F(ClipboardAndDragOnGTK, ARowDraggedOutOffersItsLinkAsAURIList)
{
    auto* table = widgetFor(rows->tableView());
    ASSERT_TRUE(table);
    GtkDragSource* source = nullptr;
    auto* controllers = gtk_widget_observe_controllers(table);
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !source; ++index) {
        auto* controller = g_list_model_get_item(controllers, index);
        if (GTK_IS_DRAG_SOURCE(controller))
            source = GTK_DRAG_SOURCE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(source);

    auto row = rows->tableView().rectForRow({ 0, 1 });
    GdkContentProvider* content = nullptr;
    g_signal_emit_by_name(source, "prepare", row.midX(), row.midY(), &content);
    ASSERT_TRUE(content);
    EXPECT_EQ(written(content, "text/uri-list"), "https://b.example/\r\n");
    g_object_unref(content);

    // Below the rows nothing is lifted.
    g_signal_emit_by_name(source, "prepare", 10.0, 390.0, &content);
    EXPECT_FALSE(content);
}

TEST_F(ClipboardAndDragOnGTK, DataDroppedFromAnotherProgramReachesTheDropDelegate)
{
    auto row = rows->tableView().rectForRow({ 0, 1 });
    std::string list = "# a comment\r\nhttps://c.example/\r\nhttps://d.example/\r\n";
    DropSession links(dragItemsFrom("text/uri-list", Data(list.begin(), list.end())));
    ASSERT_TRUE(dropOnListView(rows->tableView(), links, { row.midX(), row.midY() }));
    EXPECT_EQ(rows->dropped, (std::vector<std::string> { "https://c.example/", "https://d.example/" }));
    EXPECT_EQ(rows->droppedAt, (IndexPath { 0, 1 }));

    std::string text = "plain words";
    DropSession words(dragItemsFrom("text/plain;charset=utf-8", Data(text.begin(), text.end())));
    ASSERT_TRUE(dropOnListView(rows->tableView(), words, { 10, 390 }));
    EXPECT_EQ(rows->dropped.back(), "plain words");
    EXPECT_FALSE(rows->droppedAt);

    EXPECT_TRUE(dragItemsFrom("image/x-unheard-of", Data { 1 }).empty());
    auto bookmark = dragItemsFrom(mimeTypeForType(kTypeBookmark), Data { 7 });
    ASSERT_EQ(bookmark.size(), 1u);
    EXPECT_TRUE(bookmark.front().itemProvider->hasItemConformingTo(kTypeBookmark));
}

} // namespace
