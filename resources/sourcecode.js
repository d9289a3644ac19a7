// The page's source, tinted, in place of the page; returns the source.
function showTintedSource(heading) {
    var source = '<!DOCTYPE html>\n' + document.documentElement.outerHTML;
    function escape(text) {
        return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }
    var tinted = escape(source)
        .replace(/(&lt;!--[\s\S]*?--&gt;)/g, '<span class="c">$1</span>')
        .replace(/(&lt;\/?)([a-zA-Z][\w:-]*)/g, '$1<span class="t">$2</span>')
        .replace(/([\w:-]+)=("[^"]*"|'[^']*')/g, '<span class="a">$1</span>=<span class="v">$2</span>');
    document.open();
    document.write('<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">'
        + '<style>body{margin:0;font:13px Menlo,"DejaVu Sans Mono",monospace;background:#fff;color:#222}'
        + 'h1{font:600 15px system-ui,sans-serif;padding:.8em 1em;margin:0;border-bottom:1px solid #ddd}'
        + 'pre{white-space:pre-wrap;word-break:break-all;padding:1em;margin:0}.t{color:#881280}.a{color:#994500}.v{color:#1a1aa6}.c{color:#236e25}'
        + '@media (prefers-color-scheme: dark){body{background:#1e1e1e;color:#ddd}.t{color:#d28cd2}.a{color:#e0a060}.v{color:#8ab4f8}.c{color:#7fbf7f}}</style>'
        + '</head><body><h1>' + heading + '</h1><pre>' + tinted + '</pre></body></html>');
    document.close();
    return source;
}
