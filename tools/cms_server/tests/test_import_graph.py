"""The stand-ins' modules import one another without a circle: a circle makes
what a module finds of another depend on which of them was imported first
(and hides it behind imports inside functions)."""

import ast
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.normpath(os.path.join(HERE, "..", ".."))
# Where a stand-in's imports are found besides its own folder (the shared
# CFL modules and the helpers of every stand-in).
SHARED = [os.path.join(TOOLS, "cfl_standin"), TOOLS]


def modules():
    """Every program module of tools/ (tests aside), by path."""
    found = []
    for folder, dirs, files in os.walk(TOOLS):
        dirs[:] = [d for d in dirs if d not in ("tests", "__pycache__", "golden")]
        found += [os.path.join(folder, f) for f in files if f.endswith(".py")]
    return sorted(found)


def imported_names(path):
    """The top-level names the module imports, wherever the import stands."""
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names.add(node.module.split(".")[0])
    return names


def resolve(path, name):
    for folder in [os.path.dirname(path)] + SHARED:
        candidate = os.path.join(folder, name + ".py")
        if os.path.exists(candidate):
            return candidate
    return None


def import_graph():
    graph = {}
    for path in modules():
        graph[path] = sorted({target for target in (resolve(path, n) for n in imported_names(path))
                              if target is not None and target != path})
    return graph


def circles(graph):
    """Each circle found, as the modules along it."""
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in graph.get(node, ()):
            if state.get(target) == "open":
                found.append(stack[stack.index(target):] + [target])
            elif target not in state:
                visit(target)
        stack.pop()
        state[node] = "done"

    for node in graph:
        if node not in state:
            visit(node)
    return found


class ImportGraphTest(unittest.TestCase):
    def test_no_module_imports_one_that_imports_it_back(self):
        graph = import_graph()
        self.assertIn(os.path.join(TOOLS, "cms_server", "cms_handlers_session.py"), graph)
        named = [" -> ".join(os.path.relpath(p, TOOLS) for p in circle) for circle in circles(graph)]
        self.assertEqual([], named)

    def test_a_circle_is_found(self):
        self.assertEqual([["a", "b", "a"]], circles({"a": ["b"], "b": ["a"]}))
        self.assertEqual([], circles({"a": ["b"], "b": [], "c": ["a", "b"]}))


if __name__ == "__main__":
    unittest.main()
