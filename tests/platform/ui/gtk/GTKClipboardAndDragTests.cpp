// The app's pasteboard and the display's clipboard kept in step, and rows dragged out to
// other programs and data dropped in from them.

#include "GTKPresenterTest.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"
#include "platform/ui/DragInteraction.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TableViewDragDrop.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/gtk/GTKContentExchange.h"
#include "platform/ui/gtk/GTKDragAndDrop.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Copies by length, so a zero byte within the data does not cut the text short.
std::string textOf(const Data& data)
{
    return std::string(data.begin(), data.end());
}

// The widget's first event controller of the type, or nullptr.
GtkEventController* clipboardAndDragController(GtkWidget* widget, GType type)
{
    // The result is borrowed: the references taken here are dropped again, and the widget keeps
    // its controllers alive.
    GtkEventController* found = nullptr;
    // Unlike the list of toplevel windows, this list belongs to the caller, as does a reference to
    // each item taken from it, so both are released.
    auto* controllers = gtk_widget_observe_controllers(widget);
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
        auto* controller = g_list_model_get_item(controllers, index);
        // Also accepts types derived from the one asked for.
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type))
            found = GTK_EVENT_CONTROLLER(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

// A table of two links that acts as its own drag and drop delegate. A lifted row offers its link,
// and a drop is recorded in dropped and droppedAt without changing the rows, so the layout stays
// the same throughout a test.
class LinkRows : public TableViewController, public TableViewDragDelegate, public TableViewDropDelegate {
public:
    std::vector<std::string> links { "https://a.example/", "https://b.example/" };
    std::vector<std::string> dropped;
    // Empty when the drop landed on no row, for instance below the last one.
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
        // Set on both paths, because a reused cell still shows the text of the row it served
        // before.
        cell->textLabel().setText(links[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    std::vector<DragItem> itemsForBeginningDragSession(TableView&, DragSession&, IndexPath indexPath) override
    {
        return { { ItemProvider::withURL(links[static_cast<std::size_t>(indexPath.row)]), std::nullopt } };
    }
    DropProposal dropSessionDidUpdate(TableView&, DropSession&, std::optional<IndexPath>) override
    {
        // The same answer wherever the pointer is, so a drop below the rows is accepted too.
        return { DropOperation::Copy, DropIntent::InsertAtDestinationIndexPath };
    }
    void performDrop(TableView&, DropCoordinator& coordinator) override
    {
        droppedAt = coordinator.destinationIndexPath();
        for (auto& item : coordinator.items()) {
            auto& provider = *item.dragItem.itemProvider;
            // A link is asked for as a URL first; plain text is the fallback for items that are
            // not links.
            auto type = provider.hasItemConformingTo(kTypeURL) ? kTypeURL : kTypePlainText;
            // A failed load adds nothing, so a missing entry in dropped is how a test notices it.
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
        // A skip raised in the base SetUp returns from that function alone, so this one has to
        // stop by itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(show(rows, { 600, 400 }));
        // The label of the last row shows that the table has built its widgets, which the tests
        // need for looking up controllers and positions.
        ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "https://b.example/"); }));
    }

    // The clipboard belongs to the display and must not be released.
    GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

    // Turns GDK's asynchronous read into a plain call by running the loop until the callback has
    // fired. The result is empty if the clipboard offers no text.
    std::optional<std::string> clipboardText()
    {
        std::optional<std::string> text;
        bool done = false;
        // A C callback cannot capture, so the addresses of both locals travel through the user
        // data pointer. They lie on this stack frame, which is why the function waits for done
        // before returning.
        auto answer = std::make_pair(&text, &done);
        gdk_clipboard_read_text_async(clipboard(), nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& [text, done] = *static_cast<decltype(answer)*>(data);
            // The finish call returns null on failure and otherwise a string the caller must free,
            // so it is copied first.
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
        // Uses the number of bytes written, since the buffer may be larger and is not
        // null-terminated. The copy must be made before the stream is released, because the buffer
        // goes with it.
        std::string text(static_cast<const char*>(g_memory_output_stream_get_data(memory)), g_memory_output_stream_get_data_size(memory));
        g_object_unref(stream);
        return text;
    }
};

TEST_F(ClipboardAndDragOnGTK, WhatTheAppCopiesReachesTheClipboardAndWhatGTKCopiesComesBack)
{
    auto& pasteboard = Pasteboard::general();
    // One copy has to serve two kinds of reader: those that want text, checked first, and those
    // that ask for a list of links.
    pasteboard.setURL("https://copied.example/");
    EXPECT_EQ(clipboardText(), "https://copied.example/");
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), "text/uri-list"));

    // The app's own types travel under their private MIME types.
    pasteboard.setItems({ { { std::string(kTypeBookmark), Data { 1, 2, 3 } } } });
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), mimeTypeForType(kTypeBookmark).c_str()));

    // A copy made by a GTK widget (a field's selection) is the pasteboard's next content, once.
    auto count = pasteboard.changeCount();
    // Written straight to GDK's clipboard, bypassing the pasteboard, which has to notice the
    // change by itself.
    gdk_clipboard_set_text(clipboard(), "typed elsewhere");
    ASSERT_TRUE(settle([&] { return pasteboard.string() == "typed elsewhere"; }));
    // Exactly one step. If the pasteboard wrote the adopted text back and then took its own write
    // for another foreign copy, the count would rise further.
    EXPECT_EQ(pasteboard.changeCount(), count + 1);
    EXPECT_EQ(clipboardText(), "typed elsewhere");

    pasteboard.clear();
    EXPECT_FALSE(pasteboard.string());
}

