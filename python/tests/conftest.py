# SPDX-License-Identifier: MIT
"""What the Python tests share: where the published vectors are, and hex."""

import json
import pathlib
from typing import Any

DATA = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"


def data_json(name: str) -> Any:
    return json.loads((DATA / name).read_text(encoding="utf-8"))


def unhex(text: str) -> bytes:
    return bytes.fromhex(text)
