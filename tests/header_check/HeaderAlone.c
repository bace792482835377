/* Vornel.h must compile alone, as C99, with every warning an error. */
#include "Vornel.h"

VornelProgressCB vornel_header_check_c(void);
VornelProgressCB vornel_header_check_c(void) { return 0; }
