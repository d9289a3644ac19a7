// The GTK presenter: mirroring a window of many views, one label change reaching its widget
// in a small and a large window, and a large table scrolled one row per step. Run under a
// display (xvfb-run -a).

#include <benchmark/benchmark.h>

#if VU_HAS_GTK_PRESENTER

#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr const char* kNoDisplay = "GTK needs a display: run under xvfb-run -a";

bool hasDisplay()
{
    // The static local runs gtk_init_check once, at the first benchmark that asks, and keeps the
    // answer for the others. Unlike gtk_init, the call returns false without a display instead of
    // ending the process, so a benchmark can skip itself.
    static const bool hasDisplay = gtk_init_check();
    return hasDisplay;
}

void drainGTK()
{
    // FALSE keeps the iteration from blocking: the loop ends as soon as the default context has
    // nothing ready to dispatch.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// A window whose root view holds `count` labels in rows of 20.
std::shared_ptr<Window> windowOfLabels(int count, std::vector<std::shared_ptr<Label>>& labels)
{
    auto window = std::make_shared<Window>(Rect { {}, { 1024, 768 } });
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    for (int index = 0; index < count; ++index) {
        auto label = std::make_shared<Label>("Label " + std::to_string(index));
        // The integer division picks the row before the cast: label 25 lies at x = 5 * 50 = 250, y
        // = 1 * 10 = 10. With 10,000 labels the last row starts at y = 4990, far below the
        // 768-point window.
        label->setFrame({ { static_cast<double>(index % 20) * 50, static_cast<double>(index / 20) * 10 }, { 48, 10 } });
        root->view().addSubview(label);
        labels.push_back(label);
    }
    window->layoutIfNeeded();
    return window;
}

void MirrorAWindowOf1000Views(benchmark::State& state)
{
    if (!hasDisplay()) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    // Declared before the window and the presenter, so it is destroyed after both.
    GLibRunLoopBridge bridge;
    std::vector<std::shared_ptr<Label>> labels;
    auto window = windowOfLabels(1000, labels);
    for (auto _ : state) {
        auto presenter = GTKWindowPresenter::create(window);
        presenter.value()->flush();
        state.PauseTiming();
        // Destroys the presenter itself, so that the next iteration mirrors the same window from
        // nothing. This and the GTK work it leaves behind stay outside the timing.
        presenter->reset();
        drainGTK();
        state.ResumeTiming();
    }
}
BENCHMARK(MirrorAWindowOf1000Views)->Unit(benchmark::kMillisecond);

void OneLabelChangeReachesItsWidget(benchmark::State& state)
{
    if (!hasDisplay()) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    GLibRunLoopBridge bridge;
    std::vector<std::shared_ptr<Label>> labels;
    auto window = windowOfLabels(static_cast<int>(state.range(0)), labels);
    auto presenter = GTKWindowPresenter::create(window).value();
    // The first mirroring of the whole window is paid here, before the loop, which then times
    // single changes only.
    presenter->flush();
    drainGTK();
    auto& label = *labels[labels.size() / 2];
    // Looked up once, so the loop relies on the presenter keeping this widget for the label across
    // flushes.
    auto* widget = GTK_LABEL(presenter->widgetFor(label));
    int step = 0;
    for (auto _ : state) {
        // The growing number makes each text differ from the last, so no step sets an unchanged
        // text.
        label.setText("Changed " + std::to_string(++step));
        presenter->flush();
        benchmark::DoNotOptimize(gtk_label_get_text(widget));
    }
}
// Runs with 100, 1000 and 10,000 labels.
BENCHMARK(OneLabelChangeReachesItsWidget)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);

// Makes each row's text from its index on request, so a table of 100,000 rows needs no stored data
// here.
class Rows : public TableViewController {
public:
    explicit Rows(int count)
        : m_count(count)
    {
    }
    int numberOfRows(TableView&, int) override { return m_count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        // Set on reused cells too, which still carry the text of the row they showed before.
        cell->textLabel().setText("Row " + std::to_string(indexPath.row));
        return cell;
    }

private:
    int m_count;
};

// Headless refresh, flush, and GTK's layout and drawing of the frame, per one-row step.
void ScrollATableOneRowPerStep(benchmark::State& state)
{
    if (!hasDisplay()) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    GLibRunLoopBridge bridge;
    auto rows = std::make_shared<Rows>(static_cast<int>(state.range(0)));
    auto window = std::make_shared<Window>(Rect { {}, { 800, 600 } });
    window->setRootViewController(rows);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto presenter = GTKWindowPresenter::create(window).value();
    presenter->flush();
    drainGTK();
    auto* native = GTK_WIDGET(presenter->nativeWindow());
    auto& table = rows->tableView();
    double offset = 0;
    for (auto _ : state) {
        offset += TableView::kDefaultRowHeight;
        // The furthest offset that still fills the 600-point window is the content height less
        // 600; a step past it starts again at the top.
        if (offset > table.contentSize().height - 600)
            offset = 0;
        table.userScroll({ 0, offset });
        presenter->flush();
        // GTK lays the frame out and draws it into a node, as for the screen.
        auto* paintable = gtk_widget_paintable_new(native);
        auto* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, 800, 600);
        // Converting the snapshot also frees it, so only the node and the paintable are released
        // here. The node is null when nothing was drawn.
        if (auto* node = gtk_snapshot_free_to_node(snapshot))
            gsk_render_node_unref(node);
        g_object_unref(paintable);
        drainGTK();
    }
    // Read after the last step, so the 1000-row and 100,000-row runs can be compared by the
    // widgets they hold.
    state.counters["widgets"] = static_cast<double>(presenter->mirrorCount());
}
BENCHMARK(ScrollATableOneRowPerStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

#endif
