/*
 * Defines the single program-wide CallState that every part of the call reads and changes.
 */
#include "store/CallState.h"

CallState Call;
