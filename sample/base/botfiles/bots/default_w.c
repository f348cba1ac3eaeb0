// Weapon weights. A case covers the values below its number: a weapon not held is worth nothing, and one held
// is worth more the more ammunition it has.
#include "inv.h"

weight "scattergun"
{
	switch(INVENTORY_SCATTERGUN)
	{
		case 1: return 0;
		default:
		{
			switch(INVENTORY_SHELLS)
			{
				case 1: return 0;
				case 20: return balance(60, 50, 70);
				default: return balance(90, 80, 100);
			}
		}
	}
}

weight "arclance"
{
	switch(INVENTORY_ARCLANCE)
	{
		case 1: return 0;
		default:
		{
			switch(INVENTORY_CELLS)
			{
				case 1: return 0;
				case 50: return 70;
				default: return 110;
			}
		}
	}
}
