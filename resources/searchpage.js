// The find bar's marks where the engine cannot find by itself: selectKeywords(text) marks every
// occurrence of the text in the page, selectKeyword(step) moves to the next (1) or previous (-1)
// one, unselectKeywords() takes the marks away.
(function () {
    var marks = [];
    var current = -1;
    var markClass = 'viduv-search-mark';
    var currentClass = 'viduv-search-current';

    function ensureStyle() {
        if (document.getElementById('viduv_searchpage'))
            return;
        var style = document.createElement('style');
        style.id = 'viduv_searchpage';
        style.textContent = '.' + markClass + ' { background: #ffe066 !important; color: black !important; } .'
            + currentClass + ' { background: #ff9632 !important; }';
        (document.head || document.documentElement).appendChild(style);
    }

    window.unselectKeywords = function () {
        marks.forEach(function (mark) {
            var parent = mark.parentNode;
            if (!parent)
                return;
            parent.replaceChild(document.createTextNode(mark.textContent), mark);
            parent.normalize();
        });
        marks = [];
        current = -1;
    };

    window.selectKeyword = function (step) {
        if (!marks.length)
            return 0;
        if (current >= 0)
            marks[current].classList.remove(currentClass);
        current = (current + step + marks.length) % marks.length;
        marks[current].classList.add(currentClass);
        marks[current].scrollIntoView({ block: 'center' });
        return current + 1;
    };

    window.selectKeywords = function (text) {
        window.unselectKeywords();
        if (!text || !document.body)
            return 0;
        ensureStyle();
        var needle = text.toLowerCase();
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
            acceptNode: function (node) {
                var parent = node.parentNode;
                if (!parent || /^(script|style|noscript|textarea)$/i.test(parent.nodeName))
                    return NodeFilter.FILTER_REJECT;
                return node.nodeValue.toLowerCase().indexOf(needle) >= 0 ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP;
            }
        });
        var nodes = [];
        while (walker.nextNode())
            nodes.push(walker.currentNode);
        nodes.forEach(function (node) {
            var value = node.nodeValue;
            var lower = value.toLowerCase();
            var fragment = document.createDocumentFragment();
            var start = 0;
            for (var found = lower.indexOf(needle); found >= 0; found = lower.indexOf(needle, start)) {
                fragment.appendChild(document.createTextNode(value.substring(start, found)));
                var mark = document.createElement('span');
                mark.className = markClass;
                mark.textContent = value.substr(found, text.length);
                fragment.appendChild(mark);
                marks.push(mark);
                start = found + text.length;
            }
            fragment.appendChild(document.createTextNode(value.substring(start)));
            node.parentNode.replaceChild(fragment, node);
        });
        return window.selectKeyword(1) ? marks.length : 0;
    };
})();
