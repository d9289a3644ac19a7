// What lies at a point of the page, for the long-press menus: the link, image and video there, a
// button that can be clicked automatically, and, for a point inside a frame, where that frame is.
// contextualMenuItemsAt(x, y[, framePrefix]): x and y in page coordinates of this document; the
// prefix ("IFRAME|n:") goes in front of a button path found inside a frame.
(function () {
    'use strict';

    var kSeparator = '\u00a7\u00a7\u00a7';

    function absolute(address) {
        if (!address)
            return '';
        try {
            return new URL(address, document.baseURI).href;
        } catch (error) {
            return '';
        }
    }

    function closest(element, test) {
        for (var node = element; node && node.nodeType === 1; node = node.parentElement) {
            if (test(node))
                return node;
        }
        return null;
    }

    function tagIs(names) {
        return function (node) { return names.indexOf(node.tagName) >= 0; };
    }

    // A selector that finds the element again from the document's root, one step per level.
    function selectorOf(element) {
        var steps = [];
        for (var node = element; node && node.nodeType === 1; node = node.parentElement) {
            var step = node.tagName.toLowerCase();
            if (node.parentElement) {
                var index = 1;
                for (var sibling = node.previousElementSibling; sibling; sibling = sibling.previousElementSibling)
                    index++;
                step += ':nth-child(' + index + ')';
            }
            steps.unshift(step);
        }
        return steps.join('>');
    }

    function buttonText(button) {
        var text = button.tagName === 'INPUT' ? (button.value || '') : (button.innerText || button.textContent || '');
        return text.replace(/\s+/g, ' ').trim();
    }

    function videoAddress(video) {
        if (video.currentSrc)
            return absolute(video.currentSrc);
        if (video.src)
            return absolute(video.getAttribute('src'));
        var source = video.querySelector('source[src]');
        return source ? absolute(source.getAttribute('src')) : '';
    }

    // The index of a frame element among the page's frames, counted from 1 (0 is the page).
    function frameIndex(frameElement) {
        var frames = document.querySelectorAll('iframe, frame');
        for (var index = 0; index < frames.length; index++) {
            if (frames[index] === frameElement)
                return index + 1;
        }
        return -1;
    }

    window.contextualMenuItemsAt = function (x, y, framePrefix) {
        var reply = { linkURL: '', imageURL: '', videoURL: '', buttonPath: '' };
        var element = document.elementFromPoint(x - window.scrollX, y - window.scrollY);
        if (!element)
            return reply;

        if (element.tagName === 'IFRAME' || element.tagName === 'FRAME') {
            var rect = element.getBoundingClientRect();
            var frameAddress = absolute(element.getAttribute('src')) || element.src || '';
            reply.iframeData = [frameAddress, rect.left + window.scrollX + (element.clientLeft || 0),
                rect.top + window.scrollY + (element.clientTop || 0), frameIndex(element)].join('\t');
            return reply;
        }

        var link = closest(element, function (node) {
            return (node.tagName === 'A' || node.tagName === 'AREA') && node.hasAttribute('href');
        });
        if (link)
            reply.linkURL = absolute(link.getAttribute('href'));

        var image = closest(element, tagIs(['IMG']));
        if (image)
            reply.imageURL = absolute(image.currentSrc || image.getAttribute('src'));

        var video = closest(element, tagIs(['VIDEO']));
        if (video)
            reply.videoURL = videoAddress(video);

        var button = closest(element, function (node) {
            if (node.tagName === 'BUTTON')
                return true;
            if (node.tagName === 'INPUT')
                return ['button', 'submit', 'reset'].indexOf((node.type || '').toLowerCase()) >= 0;
            return (node.getAttribute('role') || '').toLowerCase() === 'button';
        });
        if (button)
            reply.buttonPath = (framePrefix || '') + selectorOf(button) + kSeparator + buttonText(button);
        return reply;
    };
})();
