#!/usr/bin/env python3
"""Puts the web page together: one HTML file that works offline, from
web/logger2csv.html with the style, the page's script (web/src bundled with
the chart library uPlot and the zip library fflate), the worker's script
(web/worker bundled), the WebAssembly module (base64, written into the
worker's script) and uPlot's style and both libraries' license
notices written into it, and a
Content-Security-Policy that allows exactly those inline pieces and no
connection at all.

Usage: make_web_page.py --source web/ --script page.js --worker worker.js --wasm logger2csv.wasm
                        --version X.Y.Z --output logger2csv.html
"""
import argparse
import base64
import hashlib
import html
import json
import pathlib


def csp_hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def fill(template, name, value):
    marker = "@" + name + "@"
    if template.count(marker) != 1:
        raise SystemExit(f"make_web_page: expected one {marker}")
    return template.replace(marker, value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--script", type=pathlib.Path, required=True)
    parser.add_argument("--worker", type=pathlib.Path, required=True)
    parser.add_argument("--wasm", type=pathlib.Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
    args = parser.parse_args()

    def read(name):
        return (args.source / name).read_text(encoding="utf-8")

    wasm = base64.b64encode(args.wasm.read_bytes()).decode("ascii")
    worker = fill(args.worker.read_text(encoding="utf-8"), "WASM_BASE64", wasm)
    style = read("page.css")
    script = args.script.read_text(encoding="utf-8")
    chart = args.source / "node_modules" / "uplot"
    if not (chart / "package.json").exists():
        raise SystemExit("make_web_page: web/node_modules/uplot is missing: run npm ci in web/ (scripts/build-web does)")
    chart_version = json.loads((chart / "package.json").read_text(encoding="utf-8"))["version"]
    chart_style = (chart / "dist" / "uPlot.min.css").read_text(encoding="utf-8")
    chart_license = (chart / "LICENSE").read_text(encoding="utf-8")
    zip_library = args.source / "node_modules" / "fflate"
    zip_version = json.loads((zip_library / "package.json").read_text(encoding="utf-8"))["version"]
    zip_license = (zip_library / "LICENSE").read_text(encoding="utf-8")
    for name, text in (("the worker's script", worker), ("the page's script", script)):
        if "</script" in text.lower():
            raise SystemExit(f"make_web_page: {name} must not contain </script")
    for name, text in (("page.css", style), ("uPlot's style", chart_style)):
        if "</style" in text.lower():
            raise SystemExit(f"make_web_page: {name} must not contain </style")
    # The worker runs from a blob: URL made from its text; blob workers keep
    # the page's policy, so the module may be compiled but nothing fetched.
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {csp_hash(script)} 'wasm-unsafe-eval'",
        f"style-src {csp_hash(chart_style)} {csp_hash(style)}",
        "worker-src blob:",
        "img-src data:",
        "connect-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    page = read("logger2csv.html")
    for name, value in (("CSP", policy), ("VERSION", args.version), ("CHART_STYLE", chart_style), ("STYLE", style),
                        ("CHART_VERSION", chart_version), ("CHART_LICENSE", html.escape(chart_license)),
                        ("ZIP_VERSION", zip_version), ("ZIP_LICENSE", html.escape(zip_license)),
                        ("WORKER", worker), ("SCRIPT", script)):
        page = fill(page, name, value)
    args.output.write_text(page, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
