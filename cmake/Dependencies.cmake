# Every dependency is a Debian package installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
# Thumbnails of downloads (the first page of a PDF, a frame of a video), interface sounds and the
# QR scanner's camera.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-video-1.0 gstreamer-app-1.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The Wi-Fi transfer server.
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
# The file provider's mount.
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)

# The real web engine is optional at configure time so that the headless build
# works on machines without it; scripts/install-deps installs it everywhere.
pkg_check_modules(WEBKITGTK IMPORTED_TARGET webkitgtk-6.0 gtk4 gtk4-unix-print)
pkg_check_modules(WEBPROCESS IMPORTED_TARGET webkitgtk-web-process-extension-6.0)
# The engine's package asks, through GLib's gmodule-2.0, that every program linking it export all
# its own symbols (for interface files that name their handlers in the program). Nothing looks up a
# symbol of ours by name: our modules are whole in themselves and no interface file names a handler.
# The browser would export some 17 000 symbols, which the dynamic loader maps and searches for
# every symbol of every library at each start.
foreach(engine IN ITEMS WEBKITGTK WEBPROCESS)
    if(TARGET PkgConfig::${engine})
        get_target_property(options PkgConfig::${engine} INTERFACE_LINK_OPTIONS)
        if(options)
            list(REMOVE_ITEM options "-Wl,--export-dynamic")
            set_target_properties(PkgConfig::${engine} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
        endif()
    endif()
endforeach()
# The window's place on an X11 display (GTK 4 has no call for it), and the tests' stand-in for a
# window manager.
if(WEBKITGTK_FOUND)
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
    # The name of the display's OpenGL renderer, which tells a software rasterizer.
    pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
    # GTK 4's map widget, which shows the map views.
    pkg_check_modules(SHUMATE REQUIRED IMPORTED_TARGET shumate-1.0)
    if(VU_BUILD_TESTS)
        # The tests' mouse, through the X server's test extension.
        pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
    endif()
endif()

if(VU_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(VU_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
