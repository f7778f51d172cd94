// Builds the demo's mesh "orn" from code: the fir with its trunk, the metal
// ornaments and star, two lines of 3D lettering, the twister bands, the piano
// ring (key tops and glow shells) and three gift boxes, one index bin each.
#include "ContentMath.h"

#include "rend/MeshFile.h"
#include "rend/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace content;

namespace {

// ---------------------------------------------------------------------------
// The scene's layout, in world units with y up.

// The ribbons of lights are wound at this radius around the tree, and the
// foliage must stay just inside it.
float ribbonRadius(float y) { return 0.01f + 0.79f * (3.5f - y) / 3.3f; }
// How far out needles may reach at a height: a little inside the ribbons,
// narrowing towards the apex.
float foliageLimit(float y)
{
    float d = ribbonRadius(y);
    return std::max(0.0f, std::max(d - 0.03f, 0.45f * d));
}

constexpr float APEX_Y = 3.5f;
constexpr float STAR_Y = 3.71f;
constexpr float MESSAGE_Y = 4.3f;
constexpr float MESSAGE_WIDTH = 3.2f;
constexpr float MESSAGE_HEIGHT = 0.45f;
constexpr int PIANO_KEYS = 14;
constexpr float KEY_INNER = 1.0f;
constexpr float KEY_OUTER = 1.45f;
constexpr int TWISTER_BANDS = 4;
constexpr int TWISTER_ROWS = 96;

// Texture regions. The pine textures hold needles in u [0, 0.75] (two
// herringbone periods of 0.375, each a twig's spray seen from one side) and
// bark in u [0.75, 1]; both tile in v.
constexpr float NEEDLE_PERIOD = 0.375f;
constexpr float BARK_U0 = 0.75f;
constexpr float BARK_U1 = 1.0f;
// The metal textures are a 2 x 4 grid of finishes; the gift textures three
// papers in columns of 0.3 and a ribbon column from 0.9.
enum MetalFinish { GOLD = 0, RED = 1, BLUE = 2, SILVER = 3, GREEN = 4, PURPLE = 5, COPPER = 6, ICE = 7 };
constexpr float PAPER_WIDTH = 0.3f;
constexpr float RIBBON_U0 = 0.9f;
constexpr float RIBBON_U1 = 1.0f;

// The cell of a metal finish, inset so that filtering stays inside it.
void metalCell(int finish, float& u0, float& v0, float& u1, float& v1)
{
    const float inset = 1.5f / 256.0f;
    int column = finish % 2, row = finish / 2;
    u0 = column * 0.5f + inset;
    u1 = (column + 1) * 0.5f - inset;
    v0 = row * 0.25f + inset;
    v1 = (row + 1) * 0.25f - inset;
}

// ---------------------------------------------------------------------------
// Geometry of one bin while it is built.

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

class BinBuilder {
public:
    uint32_t add(const Vec3& position, const Vec3& normal, Vec2 uv)
    {
        vertices.push_back({position, normalize(normal), uv});
        return static_cast<uint32_t>(vertices.size() - 1);
    }

    // Winds the triangle counter-clockwise as seen from the side its vertex
    // normals face (outward, as every generator gives them); slivers are dropped.
    void triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const Vec3& pa = vertices[a].position;
        Vec3 face = cross(vertices[b].position - pa, vertices[c].position - pa);
        if (length(face) < 1e-9f)
            return;
        Vec3 facing = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        if (dot(face, facing) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }

    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }

    // Two rings of equal size joined quad by quad.
    void joinRings(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second)
    {
        for (size_t j = 0; j + 1 < first.size(); ++j)
            quad(first[j], first[j + 1], second[j + 1], second[j]);
    }

