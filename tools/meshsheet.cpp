// Renders every index bin of a mesh file into one PNG contact sheet: a grid of
// thumbnails, each bin framed by its own bounds, lit simply, its number in the
// corner. Draws off-screen in a hidden window's GL context through the engine's
// device layer, so the content can be looked at without running the demo.
#include "core/Matrix.h"
#include "rend/ContextState.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Image.h"
#include "rend/ImageEncoder.h"
#include "rend/JPEGLoader.h"
#include "rend/PNGLoader.h"
#include "rend/Program.h"
#include "rend/RAWMeshLoader.h"
#include "rend/Shader.h"
#include "rend/Texture2D.h"
#include "rend/VertexArrayObject.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Printed to standard output for --help, and to standard error after an unknown option or when
// there are not exactly two file names.
const char* const USAGE =
    "usage: meshsheet MESH OUTPUT.png [--cell PIXELS] [--columns N] [--bins LIST] [--texture IMAGE]\n"
    "\n"
    "Draws every index bin of a mesh file (plain, or gzip-compressed when the\n"
    "name holds \".rmzh\") as one thumbnail of a PNG sheet, each framed by the\n"
    "bounds of its own vertices and seen from the front, a little from the\n"
    "right and above. Faces wound clockwise as seen from the camera are culled,\n"
    "so a mis-wound face shows as a hole. A faint checker follows the texture\n"
    "coordinates. Needs a display (or Xvfb) with OpenGL 3.3.\n"
    "\n"
    "  --cell PIXELS  thumbnail size (default 256)\n"
    "  --columns N    thumbnails per row (default: a near-square grid)\n"
    "  --bins LIST    only these bins, as in 0,2,5-18 (default: all)\n"
    "  --texture IMAGE  colour the bins with a PNG or JPEG image, mipmapped and\n"
    "                 tiled, instead of the palette and checker\n"
    "\n"
    "Exit status: 0 when the sheet was written, 1 on failure, 2 for a usage error.\n";

// Normals and texture coordinates pass through untouched. Draw gives only a projection-times-view
// matrix with no model part, so the lighting in the fragment stage works in the mesh's own space.
const char* const VERTEX_SOURCE = R"(#version 330 core
uniform mat4 ModelViewProjectionMatrix;
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;
out vec3 normal;
out vec2 uv;
void main()
{
    normal = NORMAL;
    uv = TEXCOORD;
    gl_Position = ModelViewProjectionMatrix * vec4(POSITION, 1.0);
}
)";

// Light is an ambient 0.22 plus a key and a fill term. The rim term brightens faces turned edge-on
// to viewDirection. The checker has 16 squares per unit of uv: at uv (0.1, 0.0) the square is (1,
// 0), its sum 1 is odd, and so the factor is 0.88. A textured value above 0.5 picks the image,
// scaled by 1.6, in place of the palette colour.
const char* const FRAGMENT_SOURCE = R"(#version 330 core
uniform sampler2D diffuse;
uniform float textured;
uniform vec3 baseColour;
uniform vec3 viewDirection;
in vec3 normal;
in vec2 uv;
out vec4 colour;
void main()
{
    vec3 n = normalize(normal);
    vec3 key = normalize(vec3(0.5, 0.8, 0.6));
    vec3 fill = normalize(vec3(-0.7, 0.2, -0.3));
    float light = 0.22 + 0.75 * max(dot(n, key), 0.0) + 0.25 * max(dot(n, fill), 0.0);
    float rim = pow(1.0 - max(dot(n, viewDirection), 0.0), 3.0) * 0.25;
    vec2 cell = floor(uv * 16.0);
    float checker = mod(cell.x + cell.y, 2.0) < 1.0 ? 1.0 : 0.88;
    vec3 surface = textured > 0.5 ? texture(diffuse, uv).rgb * 1.6 : baseColour * checker;
    colour = vec4(surface * light + rim, 1.0);
}
)";

// Thumbnails are drawn this many times larger and averaged down.
constexpr int SUPERSAMPLE = 2;

// Filled by parseOptions and read once by main; the defaults match those the usage text names.
struct Options {
    std::string mesh;
    std::string output;
    // Size of each thumbnail on the sheet. The bins are drawn SUPERSAMPLE times larger than this.
    int cell = 256;
    // 0 lets main choose ceil(sqrt(count)) columns.
    int columns = 0;
    // Empty for every bin.
    std::vector<int> bins;
    // Empty for the palette.
    std::string texture;
};

