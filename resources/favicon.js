// The page's icon: the largest declared one, else "/favicon.ico" of its site.
function getFavIcon() {
    var best = null;
    var bestSize = -1;
    document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"], link[rel="apple-touch-icon-precomposed"]').forEach(function (link) {
        if (!link.href)
            return;
        var size = 0;
        var sizes = (link.getAttribute('sizes') || '').split(/\s+/);
        sizes.forEach(function (entry) {
            var parts = entry.toLowerCase().split('x');
            if (parts.length == 2)
                size = Math.max(size, parseInt(parts[0], 10) || 0);
        });
        if (link.rel.indexOf('apple-touch-icon') >= 0)
            size = Math.max(size, 180);
        if (size > bestSize) {
            bestSize = size;
            best = link.href;
        }
    });
    if (!best && /^https?:$/.test(location.protocol))
        best = location.origin + '/favicon.ico';
    if (best)
        window.webkit.messageHandlers.VuredUvarazInternal.postMessage({ favIcon: best });
    return best;
}
