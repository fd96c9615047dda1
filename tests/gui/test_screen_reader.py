#!/usr/bin/python3
"""The real program read through the real accessibility bus (AT-SPI), driven by
the keyboard alone, as a blind administrator uses it with a screen reader.

Run by with_atspi.sh, which gives it its own bus and registry.
Usage: test_screen_reader.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

SECRET = "Zq7#Wx9!kP"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump(seconds):
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not ctx.iteration(False):
            time.sleep(0.01)


def wait_for(pred, timeout=30.0):
    ctx = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = pred()
        except Exception:  # an object going away while it is read
            value = None
        if value:
            return value
        if not ctx.iteration(False):
            time.sleep(0.02)
    return None


def descendants(acc, depth=0):
    if acc is None or depth > 30:
        return
    try:
        n = acc.childCount
    except Exception:
        return
    for i in range(n):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def has_state(acc, state):
    return acc.getState().contains(state)


def showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING)


def find(root, pred):
    for acc in descendants(root):
        try:
            if pred(acc):
                return acc
        except Exception:
            pass
    return None


def named(root, role, name):
    return find(root, lambda a: a.getRole() == role and a.name == name and showing(a))


def relation_targets(acc, kind):
    out = []
    for rel in acc.getRelationSet():
        if rel.getRelationType() == kind:
            out += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return out


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, -1)
    except NotImplementedError:
        return ""


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "80", text], check=True)


# Everything the bus says while the test runs, read as it arrives (the source
# may change or go afterwards).
events = []


def on_event(event):
    e = {"type": event.type, "detail1": event.detail1, "data": event.any_data}
    try:
        src = event.source
        e["role"] = src.getRole()
        e["name"] = src.name
        e["description"] = src.description
        e["password"] = src.getRole() == pyatspi.ROLE_PASSWORD_TEXT
    except Exception:
        e.update(role=None, name=None, description=None, password=False)
    events.append(e)


def focus(acc, what=None):
    """Gives the control the focus (through the bus); checked when what is given."""
    acc.queryComponent().grabFocus()
    ok = wait_for(lambda: has_state(acc, pyatspi.STATE_FOCUSED), 15) is not None
    if what:
        check(ok, f"{what} takes the focus")
    return ok


def check_connection_page_names(page, kind):
    """Every field and the combo named by its label, the rest named."""
    labels = [a for a in descendants(page) if a.getRole() == pyatspi.ROLE_LABEL and showing(a) and a.name]
    labelled = [(target, label.name) for label in labels
                for target in relation_targets(label, pyatspi.RELATION_LABEL_FOR)]
    check(len(labelled) == 6, f"{kind}: six controls tied to their labels (found {len(labelled)})")
    for target, label in labelled:
        if target.getRole() == pyatspi.ROLE_COMBO_BOX:
            # Qt names a combo by its value on Linux; its label comes by the relation,
            # and the text field inside it carries the label as its name.
            by = [t.name for t in relation_targets(target, pyatspi.RELATION_LABELLED_BY)]
            inner = [c.name for c in descendants(target) if c.getRole() == pyatspi.ROLE_TEXT]
            check(label in by and label in inner, f"{kind}: combo labelled '{label}' ({by}, {inner})")
        else:
            check(label in target.name, f"{kind}: field named '{target.name}' by its label '{label}'")
    # Every control that takes the focus has a name of its own or a label.
    for acc in descendants(page):
        try:
            if not (showing(acc) and has_state(acc, pyatspi.STATE_FOCUSABLE)):
                continue
            if acc.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_SCROLL_BAR):
                continue
            name = acc.name or ",".join(t.name for t in relation_targets(acc, pyatspi.RELATION_LABELLED_BY))
            check(bool(name), f"{kind}: {acc.getRoleName()} has a name ('{name}')")
        except Exception as e:
            check(False, f"{kind}: a control could not be read ({e})")


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="brivel-atspi-")
    exe = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, exe)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
    env.pop("QT_QPA_PLATFORM_PLUGIN_PATH", None)

    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:state-changed:focused", "object:text-caret-moved",
        "object:property-change:accessible-description", "object:property-change:accessible-name",
        "object:property-change:accessible-value", "focus:")
    proc = subprocess.Popen([exe], cwd=folder, env=env)
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: next((a for a in desktop if a is not None and a.get_process_id() == proc.pid), None), 60)
        if not check(app is not None, "the program is on the accessibility bus"):
            return
        window = wait_for(lambda: app[0] if app.childCount and showing(app[0]) else None, 30)
        if not check(window is not None, "its window is shown"):
            return
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid),
                        "windowactivate", "--sync"], check=False, capture_output=True)
        check(wait_for(lambda: has_state(window, pyatspi.STATE_ACTIVE), 30) is not None, "the window is active")

        welcome = named(window, pyatspi.ROLE_TEXT, "Boas-vindas")
        check(welcome is not None, "the welcome text is named")
        check(welcome is not None and wait_for(lambda: has_state(welcome, pyatspi.STATE_FOCUSED), 15) is not None,
              "the welcome text has the focus at the start")

        # Enter on "Avançar", twice: the information page, then the connection page.
        for page_text in ("Informações", None):
            avancar = named(window, pyatspi.ROLE_PUSH_BUTTON, "Avançar")
            check(avancar is not None and focus(avancar), "'Avançar' takes the focus")
            key("Return")
            if page_text:
                text = wait_for(lambda: named(window, pyatspi.ROLE_TEXT, page_text))
                check(text is not None, f"Enter on 'Avançar' moves on: the text '{page_text}' shows")
                check(text is not None and wait_for(lambda: has_state(text, pyatspi.STATE_FOCUSED), 10) is not None,
                      "the page's text has the focus")
        combo = wait_for(lambda: find(window, lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and showing(a)))
        if not check(combo is not None, "Enter on 'Avançar' moves on: the connection page shows"):
            return
        check(wait_for(lambda: has_state(combo, pyatspi.STATE_FOCUSED), 15) is not None,
              "the focus lands on the kind combo")
        check(has_state(combo, pyatspi.STATE_ENABLED) and has_state(combo, pyatspi.STATE_SENSITIVE),
              "the focused combo is enabled")
        page = combo.parent

        check_connection_page_names(page, "MySQL")

        # The password: typed, corrected and cleared by the user, typed again and
        # cleared by the page when SQLite is chosen.
        password = find(page, lambda a: a.getRole() == pyatspi.ROLE_PASSWORD_TEXT)
        user = find(page, lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == "Usuário")
        if not check(password is not None and user is not None, "the password and user fields are there"):
            return
        check(password.name == "Senha", f"the password field is named 'Senha' ('{password.name}')")
        events.clear()
        focus(user, "the user field")
        type_text("brivel")
        check(wait_for(lambda: any(e["type"].startswith("object:text-changed:insert") and e["name"] == "Usuário"
                                   for e in events), 15) is not None,
              "typing in another field is heard (the listener works)")
        # Tab into the field: its focus comes first, before any caret news (which
        # Orca would take as the focus, moving there without saying the field).
        before_tab = len(events)
        key("Tab")
        check(wait_for(lambda: has_state(password, pyatspi.STATE_FOCUSED), 15) is not None,
              "Tab from the user field reaches the password field")
        pump(0.5)
        first = next((e for e in events[before_tab:] if e["password"]), None)
        check(first is not None and first["type"] == "object:state-changed:focused" and first["detail1"] == 1,
              f"the password field's first news after Tab is its focus ({first and first['type']})")
        type_text(SECRET)
        check(wait_for(lambda: password.queryText().characterCount == len(SECRET), 15) is not None,
              "the password was typed into its field")
        exposed = [text_of(password), password.name, password.description]
        try:
            exposed.append(str(password.queryValue().currentValue))
        except NotImplementedError:
            pass
        key("BackSpace", "ctrl+a", "BackSpace")
        wait_for(lambda: password.queryText().characterCount == 0, 15)
        type_text(SECRET)
        wait_for(lambda: password.queryText().characterCount == len(SECRET), 15)
        # Qt's combo offers no focus action on the bus: Shift+Tab from the server field.
        server = find(page, lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == "Servidor")
        focus(server, "the server field")
        key("shift+Tab")
        check(wait_for(lambda: has_state(combo, pyatspi.STATE_FOCUSED), 15) is not None,
              "Shift+Tab reaches the kind combo")
        key("Down", "Down", "Down", "Down")  # MySQL, Firebird, Oracle, SQL Server, SQLite
        sqlite = wait_for(lambda: named(page, pyatspi.ROLE_LABEL, "Arquivo SQLite"))
        if not check(sqlite is not None, "SQLite chosen with the keyboard"):
            return
        pump(1.0)
        check(wait_for(lambda: password.queryText().characterCount == 0, 15) is not None,
              "the page cleared the password")
        parts = [SECRET[i:i + 2] for i in range(len(SECRET) - 1)]
        # Not the SQLite file's folder: mkdtemp's random name may hold two of the secret's characters.
        carried = [e for e in events if any(p in str(e["data"]).replace(folder, "") for p in parts)]
        check(not carried, f"no accessibility event carries any part of the password ({carried[:3]})")
        from_field = [e for e in events if e["password"] and e["type"].startswith("object:text-changed")]
        check(not from_field, f"the password field sends no text event ({from_field[:3]})")
        check(any(e["password"] and "focused" in e["type"] for e in events),
              "the password field still announces its focus")
        check(not any(p in s for s in exposed for p in parts), f"no accessible text carries it ({exposed})")

        check_connection_page_names(page, "SQLite")
        # The file button: named, and reached with Tab from the file field.
        button = named(page, pyatspi.ROLE_PUSH_BUTTON, "Selecionar arquivo SQLite")
        check(button is not None, "the file button is named")
        database = relation_targets(sqlite, pyatspi.RELATION_LABEL_FOR)[0]
        focus(database, "the file field")
        key("Tab")
        check(button is not None and wait_for(lambda: has_state(button, pyatspi.STATE_FOCUSED), 15) is not None,
              "Tab from the file field reaches the file button")

        # "Testar Conexão" with Enter: the outcome reaches the bus with the focus.
        events.clear()
        testar = named(page, pyatspi.ROLE_PUSH_BUTTON, "Testar Conexão")
        focus(testar, "'Testar Conexão'")
        key("Return")
        outcome = "Conexão realizada com sucesso."
        said = wait_for(lambda: next((e for e in events if "focused" in e["type"] and e["detail1"] == 1
                                      and outcome in (e["description"] or "")), None), 60)
        check(said is not None, f"'{outcome}' comes with the focus event ({said and said['name']})")
        script = wait_for(lambda: named(window, pyatspi.ROLE_TEXT, "Script de criação das tabelas"))
        check(script is not None and has_state(script, pyatspi.STATE_FOCUSED), "the named script has the focus")

        # "Criar Estrutura" with Enter, its box closed with Enter: the log has the focus.
        criar = named(window, pyatspi.ROLE_PUSH_BUTTON, "Criar Estrutura")
        focus(criar, "'Criar Estrutura'")
        key("Return")
        box = wait_for(lambda: find(app, lambda a: a.getRole() == pyatspi.ROLE_LABEL
                                    and "Estrutura criada com sucesso." in a.name and showing(a)), 60)
        check(box is not None, "the installation's box is on the bus")
        pump(0.5)
        key("Return")
        log = wait_for(lambda: named(window, pyatspi.ROLE_TEXT, "Log de atividades"), 30)
        check(log is not None and wait_for(lambda: has_state(log, pyatspi.STATE_FOCUSED), 15) is not None,
              "the named log has the focus on the last page")

        fechar = named(window, pyatspi.ROLE_PUSH_BUTTON, "Fechar")
        check(fechar is not None and focus(fechar), "'Fechar' takes the focus")
        key("Return")
        try:
            rc = proc.wait(30)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, f"Enter on 'Fechar' ends the program (exit code {rc})")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    print(f"{len(failures)} failure(s)", flush=True)
    sys.exit(1 if failures else 0)
