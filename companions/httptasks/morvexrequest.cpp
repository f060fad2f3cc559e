#include "companions/httptasks/missions.h"

namespace httptasks {

// Service requests are not answered yet: the worker takes each off its
// queue unhandled.
void HttpRequestMorvex(TMorvexTask&) {}

}  // namespace httptasks
