// Every link of the page: [{url, text}], each address once, in page order.
function getAllLinks() {
    var seen = {};
    var links = [];
    document.querySelectorAll('a[href]').forEach(function (anchor) {
        var url = anchor.href;
        if (!url || seen[url] || !/^(https?|ftp|mailto):/i.test(url))
            return;
        seen[url] = true;
        links.push({ url: url, text: (anchor.innerText || anchor.textContent || '').trim() });
    });
    return links;
}