TEST_F(ClipboardAndDragOnGTK, ACopiedPictureIsOnTheClipboardAsAPicture)
{
    auto code = qrCodeBitmap("https://x.test/report.pdf", 4);
    ASSERT_TRUE(code);
    // The pasteboard is given encoded PNG bytes, not the bitmap, so the read below has to decode
    // them again.
    auto png = encodePNG(**code);
    ASSERT_TRUE(png);
    Pasteboard::general().setItems({ { { std::string(kTypePNG), *png } } });

    // Another program pasting a picture gets this one, at its size.
    GdkTexture* texture = nullptr;
    bool done = false;
    auto answer = std::make_pair(&texture, &done);
    // Reading a texture makes GDK pick an image format from the clipboard and decode it, so this
    // checks more than the presence of a MIME type. The result is null on failure.
    gdk_clipboard_read_texture_async(clipboard(), nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& [texture, done] = *static_cast<decltype(answer)*>(data);
        *texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
        *done = true;
    }, &answer);
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_TRUE(texture) << "no picture on the clipboard";
    EXPECT_EQ(gdk_texture_get_width(texture), (*code)->pixelWidth());
    EXPECT_EQ(gdk_texture_get_height(texture), (*code)->pixelHeight());
    // The finish call handed over a reference, which is released here.
    g_object_unref(texture);
}

// Emits the drag source's "prepare" signal by hand, which is the point where GTK asks for the
// content of a drag, so no pointer movement has to be simulated.
TEST_F(ClipboardAndDragOnGTK, ARowDraggedOutOffersItsLinkAsAURIList)
{
    auto* table = widgetFor(rows->tableView());
    ASSERT_TRUE(table);
    auto* source = clipboardAndDragController(table, GTK_TYPE_DRAG_SOURCE);
    ASSERT_TRUE(source);

    // Section 0, row 1 is the second link. The middle of its rectangle is used as the point where
    // the drag begins.
    auto row = rows->tableView().rectForRow({ 0, 1 });
    GdkContentProvider* content = nullptr;
    // The last argument receives the handler's return value: a provider the caller must release,
    // or null when no drag should start.
    g_signal_emit_by_name(source, "prepare", row.midX(), row.midY(), &content);
    ASSERT_TRUE(content);
    // In the text/uri-list format each line ends with a carriage return and a line feed, even when
    // there is just one.
    EXPECT_EQ(written(content, "text/uri-list"), "https://b.example/\r\n");
    g_object_unref(content);

    // Below the rows nothing is lifted.
    g_signal_emit_by_name(source, "prepare", 10.0, 390.0, &content);
    // The emission overwrote content with its own result, so this does not look at the provider
    // released above.
    EXPECT_FALSE(content);
}

