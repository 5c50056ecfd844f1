"""The page's accessibility checks, shared by the tests in every engine:
axe-core (web/node_modules, pinned by web/package-lock.json) run in the page
on WCAG 2.0 and 2.1 levels A and AA, and WCAG's contrast ratio of colours as
the browser computes them.

The page's Content-Security-Policy allows no script but its own; axe's is
run through the driver, whose scripts the policy does not govern.
"""
import pathlib
import re

AXE = pathlib.Path(__file__).resolve().parents[2] / "web" / "node_modules" / "axe-core" / "axe.min.js"
TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]

RUN_AXE = """
const result = await axe.run(document, {runOnly: {type: 'tag', values: args[0]}, resultTypes: ['violations']});
return result.violations.map((v) => ({id: v.id, help: v.help,
  nodes: v.nodes.map((n) => ({target: n.target.join(' '), summary: n.failureSummary}))}));"""


def axe_violations(run):
    """axe's violations in the page now, as [{id, help, nodes: [{target,
    summary}]}]; `run(body, *args)` runs an async function body in the page."""
    if not run("return typeof axe === 'object'"):
        run(AXE.read_text(encoding="utf-8") + "\n; return 1")
        if not run("return typeof axe === 'object'"):
            raise AssertionError("axe-core did not load in the page")
    return run(RUN_AXE, TAGS)


def describe(violations):
    """Violations as lines to read: id, what it asks, and each element with why."""
    lines = []
    for v in violations:
        lines.append(f"{v['id']}: {v['help']}")
        for node in v["nodes"]:
            lines.append(f"  {node['target']}: {' '.join(node['summary'].split())}")
    return "\n".join(lines)


def rgb(css):
    """The red, green and blue (0-255) of a computed colour, `rgb(...)` or an
    opaque `rgba(...)`."""
    numbers = [float(n) for n in re.findall(r"[\d.]+", css)]
    if not css.startswith("rgb") or len(numbers) not in (3, 4) or (len(numbers) == 4 and numbers[3] != 1):
        raise ValueError(f"not an opaque rgb colour: {css}")
    return numbers[:3]


def luminance(css):
    """WCAG's relative luminance of a colour."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb(css))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(first, second):
    """WCAG's contrast ratio of two colours, 1 to 21."""
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)