// "0,2,5-18" as a list of numbers; false when it does not read so.
bool parseBinList(const std::string& text, std::vector<int>& bins)
{
    // The loop runs while at equals the length too, so a trailing comma yields an empty item.
    // Sscanf cannot read that, and so "1," is refused.
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        int first = 0, last = 0;
        char dash = 0;
        // "7" reads one number and becomes the range 7-7. "5-18" reads three items with a '-'
        // between them. Anything that reads two items, such as "5x", fails.
        int read = std::sscanf(item.c_str(), "%d%c%d", &first, &dash, &last);
        if (read == 1)
            last = first;
        else if (read != 3 || dash != '-')
            return false;
        // Refuses negative numbers and reversed ranges, and limits a single range to 100001
        // numbers. Numbers are appended to what is already there, so repeated --bins options add
        // up and duplicates stay.
        if (first < 0 || last < first || last - first > 100000)
            return false;
        for (int bin = first; bin <= last; ++bin)
            bins.push_back(bin);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // True only when the list holds at least one number.
    return !bins.empty();
}

// 0 when parsed, else the exit status.
int parseOptions(int argc, char** argv, Options& options)
{
    // Positional arguments: exactly two are wanted, the mesh and the output, in that order.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            // -1 tells main to exit with status 0 after help.
            return -1;
        }
        // An option that takes a value matches only when another argument follows it. Given last,
        // it falls through to the unknown-option branch.
        if (argument == "--bins" && i + 1 < argc) {
            if (!parseBinList(argv[++i], options.bins)) {
                std::fprintf(stderr, "meshsheet: --bins %s is not a list such as 0,2,5-18\n", argv[i]);
                return 2;
            }
        } else if (argument == "--texture" && i + 1 < argc) {
            options.texture = argv[++i];
        } else if ((argument == "--cell" || argument == "--columns") && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which is below both minimums (32 for
            // --cell, 1 for --columns), so it is reported as out of range.
            int value = std::atoi(argv[++i]);
            bool cell = argument == "--cell";
            if (value < (cell ? 32 : 1) || value > (cell ? 2048 : 64)) {
                std::fprintf(stderr, "meshsheet: %s %s is out of range\n", argument.c_str(), argv[i]);
                return 2;
            }
            (cell ? options.cell : options.columns) = value;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" has size 1, so it does not reach this branch and counts as a file name.
            std::fprintf(stderr, "meshsheet: unknown option %s\n%s", argument.c_str(), USAGE);
            return 2;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    options.mesh = files[0];
    options.output = files[1];
    return 0;
}

// A hidden window whose GL context stays current while the sheet is drawn.
class HiddenContext {
public:
    // Attributes are set before the window and context are made, and glewExperimental is set
    // before glewInit so that GLEW loads the core-profile entry points. A failure at any step
    // returns false and leaves the destructor to release what was made.
    bool open()
    {
        // GLEW looks the entry points up through GLX.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return fail("SDL_InitSubSystem");
        // Asks for the 3.3 core, forward-compatible profile that the "#version 330 core" shaders
        // need.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // The window is tiny and hidden because all drawing goes to an off-screen framebuffer, so
        // its size does not limit --cell.
        window = SDL_CreateWindow("meshsheet", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return fail("SDL_CreateWindow");
        context = SDL_GL_CreateContext(window);
        if (!context)
            return fail("SDL_GL_CreateContext");
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            std::fprintf(stderr, "meshsheet: glewInit failed\n");
            return false;
        }
        // glewInit can leave an error behind from probing extensions.
        while (glGetError() != GL_NO_ERROR) {
        }
        return true;
    }

    // Deletes the context before the window that holds it. It quits the video subsystem even when
    // open stopped early.
    ~HiddenContext()
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    bool fail(const char* call)
    {
        std::fprintf(stderr, "meshsheet: %s failed: %s\n", call, SDL_GetError());
        return false;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Starts inverted, with low above high, so the first point sets both ends. Every point updates all
// three axes together, so checking axis 0 alone tells whether any point was added.
struct Bounds {
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    bool empty() const { return low[0] > high[0]; }
};

// The box round the vertices a bin's indices use.
Bounds binBounds(const MeshFile& file, const IndexBin& bin)
{
    Bounds bounds;
    // Stops at the end of the index data and skips indices past vertexCount or without position
    // data. The box therefore covers only vertices that can be read.
    for (uint32_t i = 0; i < bin.indexCount; ++i) {
        size_t at = static_cast<size_t>(bin.firstIndex) + i;
        if (at >= file.indexCount)
            break;
        uint32_t vertex = file.index(at);
        const uint8_t* data = vertex < file.vertexCount ? file.attributeData(vertex, MeshFormat::POSITION_BIT) : nullptr;
        if (!data)
            continue;
        float p[3];
        // Reads three floats through memcpy, so the byte pointer need not be aligned for float.
        std::memcpy(p, data, sizeof p);
        for (int k = 0; k < 3; ++k) {
            bounds.low[k] = std::min(bounds.low[k], p[k]);
            bounds.high[k] = std::max(bounds.high[k], p[k]);
        }
    }
    return bounds;
}

// Maps view-space z from -near to -far onto clip depth -1 to 1, with w = -z. For near 1 and far 3:
// m(2,2) is -2 and m(2,3) is -3. Then z = -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3) / 3
// = 1.
Matrix4 perspective(float fovY, float aspect, float near, float far)
{
    Matrix4 m = Matrix4::zero();
    float f = 1.0f / std::tan(fovY * 0.5f);
    m(0, 0) = f / aspect;
    m(1, 1) = f;
    m(2, 2) = (far + near) / (near - far);
    m(2, 3) = 2.0f * far * near / (near - far);
    m(3, 2) = -1.0f;
    return m;
}

// A view from eye towards centre with y up (rows are the camera's axes).
Matrix4 lookAt(const Vector3& eye, const Vector3& centre)
{
    auto normalised = [](Vector3 v) {
        float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return v * (1.0f / l);
    };
    auto cross = [](const Vector3& a, const Vector3& b) {
        return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // back points from centre to eye, so the camera looks along -back, which is the -z that
    // perspective expects. Draw's fixed elevation of 0.42 keeps back off the y axis, so the cross
    // product below never vanishes.
    Vector3 back = normalised(eye - centre);
    Vector3 right = normalised(cross({0, 1, 0}, back));
    // Already unit length, because back and right are unit vectors at right angles.
    Vector3 up = cross(back, right);
    Matrix4 m;
    const Vector3 axes[3] = {right, up, back};
    for (int row = 0; row < 3; ++row) {
        m(row, 0) = axes[row].x;
        m(row, 1) = axes[row].y;
        m(row, 2) = axes[row].z;
        // The translation is minus each axis dotted with the eye, which brings the eye to the
        // origin.
        m(row, 3) = -(axes[row].x * eye.x + axes[row].y * eye.y + axes[row].z * eye.z);
    }
    return m;
}

// A 3 x 5 pixel font for the bin numbers; bit 2 of each row is the left column.
const uint8_t DIGITS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// An RGB image, top row first, that cells are pasted into.
struct Sheet {
    int width, height;
    // Three bytes per pixel, row by row; main fills it with grey 40 before any cell is pasted.
    std::vector<uint8_t> rgb;

    // Writes that fall outside the sheet are dropped, so frames and labels at the edges need no
    // checks of their own.
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }

    // The number on a dark plate at the top left of (x, y).
    void label(int x, int y, int number, int scale)
    {
        // Each digit takes 3 columns and a 1-column gap, with a 1-unit border, in units of scale.
        // For 12 at scale 2 the plate is (2 * 4 + 1) * 2 = 18 by 14 pixels. The digits start one
        // unit in from the plate's top and left.
        std::string text = std::to_string(number);
        int plateWidth = (static_cast<int>(text.size()) * 4 + 1) * scale, plateHeight = 7 * scale;
        for (int py = 0; py < plateHeight; ++py)
            for (int px = 0; px < plateWidth; ++px)
                set(x + px, y + py, 0, 0, 0);
        // to_string of a non-negative bin number gives only digit characters, so text[c] - '0'
        // indexes DIGITS in range. The mask 4 >> column tests bit 2 for column 0.
        for (size_t c = 0; c < text.size(); ++c)
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (DIGITS[text[c] - '0'][row] & (4 >> column))
                        for (int sy = 0; sy < scale; ++sy)
                            for (int sx = 0; sx < scale; ++sx)
                                set(x + (static_cast<int>(c) * 4 + 1 + column) * scale + sx, y + (1 + row) * scale + sy,
                                    255, 230, 120);
    }
};

// initiate is called once and then draw once per bin. Every draw reuses the same program, vertex
// array and square target of size pixels.
struct Renderer {
    Ref<Device> device;
    Ref<Program> program;
    Ref<Mesh> mesh;
    Ref<VertexArrayObject> vertexArray;
    Ref<Framebuffer> target;
    Ref<Texture2D> colour;
    // Null in palette mode; draw checks it to choose the textured path.
    Ref<Texture> surface;
    int size = 0;

    // An image for the bins' colour; none and a message when it does not load.
    bool loadSurface(const std::string& path)
    {
        PNGLoader png;
        JPEGLoader jpeg;
        setUnpackAlignment(1, "meshsheet"); // decoded rows are not padded
        // The loader is picked by which one accepts the path. When neither does, surface stays
        // null and the failure is reported below.
        surface = png.accepts(path) ? png.loadTexture(path) : jpeg.accepts(path) ? jpeg.loadTexture(path) : Ref<Texture>();
        // A texture of another kind is refused too, since the mipmap step below treats surface as
        // a Texture2D.
        if (!surface || surface->kind() != KindTexture2D) {
            std::fprintf(stderr, "meshsheet: %s is no PNG or JPEG picture to colour with\n", path.c_str());
            return false;
        }
        // The state is copied, changed and applied while the texture is bound. Mipmaps are then
        // generated so that the trilinear minifying filter has levels to read.
        TextureState state = surface->state();
        state.magFilter = FilterLinear;
        state.minFilter = FilterLinearMipmapLinear;
        state.wrapS = state.wrapT = WrapRepeat;
        surface->bind();
        surface->setTextureState(state);
        surface->unbind();
        static_cast<Texture2D*>(surface.get())->generateMipMaps();
        return true;
    }

    // The texture is loaded first, so a bad --texture fails before any GL object is built. The
    // vertex array is built from the program, so it comes after the program has compiled.
    bool initiate(const MeshFile& file, int pixels, const std::string& texture)
    {
        if (!texture.empty() && !loadSurface(texture))
            return false;
        size = pixels;
        device = Ref<Device>(new Device());
        program = Ref<Program>(new Program("meshsheet"));
        program->setShader(StageVertex, Ref<Shader>(new Shader("meshsheet.vert", VERTEX_SOURCE, StageVertex)));
        program->setShader(StageFragment, Ref<Shader>(new Shader("meshsheet.frag", FRAGMENT_SOURCE, StageFragment)));
        if (!program->compile()) {
            std::fprintf(stderr, "meshsheet: the preview program does not build\n");
            return false;
        }
        // Returns false without a message of its own when the mesh cannot be made.
        mesh = RAWMeshLoader::createMesh(file);
        if (!mesh)
            return false;
        vertexArray = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), mesh->vertexBuffer().get(),
                                                                       mesh->indexBuffer().get());
        colour = Ref<Texture2D>(new Texture2D());
        colour->create(size, size, FormatRGBA8888);
        // A depth attachment is needed because draw turns on depth testing.
        Ref<Texture2D> depth(new Texture2D());
        depth->create(size, size, FormatDepth24);
        target = Ref<Framebuffer>(new Framebuffer());
        target->setAttachment(AttachColor0, colour);
        target->setAttachment(AttachDepth, depth);
        // A vertex array that failed to build is reported with the same message as a framebuffer
        // that failed.
        if (!vertexArray || !target->create()) {
            std::fprintf(stderr, "meshsheet: no off-screen target\n");
            return false;
        }
        return true;
    }

    // The bin drawn into the target, read back bottom row first (RGBA).
    std::vector<uint8_t> draw(const IndexBin& bin, const Bounds& bounds, const float base[3])
    {
        Vector3 centre{(bounds.low[0] + bounds.high[0]) * 0.5f, (bounds.low[1] + bounds.high[1]) * 0.5f,
                       (bounds.low[2] + bounds.high[2]) * 0.5f};
        Vector3 extent{bounds.high[0] - bounds.low[0], bounds.high[1] - bounds.low[1], bounds.high[2] - bounds.low[2]};
        // Half the box's diagonal, at least 1e-3, so flat or single-point bins still get a camera
        // distance. An extent of (2, 2, 1) has a diagonal of 3, giving a radius of 1.5.
        float radius = std::max(0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z), 1e-3f);
        const float fov = 30.0f * 3.14159265f / 180.0f;
        // Places the bounding sphere inside the 30° view cone, with 2% margin. For radius 1.5: 1.5
        // / sin(15°) ≈ 5.80, and times 1.02 that is ≈ 5.91.
        float distance = radius / std::sin(fov * 0.5f) * 1.02f;
        const float azimuth = 0.45f, elevation = 0.42f;
        // A unit vector turned 0.45 rad to the right and 0.42 rad up from +z.
        Vector3 direction{std::sin(azimuth) * std::cos(elevation), std::sin(elevation), std::cos(azimuth) * std::cos(elevation)};
        Vector3 eye = centre + direction * distance;
        Matrix4 view = lookAt(eye, centre);
        // Near and far bracket the sphere with 10% slack. For radius 1.5 and distance 5.91 they
        // are about 4.26 and 7.56. Near never goes below 1e-3.
        Matrix4 projection = perspective(fov, 1.0f, distance - radius * 1.1f > 1e-3f ? distance - radius * 1.1f : 1e-3f,
                                         distance + radius * 1.1f);
        // The view is applied first, then the projection.
        Matrix4 viewProjection = projection * view;

        // All the state is set again on each call, so one bin's draw does not depend on what came
        // before it.
        device->setFramebuffer(target);
        const float background[4] = {0.09f, 0.1f, 0.14f, 1.0f};
        device->clearColorBuffer(0, background);
        device->clearDepthStencilBuffer(1.0f, 0);
        DepthStencilState depth;
        depth.depthTest = true;
        device->setDepthStencilState(depth);
        device->setRasterizerState(RasterizerState());
        device->setBlendState(BlendState());
        device->setProgram(program);
        device->setMatrix4(UniformModelViewProjectionMatrix, viewProjection.m);
        program->setUniform3f("baseColour", base[0], base[1], base[2]);
        program->setUniform3f("viewDirection", direction.x, direction.y, direction.z);
        // Passed as a float that the shader compares with 0.5.
        program->setUniform1f("textured", surface ? 1.0f : 0.0f);
        if (surface)
            device->setSampler("diffuse", surface);
        device->setVertexArrayObject(vertexArray);
        // Draws only the bin's slice of the shared index buffer, which is firstIndex onward for
        // indexCount indices, within its stated vertex range.
        device->drawRangeElements(static_cast<int>(bin.primitive), bin.lowestVertex, bin.highestVertex,
                                  static_cast<int>(bin.indexCount), static_cast<int>(bin.firstIndex));
        device->setVertexArrayObject(Ref<VertexArrayObject>());

        // The colour attachment read back as a texture; RGBA rows are always
        // 4-byte aligned, so the default pack alignment holds.
        std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
        // The pixels come back in GL's order, bottom row first, which paste reverses.
        colour->bind();
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        colour->unbind();
        return pixels;
    }
};

