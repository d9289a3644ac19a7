// Reader mode: the page's article alone, in the reader's colours, size, font and scrolling speed.
// The controls post their changes to the app, which keeps them for the next article.
var ReaderView = (function () {
    var colors = [['#ffffff', '#1b1b1b'], ['#f4ecd8', '#5b4636'], ['#1e1e1e', '#dddddd'], ['#000000', '#b0b0b0']];
    var fonts = ['-apple-system, system-ui, sans-serif', 'Georgia, "Times New Roman", serif', 'Menlo, "DejaVu Sans Mono", monospace'];
    var scrollTimer = null;

    function post(key, value) {
        var message = {};
        message[key] = value;
        try { window.webkit.messageHandlers.VuredUvaraz.postMessage(message); } catch (error) { }
    }

    function textLength(element) {
        return (element.innerText || '').replace(/\s+/g, ' ').length;
    }

    // The block that holds most paragraph text.
    function findArticle() {
        var explicit = document.querySelector('article, [role="main"], main');
        if (explicit && textLength(explicit) > 500)
            return explicit;
        var best = document.body;
        var bestScore = 0;
        var candidates = new Map();
        document.querySelectorAll('p').forEach(function (paragraph) {
            var parent = paragraph.parentElement;
            if (!parent)
                return;
            candidates.set(parent, (candidates.get(parent) || 0) + textLength(paragraph));
        });
        candidates.forEach(function (score, element) {
            if (score > bestScore) {
                bestScore = score;
                best = element;
            }
        });
        return best;
    }

    function clean(node) {
        node.querySelectorAll('script, style, iframe, form, nav, aside, button, input, noscript').forEach(function (element) {
            element.remove();
        });
        node.querySelectorAll('*').forEach(function (element) {
            element.removeAttribute('style');
            element.removeAttribute('class');
        });
        return node;
    }

    function applyStyle(state) {
        var pair = colors[state.color] || colors[0];
        var style = document.getElementById('vureduvaraz-reader-style');
        style.textContent = 'html, body { margin: 0; background: ' + pair[0] + '; color: ' + pair[1] + '; }'
            + '#vureduvaraz-reader { max-width: 42em; margin: 0 auto; padding: 4em 1.2em 3em; font-family: ' + (fonts[state.font] || fonts[0]) + ';'
            + ' font-size: ' + state.fontSize + '%; line-height: 1.55; }'
            + '#vureduvaraz-reader img, #vureduvaraz-reader video { max-width: 100%; height: auto; }'
            + '#vureduvaraz-reader a { color: inherit; }'
            + '#vureduvaraz-reader-bar { position: fixed; top: 0; left: 0; right: 0; display: flex; gap: .5em; justify-content: center; padding: .4em;'
            + ' background: ' + pair[0] + '; border-bottom: 1px solid rgba(128,128,128,.4); font: 14px system-ui, sans-serif; }'
            + '#vureduvaraz-reader-bar button { font: inherit; padding: .2em .7em; }';
    }

    function applySpeed(state) {
        if (scrollTimer)
            clearInterval(scrollTimer);
        scrollTimer = null;
        if (state.speed > 0)
            scrollTimer = setInterval(function () { window.scrollBy(0, 1); }, Math.max(5, 200 / state.speed));
    }

    function button(title, action) {
        var element = document.createElement('button');
        element.textContent = title;
        element.addEventListener('click', action);
        return element;
    }

    return function (color, fontSize, speed, font) {
        var state = { color: color, fontSize: fontSize >= 50 ? fontSize : 100, speed: speed, font: font };
        var title = document.title;
        var article = clean(findArticle().cloneNode(true));
        document.body.innerHTML = '';
        var style = document.createElement('style');
        style.id = 'vureduvaraz-reader-style';
        document.head.appendChild(style);

        var bar = document.createElement('div');
        bar.id = 'vureduvaraz-reader-bar';
        bar.appendChild(button('A\u2212', function () { state.fontSize = Math.max(50, state.fontSize - 10); post('readermode-fontsize', state.fontSize); applyStyle(state); }));
        bar.appendChild(button('A+', function () { state.fontSize = Math.min(300, state.fontSize + 10); post('readermode-fontsize', state.fontSize); applyStyle(state); }));
        bar.appendChild(button('\u25d0', function () { state.color = (state.color + 1) % colors.length; post('readermode-color', state.color); applyStyle(state); }));
        bar.appendChild(button('Aa', function () { state.font = (state.font + 1) % fonts.length; post('readermode-font', state.font); applyStyle(state); }));
        bar.appendChild(button('\u21a7', function () { state.speed = (state.speed + 1) % 6; post('readermode-speed', state.speed); applySpeed(state); }));

        var reader = document.createElement('div');
        reader.id = 'vureduvaraz-reader';
        var heading = document.createElement('h1');
        heading.textContent = title;
        reader.appendChild(heading);
        reader.appendChild(article);
        document.body.appendChild(bar);
        document.body.appendChild(reader);
        applyStyle(state);
        applySpeed(state);
        window.scrollTo(0, 0);
        return true;
    };
})();