    // A flat cap over a ring: fresh vertices with the cap's normal, so the
    // rim stays sharp, and planar texture coordinates around uvCentre.
    void cap(const std::vector<uint32_t>& ring, const Vec3& normal, Vec2 uvCentre, float uvScale)
    {
        Vec3 centre{};
        size_t count = ring.size() - 1; // the last vertex repeats the first
        for (size_t j = 0; j < count; ++j)
            centre += vertices[ring[j]].position;
        centre = centre * (1.0f / static_cast<float>(count));
        Vec3 s = perpendicular(normal), t = cross(normal, s);
        auto planar = [&](const Vec3& p) {
            Vec3 d = p - centre;
            return Vec2{uvCentre.x + dot(d, s) * uvScale, uvCentre.y + dot(d, t) * uvScale};
        };
        uint32_t middle = add(centre, normal, uvCentre);
        std::vector<uint32_t> rim;
        for (size_t j = 0; j < count; ++j) {
            Vec3 p = vertices[ring[j]].position;
            rim.push_back(add(p, normal, planar(p)));
        }
        for (size_t j = 0; j < count; ++j)
            triangle(middle, rim[j], rim[(j + 1) % count]);
    }

    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

// One cross-section of a swept tube: an ellipse (or, with few sides, a
// polygon) around centre in the plane of side and up.
struct Section {
    Vec3 centre;
    Vec3 side;
    Vec3 up;
    float halfWidth;
    float halfHeight;
    float v;
};

struct SweepStyle {
    int sides = 6;
    // u runs once round the section from u0 to u1 (a seam vertex closes it).
    float u0 = 0.0f;
    float u1 = 1.0f;
    // Angle of the first corner, from side towards up.
    float phase = 0.0f;
    bool capStart = true;
    bool capEnd = true;
    // Texture scale of the caps.
    float capScale = 1.0f;
};

std::vector<uint32_t> sectionRing(BinBuilder& bin, const Section& s, const SweepStyle& style)
{
    std::vector<uint32_t> ring;
    for (int j = 0; j <= style.sides; ++j) {
        // The seam vertex repeats the first corner's position exactly.
        float phi = style.phase + TWO_PI * static_cast<float>(j % style.sides) / static_cast<float>(style.sides);
        float c = std::cos(phi), sn = std::sin(phi);
        Vec3 offset = s.side * (c * s.halfWidth) + s.up * (sn * s.halfHeight);
        // The ellipse's normal; a collapsed axis still gives a direction.
        Vec3 normal = s.side * (c / std::max(s.halfWidth, 1e-4f)) + s.up * (sn / std::max(s.halfHeight, 1e-4f));
        float u = style.u0 + (style.u1 - style.u0) * static_cast<float>(j) / static_cast<float>(style.sides);
        ring.push_back(bin.add(s.centre + offset, normal, {u, s.v}));
    }
    return ring;
}

// A tube through the sections, closed at its ends unless told otherwise.
void sweep(BinBuilder& bin, const std::vector<Section>& sections, const SweepStyle& style)
{
    std::vector<std::vector<uint32_t>> rings;
    for (const Section& s : sections)
        rings.push_back(sectionRing(bin, s, style));
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        bin.joinRings(rings[i], rings[i + 1]);
    Vec2 middle{(style.u0 + style.u1) * 0.5f, sections.front().v};
    if (style.capStart)
        bin.cap(rings.front(), normalize(sections[0].centre - sections[1].centre), middle, style.capScale);
    if (style.capEnd) {
        size_t n = sections.size();
        middle.y = sections.back().v;
        bin.cap(rings.back(), normalize(sections[n - 1].centre - sections[n - 2].centre), middle, style.capScale);
    }
}

// Sections along a polyline: each faces along the local direction, its side
// lying in the plane whose normal is planeNormal (or horizontal when that is
// the path's own direction). v is the arc length times vScale.
std::vector<Section> sectionsAlong(const std::vector<Vec3>& path, const std::vector<float>& halfWidths,
                                   const std::vector<float>& halfHeights, Vec3 planeNormal, float vScale)
{
    std::vector<Section> sections;
    float travelled = 0.0f;
    for (size_t i = 0; i < path.size(); ++i) {
        Vec3 ahead = path[std::min(i + 1, path.size() - 1)] - path[i];
        Vec3 behind = path[i] - path[i > 0 ? i - 1 : 0];
        Vec3 direction = normalize(normalize(ahead) + normalize(behind));
        if (i > 0)
            travelled += length(behind);
        Vec3 side = normalize(cross(planeNormal, direction));
        if (length(side) < 0.5f)
            side = perpendicular(direction);
        Vec3 up = normalize(cross(direction, side));
        sections.push_back({path[i], side, up, halfWidths[i], halfHeights[i], travelled * vScale});
    }
    return sections;
}

// A surface of revolution about the y axis from a profile of (radius, height)
// pairs, bottom to top; u runs round from u0 to u1 in `repeats` strips
// (seams between them), v is vOffset + the height times vScale.
void lathe(BinBuilder& bin, const std::vector<Vec2>& profile, int segments, float u0, float u1, int repeats,
           float vScale, const Vec3& origin = {}, float vOffset = 0.0f)
{
    int perStrip = segments / repeats;
    for (int strip = 0; strip < repeats; ++strip) {
        std::vector<std::vector<uint32_t>> rings;
        for (size_t i = 0; i < profile.size(); ++i) {
            // The profile's slope tilts the normal.
            Vec2 a = profile[i > 0 ? i - 1 : 0], b = profile[std::min(i + 1, profile.size() - 1)];
            float dr = b.x - a.x, dy = b.y - a.y;
            std::vector<uint32_t> ring;
            for (int j = 0; j <= perStrip; ++j) {
                float angle = TWO_PI * static_cast<float>((strip * perStrip + j) % segments) / static_cast<float>(segments);
                Vec3 radial{std::cos(angle), 0.0f, -std::sin(angle)};
                Vec3 normal = normalize(radial * dy + Vec3{0.0f, -dr, 0.0f});
                if (length(normal) < 0.5f)
                    normal = radial;
                Vec3 p = origin + radial * profile[i].x + Vec3{0.0f, profile[i].y, 0.0f};
                float u = u0 + (u1 - u0) * static_cast<float>(j) / static_cast<float>(perStrip);
                ring.push_back(bin.add(p, normal, {u, vOffset + profile[i].y * vScale}));
            }
            rings.push_back(ring);
        }
        for (size_t i = 0; i + 1 < rings.size(); ++i)
            bin.joinRings(rings[i], rings[i + 1]);
    }
}

// A texture rectangle.
struct UVRect {
    float u0, v0, u1, v1;
};

// A disc cap of a lathe's end, facing down (-y) or up (+y), the texture
// rectangle laid over it.
void latheCap(BinBuilder& bin, float radius, float y, int segments, bool facingUp, const UVRect& uv,
              const Vec3& origin = {})
{
    Vec3 normal{0.0f, facingUp ? 1.0f : -1.0f, 0.0f};
    float um = (uv.u0 + uv.u1) * 0.5f, vm = (uv.v0 + uv.v1) * 0.5f;
    float su = (uv.u1 - uv.u0) * 0.5f, sv = (uv.v1 - uv.v0) * 0.5f;
    uint32_t middle = bin.add(origin + Vec3{0.0f, y, 0.0f}, normal, {um, vm});
    std::vector<uint32_t> rim;
    for (int j = 0; j < segments; ++j) {
        float angle = TWO_PI * static_cast<float>(j) / static_cast<float>(segments);
        float c = std::cos(angle), s = std::sin(angle);
        rim.push_back(bin.add(origin + Vec3{c * radius, y, -s * radius}, normal, {um + c * su, vm + s * sv}));
    }
    for (int j = 0; j < segments; ++j)
        bin.triangle(middle, rim[static_cast<size_t>(j)], rim[static_cast<size_t>((j + 1) % segments)]);
}

// An upright cylinder with both ends closed, its side and caps each
// covering the texture rectangle.
void closedCylinder(BinBuilder& bin, float radius, float bottom, float top, int segments, const UVRect& uv,
                    const Vec3& axis)
{
    float vScale = (uv.v1 - uv.v0) / (top - bottom);
    lathe(bin, {{radius, bottom}, {radius, top}}, segments, uv.u0, uv.u1, 1, vScale, axis, uv.v0 - bottom * vScale);
    latheCap(bin, radius, bottom, segments, false, uv, axis);
    latheCap(bin, radius, top, segments, true, uv, axis);
}

// A sphere (squashed by the y scale) with u round it and v from pole to pole
// inside a texture cell.
void sphere(BinBuilder& bin, const Vec3& centre, float radius, float yScale, int segments, int rings, float u0,
            float v0, float u1, float v1)
{
    std::vector<std::vector<uint32_t>> rows;
    for (int i = 0; i <= rings; ++i) {
        float theta = PI * static_cast<float>(i) / static_cast<float>(rings); // 0 at the bottom pole
        float y = -std::cos(theta), r = std::sin(theta);
        std::vector<uint32_t> row;
        for (int j = 0; j <= segments; ++j) {
            float angle = TWO_PI * static_cast<float>(j % segments) / static_cast<float>(segments);
            Vec3 unit{r * std::cos(angle), y, -r * std::sin(angle)};
            Vec3 p = centre + Vec3{unit.x * radius, unit.y * radius * yScale, unit.z * radius};
            Vec3 normal = normalize(Vec3{unit.x * yScale, unit.y, unit.z * yScale});
            float u = u0 + (u1 - u0) * static_cast<float>(j) / static_cast<float>(segments);
            float v = v0 + (v1 - v0) * static_cast<float>(i) / static_cast<float>(rings);
            row.push_back(bin.add(p, normal, {u, v}));
        }
        rows.push_back(row);
    }
    for (int i = 0; i < rings; ++i)
        bin.joinRings(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(i + 1)]);
}

// ---------------------------------------------------------------------------
// The fir: a plan of branches shared by the foliage and the ornaments.

struct Branch {
    Vec3 root;
    Vec3 direction; // unit, horizontal (or up for the leader)
    float length;
    float drop;     // how far the tip hangs below a straight line
    float bend;     // sideways sweep of the tip
    float scale;    // 1 for the longest branches
    bool leader;

    Vec3 side() const { return leader ? Vec3{1, 0, 0} : normalize(cross(Vec3{0, 1, 0}, direction)); }
    Vec3 at(float t) const
    {
        return root + direction * (length * t) + Vec3{0.0f, -drop * t * t, 0.0f} + side() * (bend * t * t);
    }
};

struct TreePlan {
    std::vector<Branch> branches;
    // Ornament anchors: a point on a branch and the bauble's size and finish.
    struct Anchor {
        Vec3 point;
        float radius;
        int finish;
    };
    std::vector<Anchor> baubles;
};

constexpr int TIERS = 15;
constexpr float LOWEST_TIP = 0.2f;
constexpr float HIGHEST_TIP = 3.2f;

