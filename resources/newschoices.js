// Posts each choice of a news page to the app: a checkbox under its own name, a radio button as
// "group option", so that the app keeps one option per group.
function postChoice(input) {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.VuredUvaraz;
    if (!handler)
        return;
    const key = input.type === "radio" ? input.name + " " + input.value : input.name;
    const choice = {};
    choice[key] = input.type === "radio" ? true : input.checked;
    handler.postMessage(choice);
}
document.querySelectorAll("input").forEach(input => input.addEventListener("change", () => postChoice(input)));
