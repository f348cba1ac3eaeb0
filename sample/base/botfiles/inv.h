// Inventory numbers the sample weights test: the words of the game module's inventory.
#define INVENTORY_HEALTH 1
#define INVENTORY_ARMOR 2
#define INVENTORY_SHELLS 10
#define INVENTORY_CELLS 11
#define INVENTORY_SCATTERGUN 20
#define INVENTORY_ARCLANCE 21
