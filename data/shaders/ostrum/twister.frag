// The twister's bands in the G-buffer: the same surface as the fir's, from
// the same three textures.
#include <deferred/geometry_dot3.frag>
