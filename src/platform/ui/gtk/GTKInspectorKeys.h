#pragma once

namespace platform {

// GTK binds Ctrl+Shift+I and Ctrl+Shift+D in each of its windows to its inspector, which answers
// a key that nothing else took (in a field, in the settings, on a page): it asks whether it may
// open and holds the window for seconds as it loads. In the browser those keys open nothing; a
// person who wants the inspector starts the browser with GTK_DEBUG=interactive. Once GTK is set up.
void turnOffInspectorKeys();

} // namespace platform
