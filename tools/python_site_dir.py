"""Prints where a Python package goes under an installation prefix, relative
to it: the folder for packages that this Python itself searches under that
prefix, so that `import` finds the package with nothing set.

    python_site_dir.py PREFIX

Debian's python3: /usr/local gives lib/python3.X/dist-packages, /usr gives
lib/python3/dist-packages (Debian's packages' folder), ~/.local the user's
lib/python3.X/site-packages. A prefix the interpreter does not search (/opt/x)
gets the folder Python's own installation scheme names under it,
lib/python3.X/site-packages, which PYTHONPATH must then name.
"""

import os
import site
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.realpath(prefix)
    searched = list(site.getsitepackages())
    if site.ENABLE_USER_SITE:
        searched.append(site.getusersitepackages())
    for folder in searched:
        relative = os.path.relpath(os.path.realpath(folder), prefix)
        # Only folders of the prefix's own lib/: /usr/local/lib/... is not /usr's.
        if relative.split(os.sep)[0] in ("lib", "lib64"):
            return relative
    return os.path.relpath(sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix}),
                           prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python_site_dir.py PREFIX")
    print(site_dir(sys.argv[1]).replace(os.sep, "/"))
