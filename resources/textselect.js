// Lets the user select and copy text on pages that try to prevent it.
(() => {
    const style = document.createElement("style");
    style.textContent = "*, *::before, *::after { -webkit-user-select: text !important; user-select: text !important; }";
    (document.head || document.documentElement).appendChild(style);
    for (const name of ["selectstart", "copy", "cut"]) {
        // Stops the page's own blockers; the engine's default action still runs.
        window.addEventListener(name, (event) => event.stopImmediatePropagation(), true);
    }
    for (const node of [document, document.body]) {
        if (node)
            node.onselectstart = node.oncopy = node.oncut = null;
    }
})();
