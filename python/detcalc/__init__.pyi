# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: LGPL-3.0-or-later
from typing import Any, Optional, Protocol, Sequence, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

__version__: str
__all__: list[str]

# A plain matrix: rows of entries that are ints of any size, bools, numpy
# integers or anything else with __index__.
_Rows = Sequence[Sequence[SupportsIndex]]

class _ArrayLike(Protocol):
    def __array__(self) -> npt.NDArray[Any]: ...

@overload
def det(a: _Rows, *, memory_limit: Optional[int] = ...) -> int: ...
@overload
def det(
    a: npt.NDArray[np.integer[Any]] | npt.NDArray[np.bool_] | npt.NDArray[np.object_] | _ArrayLike | memoryview,
    *,
    memory_limit: Optional[int] = ...,
) -> int | npt.NDArray[np.object_]: ...
@overload
def det32(a: _Rows) -> int: ...
@overload
def det32(
    a: npt.NDArray[np.integer[Any]] | npt.NDArray[np.bool_] | npt.NDArray[np.object_] | _ArrayLike | memoryview,
) -> int | npt.NDArray[np.int32]: ...