TreePlan planTree()
{
    TreePlan plan;
    Random random(0x0F1Bu);
    for (int tier = 0; tier < TIERS; ++tier) {
        // Tiers crowd closer towards the top, as on a young fir.
        float s = static_cast<float>(tier) / static_cast<float>(TIERS - 1);
        float tipY = LOWEST_TIP + (HIGHEST_TIP - LOWEST_TIP) * (1.0f - std::pow(1.0f - s, 1.2f));
        float reach = foliageLimit(tipY);
        float scale = reach / foliageLimit(LOWEST_TIP);
        int count = static_cast<int>(std::lround(7.0f + 13.0f * scale));
        float turn = static_cast<float>(tier) * 2.39996f; // golden angle between tiers
        for (int b = 0; b < count; ++b) {
            float angle = turn + TWO_PI * (static_cast<float>(b) + random.range(-0.25f, 0.25f)) / static_cast<float>(count);
            Branch branch;
            branch.direction = {std::cos(angle), 0.0f, -std::sin(angle)};
            float lengthFactor = random.range(0.86f, 1.0f);
            branch.drop = (0.34f * reach + 0.05f) * random.range(0.8f, 1.15f);
            branch.root = branch.direction * 0.03f + Vec3{0.0f, tipY + branch.drop, 0.0f};
            branch.length = (reach - 0.035f) * lengthFactor;
            branch.bend = random.range(-0.08f, 0.08f) * reach;
            branch.scale = std::max(scale, 0.3f);
            branch.leader = false;
            plan.branches.push_back(branch);
            // Baubles hang from about a third of the branches of the middle tiers.
            if (tier >= 1 && tier <= TIERS - 3 && random.next() < 0.36f) {
                float radius = 0.036f + 0.036f * scale + random.range(-0.004f, 0.006f);
                plan.baubles.push_back({branch.at(0.7f), radius, 1 + random.below(7)});
            }
        }
    }
    Branch leader;
    leader.root = {0.0f, HIGHEST_TIP - 0.12f, 0.0f};
    leader.direction = {0.0f, 1.0f, 0.0f};
    leader.length = APEX_Y - 0.08f - leader.root.y;
    leader.drop = 0.0f;
    leader.bend = 0.0f;
    leader.scale = 0.3f;
    leader.leader = true;
    plan.branches.push_back(leader);
    return plan;
}

// Pulls a point inward (about the trunk) until it is inside the foliage limit.
Vec3 insideFoliage(Vec3 p)
{
    float limit = foliageLimit(p.y);
    float r = std::hypot(p.x, p.z);
    if (r > limit && r > 0.0f) {
        p.x *= limit / r;
        p.z *= limit / r;
    }
    return p;
}

void addTwig(BinBuilder& bin, const Vec3& start, const Vec3& direction, float twigLength, float halfWidth, float droop)
{
    std::vector<Vec3> path;
    const float stations[] = {0.0f, 0.45f, 1.0f};
    const float widths[] = {0.8f, 1.0f, 0.35f};
    std::vector<float> halfWidths, halfHeights;
    for (int i = 0; i < 3; ++i) {
        float u = stations[i];
        Vec3 centre = insideFoliage(start + direction * (twigLength * u) + Vec3{0.0f, -droop * twigLength * u * u, 0.0f});
        path.push_back(centre);
        // Near the apex the spray narrows so that it fits inside the foliage.
        float room = foliageLimit(centre.y) - std::hypot(centre.x, centre.z);
        halfWidths.push_back(std::max(std::min(halfWidth * widths[i], room), 0.25f * halfWidth * widths[i]));
        halfHeights.push_back(0.0065f * widths[i] + 0.002f);
    }
    // The spray lies in the plane of the twig and the horizontal across it.
    Vec3 across = normalize(cross(direction, Vec3{0, 1, 0}));
    if (length(across) < 0.5f)
        across = Vec3{1, 0, 0};
    Vec3 planeNormal = normalize(cross(across, direction));
    if (planeNormal.y < 0.0f)
        planeNormal = -planeNormal;
    // Sections whose side lies across the twig: the plane normal for
    // sectionsAlong is the spray's normal.
    std::vector<Section> sections = sectionsAlong(path, halfWidths, halfHeights, planeNormal, 2.2f);
    SweepStyle style;
    style.sides = 4;
    style.u0 = 0.0f;
    style.u1 = 2.0f * NEEDLE_PERIOD;
    style.capScale = 2.0f;
    sweep(bin, sections, style);
}

void addBranch(BinBuilder& bin, const Branch& branch, Random& random)
{
    // The woody spine.
    const int segments = 8;
    std::vector<Vec3> path;
    std::vector<float> radii;
    for (int i = 0; i <= segments; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(segments);
        path.push_back(insideFoliage(branch.at(t)));
        radii.push_back((0.011f * (1.0f - 0.75f * t) + 0.002f) * std::sqrt(branch.scale));
    }
    SweepStyle spineStyle;
    spineStyle.sides = 4;
    spineStyle.u0 = BARK_U0;
    spineStyle.u1 = BARK_U1;
    spineStyle.capScale = 1.0f;
    sweep(bin, sectionsAlong(path, radii, radii, Vec3{0, 1, 0}, 1.5f), spineStyle);

    // Side twigs, left and right in turn, longest a third of the way out.
    int perSide = std::clamp(static_cast<int>(std::lround(3.5f + 6.0f * branch.scale)), 3, 9);
    float twigHalfWidth = 0.03f * std::sqrt(branch.scale);
    // Small branches carry relatively longer twigs, so the top stays full.
    float spray = (0.26f + 0.22f * (1.0f - branch.scale)) * branch.length + 0.012f;
    for (int j = 0; j < perSide; ++j) {
        for (int sideSign = -1; sideSign <= 1; sideSign += 2) {
            float t = (static_cast<float>(j) + (sideSign > 0 ? 0.5f : 0.0f) + 0.6f) / (static_cast<float>(perSide) + 0.6f);
            t = std::min(t, 0.97f);
            Vec3 at = branch.at(t);
            Vec3 along = normalize(branch.at(std::min(t + 0.02f, 1.0f)) - branch.at(std::max(t - 0.02f, 0.0f)));
            Vec3 outward;
            if (branch.leader) {
                float around = static_cast<float>(j * 2 + (sideSign > 0 ? 1 : 0)) * 2.39996f;
                outward = Vec3{std::cos(around), 0.0f, -std::sin(around)};
            } else {
                outward = branch.side() * static_cast<float>(sideSign);
            }
            float sweepAngle = branch.leader ? 0.55f : 0.95f + random.range(-0.12f, 0.12f);
            Vec3 direction = normalize(along * std::cos(sweepAngle) + outward * std::sin(sweepAngle));
            float profile = std::pow(std::sin(PI * (0.22f + 0.78f * t)), 0.7f) * (1.0f - 0.3f * t) + 0.12f;
            float twigLength = spray * profile * random.range(0.85f, 1.1f);
            if (branch.leader)
                twigLength = 0.09f * (1.0f - t) + 0.02f;
            addTwig(bin, at, direction, twigLength, twigHalfWidth, branch.leader ? 0.1f : 0.45f);
        }
    }
    // The branch's own end twig carries the spray on past the spine.
    Vec3 tipAlong = normalize(branch.at(1.0f) - branch.at(0.92f));
    addTwig(bin, branch.at(0.95f), tipAlong, branch.leader ? 0.05f : 0.09f * branch.scale + 0.03f, twigHalfWidth,
            branch.leader ? 0.0f : 0.3f);
}

