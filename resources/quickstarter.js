// The start page: draws the groups and engines the app put into `startPage`, and sends every
// change back to the app as a "quickstarter:" request.
var editMode = false;

function send(command) {
    var image = new Image();
    image.src = "quickstarter:" + command + "&timestamp=" + Date.now();
}

function element(name, className) {
    var node = document.createElement(name);
    if (className)
        node.className = className;
    return node;
}

function tileSize() {
    return startPage.iconSizes[startPage.iconSize] || startPage.iconSizes[1] || 100;
}

// The preferred picture first; the other when it cannot be loaded.
function pictureOf(tile) {
    var first = startPage.iconType ? tile.fav : tile.icon;
    var second = startPage.iconType ? tile.icon : tile.fav;
    var image = element("img", "picture");
    var size = tileSize();
    image.width = size;
    image.height = size;
    image.alt = "";
    image.onerror = function () {
        image.onerror = null;
        image.src = second;
    };
    image.src = first;
    return image;
}

var dragged = null;

function makeTile(tile, groupIndex, tileIndex) {
    var link = element("a", "tile");
    link.href = tile.url;
    link.dataset.group = groupIndex;
    link.dataset.tile = tileIndex;
    link.appendChild(pictureOf(tile));
    // The title shows on the pointer also while titles under the tiles are off.
    link.title = tile.title;
    if (startPage.showTitles) {
        var title = element("span", "title");
        title.textContent = tile.title;
        title.style.maxWidth = tileSize() + "px";
        link.appendChild(title);
    }
    var remove = element("img", "delete");
    remove.src = startPage.deleteImage;
    remove.alt = "";
    remove.addEventListener("click", function (event) {
        event.preventDefault();
        event.stopPropagation();
        if (!confirm(startPage.deleteConfirmation))
            return;
        send("delete-bookmark=" + tileIndex + "|" + groupIndex);
        startPage.groups[groupIndex].bookmarks.splice(tileIndex, 1);
        drawGroups();
    });
    link.appendChild(remove);
    link.addEventListener("click", function (event) {
        if (editMode)
            event.preventDefault();
    });
    link.draggable = true;
    link.addEventListener("dragstart", function (event) {
        if (!editMode)
            return;
        dragged = { group: groupIndex, tile: tileIndex };
        event.dataTransfer.effectAllowed = "move";
        event.dataTransfer.setData("text/plain", tile.url);
    });
    link.addEventListener("dragover", function (event) {
        if (dragged)
            event.preventDefault();
    });
    link.addEventListener("drop", function (event) {
        if (!dragged)
            return;
        event.preventDefault();
        event.stopPropagation();
        send("move-bookmark=" + dragged.tile + "|" + dragged.group + "|" + tileIndex + "|" + groupIndex);
        dragged = null;
    });
    return link;
}

function makeGroup(group, groupIndex) {
    var section = element("section", group.visible ? "group" : "group hidden");
    var header = element("div", "groupHeader");
    var title = element("span", "groupTitle");
    title.textContent = group.title;
    header.appendChild(title);
    var menu = element("button", "groupMenu");
    menu.type = "button";
    menu.textContent = "\u22EF";
    menu.addEventListener("click", function () {
        var frame = menu.getBoundingClientRect();
        send("group-menu=" + groupIndex + "|" + Math.round(frame.left + frame.width / 2) + "|" + Math.round(frame.bottom));
    });
    header.appendChild(menu);
    section.appendChild(header);
    var tiles = element("div", "tiles");
    group.bookmarks.forEach(function (tile, tileIndex) {
        tiles.appendChild(makeTile(tile, groupIndex, tileIndex));
    });
    // Dropped on the group's free space: to its end.
    tiles.addEventListener("dragover", function (event) {
        if (dragged)
            event.preventDefault();
    });
    tiles.addEventListener("drop", function (event) {
        if (!dragged)
            return;
        event.preventDefault();
        send("move-bookmark=" + dragged.tile + "|" + dragged.group + "|-1|" + groupIndex);
        dragged = null;
    });
    section.appendChild(tiles);
    return section;
}

function drawGroups() {
    var container = document.getElementById("groups");
    container.textContent = "";
    startPage.groups.forEach(function (group, groupIndex) {
        container.appendChild(makeGroup(group, groupIndex));
    });
}

