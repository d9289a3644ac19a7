#pragma once

#include "app/CallbackURL.h"

namespace vu {

class ShellPane;
class User;

// Runs the commands of an x-callback-url address for one window, given its user and its current
// pane (either may be missing: commands that need one then do nothing), then asks the system to
// open the callback address. Commands for the pane wait until a screen it presents is dismissed,
// so the callback can open before they run. Additions from outside that could trick a person
// (a search engine) are confirmed first.
void performCallbackURL(const platform::URL&, User*, ShellPane*);

// The same for commands already parsed.
void performCallbackCommands(const CallbackCommands&, User*, ShellPane*);

} // namespace vu
