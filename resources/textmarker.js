// Text markers: coloured highlights the app stores per page and hands back on the next visit,
// and the selection tools. A marker is {text, color, index}: the marked text, its colour and
// which occurrence of that text in the page's text it is, so it survives the page being
// rebuilt. The stored form is the JSON array of the markers.
(function () {
    var markers = [];
    var skipped = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, TITLE: 1 };

    // The page's text nodes in order with where each begins in the whole text.
    function textNodes() {
        var nodes = [];
        var total = 0;
        if (!document.body)
            return { nodes: nodes, text: '' };
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
            acceptNode: function (node) {
                for (var parent = node.parentNode; parent && parent !== document.body; parent = parent.parentNode) {
                    if (skipped[parent.nodeName])
                        return NodeFilter.FILTER_REJECT;
                }
                return NodeFilter.FILTER_ACCEPT;
            }
        });
        var text = '';
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            nodes.push({ node: node, start: total });
            total += node.data.length;
            text += node.data;
        }
        return { nodes: nodes, text: text };
    }

    function offsetOf(all, container, offset) {
        if (container.nodeType !== Node.TEXT_NODE) {
            // A boundary between children: the text before that child.
            var range = document.createRange();
            range.setStart(document.body, 0);
            range.setEnd(container, offset);
            var before = 0;
            for (var i = 0; i < all.nodes.length; i++) {
                if (range.intersectsNode(all.nodes[i].node) && range.comparePoint(all.nodes[i].node, all.nodes[i].node.data.length) <= 0)
                    before = all.nodes[i].start + all.nodes[i].node.data.length;
            }
            return before;
        }
        for (var j = 0; j < all.nodes.length; j++) {
            if (all.nodes[j].node === container)
                return all.nodes[j].start + offset;
        }
        return -1;
    }

    function occurrence(text, part, start) {
        var count = 0;
        for (var at = text.indexOf(part); at >= 0 && at < start; at = text.indexOf(part, at + 1))
            count++;
        return count;
    }

    // Wraps the text between the two offsets in marks of the colour.
    function paint(all, start, end, color, marker) {
        for (var i = 0; i < all.nodes.length; i++) {
            var entry = all.nodes[i];
            var node = entry.node;
            var from = Math.max(start, entry.start) - entry.start;
            var to = Math.min(end, entry.start + node.data.length) - entry.start;
            if (from >= to)
                continue;
            if (to < node.data.length)
                node.splitText(to);
            if (from > 0)
                node = node.splitText(from);
            var mark = document.createElement('mark');
            mark.setAttribute('data-vu-marker', '');
            mark.style.backgroundColor = color;
            mark.style.color = 'inherit';
            mark.vuMarker = marker;
            node.parentNode.insertBefore(mark, node);
            mark.appendChild(node);
        }
    }

    function apply(marker) {
        var all = textNodes();
        var at = -1;
        for (var n = 0; n <= marker.index; n++) {
            at = all.text.indexOf(marker.text, at + 1);
            if (at < 0)
                return false;
        }
        paint(all, at, at + marker.text.length, marker.color, marker);
        return true;
    }

    function unpaint(marker) {
        document.querySelectorAll('mark[data-vu-marker]').forEach(function (mark) {
            if (marker && mark.vuMarker !== marker)
                return;
            var parent = mark.parentNode;
            while (mark.firstChild)
                parent.insertBefore(mark.firstChild, mark);
            parent.removeChild(mark);
            parent.normalize();
        });
    }

    function stored() {
        return JSON.stringify(markers.map(function (m) { return { text: m.text, color: m.color, index: m.index }; }));
    }

    window.addTextMarker = function (color) {
        var selection = window.getSelection();
        if (!selection || selection.rangeCount === 0 || selection.isCollapsed)
            return stored();
        var range = selection.getRangeAt(0);
        var all = textNodes();
        var start = offsetOf(all, range.startContainer, range.startOffset);
        var end = offsetOf(all, range.endContainer, range.endOffset);
        if (start < 0 || end <= start)
            return stored();
        var text = all.text.substring(start, end);
        var marker = { text: text, color: String(color), index: occurrence(all.text, text, start) };
        markers.push(marker);
        paint(all, start, end, marker.color, marker);
        selection.removeAllRanges();
        return stored();
    };

    window.restoreTextMarkers = function (text) {
        var list;
        try {
            list = JSON.parse(text);
        } catch (e) {
            return false;
        }
        if (!Array.isArray(list) || !document.body)
            return false;
        unpaint(null);
        markers = [];
        var all = true;
        list.forEach(function (entry) {
            if (!entry || typeof entry.text !== 'string' || !entry.text)
                return;
            var marker = { text: entry.text, color: String(entry.color || 'yellow'), index: Math.max(0, entry.index | 0) };
            markers.push(marker);
            if (!apply(marker))
                all = false;
        });
        return all;
    };

    window.removeAllTextMarkers = function () {
        unpaint(null);
        markers = [];
        return stored();
    };

    window.removeTextMarkersAtSelection = function () {
        var selection = window.getSelection();
        if (selection && selection.rangeCount > 0) {
            var range = selection.getRangeAt(0);
            document.querySelectorAll('mark[data-vu-marker]').forEach(function (mark) {
                if (range.intersectsNode(mark) && mark.vuMarker) {
                    var marker = mark.vuMarker;
                    markers = markers.filter(function (m) { return m !== marker; });
                    unpaint(marker);
                }
            });
        }
        return stored();
    };

    window.getTextSelection = function () {
        var selection = window.getSelection();
        return selection ? selection.toString() : '';
    };

    // The block (paragraph, list item, cell, ...) around the selection, selected whole.
    window.selectTextBlock = function () {
        var selection = window.getSelection();
        if (!selection || selection.rangeCount === 0)
            return false;
        var node = selection.getRangeAt(0).commonAncestorContainer;
        if (node.nodeType !== Node.ELEMENT_NODE)
            node = node.parentNode;
        while (node && node !== document.body) {
            var display = window.getComputedStyle(node).display;
            if (display !== 'inline' && display !== 'contents')
                break;
            node = node.parentNode;
        }
        if (!node)
            return false;
        var range = document.createRange();
        range.selectNodeContents(node);
        selection.removeAllRanges();
        selection.addRange(range);
        return true;
    };
})();
