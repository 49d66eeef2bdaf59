"""Writes learningcore/_ffi.py: the C declarations the package calls
(_DECLARATIONS in learningcore/__init__.py) compiled ahead of time, cffi's
out-of-line ABI mode, so that the installed package needs only cffi's
backend (python3-cffi-backend) at run time, not cffi and its C parser.

    python3 build_ffi.py PACKAGE_SOURCE_DIRECTORY OUTPUT_DIRECTORY
"""

import ast
import os
import sys

import cffi


def declarations(package_source):
    """_DECLARATIONS of __init__.py, read without importing the package."""
    with open(os.path.join(package_source, "__init__.py"), encoding="utf-8") as file:
        tree = ast.parse(file.read())
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["_DECLARATIONS"]:
            return ast.literal_eval(node.value)
    raise SystemExit("build_ffi.py: __init__.py has no _DECLARATIONS")


def main(package_source, output_directory):
    ffi = cffi.FFI()
    ffi.cdef(declarations(package_source))
    ffi.set_source("learningcore._ffi", None)
    ffi.emit_python_code(os.path.join(output_directory, "_ffi.py"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
