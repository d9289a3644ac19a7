// Procedural element hiding: selectors that plain CSS cannot express (":has-text(", ":upward(",
// ":xpath(", ...). The app calls applyFilter with one selector at a time once a page has loaded;
// every element the selector finds is hidden. A selector that does not read hides nothing.
(function () {
    var operators = ['has', 'has-text', 'if', 'if-not', 'matches-css', 'matches-css-before', 'matches-css-after',
        'matches-path', 'min-text-length', 'nth-ancestor', 'upward', 'watch-attr', 'watch-attrs', 'xpath'];
    var watched = [];

    function closingParenthesis(text, open) {
        var depth = 0, quote = null;
        for (var i = open; i < text.length; i++) {
            var c = text[i];
            if (c === '\\') { i++; continue; }
            if (quote) { if (c === quote) quote = null; continue; }
            if (c === '"' || c === "'") { quote = c; continue; }
            if (c === '(') depth++;
            else if (c === ')' && --depth === 0) return i;
        }
        return -1;
    }

    // The selector as steps: plain CSS and the operators between it, at the top level only.
    function parse(text) {
        var steps = [], start = 0, depth = 0, quote = null;
        for (var i = 0; i < text.length; i++) {
            var c = text[i];
            if (c === '\\') { i++; continue; }
            if (quote) { if (c === quote) quote = null; continue; }
            if (c === '"' || c === "'") { quote = c; continue; }
            if (c === '[' || c === '(') { depth++; continue; }
            if (c === ']' || c === ')') { depth--; continue; }
            if (c !== ':' || depth !== 0) continue;
            var match = /^:([a-z-]+)\(/.exec(text.slice(i));
            if (!match || operators.indexOf(match[1]) < 0) continue;
            var end = closingParenthesis(text, i + match[0].length - 1);
            if (end < 0) throw new Error('unbalanced ' + match[1]);
            steps.push({ css: text.slice(start, i) });
            steps.push({ name: match[1], argument: text.slice(i + match[0].length, end).trim() });
            start = end + 1;
            i = end;
        }
        steps.push({ css: text.slice(start) });
        return steps;
    }

    function textMatcher(argument) {
        var regex = /^\/(.*)\/([a-z]*)$/.exec(argument);
        if (regex) {
            var expression = new RegExp(regex[1], regex[2]);
            return function (text) { return expression.test(text); };
        }
        if (argument.length > 1 && (argument[0] === '"' || argument[0] === "'") && argument[argument.length - 1] === argument[0])
            argument = argument.slice(1, -1);
        return function (text) { return text.indexOf(argument) >= 0; };
    }

    function unique(nodes) {
        var result = [];
        nodes.forEach(function (node) { if (result.indexOf(node) < 0) result.push(node); });
        return result;
    }

    // Elements the CSS finds from each node: below it for a combinator or a space, else the
    // nodes themselves that match it.
    function applyCSS(nodes, css, isFirst) {
        if (!css.trim()) return isFirst ? [document.documentElement].concat(Array.prototype.slice.call(document.querySelectorAll('*'))) : nodes;
        if (isFirst) return Array.prototype.slice.call(document.querySelectorAll(css));
        if (/^\s|^[>+~]/.test(css)) {
            var found = [];
            nodes.forEach(function (node) {
                found = found.concat(Array.prototype.slice.call(node.querySelectorAll(':scope ' + css.trim())));
            });
            return unique(found);
        }
        return nodes.filter(function (node) { return node.matches(css); });
    }

    function ancestor(node, count) {
        for (var i = 0; node && i < count; i++) node = node.parentElement;
        return node;
    }

    function cssMatcher(argument) {
        var colon = argument.indexOf(':');
        if (colon < 0) throw new Error('bad style ' + argument);
        var property = argument.slice(0, colon).trim();
        var value = textMatcher(argument.slice(colon + 1).trim());
        return function (node, pseudo) { return value(getComputedStyle(node, pseudo).getPropertyValue(property)); };
    }

    function applyOperator(nodes, step, selector) {
        var argument = step.argument;
        switch (step.name) {
        case 'has':
        case 'if':
        case 'if-not':
            var wanted = step.name !== 'if-not';
            return nodes.filter(function (node) { return (select(argument, node).length > 0) === wanted; });
        case 'has-text':
            var matches = textMatcher(argument);
            return nodes.filter(function (node) { return matches(node.textContent || ''); });
        case 'matches-css':
        case 'matches-css-before':
        case 'matches-css-after':
            var style = cssMatcher(argument);
            var pseudo = step.name === 'matches-css' ? null : step.name === 'matches-css-before' ? '::before' : '::after';
            return nodes.filter(function (node) { return style(node, pseudo); });
        case 'matches-path':
            return textMatcher(argument)(location.pathname + location.search) ? nodes : [];
        case 'min-text-length':
            var length = parseInt(argument, 10);
            return nodes.filter(function (node) { return (node.textContent || '').length >= length; });
        case 'nth-ancestor':
        case 'upward':
            var count = parseInt(argument, 10);
            return unique(nodes.map(function (node) {
                if (!isNaN(count)) return ancestor(node, count);
                return node.parentElement ? node.parentElement.closest(argument) : null;
            }).filter(Boolean));
        case 'watch-attr':
        case 'watch-attrs':
            watch(selector, argument.split(',').map(function (name) { return name.trim(); }).filter(Boolean));
            return nodes;
        case 'xpath':
            var found = [];
            nodes.forEach(function (node) {
                var result = document.evaluate(argument, node, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
                for (var i = 0; i < result.snapshotLength; i++) {
                    var item = result.snapshotItem(i);
                    if (item.nodeType === Node.ELEMENT_NODE) found.push(item);
                }
            });
            return unique(found);
        }
        return nodes;
    }

    // The elements the selector finds, from the document or below a node (":has" arguments).
    function select(selector, context) {
        var steps = parse(selector.trim());
        var nodes;
        if (context) {
            var first = steps[0].css.trim();
            nodes = first ? Array.prototype.slice.call(context.querySelectorAll(':scope ' + first)) : [context];
            if (!first && steps.length > 1 && steps[1].name !== 'xpath')
                nodes = Array.prototype.slice.call(context.querySelectorAll('*'));
        } else if (!steps[0].css.trim() && steps.length > 1 && steps[1].name === 'xpath') {
            nodes = [document];
        } else {
            nodes = applyCSS([], steps[0].css, true);
        }
        for (var i = 1; i < steps.length; i++)
            nodes = steps[i].name ? applyOperator(nodes, steps[i], selector) : applyCSS(nodes, steps[i].css, false);
        return nodes;
    }

    function hide(selector) {
        select(selector, null).forEach(function (node) {
            if (node.style) node.style.setProperty('display', 'none', 'important');
        });
    }

    function watch(selector, attributes) {
        if (watched.indexOf(selector) >= 0) return;
        watched.push(selector);
        var observer = new MutationObserver(function () { try { hide(selector); } catch (e) { } });
        observer.observe(document.documentElement, { attributes: true, subtree: true, attributeFilter: attributes.length ? attributes : undefined });
    }

    window.applyFilter = function (selector) {
        try {
            hide(String(selector));
        } catch (e) {
        }
    };
})();
