// Kestrel's item weights. A case covers the values below its number: health matters more the less she has,
// armour by how much she carries, and a scattergun she lacks by the shells she could fire from it.
#include "inv.h"

weight "item_health"
{
	switch(INVENTORY_HEALTH)
	{
		case 25: return 150;
		case 50: return 100;
		case 100: return 40;
		default: return 0;
	}
}

weight "item_armor"
{
	switch(INVENTORY_ARMOR)
	{
		case 50: return balance(90, 70, 110);
		case 150: return balance(30, 20, 40);
		default: return 5;
	}
}

weight "weapon_scattergun"
{
	switch(INVENTORY_SCATTERGUN)
	{
		case 1:
		{
			switch(INVENTORY_SHELLS)
			{
				case 10: return 80;
				default: return 20;
			}
		}
		default: return 0;
	}
}
