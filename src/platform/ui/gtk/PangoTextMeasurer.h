#pragma once

namespace platform {

// Makes measureText use Pango with the fonts GTK draws labels in, so that labels get the
// size of their real text. Installed by the first presenter; it stays for the process.
void installPangoTextMeasurer();

} // namespace platform
