// Operations of the pane whose concern is built in another file group. Each block is a
// placeholder that does nothing; whoever builds the concern deletes its block here and defines
// the operations in their own file.
#include "browser/window/BrowserViewController.h"

namespace vu {


} // namespace vu
