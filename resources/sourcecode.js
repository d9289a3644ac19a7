// Shows the page's markup, tinted, in place of the page; answers the markup itself.
function showTintedSource(heading) {
    const source = "<!DOCTYPE html>\n" + document.documentElement.outerHTML;
    const tokens = source.split(/(<!--[\s\S]*?-->|<\/?[A-Za-z][^>]*>)/);
    const pre = document.createElement("pre");
    pre.style.cssText = "white-space: pre-wrap; word-break: break-all; font: 12px ui-monospace, monospace; margin: 0; padding: 1em;";
    const append = (text, color) => {
        const span = document.createElement("span");
        if (color)
            span.style.color = color;
        span.textContent = text;
        pre.appendChild(span);
    };
    for (const token of tokens) {
        if (!token)
            continue;
        if (token.startsWith("<!--")) {
            append(token, "#6a737d");
            continue;
        }
        if (!token.startsWith("<")) {
            append(token, "");
            continue;
        }
        // A tag: its name, then its attributes with their values.
        const match = /^(<\/?)([A-Za-z0-9-:]+)([\s\S]*?)(\/?>)$/.exec(token);
        if (!match) {
            append(token, "");
            continue;
        }
        append(match[1] + match[2], "#22863a");
        for (const part of match[3].split(/("[^"]*"|'[^']*')/)) {
            if (part)
                append(part, /^["']/.test(part) ? "#032f62" : "#6f42c1");
        }
        append(match[4], "#22863a");
    }
    const title = document.createElement("h3");
    title.style.cssText = "font: 600 14px system-ui, sans-serif; margin: 0; padding: 1em 1em 0;";
    // The heading arrives as escaped markup text; it is shown as text.
    title.textContent = new DOMParser().parseFromString(String(heading), "text/html").documentElement.textContent;
    document.documentElement.replaceChildren(document.createElement("head"), document.createElement("body"));
    document.body.style.cssText = "margin: 0; background: #fff; color: #24292e;";
    document.body.append(title, pre);
    return source;
}
