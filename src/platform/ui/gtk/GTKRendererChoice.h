#pragma once

typedef struct _GdkDisplay GdkDisplay;

namespace platform {

// Whether an OpenGL renderer name, as glGetString answers it, is a software rasterizer (Mesa's
// llvmpipe, softpipe, swrast). A driver that names no renderer (null) is taken for a graphics card.
bool isSoftwareGLRenderer(const char* rendererName);

// Where OpenGL is drawn by the processor, GTK's cairo renderer draws the window with a fraction of
// the GL renderer's memory and start-up work (the GL renderer compiles its shaders with LLVM on
// the processor): newer GTK makes the same choice by itself. A renderer a person named
// (GSK_RENDERER) is kept. Called once, before the display's first window is realized.
void preferCairoOnSoftwareGL(GdkDisplay*);

} // namespace platform
