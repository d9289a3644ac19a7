// The page's access keys (the "accesskey" attributes), offered as keyboard commands by the app.
// getAccessKeys(): the keys in document order, each once. handleAccessKey(key): does what the key
// stands for: focuses a field, clicks anything else.
(function () {
    'use strict';

    function keysOf(element) {
        return (element.getAttribute('accesskey') || '').split(/\s+/).filter(function (key) { return key.length > 0; });
    }

    window.getAccessKeys = function () {
        var keys = [];
        var elements = document.querySelectorAll('[accesskey]');
        for (var index = 0; index < elements.length; index++) {
            keysOf(elements[index]).forEach(function (key) {
                if (keys.indexOf(key) < 0)
                    keys.push(key);
            });
        }
        return keys;
    };

    window.handleAccessKey = function (key) {
        var wanted = String(key).toLowerCase();
        var elements = document.querySelectorAll('[accesskey]');
        for (var index = 0; index < elements.length; index++) {
            var element = elements[index];
            var matches = keysOf(element).some(function (candidate) { return candidate.toLowerCase() === wanted; });
            if (!matches)
                continue;
            var tag = element.tagName;
            if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') {
                element.focus();
                if (tag === 'INPUT' && ['button', 'submit', 'reset', 'checkbox', 'radio'].indexOf(element.type) >= 0)
                    element.click();
            } else if (tag === 'LABEL' && element.control) {
                element.control.focus();
            } else {
                element.click();
            }
            return true;
        }
        return false;
    };
})();
