#!/usr/bin/python3
"""The page as a screen reader gets it from Firefox on Linux: the nodes of
the document with the given title, in tree order, through AT-SPI (the
session's accessibility bus), as JSON: role, text, language, element id,
and whether the node is in the live region (id "reader").

    atspi_tree.py TITLE
"""
import json
import sys

import pyatspi


def attributes(pairs):
    return dict(pair.split(":", 1) for pair in pairs if ":" in pair)


def node_of(accessible, in_reader):
    text, language = "", ""
    try:
        text_interface = accessible.queryText()
        text = text_interface.getText(0, -1)
        language = attributes(text_interface.getAttributeRun(0, True)[0]).get("language", "")
    except NotImplementedError:
        pass
    element_id = attributes(accessible.getAttributes()).get("id", "")
    return {"role": accessible.getRoleName(), "text": text, "language": language, "id": element_id,
            "in_reader": in_reader}


def walk(accessible, in_reader, into):
    node = node_of(accessible, in_reader)
    into.append(node)
    inside = in_reader or node["id"] == "reader"
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, inside, into)


def documents(accessible, title, depth=0):
    if accessible is None or depth > 40:
        return
    if accessible.getRoleName() == "document web" and accessible.name == title:
        yield accessible
        return
    for i in range(accessible.childCount):
        yield from documents(accessible.getChildAtIndex(i), title, depth + 1)


def main():
    title = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    nodes = []
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is not None and application.name == "Firefox":
            for document in documents(application, title):
                walk(document, False, nodes)
    json.dump(nodes, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
