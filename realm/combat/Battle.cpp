#include "combat/Battle.h"

BattleState Battle;