// Called by the app after a change: the groups as they are stored now.
function setGroups(groups) {
    startPage.groups = groups;
    drawGroups();
}

var draggedEngine = -1;

function makeEngine(engine, index, active) {
    var item = element("div", "engine");
    item.title = engine.title;
    var icon = element("img", "icon");
    icon.src = engine.icon;
    icon.width = startPage.searchIconSize;
    icon.height = startPage.searchIconSize;
    icon.alt = engine.title;
    item.appendChild(icon);
    var button = element("img", active ? "delete" : "add");
    button.src = active ? startPage.deleteImage : startPage.addImage;
    button.alt = "";
    button.addEventListener("click", function (event) {
        event.stopPropagation();
        send((active ? "delete-searchengine=" : "add-searchengine=") + index);
        var from = active ? startPage.activeEngines : startPage.inactiveEngines;
        var to = active ? startPage.inactiveEngines : startPage.activeEngines;
        to.push(from.splice(index, 1)[0]);
        drawEngines();
    });
    item.appendChild(button);
    item.addEventListener("click", function () {
        if (!editMode)
            search(engine);
    });
    if (active) {
        item.draggable = true;
        item.addEventListener("dragstart", function () { draggedEngine = editMode ? index : -1; });
        item.addEventListener("dragover", function (event) {
            if (draggedEngine >= 0)
                event.preventDefault();
        });
        item.addEventListener("drop", function (event) {
            if (draggedEngine < 0)
                return;
            event.preventDefault();
            send("move-searchengine=" + draggedEngine + "|" + index);
            var moved = startPage.activeEngines.splice(draggedEngine, 1)[0];
            startPage.activeEngines.splice(index, 0, moved);
            draggedEngine = -1;
            drawEngines();
        });
    }
    return item;
}

function drawEngines() {
    var active = document.getElementById("engines");
    var hidden = document.getElementById("hiddenEngines");
    active.textContent = "";
    hidden.textContent = "";
    startPage.activeEngines.forEach(function (engine, index) { active.appendChild(makeEngine(engine, index, true)); });
    if (editMode)
        startPage.inactiveEngines.forEach(function (engine, index) { hidden.appendChild(makeEngine(engine, index, false)); });
}

function search(engine) {
    var term = document.getElementById("term").value.trim();
    if (!term)
        return;
    var address = engine.url.split("%@").join(encodeURIComponent(term));
    if (startPage.searchInNewTab)
        window.open(address, "_blank");
    else
        location.href = address;
}

function setEditMode(editing) {
    editMode = editing;
    document.body.classList.toggle("editing", editing);
    drawEngines();
    // The app answers with the groups as stored, so the page shows no stale order.
    send("editMode=" + (editing ? 1 : 0));
}

function applyAppearance() {
    var body = document.body;
    body.classList.toggle("auto", startPage.colorScheme == 0);
    body.classList.toggle("light", startPage.colorScheme == 1);
    body.classList.toggle("dark", startPage.colorScheme == 2);
    body.classList.toggle("compact", startPage.compactMode == 1);
}

function setting(id, value, command) {
    var choice = document.getElementById(id);
    choice.value = String(value);
    choice.addEventListener("change", function () {
        send(command + "=" + choice.value);
        setTimeout(function () { location.reload(); }, 200);
    });
}

document.addEventListener("DOMContentLoaded", function () {
    applyAppearance();
    drawEngines();
    drawGroups();
    document.getElementById("editButton").addEventListener("click", function () { setEditMode(!editMode); });
    document.getElementById("settingsButton").addEventListener("click", function () {
        var panel = document.getElementById("settings");
        panel.hidden = !panel.hidden;
    });
    document.getElementById("search").addEventListener("submit", function (event) {
        event.preventDefault();
        if (startPage.activeEngines.length)
            search(startPage.activeEngines[0]);
    });
    setting("iconSizeChoice", startPage.iconSize, "iconSize");
    setting("iconTypeChoice", startPage.iconType, "iconType");
    setting("colorSchemeChoice", startPage.colorScheme, "colorScheme");
    setting("layoutChoice", startPage.compactMode, "layout");
});
