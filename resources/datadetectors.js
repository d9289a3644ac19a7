// What the text of an element holds that another app can act on: links, mail addresses, phone
// numbers and dates. The element is given by its path from the document ("html/body/div[2]/p").
function dataDetectorInfo(path) {
    var element = null;
    try {
        element = document.evaluate('/' + path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    } catch (error) {
        return [];
    }
    if (!element)
        return [];
    var text = element.innerText || element.textContent || '';
    var found = [];
    function collect(type, expression) {
        var match;
        while ((match = expression.exec(text)) !== null)
            found.push({ type: type, text: match[0].trim(), at: match.index });
    }
    collect('link', /\bhttps?:\/\/[^\s<>"']+/g);
    collect('mail', /\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b/gi);
    collect('phone', /(?:\+\d{1,3}[\s-]?)?(?:\(\d{1,5}\)[\s-]?)?\d[\d\s-]{5,}\d/g);
    collect('date', /\b\d{1,2}[./-]\d{1,2}[./-]\d{2,4}\b/g);
    // In the order they stand in the text: the first decides the kind.
    found.sort(function (a, b) { return a.at - b.at; });
    return found.map(function (entry) { return { type: entry.type, text: entry.text }; });
}
