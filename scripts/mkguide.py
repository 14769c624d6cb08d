#!/usr/bin/env python3
"""Turns the user guide's chapters (docs/guide/NN-name.md) into HTML pages for the program's help window
and the package: one page per chapter, an index page, and the pictures beside them.

Usage: mkguide.py SOURCE_DIR OUTPUT_DIR
"""
import html
import os
import re
import shutil
import sys

import markdown

STYLE = """body { font-family: sans-serif; font-size: 11pt; line-height: 150%; }
h1 { font-size: 18pt; } h2 { font-size: 14pt; margin-top: 18px; } h3 { font-size: 12pt; }
table { border-collapse: collapse; } td, th { border: 1px solid #999; padding: 3px 6px; }
code, pre { font-family: monospace; background: #f2f2f2; }
img { border: 1px solid #888; } .nav { font-size: 10pt; }"""


def page(title, body, nav):
    return (f'<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
            f'<title>{html.escape(title)}</title>\n<style>\n{STYLE}\n</style>\n</head>\n<body>\n'
            f'<p class="nav">{nav}</p>\n{body}\n<p class="nav">{nav}</p>\n</body>\n</html>\n')


def main():
    source, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    chapters = sorted(f for f in os.listdir(source) if re.match(r"\d\d-.*\.md$", f))
    titles = []
    for name in chapters:
        with open(os.path.join(source, name), encoding="utf-8") as f:
            text = f.read()
        first = re.search(r"^# (.+?)\s*$", text, re.M)
        titles.append(first.group(1) if first else name)
    for i, name in enumerate(chapters):
        with open(os.path.join(source, name), encoding="utf-8") as f:
            text = f.read()
        body = markdown.markdown(text, extensions=["attr_list", "tables", "fenced_code"])
        # The program's browser scrolls to named anchors; browsers take the ids too.
        body = re.sub(r'<h([1-6]) id="([^"]+)">', r'<h\1 id="\2"><a name="\2"></a>', body)
        # Pictures of the whole 1024x768 screen, shown at a size that leaves the text beside them readable.
        body = body.replace('<img ', '<img width="640" ')
        links = []
        if i > 0:
            links.append(f'<a href="{chapters[i - 1][:-3]}.html">上一章</a>')
        links.append('<a href="index.html">目录</a>')
        if i + 1 < len(chapters):
            links.append(f'<a href="{chapters[i + 1][:-3]}.html">下一章</a>')
        with open(os.path.join(output, name[:-3] + ".html"), "w", encoding="utf-8") as f:
            f.write(page(titles[i], body, " | ".join(links)))
    items = "\n".join(f'<li><a href="{n[:-3]}.html">{html.escape(t)}</a></li>' for n, t in zip(chapters, titles))
    with open(os.path.join(output, "index.html"), "w", encoding="utf-8") as f:
        f.write(page("Brimvale 使用说明", f"<h1>Brimvale 使用说明</h1>\n<ol>\n{items}\n</ol>", ""))
    images = os.path.join(source, "images")
    if os.path.isdir(images):
        shutil.copytree(images, os.path.join(output, "images"), dirs_exist_ok=True)


if __name__ == "__main__":
    main()
