/*
 * Holds the single MainRunState of a run; ResetMainState restores its defaults.
 */
#include "app/MainState.h"

MainRunState mainState;

void ResetMainState() { mainState = MainRunState{}; }
