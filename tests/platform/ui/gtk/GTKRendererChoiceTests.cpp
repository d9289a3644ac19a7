// Which GTK renderer draws the browser's window: cairo where OpenGL is drawn by the processor,
// the toolkit's own choice otherwise, and always the one a person named.

#include "GTKPresenterTest.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/ui/gtk/GTKRendererChoice.h"

#include <cstdlib>

namespace vu::test {

namespace {

TEST(GTKRendererChoice, TellsSoftwareRasterizersFromGraphicsCards)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    constexpr Case kCases[] {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Mesa DRI Software Rasterizer", true },
        { "Mesa X11 software rasterizer", true },
        // AMD's driver names the LLVM that compiles its shaders: it is a graphics card.
        { "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "virgl (LLVM 15.0.6)", false },
        { "", false },
        // A driver that could not say.
        { nullptr, false },
    };
    for (const auto& [renderer, software] : kCases)
        EXPECT_EQ(platform::isSoftwareGLRenderer(renderer), software) << (renderer ? renderer : "(none)");
}

// The test processes run with GDK's GL turned off ("gl-disable"), which GDK reads as it opens
// the display: this suite, which runs in a process of its own, opens it with GL on.
class GTKRendererChoiceWithGL : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        if (gdk_display_get_default())
            GTEST_SKIP() << "GTK was set up earlier in this process, with GL turned off";
        unsetenv("GDK_DEBUG");
        GTKPresenterTest::SetUp();
    }

    static bool displayHasGL()
    {
        GError* error = nullptr;
        auto context = platform::GObjectPtr<GdkGLContext>::adopt(gdk_display_create_gl_context(gdk_display_get_default(), &error));
        bool realized = context && gdk_gl_context_realize(context.get(), &error);
        g_clear_error(&error);
        return realized;
    }
};

TEST_F(GTKRendererChoiceWithGL, TheWindowIsDrawnWithCairoOnSoftwareGLUnlessAPersonNamedARenderer)
{
    auto* display = gdk_display_get_default();
    if (!displayHasGL())
        GTEST_SKIP() << "the display has no OpenGL";

    // A renderer named in the environment is the person's: it stays.
    setenv("GSK_RENDERER", "gl", 1);
    platform::preferCairoOnSoftwareGL(display);
    EXPECT_EQ(g_object_get_data(G_OBJECT(display), "gsk-renderer"), nullptr);
    unsetenv("GSK_RENDERER");

    // Under Xvfb OpenGL is always Mesa's software rasterizer: the browser's window, as the
    // presenter shows it, is drawn by cairo.
    ASSERT_TRUE(show(std::make_shared<platform::ViewController>()));
    auto* renderer = gtk_native_get_renderer(GTK_NATIVE(presenter().nativeWindow()));
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(renderer), "GskCairoRenderer");
}

} // namespace

} // namespace vu::test
