"""The refusals the stand-in's worlds give, read from their own handlers.

A test that draws a refusal for a request takes it from here, so that a code
a handler gives is drawn without being typed twice, and a handler's new code
is drawn as soon as it is written. Each world's `answer` routes a request's
path to a table of actions ({USER_API: self.USER_ACTIONS, ...}); each action's
handler, and every method or function of its module that it calls (however
deep), is read as written: the code of each `envelope(code, msg)` and of each
`Refusal(msg, code=...)` raised (a parameter's default when the code is one,
"0" when none is given), and a `code=` handed to a helper, with the message
beside it where it is a text or a named text of the module. Code "1" is the
worlds' success and is kept apart, with its message: what a screen says when
the world did what it was asked.

Read once per world class; the result is plain data (no lock needed).
"""

import ast
import inspect
import textwrap

SUCCESS = "1"


def _text(node, env):
    """A literal text (a code written as a number reads as its text), or a
    module's named text; else None."""
    if isinstance(node, ast.Constant) and isinstance(node.value, (str, int)) and not isinstance(node.value, bool):
        return str(node.value)
    if isinstance(node, ast.Name) and isinstance(env.get(node.id), str):
        return env[node.id]
    return None


def _texts(node, env):
    """The texts a message may be: both of a conditional's, else _text's."""
    if isinstance(node, ast.IfExp):
        return _texts(node.body, env) + _texts(node.orelse, env)
    text = _text(node, env)
    return [text] if text is not None else []


def _tree(function):
    try:
        return ast.parse(textwrap.dedent(inspect.getsource(function)))
    except (OSError, TypeError, SyntaxError):  # a lambda inside a longer line
        return None


def _defaults(function):
    try:
        return {k: p.default for k, p in inspect.signature(function).parameters.items()
                if isinstance(p.default, str)}
    except (TypeError, ValueError):
        return {}


def _codes_in(function, env, found):
    """Adds (code, msg) pairs written in the function's own body to found."""
    tree = _tree(function)
    if tree is None:
        return
    defaults = _defaults(function)

    def code_of(node):
        text = _text(node, env)
        if text is None and isinstance(node, ast.Name):
            text = defaults.get(node.id)
        return text

    for node in ast.walk(tree):
        if not isinstance(node, ast.Call):
            continue
        name = node.func.id if isinstance(node.func, ast.Name) else \
            node.func.attr if isinstance(node.func, ast.Attribute) else ""
        keywords = {k.arg: k.value for k in node.keywords if k.arg}
        if name == "envelope" and node.args:
            code = code_of(node.args[0])
            for msg in (_texts(node.args[1], env) if len(node.args) > 1 else []) or [""]:
                if code is not None:
                    found.append((code, msg))
        elif name == "Refusal":
            code = code_of(keywords["code"]) if "code" in keywords else "0"
            msg = _text(node.args[0], env) if node.args else ""
            if code is not None:
                found.append((code, msg or ""))
        elif "code" in keywords:
            code = _text(keywords["code"], env)
            if code is not None:
                found.append((code, (_text(keywords["msg"], env) if "msg" in keywords else "") or ""))


def _names_called(code, out):
    out.update(code.co_names)
    for const in code.co_consts:
        if inspect.iscode(const):  # lambdas, comprehensions, nested functions
            _names_called(const, out)


def _collect(function, cls, env, seen, found):
    code = getattr(function, "__code__", None)
    if code is None or code in seen:
        return
    seen.add(code)
    _codes_in(function, env, found)
    names = set()
    _names_called(code, names)
    for name in names:
        callee = getattr(cls, name, None)
        if callee is None:
            callee = env.get(name)
        if inspect.isfunction(callee) and callee.__module__ == cls.__module__:
            _collect(callee, cls, env, seen, found)


def _routes(cls, env):
    """{path: table of actions} as the class's answer() routes them: a table
    by path ({PATH: self.ACTIONS}), or a handler by path and action
    ({(PATH, "action"): self.handler})."""
    tree = _tree(cls.answer)
    routes = {}
    for node in ast.walk(tree) if tree else []:
        if not isinstance(node, ast.Dict):
            continue
        for key, value in zip(node.keys, node.values):
            path = _text(key, env) if key is not None else None
            if isinstance(value, ast.IfExp):
                value = value.body
            if path and isinstance(value, ast.Attribute) and isinstance(getattr(cls, value.attr, None), dict):
                routes[path] = getattr(cls, value.attr)
            elif isinstance(key, ast.Tuple) and len(key.elts) == 2 and isinstance(value, ast.Attribute):
                path, action = (_text(e, env) for e in key.elts)
                handler = getattr(cls, value.attr, None)
                if path and action and inspect.isfunction(handler):
                    routes.setdefault(path, {})[action] = handler
    return routes


def refusals_of(classes):
    """{"path action": {"refusals": [{"code", "msg"}], "success": [msg, ...]}}
    for every action the classes' worlds answer: each refusal code once (with
    the first message written for it), and the messages of its success."""
    out = {}
    for cls in classes:
        env = vars(inspect.getmodule(cls))
        for path, table in _routes(cls, env).items():
            for action, function in table.items():
                found = []
                _collect(function, cls, env, set(), found)
                refusals, codes, success = [], set(), []
                for code, msg in found:
                    if code == SUCCESS:
                        if msg and msg not in success:
                            success.append(msg)
                    elif code not in codes:
                        codes.add(code)
                        refusals.append({"code": code, "msg": msg})
                out[path + " " + action] = {"refusals": refusals, "success": success}
    return out
