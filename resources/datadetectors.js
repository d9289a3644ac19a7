// What an element holds that other apps can act on: telephone numbers, mail addresses,
// links and dates, each as {type, text}. The element is named by an XPath or a CSS selector.
function dataDetectorInfo(path) {
    let element = null;
    try {
        element = document.evaluate("//" + path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    } catch (error) {
    }
    if (!element) {
        try {
            element = document.querySelector(path);
        } catch (error) {
        }
    }
    if (!element)
        element = document.getElementById(path);
    if (!element)
        return [];
    const results = [];
    const link = element.closest ? element.closest("a[href]") : null;
    if (link) {
        const href = link.getAttribute("href") || "";
        const scheme = href.split(":")[0].toLowerCase();
        const value = decodeURIComponent(href.slice(scheme.length + 1)).replace(/^\/\//, "").split("?")[0];
        if (scheme === "tel" || scheme === "sms")
            results.push({ type: "telephone", text: value });
        else if (scheme === "mailto")
            results.push({ type: "email", text: value });
        else
            results.push({ type: "link", text: link.href });
    }
    const text = (element.textContent || "").slice(0, 10000);
    for (const match of text.matchAll(/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g))
        results.push({ type: "email", text: match[0] });
    for (const match of text.matchAll(/\+?\d[\d ()\/.-]{5,}\d/g))
        results.push({ type: "telephone", text: match[0].trim() });
    for (const match of text.matchAll(/\b\d{4}-\d{2}-\d{2}\b|\b\d{1,2}\.\d{1,2}\.\d{2,4}\b/g))
        results.push({ type: "date", text: match[0] });
    return results;
}