TEST_F(ClipboardAndDragOnGTK, DataDroppedFromAnotherProgramReachesTheDropDelegate)
{
    auto row = rows->tableView().rectForRow({ 0, 1 });
    // Lines starting with # are comments in this format, so three lines must yield two items.
    std::string list = "# a comment\r\nhttps://c.example/\r\nhttps://d.example/\r\n";
    DropSession links(dragItemsFrom("text/uri-list", Data(list.begin(), list.end())));
    ASSERT_TRUE(dropOnView(rows->tableView(), links, { row.midX(), row.midY() }));
    // Read right after dropOnView without settling, so the items must have been loaded by the time
    // it returns.
    EXPECT_EQ(rows->dropped, (std::vector<std::string> { "https://c.example/", "https://d.example/" }));
    EXPECT_EQ(rows->droppedAt, (IndexPath { 0, 1 }));

    std::string text = "plain words";
    DropSession words(dragItemsFrom("text/plain;charset=utf-8", Data(text.begin(), text.end())));
    // The two rows end well above 390 in a window 400 high, so this drop has no destination row,
    // and the index path left by the first drop must be replaced by an empty one.
    ASSERT_TRUE(dropOnView(rows->tableView(), words, { 10, 390 }));
    EXPECT_EQ(rows->dropped.back(), "plain words");
    EXPECT_FALSE(rows->droppedAt);

    // A MIME type that matches none of the app's types gives no items at all, not an item of
    // unknown type.
    EXPECT_TRUE(dragItemsFrom("image/x-unheard-of", Data { 1 }).empty());
    // Goes through mimeTypeForType and back, so the two mappings must agree on the private type.
    auto bookmark = dragItemsFrom(mimeTypeForType(kTypeBookmark), Data { 7 });
    ASSERT_EQ(bookmark.size(), 1u);
    EXPECT_TRUE(bookmark.front().itemProvider->hasItemConformingTo(kTypeBookmark));
}

} // namespace

namespace {

// A plain view that offers a link when lifted, beside a text field that hands dropped text to
// its delegate.
struct ViewDragOnGTKScreen : ViewController, DragInteractionDelegate, TextDropDelegate {
    // Stands at 20 to 60 in both directions, clear of the field, which begins at 80.
    std::shared_ptr<View> badge = std::make_shared<View>(Rect { { 20, 20 }, { 40, 40 } });
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::vector<std::string> dropped;

    void viewDidLoad() override
    {
        field->setFrame({ { 80, 20 }, { 300, 32 } });
        view().addSubview(badge);
        view().addSubview(field);
    }
    std::vector<DragItem> itemsForBeginningSession(DragInteraction&, DragSession&) override
    {
        return { { ItemProvider::withURL("https://lifted.example/"), std::nullopt } };
    }
    // Names a view other than the one being lifted, so the preview cannot be assumed to be the
    // dragged view.
    View* previewForLiftingItem(DragInteraction&, const DragItem&, DragSession&) override { return field.get(); }
    // Records the text and leaves the field untouched, which lets the test tell the delegate's
    // handling from the text widget's own.
    void willPerformDrop(TextField&, DropSession& session) override
    {
        for (auto& item : session.items()) {
            item.itemProvider->loadDataRepresentation(kTypePlainText, [&](Expected<Data> data) {
                if (data)
                    dropped.push_back(textOf(*data));
            });
        }
    }
};

GtkEventController* ViewDragOnGTKSource(GtkWidget* widget) { return clipboardAndDragController(widget, GTK_TYPE_DRAG_SOURCE); }
// GtkDropTarget is a separate type and does not match, so the widget's built-in handling is not
// mistaken for the app's.
GtkEventController* ViewDragOnGTKTarget(GtkWidget* widget) { return clipboardAndDragController(widget, GTK_TYPE_DROP_TARGET_ASYNC); }

// The clipboard fixture's helpers, over a screen of its own.
struct ViewDragOnGTK : ClipboardAndDragOnGTK {
    std::shared_ptr<ViewDragOnGTKScreen> screen = std::make_shared<ViewDragOnGTKScreen>();