void buildFir(BinBuilder& bin, const TreePlan& plan)
{
    // Trunk: flared at the ground, tapering to a point inside the apex.
    std::vector<Vec2> trunk;
    for (int i = 0; i <= 20; ++i) {
        float y = -0.02f + (APEX_Y - 0.05f + 0.02f) * static_cast<float>(i) / 20.0f;
        float h = std::clamp(y / (APEX_Y - 0.05f), 0.0f, 1.0f);
        float radius = 0.07f * std::pow(1.0f - h, 0.9f) + 0.004f + 0.035f * std::exp(-std::max(y, 0.0f) / 0.06f);
        trunk.push_back({radius, y});
    }
    lathe(bin, trunk, 14, BARK_U0, BARK_U1, 1, 1.6f);
    // Bark and needles tile in v, so caps may take any v.
    const UVRect bark{BARK_U0, 0.0f, BARK_U1, 1.0f}, needles{0.0f, 0.0f, NEEDLE_PERIOD, 1.0f};
    latheCap(bin, trunk.front().x, trunk.front().y, 14, false, bark);
    latheCap(bin, trunk.back().x, trunk.back().y, 14, true, bark);

    // A dark inner cone of needles so that the sky does not show through.
    std::vector<Vec2> core;
    for (int i = 0; i <= 16; ++i) {
        float y = 0.34f + (APEX_Y - 0.2f - 0.34f) * static_cast<float>(i) / 16.0f;
        core.push_back({0.5f * foliageLimit(y) + 0.004f, y});
    }
    lathe(bin, core, 32, 0.0f, NEEDLE_PERIOD, 8, 2.0f);
    latheCap(bin, core.front().x, core.front().y, 32, false, needles);
    latheCap(bin, core.back().x, core.back().y, 32, true, needles);

    Random random(0x7EEDu);
    for (const Branch& branch : plan.branches)
        addBranch(bin, branch, random);
    // Twig edges stick out of their clamped centre lines: keep every vertex
    // inside (coincident vertices move alike, so the surfaces stay closed).
    for (Vertex& vertex : bin.vertices)
        vertex.position = insideFoliage(vertex.position);
}

// ---------------------------------------------------------------------------
// Metal: baubles with caps and hooks, and the star with its stem.

void addBauble(BinBuilder& bin, const TreePlan::Anchor& anchor)
{
    const float hook = 0.03f;
    // Hang below the anchor, pulled in so the bauble stays by the foliage.
    Vec3 centre = anchor.point - Vec3{0.0f, hook + anchor.radius, 0.0f};
    float r = std::hypot(centre.x, centre.z);
    float allowed = std::max(0.05f, foliageLimit(centre.y) - 0.45f * anchor.radius);
    if (r > allowed) {
        centre.x *= allowed / r;
        centre.z *= allowed / r;
    }
    float u0, v0, u1, v1;
    metalCell(anchor.finish, u0, v0, u1, v1);
    sphere(bin, centre, anchor.radius, 1.0f, 14, 9, u0, v0, u1, v1);

    // Cap and wire in silver.
    metalCell(SILVER, u0, v0, u1, v1);
    float capRadius = anchor.radius * 0.32f;
    float capBottom = centre.y + anchor.radius * 0.93f, capTop = capBottom + anchor.radius * 0.28f;
    Vec3 axis{centre.x, 0.0f, centre.z};
    closedCylinder(bin, capRadius, capBottom, capTop, 8, {u0, v0, u1, v1}, axis);
    closedCylinder(bin, 0.0022f, capTop - 0.001f, anchor.point.y + 0.004f, 4, {u0, v0, u1, v1}, axis);
}

void addStar(BinBuilder& bin)
{
    const Vec3 centre{0.0f, STAR_Y, 0.0f};
    const float outer = 0.2f, inner = 0.085f, depth = 0.055f, rim = 0.012f;
    float u0, v0, u1, v1;
    metalCell(GOLD, u0, v0, u1, v1);
    auto uvOf = [&](const Vec3& p) {
        return Vec2{u0 + (u1 - u0) * (0.5f + (p.x - centre.x) / (2.2f * outer)),
                    v0 + (v1 - v0) * (0.5f + (p.y - centre.y) / (2.2f * outer))};
    };
    // The outline: ten corners, a point straight up.
    Vec3 outline[10];
    for (int i = 0; i < 10; ++i) {
        float angle = PI * 0.5f + PI * static_cast<float>(i) / 5.0f;
        float radius = i % 2 == 0 ? outer : inner;
        outline[i] = centre + Vec3{std::cos(angle) * radius, std::sin(angle) * radius, 0.0f};
    }
    // Front and back: faceted pyramids rising from a thin rim.
    for (int face = -1; face <= 1; face += 2) {
        Vec3 apex = centre + Vec3{0.0f, 0.0f, depth * static_cast<float>(face)};
        for (int i = 0; i < 10; ++i) {
            Vec3 a = outline[i] + Vec3{0, 0, rim * static_cast<float>(face)};
            Vec3 b = outline[(i + 1) % 10] + Vec3{0, 0, rim * static_cast<float>(face)};
            Vec3 normal = normalize(cross(a - apex, b - apex));
            if (normal.z * static_cast<float>(face) < 0.0f)
                normal = -normal;
            bin.triangle(bin.add(apex, normal, uvOf(apex)), bin.add(a, normal, uvOf(a)), bin.add(b, normal, uvOf(b)));
        }
    }
    // The rim between the faces.
    for (int i = 0; i < 10; ++i) {
        Vec3 a = outline[i], b = outline[(i + 1) % 10];
        Vec3 normal = normalize(cross(b - a, Vec3{0, 0, 1}));
        if (dot(normal, (a + b) * 0.5f - centre) < 0.0f)
            normal = -normal;
        Vec3 front{0, 0, rim}, back{0, 0, -rim};
        bin.quad(bin.add(a + front, normal, uvOf(a)), bin.add(b + front, normal, uvOf(b)),
                 bin.add(b + back, normal, uvOf(b)), bin.add(a + back, normal, uvOf(a)));
    }
    // A short stem down into the apex.
    closedCylinder(bin, 0.016f, APEX_Y - 0.08f, STAR_Y - inner * 0.9f, 8, {u0, v0, u1, v1}, Vec3{});
}

void buildMetal(BinBuilder& bin, const TreePlan& plan)
{
    for (const TreePlan::Anchor& anchor : plan.baubles)
        addBauble(bin, anchor);
    addStar(bin);
}

// ---------------------------------------------------------------------------
// Lettering: a stroke font on a grid 3 wide and 6 tall (y up, baseline 0).
// A stroke is a list of points "x y" and arcs "arc cx cy rx ry from to"
// (degrees, counter-clockwise when to > from), separated by commas; strokes
// are separated by semicolons.

struct Glyph {
    char letter;
    const char* strokes;
};

