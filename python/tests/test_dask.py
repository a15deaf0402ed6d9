# SPDX-License-Identifier: MIT
"""tarkel.dask on a distributed.LocalCluster of two worker processes on localhost: the answer for a
generated file equals that of single-process verification and the line made invalid, at the start, in
the middle and at the end."""

import pathlib
from typing import Iterator, Optional

import pytest
from distributed import Client, LocalCluster

import tarkel.dask
from sigfile import write_signature_file

LINES = 6000
BLOCKSIZE = 64 * 1024  # about 240 lines, so some 25 partitions


@pytest.fixture(scope="module")
def client() -> Iterator[Client]:
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


@pytest.mark.parametrize(
    "invalid,expected",
    [((), None), ((1,), 1), ((LINES // 2,), LINES // 2), ((LINES // 2 + 1,), LINES // 2 + 1),
     ((LINES,), LINES), ((LINES - 1, 77), 77)],
    ids=["all valid", "start", "middle ecdsa", "middle schnorr", "end", "two"])
def test_cluster_answer(client: Client, tmp_path: pathlib.Path, invalid: tuple[int, ...],
                        expected: Optional[int]) -> None:
    path = tmp_path / "signatures.txt"
    write_signature_file(path, LINES, invalid)
    assert tarkel.dask.verify_file_here(str(path)) == expected
    assert tarkel.dask.verify_file(str(path), client, blocksize=BLOCKSIZE) == expected
    assert len(client.scheduler_info()["workers"]) == 2


def test_a_line_that_does_not_parse_is_invalid(client: Client, tmp_path: pathlib.Path) -> None:
    path = tmp_path / "signatures.txt"
    write_signature_file(path, 1000)
    lines = path.read_text().splitlines(keepends=True)
    lines[600] = "schnorr zz\n"
    lines[700] = lines[700].replace("ecdsa", "rsa")
    path.write_text("".join(lines))
    assert tarkel.dask.verify_file(str(path), client, blocksize=4096) == 601
    assert tarkel.dask.verify_file_here(str(path)) == 601


def test_partition_results_combine_in_order() -> None:
    assert tarkel.dask.first_invalid_line([(10, None), (5, 2), (7, 0)]) == 13
    assert tarkel.dask.first_invalid_line([(10, None), (5, None)]) is None


def test_the_command_line_answers_and_exits_by_it(tmp_path: pathlib.Path,
                                                 capsys: pytest.CaptureFixture[str]) -> None:
    path = tmp_path / "signatures.txt"
    write_signature_file(path, 300, (150,))
    assert tarkel.dask.main([str(path), "--blocksize", "4096"]) == 1
    assert capsys.readouterr().out == "first invalid line: 150\n"
    write_signature_file(path, 300)
    assert tarkel.dask.main([str(path)]) == 0
    assert capsys.readouterr().out == "all valid\n"
