// The four process-wide content registries.
#include "content/Registry.h"

#include "rend/Framebuffer.h"
#include "rend/Mesh.h"
#include "rend/Program.h"
#include "rend/Texture.h"

Registry<Texture>& textureRegistry()
{
    // Built on the first call, so code that runs during static initialization can already use it.
    static Registry<Texture> registry;
    return registry;
}

Registry<Framebuffer>& framebufferRegistry()
{
    static Registry<Framebuffer> registry;
    return registry;
}

Registry<Program>& programRegistry()
{
    static Registry<Program> registry;
    return registry;
}

Registry<Mesh>& meshRegistry()
{
    static Registry<Mesh> registry;
    return registry;
}

void clearRegistries()
{
    // Clearing drops the registry's Ref to each object, so an object is destroyed here only when
    // no other Ref still holds it.
    textureRegistry().clear();
    framebufferRegistry().clear();
    programRegistry().clear();
    meshRegistry().clear();
}
