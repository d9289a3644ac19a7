#pragma once

#include <string_view>

typedef struct _GdkDisplay GdkDisplay;

namespace platform {

// Whether an OpenGL renderer name is a software rasterizer (Mesa's llvmpipe, softpipe, swrast).
bool isSoftwareGLRenderer(std::string_view rendererName);

// Where OpenGL is drawn by the processor, GTK's cairo renderer draws the window with a fraction of
// the GL renderer's memory and start-up work (the GL renderer compiles its shaders with LLVM on
// the processor): newer GTK makes the same choice by itself. A renderer a person named
// (GSK_RENDERER) is kept. Called once, before the display's first window is realized; answers
// whether the cairo renderer was chosen.
bool preferCairoOnSoftwareGL(GdkDisplay*);

} // namespace platform
