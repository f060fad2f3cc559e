// The painters and look-ups still to come: each paints nothing and
// returns 0 (false) until it is built.
#include "skinkit/skinkit.h"

