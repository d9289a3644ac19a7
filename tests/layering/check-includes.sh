#!/usr/bin/env bash
# Fails when code outside src/platform/ includes a header of a platform backend library, when
# GTK or WebKitGTK headers appear outside the two folders that may use them (the WebKitGTK
# backend and the GTK presenter), or when a platform interface header leaks a backend header.
set -u
src=${1:?usage: check-includes.sh <src-folder>}
backend='#include[[:space:]]*[<"](gtk/|gdk/|glib|gio/|webkit/|jsc/|libsoup/|curl/|libxml/|openssl/|httplib\.h|microhttpd\.h|zip\.h|qrencode\.h|zbar\.h|unicode/|cairo|gdk-pixbuf/|librsvg/|poppler|gst/|X11/|shumate/|fuse(3/|\.h|_))'
toolkit='#include[[:space:]]*[<"](gtk/|gdk/|webkit/|jsc/|X11/|shumate/)'
toolkitFolders="^$src/platform/(web/webkitgtk|ui/gtk)/"
violations=$(grep -rEn "$backend" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")
status=0
if [[ -n "$violations" ]]; then
    echo "Subsystem code includes backend headers; go through src/platform/ instead:"
    echo "$violations"
    status=1
fi
strays=$(grep -rEn "$toolkit" "$src/platform" --include='*.h' --include='*.cpp' | grep -Ev "$toolkitFolders")
if [[ -n "$strays" ]]; then
    echo "GTK and WebKitGTK headers belong to src/platform/web/webkitgtk/ and src/platform/ui/gtk/ only:"
    echo "$strays"
    status=1
fi
# Platform headers are the interface the subsystems see: no backend header may leak through them.
leaks=$(grep -rEn "$backend" "$src/platform" --include='*.h' | grep -Ev "$toolkitFolders" | grep -v '/backend/')
if [[ -n "$leaks" ]]; then
    echo "Platform interface headers include backend headers:"
    echo "$leaks"
    status=1
fi
[[ $status -eq 0 ]] && echo "layering ok"
exit $status
