// The page's search engine. getSearchEngines() gives the page's search form as an address
// template: the form's action with the fields the form would send as its query, the search
// field's value being "%@" (written "%25@", the way it stays in an address). Null when the page
// has no search form that an address alone can repeat.
(function () {
    // Read through the prototypes: a field named "action", "method" or "elements" hides the
    // form's own property of that name.
    var formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'elements').get;
    var searchTerms = '%25@';

    function isTextField(element) {
        if (!(element instanceof HTMLInputElement))
            return false;
        return element.type === 'text' || element.type === 'search';
    }

    function controls(form) {
        return Array.prototype.slice.call(formElements.call(form));
    }

    // The fields a person can type in; a disabled one sends nothing.
    function textFields(form) {
        return controls(form).filter(function (control) { return isTextField(control) && !control.disabled; });
    }

    // Only a form the browser sends with GET puts its fields into the address.
    function isGetForm(form) {
        var method = (form.getAttribute('method') || 'get').trim().toLowerCase();
        return method === 'get';
    }

    function isSearchForm(form) {
        if (!isGetForm(form))
            return false;
        var fields = textFields(form);
        if (fields.some(function (field) { return field.type === 'search'; }))
            return true;
        if (form.closest('[role~="search"]'))
            return fields.length > 0;
        return fields.length === 1;
    }

    // The field the search terms go into: the one the person is in, else the form's search
    // field, else its first text field.
    function searchField(form, focused) {
        if (focused)
            return focused;
        var fields = textFields(form);
        var search = fields.filter(function (field) { return field.type === 'search'; });
        return search.length ? search[0] : fields[0] || null;
    }

    function encode(text) {
        return encodeURIComponent(text).replace(/%20/g, '+');
    }

    // The name=value pairs the form would send, as a GET submission orders them.
    function query(form, field) {
        var pairs = [];
        controls(form).forEach(function (control) {
            if (!control.name || control.disabled)
                return;
            if (control === field) {
                pairs.push(encode(control.name) + '=' + searchTerms);
                return;
            }
            if (control instanceof HTMLSelectElement) {
                Array.prototype.forEach.call(control.options, function (option) {
                    if (option.selected && !option.disabled)
                        pairs.push(encode(control.name) + '=' + encode(option.value));
                });
                return;
            }
            if (control instanceof HTMLTextAreaElement) {
                pairs.push(encode(control.name) + '=' + encode(control.value));
                return;
            }
            if (!(control instanceof HTMLInputElement))
                return;
            switch (control.type) {
            case 'submit':
            case 'image':
            case 'button':
            case 'reset':
            case 'file':
            case 'password':
                return;
            case 'checkbox':
            case 'radio':
                if (!control.checked)
                    return;
                break;
            }
            pairs.push(encode(control.name) + '=' + encode(control.value));
        });
        return pairs.join('&');
    }

    // The address the form goes to: its action against the page's base, without the query and
    // fragment a GET submission replaces. Only a web address: a script or data action would run
    // at every search.
    function actionAddress(form) {
        var action;
        try {
            action = new URL(form.getAttribute('action') || document.URL, document.baseURI);
        } catch (error) {
            return null;
        }
        if (action.protocol !== 'http:' && action.protocol !== 'https:')
            return null;
        action.search = '';
        action.hash = '';
        return action.href;
    }

    function chosenForm() {
        var active = document.activeElement;
        if (isTextField(active) && active.form)
            return { form: active.form, focused: active };
        var forms = Array.prototype.filter.call(document.forms, isSearchForm);
        return forms.length ? { form: forms[0], focused: null } : null;
    }

    window.getSearchEngines = function () {
        var chosen = chosenForm();
        if (!chosen || !isGetForm(chosen.form))
            return null;
        var field = searchField(chosen.form, chosen.focused);
        var address = field && field.name ? actionAddress(chosen.form) : null;
        if (!address)
            return null;
        return address.replace(/\?$/, '') + '?' + query(chosen.form, field);
    };
})();
