/*
 * Holds the single shared run-state instance; reset reassigns default-constructed values.
 */
#include "protocol/MainState.h"

MainRunState mainState;

void ResetMainState() { mainState = MainRunState{}; }
