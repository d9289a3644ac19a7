// A page's own print button asks the app, which prints the page as the user's settings allow.
(() => {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.VuredUvaraz;
    if (!handler)
        return;
    window.print = function print() {
        handler.postMessage("print");
    };
})();
