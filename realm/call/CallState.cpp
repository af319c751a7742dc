/*
 * Holds the single shared CallState, Call, that each run fills.
 */
#include "call/CallState.h"

CallState Call;
