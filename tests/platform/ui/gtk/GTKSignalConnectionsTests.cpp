// The handlers an object of ours connects are let go of together when it goes: a GLib object that
// outlives it (GTK holds a widget while it moves the focus out of it) calls none of them again.

#include "platform/ui/gtk/GTKSignalConnections.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

namespace vu::test {

namespace {

struct Counter {
    int calls { 0 };
    static void activated(GSimpleAction*, GVariant*, gpointer data) { ++static_cast<Counter*>(data)->calls; }
};

GSimpleAction* newAction() { return g_simple_action_new("a", nullptr); }

TEST(GTKSignalConnections, HandlersGoWithTheirOwnerAndOthersOnTheSameObjectStay)
{
    auto* action = newAction();
    Counter ours;
    Counter theirs;
    g_signal_connect(action, "activate", G_CALLBACK(Counter::activated), &theirs);
    {
        platform::SignalConnections connections;
        connections.connect(action, "activate", G_CALLBACK(Counter::activated), &ours);
        connections.connect(action, "activate", G_CALLBACK(Counter::activated), &ours);
        g_action_activate(G_ACTION(action), nullptr);
        EXPECT_EQ(ours.calls, 2);
    }
    // The object outlives the connections' owner.
    g_action_activate(G_ACTION(action), nullptr);
    EXPECT_EQ(ours.calls, 2) << "no handler of the owner that went is called";
    EXPECT_EQ(theirs.calls, 2) << "another's handler stays";
    g_object_unref(action);
}

TEST(GTKSignalConnections, ObjectsFinalizedFirstAreSkippedAndForgotten)
{
    Counter ours;
    platform::SignalConnections connections;
    auto* kept = newAction();
    connections.connect(kept, "activate", G_CALLBACK(Counter::activated), &ours);
    // Widgets made again and again (a segmented control's buttons), each connected and dropped.
    for (int round = 0; round < 1000; ++round) {
        auto* passing = newAction();
        connections.connect(passing, "activate", G_CALLBACK(Counter::activated), &ours);
        g_object_unref(passing);
    }
    EXPECT_LT(connections.size(), 64u) << "the connections of finalized objects are let go of";
    g_action_activate(G_ACTION(kept), nullptr);
    EXPECT_EQ(ours.calls, 1) << "the living object's handler was kept";
    connections.disconnectAll();
    EXPECT_EQ(connections.size(), 0u);
    g_action_activate(G_ACTION(kept), nullptr);
    EXPECT_EQ(ours.calls, 1);
    g_object_unref(kept);
}

} // namespace

} // namespace vu::test
