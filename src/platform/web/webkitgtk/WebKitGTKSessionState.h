#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class BackForwardList;

// Gives the engine's own back-forward list of a view the items of ours (address, original
// address and title; no page state) with the same current item, through the engine's
// serialised session state, so that going back and forward after a restore works in the
// engine. Loads nothing: the caller goes to the engine's current item.
//
// False when the engine writes a session-state format other than the one built here (a
// version this code does not know) or does not take the state; the caller then falls back to
// loading the current item alone.
bool restoreEngineSessionState(WebKitWebView*, const BackForwardList&);

} // namespace platform
