// Saved logins. getFormData() reports the frame's text, e-mail and password fields; setFormData()
// puts a saved name and password into the frame's login form.
(function () {
    function isLoginInput(input) {
        var type = (input.getAttribute('type') || 'text').toLowerCase();
        return type === 'text' || type === 'email' || type === 'password';
    }

    function loginInputs(container) {
        return Array.prototype.filter.call(container.querySelectorAll('input'), isLoginInput);
    }

    function describe(input) {
        return {
            name: input.name || input.id || '',
            type: (input.getAttribute('type') || 'text').toLowerCase(),
            value: input.value || '',
            'data-initial-value': input.getAttribute('data-initial-value') || ''
        };
    }

    // One entry per login field, in document order, with the action of its form: the first
    // user-name and the first password of the frame are then what the login takes.
    window.getFormData = function () {
        return loginInputs(document).map(function (input) {
            var action = input.form ? input.form.getAttribute('action') || '' : '';
            return { form: [{ action: action }], input: [describe(input)] };
        });
    };

    function setValue(input, value) {
        input.focus();
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
    }

    function nameField(inputs, password, ids, customid) {
        var candidates = inputs.filter(function (input) { return input.type !== 'password'; });
        var byCustom = candidates.filter(function (input) { return customid && (input.name === customid || input.id === customid); });
        if (byCustom.length)
            return byCustom[0];
        for (var i = 0; i < ids.length; i++) {
            var id = ids[i];
            var named = candidates.filter(function (input) { return (input.name || input.id || '').toLowerCase().indexOf(id) >= 0; });
            if (named.length)
                return named[0];
        }
        var before = password ? candidates.filter(function (input) {
            return input.compareDocumentPosition(password) & Node.DOCUMENT_POSITION_FOLLOWING;
        }) : candidates;
        return before.length ? before[before.length - 1] : null;
    }

    // The form whose action begins with the saved one comes first; then any form with a
    // password field; then the frame's loose fields.
    window.setFormData = function (name, pwd, action, ids, customid) {
        var containers = Array.prototype.slice.call(document.forms);
        containers.sort(function (a, b) {
            var first = action && (a.action || '').indexOf(action) === 0 ? 0 : 1;
            var second = action && (b.action || '').indexOf(action) === 0 ? 0 : 1;
            return first - second;
        });
        containers.push(document);
        for (var i = 0; i < containers.length; i++) {
            var inputs = loginInputs(containers[i]).filter(function (input) { return containers[i] !== document || !input.form; });
            var password = inputs.filter(function (input) { return input.type === 'password'; })[0] || null;
            var user = nameField(inputs, password, ids || [], customid);
            if (!password && !user)
                continue;
            if (user && name)
                setValue(user, name);
            if (password && pwd)
                setValue(password, pwd);
            return true;
        }
        return false;
    };
})();
