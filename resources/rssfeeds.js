// Lists the news feeds the page announces and hands them to the app ("feeds": [{url, title}]).
function getRSSFeeds() {
    const types = ["application/rss+xml", "application/atom+xml", "application/rdf+xml", "application/feed+json"];
    const feeds = [];
    const seen = new Set();
    for (const link of document.querySelectorAll("link[rel][href][type]")) {
        const rel = (link.getAttribute("rel") || "").toLowerCase().split(/\s+/);
        const type = (link.getAttribute("type") || "").toLowerCase().trim();
        if (!rel.includes("alternate") || !types.includes(type) || seen.has(link.href))
            continue;
        seen.add(link.href);
        feeds.push({ url: String(link.href), title: String(link.getAttribute("title") || document.title || link.href) });
    }
    if (feeds.length)
        window.webkit.messageHandlers.VuredUvarazInternal.postMessage({ feeds: feeds });
    return feeds.length;
}
