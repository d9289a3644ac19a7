// The type of the shown document: {mime, isHTML}.
function mimeType() {
    var type = document.contentType || '';
    return { mime: type || null, isHTML: document.documentElement instanceof HTMLHtmlElement };
}
