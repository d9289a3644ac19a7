// Gives the user text selection back on pages that switch it off.
(function () {
    var style = document.createElement('style');
    style.textContent = '*, *::before, *::after { -webkit-user-select: text !important; user-select: text !important; }';
    (document.head || document.documentElement).appendChild(style);
    ['selectstart', 'copy', 'contextmenu'].forEach(function (type) {
        document.addEventListener(type, function (event) { event.stopPropagation(); }, true);
    });
})();
