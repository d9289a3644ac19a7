// Element hiding and auto-click. An element path is a CSS selector from the document's root,
// one "tag:nth-of-type(n)" step per level; an auto-click path adds "§§§" and the button's
// caption, which finds the button again when the page has moved it.
(function () {
    var chosen = [];
    var overlay = null;
    var hiddenStyle = null;
    var separator = '\u00a7\u00a7\u00a7';

    function pathOf(element) {
        var steps = [];
        for (var node = element; node && node.nodeType === Node.ELEMENT_NODE && node !== document.documentElement; node = node.parentNode) {
            var tag = node.nodeName.toLowerCase();
            var index = 1;
            for (var sibling = node.previousElementSibling; sibling; sibling = sibling.previousElementSibling) {
                if (sibling.nodeName === node.nodeName)
                    index++;
            }
            steps.unshift(tag + ':nth-of-type(' + index + ')');
        }
        steps.unshift('html');
        return steps.join(' > ');
    }

    function find(path) {
        try {
            return document.querySelector(path);
        } catch (e) {
            return null;
        }
    }

    function showOverlay(element) {
        if (!overlay) {
            overlay = document.createElement('div');
            overlay.style.cssText = 'position:absolute;z-index:2147483647;pointer-events:none;'
                + 'background:rgba(255,0,0,0.25);outline:2px solid red;';
        }
        var box = element.getBoundingClientRect();
        overlay.style.left = (box.left + window.scrollX) + 'px';
        overlay.style.top = (box.top + window.scrollY) + 'px';
        overlay.style.width = box.width + 'px';
        overlay.style.height = box.height + 'px';
        if (!overlay.parentNode)
            document.documentElement.appendChild(overlay);
    }

    function hideOverlay() {
        if (overlay && overlay.parentNode)
            overlay.parentNode.removeChild(overlay);
    }

    // The elements at the point, innermost first, up to the body; their number.
    window.setupElementsForHiding = function (x, y) {
        chosen = [];
        var element = document.elementFromPoint(x - window.scrollX, y - window.scrollY);
        for (; element && element !== document.body && element !== document.documentElement; element = element.parentElement)
            chosen.push(element);
        return chosen.length;
    };

    window.showElementForHiding = function (level) {
        var element = chosen[Math.min(Math.max(level | 0, 0), chosen.length - 1)];
        if (element)
            showOverlay(element);
    };

    window.resetElementsForHiding = function () {
        hideOverlay();
        chosen = [];
    };

    // Hides the element of the level and answers its path.
    window.hideElement = function (level) {
        hideOverlay();
        var element = chosen[Math.min(Math.max(level | 0, 0), chosen.length - 1)];
        chosen = [];
        if (!element)
            return null;
        var path = pathOf(element);
        element.style.setProperty('display', 'none', 'important');
        return path;
    };

    // Paths joined by ";": hidden now and whenever they appear later.
    window.hideElementAtPaths = function (paths) {
        var rules = String(paths).split(';').filter(function (path) {
            if (!path || /[{}]/.test(path))
                return false;
            try {
                document.querySelector(path);
                return true;
            } catch (e) {
                return false;
            }
        });
        if (!hiddenStyle) {
            hiddenStyle = document.createElement('style');
            hiddenStyle.setAttribute('data-vu-hidden', '');
        }
        hiddenStyle.textContent = rules.map(function (path) { return path + ' { display: none !important; }'; }).join('\n');
        if (!hiddenStyle.parentNode)
            (document.head || document.documentElement).appendChild(hiddenStyle);
        return rules.length;
    };

    window.showAllHiddenElements = function () {
        if (hiddenStyle && hiddenStyle.parentNode)
            hiddenStyle.parentNode.removeChild(hiddenStyle);
        hiddenStyle = null;
        document.querySelectorAll('[style]').forEach(function (element) {
            if (element.style.getPropertyValue('display') === 'none' && element.style.getPropertyPriority('display') === 'important')
                element.style.removeProperty('display');
        });
    };

    // The path of a button for auto-click: its path and caption.
    window.buttonPathOf = function (element) {
        var caption = (element.innerText || element.value || '').trim().replace(/\s+/g, ' ');
        return pathOf(element) + separator + caption;
    };

    function clickable(path) {
        var parts = String(path).split(separator);
        var element = find(parts[0]);
        var caption = parts.length > 1 ? parts[parts.length - 1] : '';
        if (element && (!caption || (element.innerText || element.value || '').trim().replace(/\s+/g, ' ') === caption))
            return element;
        if (!caption)
            return null;
        var buttons = document.querySelectorAll('button, a, input[type=button], input[type=submit], [role=button]');
        for (var i = 0; i < buttons.length; i++) {
            if ((buttons[i].innerText || buttons[i].value || '').trim().replace(/\s+/g, ' ') === caption)
                return buttons[i];
        }
        return null;
    }

    // Clicks the button at the path once, now or when it appears within ten seconds.
    window.clickButtonAtPaths = function (path) {
        var element = clickable(path);
        if (element) {
            element.click();
            return true;
        }
        var observer = new MutationObserver(function () {
            var late = clickable(path);
            if (late) {
                observer.disconnect();
                late.click();
            }
        });
        observer.observe(document.documentElement, { childList: true, subtree: true });
        setTimeout(function () { observer.disconnect(); }, 10000);
        return false;
    };
})();
