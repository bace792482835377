// Vornel.h must compile alone, as C++, with every warning an error.
#include "Vornel.h"

VornelDefragLogCB VornelHeaderCheckCxx();
VornelDefragLogCB VornelHeaderCheckCxx() { return nullptr; }