const Glyph FONT[] = {
    {'A', "0 0, 1.5 6, 3 0; 0.55 2.2, 2.45 2.2"},
    {'B', "0 3.1, 0 6, 1.6 6, arc 1.6 4.55 1.25 1.45 90 -90, 0 3.1, 1.8 3.1, arc 1.8 1.55 1.2 1.55 90 -90, 0 0, 0 3.1"},
    {'C', "arc 1.5 3 1.5 3 45 315"},
    {'D', "0 0, 0 6, 1.2 6, arc 1.2 3 1.8 3 90 -90, 0 0"},
    {'E', "3 6, 0 6, 0 0, 3 0; 0 3.1, 2.3 3.1"},
    {'F', "3 6, 0 6, 0 0; 0 3.1, 2.3 3.1"},
    {'G', "arc 1.5 3 1.5 3 45 360, 1.6 3"},
    {'H', "0 0, 0 6; 3 0, 3 6; 0 3.1, 3 3.1"},
    {'I', "1.5 0, 1.5 6; 0.5 6, 2.5 6; 0.5 0, 2.5 0"},
    {'J', "3 6, 3 1.5, arc 1.5 1.5 1.5 1.5 0 -180"},
    {'K', "0 0, 0 6; 3 6, 0 2.1; 1.05 3.2, 3 0"},
    {'L', "0 6, 0 0, 3 0"},
    {'M', "0 0, 0 6, 1.5 2.4, 3 6, 3 0"},
    {'N', "0 0, 0 6, 3 0, 3 6"},
    {'O', "arc 1.5 3 1.5 3 90 450"},
    {'P', "0 0, 0 6, 1.6 6, arc 1.6 4.45 1.4 1.55 90 -90, 0 2.9"},
    {'Q', "arc 1.5 3 1.5 3 90 450; 1.7 1.3, 3.1 -0.2"},
    {'R', "0 0, 0 6, 1.6 6, arc 1.6 4.45 1.4 1.55 90 -90, 0 2.9; 1.4 2.9, 3 0"},
    {'S', "arc 1.5 4.5 1.45 1.5 15 270, arc 1.5 1.5 1.5 1.5 90 -165"},
    {'T', "0 6, 3 6; 1.5 6, 1.5 0"},
    {'U', "0 6, 0 1.5, arc 1.5 1.5 1.5 1.5 180 360, 3 6"},
    {'V', "0 6, 1.5 0, 3 6"},
    {'W', "0 6, 0.7 0, 1.5 4.2, 2.3 0, 3 6"},
    {'X', "0 6, 3 0; 0 0, 3 6"},
    {'Y', "0 6, 1.5 3; 3 6, 1.5 3, 1.5 0"},
    {'Z', "0 6, 3 6, 0 0, 3 0"},
    {'\'', "1.5 6, 1.3 4.7"},
    {'!', "1.5 6, 1.5 1.9; 1.5 0.45, 1.5 0"},
};
constexpr float GLYPH_WIDTH = 3.0f;
constexpr float GLYPH_HEIGHT = 6.0f;
constexpr float LETTER_ADVANCE = 3.8f;
constexpr float SPACE_ADVANCE = 2.0f;
constexpr float APOSTROPHE_ADVANCE = 1.6f;

using Stroke = std::vector<Vec2>;

std::vector<Stroke> parseGlyph(const char* text)
{
    std::vector<Stroke> strokes(1);
    std::string source(text);
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find_first_of(",;", at);
        std::string item = source.substr(at, end == std::string::npos ? std::string::npos : end - at);
        float cx, cy, rx, ry, from, to;
        float x, y;
        if (std::sscanf(item.c_str(), " arc %f %f %f %f %f %f", &cx, &cy, &rx, &ry, &from, &to) == 6) {
            int steps = std::max(6, static_cast<int>(std::fabs(to - from) / 12.0f));
            for (int i = 0; i <= steps; ++i) {
                float a = (from + (to - from) * static_cast<float>(i) / static_cast<float>(steps)) * PI / 180.0f;
                strokes.back().push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
            }
        } else if (std::sscanf(item.c_str(), " %f %f", &x, &y) == 2) {
            strokes.back().push_back({x, y});
        }
        if (end == std::string::npos)
            break;
        if (source[end] == ';')
            strokes.emplace_back();
        at = end + 1;
    }
    // Consecutive duplicates (an arc starting where a line ended) add nothing.
    for (Stroke& stroke : strokes) {
        Stroke cleaned;
        for (const Vec2& p : stroke)
            if (cleaned.empty() || std::hypot(p.x - cleaned.back().x, p.y - cleaned.back().y) > 1e-3f)
                cleaned.push_back(p);
        stroke = cleaned;
    }
    return strokes;
}

