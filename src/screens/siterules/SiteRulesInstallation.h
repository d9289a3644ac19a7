#pragma once

namespace vu {

// Wires the site rules into the subsystems before them, once at start: the collection editors'
// lists ("FillForm", "ServerTrust", "CustomScripts", "DarkMode", "HiddenPageElements",
// "DownloadExtensions", "Modules"), the server-trust decisions of the page loading services, the
// commands' question about hidden elements, and the modules and QR code screens of the commands.
void installSiteRules();

} // namespace vu