    // Calls the base of the parent fixture and not the parent itself, which would show the table.
    // The inherited rows exist but are not put on the screen.
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(show(screen, { 600, 400 }));
        ASSERT_TRUE(settle([&] { return widgetFor(*screen->badge) && widgetFor(*screen->field); }));
    }
};

TEST_F(ViewDragOnGTK, APlainViewGainsADragSourceWithItsInteractionAndOffersItsItems)
{
    EXPECT_FALSE(ViewDragOnGTKSource(widgetFor(*screen->badge))) << "no interaction, no drag source";
    screen->badge->addDragInteraction(std::make_shared<DragInteraction>(screen.get()));
    // The widget gains its controller some time after the interaction is added, so the test waits
    // for it and does not look just once.
    ASSERT_TRUE(settle([&] { return ViewDragOnGTKSource(widgetFor(*screen->badge)); }));
    auto* source = ViewDragOnGTKSource(widgetFor(*screen->badge));
    // Ahead of the controls inside the view, so that a drag may start on a button in it.
    EXPECT_EQ(gtk_event_controller_get_propagation_phase(source), GTK_PHASE_CAPTURE);

    GdkContentProvider* content = nullptr;
    // The point is in the badge's own coordinates, inside its 40 by 40 area.
    g_signal_emit_by_name(source, "prepare", 5.0, 5.0, &content);
    ASSERT_TRUE(content);
    EXPECT_EQ(written(content, "text/uri-list"), "https://lifted.example/\r\n");
    g_object_unref(content);

    // An interaction that is off lifts nothing; the controller stays and asks again next time.
    screen->badge->dragInteractions().front()->setEnabled(false);
    g_signal_emit_by_name(source, "prepare", 5.0, 5.0, &content);
    EXPECT_FALSE(content);
}

TEST_F(ViewDragOnGTK, TextDroppedOnAFieldWithADropDelegateReachesTheDelegate)
{
    EXPECT_FALSE(ViewDragOnGTKTarget(widgetFor(*screen->field))) << "the text widget's own drop handling serves it";
    screen->field->setTextDropDelegate(screen.get());
    // Setting a delegate on a field that is already on the screen must be enough to add the
    // target.
    ASSERT_TRUE(settle([&] { return ViewDragOnGTKTarget(widgetFor(*screen->field)); }));
    EXPECT_EQ(gtk_event_controller_get_propagation_phase(ViewDragOnGTKTarget(widgetFor(*screen->field))), GTK_PHASE_CAPTURE);

    std::string text = "dropped words";
    DropSession words(dragItemsFrom("text/plain;charset=utf-8", Data(text.begin(), text.end())));
    // The session holds plain text, which the field can take, so the drop is accepted and reported
    // as done.
    ASSERT_TRUE(dropOnView(*screen->field, words, { 10, 10 }));
    EXPECT_EQ(screen->dropped, std::vector<std::string> { "dropped words" });
    EXPECT_EQ(screen->field->text(), "") << "the delegate keeps the field as it was";

    auto picture = dragItemsFrom(mimeTypeForType(kTypeBookmark), Data { 7 });
    DropSession other(std::move(picture));
    // A bookmark has no plain text to offer, so the field refuses the drop even though it has a
    // delegate.
    EXPECT_FALSE(dropOnView(*screen->field, other, { 10, 10 }));
}

} // namespace
