// Lets the user interface process pending events while the component works, so that the
// window repaints and its close box answers during a long extraction or copy.
#pragma once

namespace zip {

void PumpEvents();

}  // namespace zip