const Glyph* findGlyph(char letter)
{
    for (const Glyph& glyph : FONT)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

float advanceOf(char letter)
{
    if (letter == ' ')
        return SPACE_ADVANCE;
    if (letter == '\'')
        return APOSTROPHE_ADVANCE;
    return LETTER_ADVANCE;
}

// Splits a stroke where it turns sharply, so that each piece can be swept as
// a smooth tube.
std::vector<Stroke> smoothPieces(const Stroke& stroke, bool& closedLoop)
{
    closedLoop = false;
    std::vector<Stroke> pieces(1, Stroke{stroke.front()});
    for (size_t i = 1; i < stroke.size(); ++i) {
        pieces.back().push_back(stroke[i]);
        if (i + 1 < stroke.size()) {
            Vec2 a{stroke[i].x - stroke[i - 1].x, stroke[i].y - stroke[i - 1].y};
            Vec2 b{stroke[i + 1].x - stroke[i].x, stroke[i + 1].y - stroke[i].y};
            float cosine = (a.x * b.x + a.y * b.y) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
            if (cosine < 0.5f)
                pieces.push_back(Stroke{stroke[i]});
        }
    }
    const Vec2& first = stroke.front();
    const Vec2& last = stroke.back();
    if (pieces.size() == 1 && std::hypot(first.x - last.x, first.y - last.y) < 1e-3f)
        closedLoop = true;
    return pieces;
}

// One line of lettering centred at (0, y, 0), facing +z.
void buildMessage(BinBuilder& bin, const std::string& text)
{
    float total = 0.0f;
    for (size_t i = 0; i < text.size(); ++i)
        total += i + 1 < text.size() ? advanceOf(text[i]) : GLYPH_WIDTH;
    const float strokeHalf = 0.023f, strokeDepth = 0.032f;
    // Glyph units to world: the height is fixed, the width condensed to fit.
    float scaleY = (MESSAGE_HEIGHT - 2.0f * strokeHalf) / GLYPH_HEIGHT;
    float scaleX = (MESSAGE_WIDTH - 2.0f * strokeHalf) / total;
    float penX = -0.5f * total;
    for (char letter : text) {
        const Glyph* glyph = findGlyph(letter);
        if (glyph) {
            for (const Stroke& stroke : parseGlyph(glyph->strokes)) {
                if (stroke.size() < 2)
                    continue;
                bool closedLoop = false;
                for (const Stroke& piece : smoothPieces(stroke, closedLoop)) {
                    std::vector<Vec3> path;
                    for (const Vec2& p : piece)
                        path.push_back({(penX + p.x) * scaleX, MESSAGE_Y + (p.y - GLYPH_HEIGHT * 0.5f) * scaleY, 0.0f});
                    std::vector<float> halfWidths(path.size(), strokeHalf), halfDepths(path.size(), strokeDepth);
                    std::vector<Section> sections = sectionsAlong(path, halfWidths, halfDepths, Vec3{0, 0, 1}, 1.0f);
                    if (closedLoop) {
                        // Both ends of a loop meet: one shared direction.
                        Section& head = sections.front();
                        Section& tail = sections.back();
                        Vec3 direction = normalize(normalize(path[1] - path[0]) + normalize(path.back() - path[path.size() - 2]));
                        head.side = tail.side = normalize(cross(Vec3{0, 0, 1}, direction));
                        head.up = tail.up = Vec3{0, 0, 1};
                    }
                    // u runs along the line of text, v round the stroke.
                    SweepStyle style;
                    style.sides = 8;
                    style.capStart = style.capEnd = !closedLoop;
                    style.capScale = 0.0f;
                    std::vector<std::vector<uint32_t>> rings;
                    for (Section& s : sections) {
                        float u = s.centre.x / MESSAGE_WIDTH + 0.5f;
                        style.u0 = 0.0f;
                        style.u1 = 1.0f;
                        std::vector<uint32_t> ring = sectionRing(bin, s, style);
                        // Turn the ring's (u round, v along) into (u along the line, v round).
                        for (size_t j = 0; j < ring.size(); ++j) {
                            Vertex& vertex = bin.vertices[ring[j]];
                            vertex.uv = {u, static_cast<float>(j) / static_cast<float>(style.sides)};
                        }
                        rings.push_back(ring);
                    }
                    for (size_t i = 0; i + 1 < rings.size(); ++i)
                        bin.joinRings(rings[i], rings[i + 1]);
                    if (!closedLoop) {
                        Vec2 startUV{sections.front().centre.x / MESSAGE_WIDTH + 0.5f, 0.5f};
                        Vec2 endUV{sections.back().centre.x / MESSAGE_WIDTH + 0.5f, 0.5f};
                        bin.cap(rings.front(), normalize(path[0] - path[1]), startUV, 0.0f);
                        bin.cap(rings.back(), normalize(path.back() - path[path.size() - 2]), endUV, 0.0f);
                    }
                }
            }
        }
        penX += advanceOf(letter);
    }
}

// ---------------------------------------------------------------------------
// The twister: four thin closed bands; the vertex program twists them.

void buildTwister(BinBuilder& bin)
{
    const float halfDepth = 0.02f;
    for (int band = 0; band < TWISTER_BANDS; ++band) {
        // u stays inside [band, band + 1) so that floor(u) names the band.
        auto uOf = [band](float x) { return static_cast<float>(band) + (x + 0.5f) * 0.998f; };
        struct Face {
            Vec3 normal;
            float x0, z0, x1, z1;
        };
        const Face faces[] = {
            {{0, 0, 1}, -0.5f, halfDepth, 0.5f, halfDepth},    // front
            {{1, 0, 0}, 0.5f, halfDepth, 0.5f, -halfDepth},    // right edge
            {{0, 0, -1}, 0.5f, -halfDepth, -0.5f, -halfDepth}, // back
            {{-1, 0, 0}, -0.5f, -halfDepth, -0.5f, halfDepth}, // left edge
        };
        for (const Face& face : faces) {
            std::vector<uint32_t> left, right;
            for (int row = 0; row <= TWISTER_ROWS; ++row) {
                float y = static_cast<float>(row) / static_cast<float>(TWISTER_ROWS);
                left.push_back(bin.add({face.x0, y, face.z0}, face.normal, {uOf(face.x0), y}));
                right.push_back(bin.add({face.x1, y, face.z1}, face.normal, {uOf(face.x1), y}));
            }
            for (int row = 0; row < TWISTER_ROWS; ++row)
                bin.quad(left[static_cast<size_t>(row)], right[static_cast<size_t>(row)],
                         right[static_cast<size_t>(row + 1)], left[static_cast<size_t>(row + 1)]);
        }
        for (float y : {0.0f, 1.0f}) {
            Vec3 normal{0, y > 0.5f ? 1.0f : -1.0f, 0};
            bin.quad(bin.add({-0.5f, y, halfDepth}, normal, {uOf(-0.5f), y}),
                     bin.add({0.5f, y, halfDepth}, normal, {uOf(0.5f), y}),
                     bin.add({0.5f, y, -halfDepth}, normal, {uOf(0.5f), y}),
                     bin.add({-0.5f, y, -halfDepth}, normal, {uOf(-0.5f), y}));
        }
    }
}

// ---------------------------------------------------------------------------
// The piano ring: key k is centred at angle k x 2 pi / 14, measured from +x
// towards -z (counter-clockwise seen from above).

constexpr float KEY_FILL = 0.8f; // share of its sector a key covers

// A closed ring sector: inner and outer arcs, bottom and top, with texture
// coordinates from the given functions of (across 0..1, out 0..1, up 0..1).
template <class TopUV, class SideUV>
void ringSector(BinBuilder& bin, float centreAngle, float halfAngle, float inner, float outer, float bottom, float top,
                int arcSteps, TopUV topUV, SideUV sideUV)
{
    auto point = [&](float across, float radius, float y) {
        float a = centreAngle + halfAngle * (2.0f * across - 1.0f);
        return Vec3{std::cos(a) * radius, y, -std::sin(a) * radius};
    };
    auto radial = [&](float across) {
        float a = centreAngle + halfAngle * (2.0f * across - 1.0f);
        return Vec3{std::cos(a), 0.0f, -std::sin(a)};
    };
    // Top and bottom faces.
    for (int face = 0; face < 2; ++face) {
        float y = face == 0 ? top : bottom;
        Vec3 normal{0.0f, face == 0 ? 1.0f : -1.0f, 0.0f};
        std::vector<uint32_t> innerRow, outerRow;
        for (int i = 0; i <= arcSteps; ++i) {
            float across = static_cast<float>(i) / static_cast<float>(arcSteps);
            innerRow.push_back(bin.add(point(across, inner, y), normal, topUV(across, 0.0f, face == 0)));
            outerRow.push_back(bin.add(point(across, outer, y), normal, topUV(across, 1.0f, face == 0)));
        }
        bin.joinRings(innerRow, outerRow);
    }
    // Inner and outer walls.
    for (int wall = 0; wall < 2; ++wall) {
        float radius = wall == 0 ? inner : outer;
        std::vector<uint32_t> low, high;
        for (int i = 0; i <= arcSteps; ++i) {
            float across = static_cast<float>(i) / static_cast<float>(arcSteps);
            Vec3 normal = radial(across) * (wall == 0 ? -1.0f : 1.0f);
            low.push_back(bin.add(point(across, radius, bottom), normal, sideUV(across, 0.0f)));
            high.push_back(bin.add(point(across, radius, top), normal, sideUV(across, 1.0f)));
        }
        bin.joinRings(low, high);
    }
    // The two end walls.
    for (int end = 0; end < 2; ++end) {
        float across = static_cast<float>(end);
        float a = centreAngle + halfAngle * (2.0f * across - 1.0f);
        Vec3 tangent{-std::sin(a), 0.0f, -std::cos(a)}; // direction of growing angle
        Vec3 normal = tangent * (end == 0 ? -1.0f : 1.0f);
        bin.quad(bin.add(point(across, inner, bottom), normal, sideUV(across, 0.0f)),
                 bin.add(point(across, outer, bottom), normal, sideUV(across, 0.0f)),
                 bin.add(point(across, outer, top), normal, sideUV(across, 1.0f)),
                 bin.add(point(across, inner, top), normal, sideUV(across, 1.0f)));
    }
}

void buildKeyTop(BinBuilder& bin, int key)
{
    float centre = TWO_PI * static_cast<float>(key) / PIANO_KEYS;
    float halfAngle = 0.5f * KEY_FILL * TWO_PI / PIANO_KEYS;
    // u across the key, v from the inner end to the outer end; the sides
    // take the edge of the picture.
    ringSector(
        bin, centre, halfAngle, KEY_INNER, KEY_OUTER, 0.006f, 0.026f, 6,
        [](float across, float out, bool) { return Vec2{across, out}; },
        [](float across, float) { return Vec2{across, 0.01f}; });
}

void buildKeyShell(BinBuilder& bin, int key)
{
    const float grow = 0.03f;
    float centre = TWO_PI * static_cast<float>(key) / PIANO_KEYS;
    float halfAngle = 0.5f * KEY_FILL * TWO_PI / PIANO_KEYS + grow / (0.5f * (KEY_INNER + KEY_OUTER));
    // The gradient's u picks the key's colour, v fades with height.
    float u = (static_cast<float>(key) + 0.5f) / PIANO_KEYS;
    float spread = 0.3f / PIANO_KEYS;
    ringSector(
        bin, centre, halfAngle, KEY_INNER - grow, KEY_OUTER + grow, 0.0f, 0.14f, 6,
        [u, spread](float across, float, bool topFace) {
            return Vec2{u + spread * (across - 0.5f), topFace ? 0.98f : 0.02f};
        },
        [u, spread](float across, float up) { return Vec2{u + spread * (across - 0.5f), 0.02f + 0.96f * up}; });
}

// ---------------------------------------------------------------------------
// Gifts: a box with softened edges, two ribbons round it and a bow on top.

struct GiftShape {
    Vec3 half;       // half extents of the box
    int paper;       // paper column
    int loops;       // loops of the bow
    float bowSize;
};

const GiftShape GIFTS[] = {
    {{0.42f, 0.42f, 0.42f}, 0, 4, 1.0f},   // a cube
    {{0.56f, 0.26f, 0.40f}, 1, 2, 0.95f},  // wide and flat
    {{0.30f, 0.50f, 0.30f}, 2, 4, 0.75f},  // tall
};

// The box's surface point for a point on its faces, with the edges rounded.
void roundedBoxPoint(const Vec3& onFace, const Vec3& half, float round, Vec3& position, Vec3& normal)
{
    Vec3 inner{std::clamp(onFace.x, -half.x + round, half.x - round), std::clamp(onFace.y, -half.y + round, half.y - round),
               std::clamp(onFace.z, -half.z + round, half.z - round)};
    Vec3 out = onFace - inner;
    normal = normalize(out);
    position = inner + normal * round;
}

// Coordinates along one face axis, with extra steps near both edges for the rounding.
std::vector<float> faceSteps(float half, float round)
{
    std::vector<float> steps = {-half, -half + round * 0.35f, -half + round};
    int inner = 3;
    for (int i = 1; i < inner; ++i)
        steps.push_back(-half + round + (2.0f * (half - round)) * static_cast<float>(i) / static_cast<float>(inner));
    steps.insert(steps.end(), {half - round, half - round * 0.35f, half});
    return steps;
}

void addRoundedBox(BinBuilder& bin, const Vec3& half, float round, float paperU0)
{
    const float extent = 1.2f; // texture units per world unit: papers share one scale
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // Face axes (a, b) so that a x b points out of the face.
            int a = (axis + 1) % 3, b = (axis + 2) % 3;
            if (sign < 0)
                std::swap(a, b);
            float halves[3] = {half.x, half.y, half.z};
            std::vector<float> along = faceSteps(halves[a], round), across = faceSteps(halves[b], round);
            std::vector<std::vector<uint32_t>> rows;
            for (float sb : across) {
                std::vector<uint32_t> row;
                for (float sa : along) {
                    float c[3];
                    c[axis] = halves[axis] * static_cast<float>(sign);
                    c[a] = sa;
                    c[b] = sb;
                    Vec3 position, normal;
                    roundedBoxPoint({c[0], c[1], c[2]}, half, round, position, normal);
                    // Square texels: v advances as fast as u across the column.
                    Vec2 uv{paperU0 + PAPER_WIDTH * (0.5f + sa / extent), 0.5f + PAPER_WIDTH * sb / extent};
                    row.push_back(bin.add(position, normal, uv));
                }
                rows.push_back(row);
            }
            for (size_t i = 0; i + 1 < rows.size(); ++i)
                bin.joinRings(rows[i], rows[i + 1]);
        }
    }
}

