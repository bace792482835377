// The library exports the program uses, as one table of function pointers (common/LibraryExports.h).
//
// The program calls through QZ_Exp::Real(), the library's own exports. Tests hand the window a
// table whose entries record each call and then forward to the same exports, so the order of the
// calls a pass makes can be checked.
#pragma once

#include "common/LibraryExports.h"

using QZ_Exp = vornel::common::LibraryExports;