// Pastes a supersampled RGBA thumbnail (bottom row first) into the sheet,
// averaging SUPERSAMPLE x SUPERSAMPLE blocks.
void paste(Sheet& sheet, const std::vector<uint8_t>& pixels, int rendered, int left, int top)
{
    // rendered is cell * SUPERSAMPLE from main, so cell here equals --cell.
    int cell = rendered / SUPERSAMPLE;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < SUPERSAMPLE; ++sy)
                for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
                    // Flips the image: sheet row 0 reads the top rows of GL's image. With rendered
                    // 512, y = 0 reads rows 511 and 510.
                    int row = rendered - 1 - (y * SUPERSAMPLE + sy);
                    // The stride is 4 bytes, but only the first three are summed, so alpha is
                    // ignored.
                    const uint8_t* p = &pixels[(static_cast<size_t>(row) * rendered + x * SUPERSAMPLE + sx) * 4];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[k];
                }
            const int n = SUPERSAMPLE * SUPERSAMPLE;
            // Integer division truncates the average.
            sheet.set(left + x, top + y, static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                      static_cast<uint8_t>(sum[2] / n));
        }
}

// Encodes in memory first, so an encoding failure leaves no file behind. After that it fails when
// the file cannot be opened, written in full or closed.
bool writeSheet(const Sheet& sheet, const std::string& path)
{
    ImageEncoder::PNGDescription description;
    description.width = sheet.width;
    description.height = sheet.height;
    description.colorType = ImageEncoder::PNG_RGB;
    description.rows = sheet.rgb;
    std::string bytes = ImageEncoder::encodePNG(description);
    if (bytes.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, so the handle is always released.
    return std::fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    Options options;
    // Non-zero means stop: -1 (help) exits with 0, and any other value is the exit status itself.
    if (int status = parseOptions(argc, argv, options))
        return status < 0 ? 0 : status;

    // The engine's log stays closed: opening it truncates its file, and the
    // tool reports its own failures on standard error.
    std::unique_ptr<std::istream> stream = RAWMeshLoader::openStream(options.mesh);
    MeshFile file;
    if (!stream || !file.read(*stream)) {
        // Without a stream, the mesh could not be opened; otherwise the reader's own error text is
        // shown.
        std::fprintf(stderr, "meshsheet: %s: %s\n", options.mesh.c_str(), stream ? file.error.c_str() : "cannot open");
        return 1;
    }
    // Refuses files with no bins, or with no position attribute to frame and draw.
    if (file.bins.empty() || !(file.attributeMask & MeshFormat::POSITION_BIT)) {
        std::fprintf(stderr, "meshsheet: %s has no bins with positions to draw\n", options.mesh.c_str());
        return 1;
    }

    // Without --bins every bin is shown in file order. A given list keeps its order and its
    // duplicates.
    std::vector<int> shown = options.bins;
    if (shown.empty())
        for (size_t i = 0; i < file.bins.size(); ++i)
            shown.push_back(static_cast<int>(i));
    // Only the upper end is checked here, because parseBinList already refuses negative numbers.
    for (int bin : shown)
        if (bin >= static_cast<int>(file.bins.size())) {
            std::fprintf(stderr, "meshsheet: %s has no bin %d (it has %zu)\n", options.mesh.c_str(), bin, file.bins.size());
            return 1;
        }
    int count = static_cast<int>(shown.size());
    // For example, 10 bins give 4 columns and (10 + 3) / 4 = 3 rows, which makes a 1024 × 768
    // sheet at cell 256.
    int columns = options.columns > 0 ? options.columns : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    int rows = (count + columns - 1) / columns;
    Sheet sheet{columns * options.cell, rows * options.cell, {}};
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);

    // The renderer is declared inside the inner block, so it is destroyed before context while the
    // GL context is still alive.
    HiddenContext context;
    if (!context.open())
        return 1;
    int status = 0;
    {
        Renderer renderer;
        // Draws at cell * SUPERSAMPLE pixels, up to 4096 for the largest --cell.
        if (!renderer.initiate(file, options.cell * SUPERSAMPLE, options.texture))
            return 1;
        // Neighbouring bins get neighbouring hues of a soft palette.
        const float palette[6][3] = {{0.55f, 0.8f, 0.55f}, {0.9f, 0.78f, 0.45f}, {0.6f, 0.75f, 0.95f},
                                     {0.95f, 0.6f, 0.6f},  {0.8f, 0.65f, 0.95f}, {0.85f, 0.85f, 0.85f}};
        for (int i = 0; i < count; ++i) {
            // i is the position on the sheet; number is the bin's index in the file.
            int number = shown[static_cast<size_t>(i)];
            const IndexBin& bin = file.bins[static_cast<size_t>(number)];
            int left = (i % columns) * options.cell, top = (i / columns) * options.cell;
            Bounds bounds = binBounds(file, bin);
            // A bin with no readable vertices or no indices keeps the plain background, but it is
            // still framed and labelled.
            if (!bounds.empty() && bin.indexCount > 0)
                paste(sheet, renderer.draw(bin, bounds, palette[number % 6]), options.cell * SUPERSAMPLE, left, top);
            // A one-pixel frame between the cells.
            for (int k = 0; k < options.cell; ++k) {
                // Only the top and left edges of each cell are drawn, so neighbouring cells supply
                // the lines between them.
                sheet.set(left + k, top, 60, 62, 70);
                sheet.set(left, top + k, 60, 62, 70);
            }
            // The digit scale grows with the cell size: 2 for cells up to 287 pixels, and 10 at
            // 1024.
            sheet.label(left + 3, top + 3, number, std::max(2, options.cell / 96));
        }
    }
    // Written after the renderer's block has closed, because encoding and writing need no GL.
    if (!writeSheet(sheet, options.output)) {
        std::fprintf(stderr, "meshsheet: cannot write %s\n", options.output.c_str());
        status = 1;
    }
    return status;
}