// Sections of a flat band along a path: its width lies along `across`, its
// thickness at right angles to the path. v is the arc length times vScale.
std::vector<Section> bandSections(const std::vector<Vec3>& path, const std::vector<Vec3>& across, float halfWidth,
                                  float halfThickness, float vScale)
{
    std::vector<Section> sections;
    float travelled = 0.0f;
    for (size_t i = 0; i < path.size(); ++i) {
        Vec3 ahead = path[std::min(i + 1, path.size() - 1)] - path[i];
        Vec3 behind = path[i] - path[i > 0 ? i - 1 : 0];
        if (i > 0)
            travelled += length(behind);
        Vec3 direction = normalize(normalize(ahead) + normalize(behind));
        Vec3 side = normalize(across[i] - direction * dot(across[i], direction));
        Vec3 up = normalize(cross(direction, side));
        // A square section turned 45 degrees and stretched is a flat band
        // whose corners lie at (+-halfWidth, +-halfThickness).
        sections.push_back({path[i], side, up, halfWidth * std::sqrt(2.0f), halfThickness * std::sqrt(2.0f), travelled * vScale});
    }
    return sections;
}

SweepStyle ribbonStyle(bool capped)
{
    SweepStyle style;
    style.sides = 4;
    style.phase = PI * 0.25f;
    style.u0 = RIBBON_U0 + 0.005f;
    style.u1 = RIBBON_U1 - 0.005f;
    style.capStart = style.capEnd = capped;
    style.capScale = 0.1f;
    return style;
}

// A ribbon round the box: a closed band in the plane at right angles to
// `axis` (0 = x, 2 = z), lying on the rounded box.
void addRibbonLoop(BinBuilder& bin, const Vec3& half, float round, int axis)
{
    const float halfWidth = 0.065f, halfThickness = 0.004f, gap = 0.001f;
    // The loop runs round the box's cross-section, a rounded rectangle in
    // the (w, y) plane, w being the horizontal axis other than `axis`.
    float hw = axis == 0 ? half.z : half.x;
    float hy = half.y;
    const Vec2 corners[4] = {{hw - round, hy - round}, {-(hw - round), hy - round}, {-(hw - round), -(hy - round)}, {hw - round, -(hy - round)}};
    auto toWorld = [axis](float w, float y) { return axis == 0 ? Vec3{0.0f, y, w} : Vec3{w, y, 0.0f}; };
    std::vector<Vec3> path, across;
    const int perCorner = 4;
    for (int c = 0; c <= 4; ++c) {
        for (int s = 0; s <= perCorner; ++s) {
            if (c == 4 && s > 0)
                break; // the loop closes on its first point
            float a = PI * 0.5f * (static_cast<float>(c) + static_cast<float>(s) / perCorner);
            Vec3 outward = toWorld(std::cos(a), std::sin(a));
            const Vec2& corner = corners[c % 4];
            path.push_back(toWorld(corner.x, corner.y) + outward * (round + gap + halfThickness));
            across.push_back(axis == 0 ? Vec3{1, 0, 0} : Vec3{0, 0, 1});
        }
    }
    path.back() = path.front();
    // Along the ribbon, texels as long as they are wide across it.
    std::vector<Section> sections = bandSections(path, across, halfWidth, halfThickness, 0.8f);
    // Both ends of the loop meet: give them one frame.
    sections.back().side = sections.front().side;
    sections.back().up = sections.front().up;
    sweep(bin, sections, ribbonStyle(false));
}

