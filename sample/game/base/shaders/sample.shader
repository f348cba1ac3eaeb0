// Surfaces of the sample map. Its walls and floors are plain solid stone: no material or surface parameter
// beyond the defaults.
textures/common/solid
{
}
