// The feeds the page announces, as {url, title} entries.
function getRSSFeeds() {
    var feeds = [];
    document.querySelectorAll('link[rel~="alternate"]').forEach(function (link) {
        var type = (link.getAttribute('type') || '').toLowerCase();
        if (!link.href || !/(rss|atom|rdf)\+xml/.test(type))
            return;
        feeds.push({ url: link.href, title: link.title || document.title || link.href });
    });
    window.webkit.messageHandlers.VuredUvarazInternal.postMessage({ feeds: feeds });
    return feeds.length;
}