void addBow(BinBuilder& bin, const Vec3& half, int loops, float size)
{
    const float bandHalf = 0.055f * size, halfThickness = 0.006f;
    Vec3 knot{0.0f, half.y + 0.02f, 0.0f};
    for (int loop = 0; loop < loops; ++loop) {
        float heading = TWO_PI * static_cast<float>(loop) / static_cast<float>(loops) + (loops == 2 ? 0.0f : PI * 0.25f);
        Vec3 out{std::cos(heading), 0.0f, -std::sin(heading)};
        Vec3 side = normalize(cross(Vec3{0, 1, 0}, out));
        float reach = 0.27f * size, height = 0.24f * size;
        // A teardrop from the knot out, up and back.
        std::vector<Vec3> path, across;
        const int steps = 14;
        for (int i = 0; i <= steps; ++i) {
            float s = static_cast<float>(i) / static_cast<float>(steps);
            float w = std::sin(PI * s);
            float a = reach * w * w;
            float b = height * std::sin(TWO_PI * s) * 0.45f + height * 0.6f * w;
            path.push_back(knot + out * a + Vec3{0.0f, b, 0.0f});
            across.push_back(side);
        }
        sweep(bin, bandSections(path, across, bandHalf, halfThickness, 0.8f), ribbonStyle(true));
    }
    float u0 = RIBBON_U0 + 0.01f, u1 = RIBBON_U1 - 0.01f;
    sphere(bin, knot + Vec3{0.0f, 0.025f * size, 0.0f}, 0.055f * size, 0.7f, 10, 6, u0, 0.1f, u1, 0.4f);
}

void buildGift(BinBuilder& bin, const GiftShape& gift)
{
    const float round = 0.035f;
    addRoundedBox(bin, gift.half, round, PAPER_WIDTH * static_cast<float>(gift.paper) + 0.004f);
    addRibbonLoop(bin, gift.half, round, 0);
    addRibbonLoop(bin, gift.half, round, 2);
    addBow(bin, gift.half, gift.loops, gift.bowSize);
    // Centre the whole gift, bow included, on its origin.
    float low = 1e9f, high = -1e9f;
    for (const Vertex& v : bin.vertices) {
        low = std::min(low, v.position.y);
        high = std::max(high, v.position.y);
    }
    float shift = -0.5f * (low + high);
    for (Vertex& v : bin.vertices)
        v.position.y += shift;
}

// ---------------------------------------------------------------------------
// Assembly: tangents, bins and the file.

// Tangents from the texture coordinates, made orthogonal to the normal; w is
// the handedness of (tangent, bitangent, normal).
std::vector<float> tangentsOf(const BinBuilder& bin)
{
    size_t count = bin.vertices.size();
    std::vector<Vec3> tangent(count), bitangent(count);
    for (size_t i = 0; i + 2 < bin.indices.size(); i += 3) {
        uint32_t idx[3] = {bin.indices[i], bin.indices[i + 1], bin.indices[i + 2]};
        const Vertex& a = bin.vertices[idx[0]];
        const Vertex& b = bin.vertices[idx[1]];
        const Vertex& c = bin.vertices[idx[2]];
        Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
        float du1 = b.uv.x - a.uv.x, dv1 = b.uv.y - a.uv.y, du2 = c.uv.x - a.uv.x, dv2 = c.uv.y - a.uv.y;
        float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f)
            continue;
        // dP/du and dP/dv times the triangle's area in texture space.
        float sign = det > 0.0f ? 1.0f : -1.0f;
        Vec3 t = (e1 * dv2 - e2 * dv1) * sign;
        Vec3 bt = (e2 * du1 - e1 * du2) * sign;
        for (uint32_t v : idx) {
            tangent[v] += t;
            bitangent[v] += bt;
        }
    }
    std::vector<float> out;
    out.reserve(count * 4);
    for (size_t v = 0; v < count; ++v) {
        const Vec3& n = bin.vertices[v].normal;
        Vec3 t = normalize(tangent[v] - n * dot(n, tangent[v]));
        if (length(t) < 0.5f)
            t = perpendicular(n);
        float w = dot(cross(n, t), bitangent[v]) < 0.0f ? -1.0f : 1.0f;
        out.insert(out.end(), {t.x, t.y, t.z, w});
    }
    return out;
}

// Floats rounded to a fixed grid (positions and texture coordinates 1/8192,
// directions 1/4096) compress far better and change nothing visible.
float snap(float value, float step) { return std::round(value / step) * step; }

void appendBin(MeshWriter& writer, const BinBuilder& bin)
{
    std::vector<float> tangents = tangentsOf(bin);
    uint32_t base = writer.vertexCount;
    for (size_t v = 0; v < bin.vertices.size(); ++v) {
        const Vertex& vertex = bin.vertices[v];
        const float positionStep = 1.0f / 8192.0f, directionStep = 1.0f / 4096.0f, uvStep = 1.0f / 8192.0f;
        writer.positions.insert(writer.positions.end(), {snap(vertex.position.x, positionStep), snap(vertex.position.y, positionStep),
                                                          snap(vertex.position.z, positionStep)});
        writer.normals.insert(writer.normals.end(), {snap(vertex.normal.x, directionStep), snap(vertex.normal.y, directionStep),
                                                      snap(vertex.normal.z, directionStep)});
        writer.tangents.insert(writer.tangents.end(), {snap(tangents[v * 4], directionStep), snap(tangents[v * 4 + 1], directionStep),
                                                        snap(tangents[v * 4 + 2], directionStep), tangents[v * 4 + 3]});
        writer.texCoords.insert(writer.texCoords.end(), {snap(vertex.uv.x, uvStep), snap(vertex.uv.y, uvStep)});
    }
    writer.vertexCount += static_cast<uint32_t>(bin.vertices.size());

    IndexBin record;
    record.firstIndex = static_cast<uint32_t>(writer.indices.size());
    record.indexCount = static_cast<uint32_t>(bin.indices.size());
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (uint32_t index : bin.indices) {
        writer.indices.push_back(base + index);
        lowest = std::min(lowest, base + index);
        highest = std::max(highest, base + index);
    }
    record.lowestVertex = bin.indices.empty() ? base : lowest;
    record.highestVertex = bin.indices.empty() ? base : highest;
    record.primitive = 4; // triangles
    writer.bins.push_back(record);
}

const char* const MESSAGES[2] = {"PEACE ON EARTH", "HAPPY NEW YEAR"};

MeshWriter buildOrn()
{
    MeshWriter writer;
    writer.attributeMask = MeshFormat::POSITION_BIT | MeshFormat::NORMAL_BIT | MeshFormat::TANGENT_BIT | MeshFormat::TEXCOORD_BIT;
    writer.indexSize = 4;

    TreePlan plan = planTree();
    std::vector<BinBuilder> bins(36);
    buildFir(bins[0], plan);
    buildMetal(bins[1], plan);
    buildMessage(bins[2], MESSAGES[0]);
    buildMessage(bins[3], MESSAGES[1]);
    buildTwister(bins[4]);
    for (int key = 0; key < PIANO_KEYS; ++key) {
        buildKeyTop(bins[static_cast<size_t>(5 + key)], key);
        buildKeyShell(bins[static_cast<size_t>(5 + PIANO_KEYS + key)], key);
    }
    for (int gift = 0; gift < 3; ++gift)
        buildGift(bins[static_cast<size_t>(33 + gift)], GIFTS[gift]);
    for (const BinBuilder& bin : bins)
        appendBin(writer, bin);
    return writer;
}
}

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: %s OUTPUT.rmzh\nBuilds the demo's mesh \"orn\" (36 bins: fir, metal, two messages, twister,\n"
                     "14 key tops, 14 key glow shells, three gifts); compressed when the name holds .rmzh.\n",
                     argv[0]);
        return argc == 2 ? 0 : 2;
    }
    MeshWriter writer = buildOrn();
    if (!writer.writeFile(argv[1])) {
        std::fprintf(stderr, "makeorn: %s: %s\n", argv[1], writer.error.c_str());
        return 1;
    }
    return 0;
}
