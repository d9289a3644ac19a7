// Finds the page's best icon and hands its address to the app ("favIcon").
function getFavIcon() {
    const candidates = [];
    for (const link of document.querySelectorAll("link[rel][href]")) {
        const rel = (link.getAttribute("rel") || "").toLowerCase().split(/\s+/);
        let rank = 0;
        if (rel.includes("apple-touch-icon") || rel.includes("apple-touch-icon-precomposed"))
            rank = 3;
        else if (rel.includes("icon"))
            rank = 2;
        else if (rel.includes("mask-icon"))
            rank = 1;
        if (!rank)
            continue;
        const sizes = (link.getAttribute("sizes") || "").toLowerCase();
        const size = sizes === "any" ? 512 : parseInt(sizes, 10) || 0;
        candidates.push({ href: link.href, rank, size });
    }
    candidates.sort((a, b) => b.rank - a.rank || b.size - a.size);
    let address = candidates.length ? candidates[0].href : "";
    if (!address && (location.protocol === "http:" || location.protocol === "https:"))
        address = location.origin + "/favicon.ico";
    if (address)
        window.webkit.messageHandlers.VuredUvarazInternal.postMessage({ favIcon: String(address) });
    return address;
}
