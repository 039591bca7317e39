/*
 * Turns a mission's navigation data into coloured line and triangle batches and draws them with
 * client vertex arrays. CMissionNavigation::load() fills the check, road and tree data and sets a
 * flag for each, and build() then works from those flags. It sends its shapes through one
 * CBatchBuilder, which gathers vertices by ground tile and writes one batch at each finish().
 * drawNavigation() draws the batches whose switch and flag are both set and skips tiles outside
 * the frustum. The batches hold copies of world coordinates, so build() has to run again after the
 * data or the scene's placement changes.
 */
#include "scene/NavigationOverlay.h"

#include "engine/CFilesystem.h"
#include "math/CFrustum.h"
#include "models/C4dsModel.h"
#include "render/CShaders.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const float TILE = 64.0f;  // a side of the ground-plane tiles drawing is culled by
const float RAISE = 0.08f; // lines float a little above what they lie on

// Vertices gathered per tile, then laid out tile by tile.
class CBatchBuilder {
public:
    // A line or triangle with a corner nowhere (not a number, or far beyond the world)
    // is left out: it could not be drawn, and has no tile to lie in.
    void line(const CVector3 &a, const CVector3 &b, const float colour[4])
    {
        // Checked before pieceAt(), which casts the coordinates to whole numbers; a value that is
        // not a number or is too large has no defined result there.
        if (!isPlace(a) || !isPlace(b))
            return;
        // The whole line goes to the tile of its first end, even when it crosses into others. That
        // stays correct for culling because grow() stretches the piece's bounds over both ends.
        CPiece &piece = pieceAt(a);
        push(piece.lines, a, colour);
        push(piece.lines, b, colour);
        grow(piece, a);
        grow(piece, b);
    }
    void triangle(const CVector3 &a, const CVector3 &b, const CVector3 &c, const float colour[4])
    {
        if (!isPlace(a) || !isPlace(b) || !isPlace(c))
            return;
        // As with lines, the first corner picks the tile and the bounds grow to hold all three, so
        // a triangle is stored once and never split.
        CPiece &piece = pieceAt(a);
        for (const CVector3 *p : {&a, &b, &c}) {
            push(piece.fills, *p, colour);
            grow(piece, *p);
        }
    }
    // Moves everything gathered so far into one batch and leaves the builder empty, so the same
    // builder can go on to the next batch. Shapes belong to whichever batch is finished next,
    // which makes the place of each finish() call in build() significant.
    void finish(COverlayBatch &out)
    {
        out = COverlayBatch();
        // Laid out once at their final size, each piece given back as soon as it is
        // copied: the vertices are never held twice over (a waypoint file of millions of
        // links would need gigabytes).
        std::size_t lineFloats = 0, fillFloats = 0;
        for (const auto &entry : pieces) {
            lineFloats += entry.second.lines.size();
            fillFloats += entry.second.fills.size();
        }
        out.lines.reserve(lineFloats);
        out.fills.reserve(fillFloats);
        out.tiles.reserve(pieces.size());
        for (auto &entry : pieces) {
            CPiece &piece = entry.second;
            COverlayBatch::CTile tile;
            tile.bounds = piece.bounds;
            // First and count are in vertices, not floats, as glDrawArrays wants them: seven
            // floats make one vertex. With 140 floats already in `out.lines` and 28 in this piece,
            // the tile starts at vertex 20 and has 4. The first must be taken before the insert
            // below.
            tile.lineFirst = static_cast<std::uint32_t>(out.lines.size() / 7);
            tile.lineCount = static_cast<std::uint32_t>(piece.lines.size() / 7);
            tile.fillFirst = static_cast<std::uint32_t>(out.fills.size() / 7);
            tile.fillCount = static_cast<std::uint32_t>(piece.fills.size() / 7);
            out.lines.insert(out.lines.end(), piece.lines.begin(), piece.lines.end());
            out.fills.insert(out.fills.end(), piece.fills.begin(), piece.fills.end());
            out.tiles.push_back(tile);
            // Swapping with an empty temporary frees the memory at once; clear() would keep the
            // capacity until the map itself is cleared.
            std::vector<float>().swap(piece.lines);
            std::vector<float>().swap(piece.fills);
        }
        pieces.clear();
    }

private:
    struct CPiece {
        std::vector<float> lines, fills;
        CAabb bounds;
        // True until the first point arrives, so that grow() replaces the default bounds instead
        // of stretching them.
        bool empty = true;
    };
    CPiece &pieceAt(const CVector3 &p)
    {
        // Floor, not a plain cast, keeps the tiles equal in size around zero: x = -10 gives tile
        // -1 and x = 10 gives tile 0, where a cast would put both in 0. x = 130 gives 2.
        const auto key = std::make_pair(static_cast<long>(std::floor(p.x / TILE)),
                                        static_cast<long>(std::floor(p.z / TILE)));
        return pieces[key];
    }
    static void push(std::vector<float> &to, const CVector3 &p, const float colour[4])
    {
        // Seven floats per vertex, position then colour. finish() divides by this 7 and
        // drawBatch() uses it as its stride of 28 bytes, so the three must change together.
        to.insert(to.end(), {p.x, p.y, p.z, colour[0], colour[1], colour[2], colour[3]});
    }
    static void grow(CPiece &piece, const CVector3 &p)
    {
        if (piece.empty) {
            piece.bounds = CAabb(p, p);
            piece.empty = false;
            return;
        }
        piece.bounds.min = CVector3(std::min(piece.bounds.min.x, p.x), std::min(piece.bounds.min.y, p.y),
                                    std::min(piece.bounds.min.z, p.z));
        piece.bounds.max = CVector3(std::max(piece.bounds.max.x, p.x), std::max(piece.bounds.max.y, p.y),
                                    std::max(piece.bounds.max.z, p.z));
    }
    std::map<std::pair<long, long>, CPiece> pieces;
};

CVector3 raised(const CVector3 &p, float by = RAISE) { return CVector3(p.x, p.y + by, p.z); }

void diamond(CBatchBuilder &b, const CVector3 &at, float half, const float colour[4])
{
    const CVector3 c = raised(at, 0.15f);
    const CVector3 n(c.x, c.y, c.z + half), e(c.x + half, c.y, c.z), s(c.x, c.y, c.z - half),
        w(c.x - half, c.y, c.z);
    b.line(n, e, colour);
    b.line(e, s, colour);
    b.line(s, w, colour);
    b.line(w, n, colour);
    b.line(c, CVector3(c.x, c.y + half * 1.6f, c.z), colour);
}

// An arrowhead at `tip`, pointing away from `from`.
void arrow(CBatchBuilder &b, const CVector3 &from, const CVector3 &tip, float size, const float colour[4])
{
    const float dx = tip.x - from.x, dz = tip.z - from.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Only the ground-plane distance counts, so two places straight above each other get no head;
    // this also keeps the division below away from zero.
    if (length < 1e-4f)
        return;
    const float ux = dx / length, uz = dz / length;
    // The head takes at most half the shaft, so it shrinks on short links. From (0, 0) to a tip at
    // x = 5 with size 0.9, `back` is 0.9 and `side` 0.45, which puts the barbs at x = 4.1, z =
    // 0.45 and -0.45.
    const float back = std::min(size, length * 0.5f), side = back * 0.5f;
    b.line(tip, CVector3(tip.x - ux * back - uz * side, tip.y, tip.z - uz * back + ux * side), colour);
    b.line(tip, CVector3(tip.x - ux * back + uz * side, tip.y, tip.z - uz * back - ux * side), colour);
}

// Joins each corner to those that differ from it in one clear bit, so each of the 12 edges comes
// out once. Corner 5 (bits 0 and 2 set) gives only the edge to 7. The callers must number their
// corners the same way.
void boxEdges(CBatchBuilder &b, const CVector3 corners[8], const float colour[4])
{
    // Corner k has x from bit 0, y from bit 1, z from bit 2.
    for (int k = 0; k < 8; ++k)
        for (int bit : {1, 2, 4})
            if (!(k & bit))
                b.line(corners[k], corners[k | bit], colour);
}

// Approximates a circle with 20 straight lines. Plane 0 lies flat in x and z, 1 stands in x and y,
// and any other value stands in y and z.
void circle(CBatchBuilder &b, const CVector3 &centre, float radius, int plane, const float colour[4])
{
    const int steps = 20;
    auto at = [&](int i) {
        const float a = 6.2831853f * static_cast<float>(i) / steps, u = std::cos(a) * radius,
                    v = std::sin(a) * radius;
        if (plane == 0)
            return CVector3(centre.x + u, centre.y, centre.z + v); // flat
        if (plane == 1)
            return CVector3(centre.x + u, centre.y + v, centre.z);
        return CVector3(centre.x, centre.y + u, centre.z + v);
    };
    for (int i = 0; i < steps; ++i)
        b.line(at(i), at(i + 1), colour);
}

// A road point's or crossing's place, for a tagged reference.
bool placeOf(const CRoadNetwork &road, std::uint16_t value, CVector3 &out)
{
    const CRoadRef ref = CRoadRef::decode(value);
    // NONE is refused apart from valid(), as it names no entry to index. `out` is written only
    // when the result is true, so callers must test that first.
    if (!road.valid(ref) || ref.kind == CRoadRef::NONE)
        return false;
    out = ref.kind == CRoadRef::CROSSING ? road.crossings[static_cast<std::size_t>(ref.index)].position
                                         : road.points[static_cast<std::size_t>(ref.index)].position;
    return true;
}

} // namespace

// Answers for one point or connection what drawNavigation() decides for a whole group from the
// same four fields, so both have to follow the same grouping. A group without a case of its own
// counts as other.
bool CCheckFilter::shows(std::uint16_t flags) const
{
    switch (checkGroupOf(flags)) {
    case CHECK_GROUP_PEDESTRIAN: return pedestrian;
    case CHECK_GROUP_AI: return ai;
    case CHECK_GROUP_RAIL: return rail;
    default: return other;
    }
}

void checkKindColour(std::uint16_t flags, float out[4])
{
    // As the built-in check textures: petrol, green, olive, dark red, purple, grey.
    static const float colours[CHECK_KIND_COUNT][4] = {{0.15f, 0.65f, 0.7f, 1},  {0.3f, 0.9f, 0.3f, 1},
                                                       {0.75f, 0.75f, 0.2f, 1},  {0.85f, 0.2f, 0.2f, 1},
                                                       {0.75f, 0.35f, 0.95f, 1}, {0.6f, 0.6f, 0.6f, 1}};
    // The kind is used directly as a row number, so the table must keep the order of CheckKind. If
    // CHECK_KIND_COUNT grew past the six rows written, the added rows would be all zero, a black
    // with no alpha.
    const CheckKind k = checkKindOf(flags);
    std::copy(colours[k], colours[k] + 4, out);
}

void speedColour(float stored, float out[4])
{
    // Red at a walk, yellow at 36 km/h, green from 54 km/h on.
    const float t = std::clamp((stored - 3.0f) / 12.0f, 0.0f, 1.0f);
    // Two ramps that meet at t = 0.5, where red and green are both 1. A stored 3 or less gives (1,
    // 0.3, 0.2), 9 gives (1, 1, 0.2), and 15 or more gives (0.2, 1, 0.2).
    out[0] = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 1.6f;
    out[1] = t < 0.5f ? 0.3f + t * 1.4f : 1.0f;
    out[2] = 0.2f;
    out[3] = 1;
}

void materialColour(std::uint8_t material, float out[4])
{
    // Hues spread by the golden angle, so neighbouring numbers differ clearly.
    const float hue = std::fmod(static_cast<float>(material) * 137.508f, 360.0f) / 60.0f;
    // Usual hue to RGB conversion, with `hue` from 0 up to but not including 6 and `x` the channel
    // that is rising or falling. Material 1 gives hue 2.29, sector 2 and x = 0.29, so the row is
    // (0, 1, 0.29).
    const float x = 1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f);
    const int sector = static_cast<int>(hue);
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    // Lifts each channel into 0.35 to 1, so that no material comes out too dark to see. Material 1
    // ends as about (0.35, 1, 0.54).
    for (int i = 0; i < 3; ++i)
        out[i] = 0.35f + 0.65f * rgb[sector % 6][i];
    out[3] = 1;
}

// The box stands on the point instead of being centred on it, because the diamond drawn for it
// rises from there.
CAabb checkPointBox(const CCheckPoint &point)
{
    const CVector3 &p = point.position;
    return CAabb(CVector3(p.x - 0.4f, p.y, p.z - 0.4f), CVector3(p.x + 0.4f, p.y + 0.8f, p.z + 0.4f));
}

// Holds the square that build() draws, 1 to each side and 0.12 up, with a little to spare. The
// road stubs reach further out and are not part of it.
CAabb crossingBox(const CRoadCrossing &crossing)
{
    const CVector3 &p = crossing.position;
    return CAabb(CVector3(p.x - 1.2f, p.y, p.z - 1.2f), CVector3(p.x + 1.2f, p.y + 0.5f, p.z + 1.2f));
}

CAabb roadPointBox(const CRoadPoint &point)
{
    const CVector3 &p = point.position;
    return CAabb(CVector3(p.x - 0.4f, p.y, p.z - 0.4f), CVector3(p.x + 0.4f, p.y + 0.5f, p.z + 0.4f));
}

void CMissionNavigation::load(CFilesystem &filesystem, const std::string &missionFolder, int openMode,
                              std::vector<std::string> &lines)
{
    auto bytesOf = [&](const char *name, std::vector<unsigned char> &out) {
        // Held back: a missing file is no overlay and no message.
        std::vector<std::string> said;
        // The service's message list is pointed at a local one for this single call and put back
        // right after it, before any return, so the service never keeps a pointer to `said` once
        // the lambda has ended.
        std::vector<std::string> *before = filesystem.heldMessages;
        filesystem.heldMessages = &said;
        const CFilesystem::CFileAhead file = filesystem.openAhead(missionFolder + name, openMode);
        filesystem.heldMessages = before;
        if (!file.bytes) {
            // A file that is there but cannot be read says why.
            lines.insert(lines.end(), said.begin(), said.end());
            return false;
        }
        lines.insert(lines.end(), said.begin(), said.end());
        out.assign(file.bytes->data(), file.bytes->data() + file.bytes->size());
        return true;
    };
    // One buffer serves the three files in turn, since assign() replaces its contents. Each flag
    // takes what read() returns, so a file that opens still gives no overlay when read() returns
    // false.
    std::vector<unsigned char> bytes;
    if (bytesOf("check.bin", bytes)) {
        hasCheck = check.read(bytes.data(), bytes.size(), "check.bin", lines);
    }
    if (bytesOf("road.bin", bytes)) {
        hasRoad = road.read(bytes.data(), bytes.size(), "road.bin", lines);
    }
    if (bytesOf("tree.klz", bytes)) {
        hasTree = tree.read(bytes.data(), bytes.size(), "tree.klz", lines);
    }
}

void CMissionNavigation::build(const C4dsModel *sceneModel, const C4dsModelInstance *sceneInstance)
{
    // Stays 0 without a placed scene, or when the w of its lower bound is 0. The cylinders and the
    // grid are both set out from this height.
    ground = 0;
    if (sceneInstance && sceneInstance->bounds.min.w != 0)
        ground = sceneInstance->bounds.min.y;
    // Shared by all the batches below; each finish() empties it for the next.
    CBatchBuilder b;
    float colour[4];

    // Check: points and each pair of connections once, per kind group.
    if (hasCheck) {
        // Points and links get separate batches per group, so the kind filter can switch a group
        // on or off at draw time without a rebuild.
        for (int group = 0; group < CHECK_GROUP_COUNT; ++group) {
            for (const CCheckPoint &p : check.points)
                if (checkGroupOf(p.flags) == group && placed(p)) {
                    checkKindColour(p.flags, colour);
                    diamond(b, p.position, 0.35f, colour);
                }
            b.finish(checkPointLines[group]);
            for (const CCheckConnection &c : check.connections) {
                // A negative target is skipped before it can be used as an index.
                if (c.to < 0 || checkGroupOf(c.flags) != group)
                    continue;
                const CCheckPoint &from = check.points[static_cast<std::size_t>(c.from)];
                const CCheckPoint &to = check.points[static_cast<std::size_t>(c.to)];
                if (!placed(from) || !placed(to))
                    continue;
                // reverse() wants a position in the list, worked out here from the address. This
                // needs `c` to be a reference into check.connections; a copy would give a
                // meaningless number.
                const CCheckConnection *back =
                    check.reverse(static_cast<std::size_t>(&c - check.connections.data()));
                // With both 3 to 7 and 7 to 3 present, only the one from 3 is drawn, and its flags
                // decide the group and the colour of the pair. A connection without a reverse is
                // drawn whichever end is lower.
                if (back && c.from > c.to)
                    continue; // the pair is drawn from its lower point
                checkKindColour(c.flags, colour);
                const CVector3 a = raised(from.position), z = raised(to.position);
                b.line(a, z, colour);
                // One-way: an arrowhead where the open direction arrives.
                const bool closedHere = c.flags & LINK_ONE_WAY,
                           closedBack = back && (back->flags & LINK_ONE_WAY);
                // No head when both directions are open or both are closed. Otherwise it sits
                // halfway: a flag on this side turns it towards `from`, while a flag on the
                // reverse, or no reverse and no flag here, turns it towards `to`.
                if (closedHere != closedBack || (!back && !closedHere)) {
                    if (closedHere)
                        arrow(b, z, CVector3((a.x + z.x) / 2, a.y, (a.z + z.z) / 2), 0.9f, colour);
                    else if (closedBack || !back)
                        arrow(b, a, CVector3((a.x + z.x) / 2, z.y, (a.z + z.z) / 2), 0.9f, colour);
                }
            }
            b.finish(checkLinkLines[group]);
        }
    }

    // Road: each point joined to the next with the direction of travel, crossings as
    // squares (filled with traffic lights) and their roads as stubs.
    if (hasRoad) {
        for (const CRoadPoint &p : road.points) {
            if (!placed(p))
                continue;
            speedColour(p.speed, colour);
            const CVector3 at = raised(p.position, 0.12f);
            b.line(CVector3(at.x - 0.3f, at.y, at.z), CVector3(at.x + 0.3f, at.y, at.z), colour);
            b.line(CVector3(at.x, at.y, at.z - 0.3f), CVector3(at.x, at.y, at.z + 0.3f), colour);
            CVector3 next;
            // The order matters: `next` has a value only after placeOf() succeeds, and isPlace()
            // then keeps a bad position out of the arrow, which does its own arithmetic on it. A
            // road point without a usable successor keeps just its cross.
            if (placeOf(road, p.next, next) && isPlace(next)) {
                next = raised(next, 0.12f);
                b.line(at, next, colour);
                arrow(b, at, CVector3((at.x + next.x) / 2, at.y, (at.z + next.z) / 2), 0.8f, colour);
            }
        }
        const float crossingColour[4] = {0.55f, 0.8f, 1.0f, 1}, lightsFill[4] = {0.55f, 0.8f, 1.0f, 0.45f};
        for (const CRoadCrossing &c : road.crossings) {
            if (!placed(c))
                continue;
            const CVector3 p = raised(c.position, 0.12f);
            const float h = 1.0f;
            const CVector3 corners[4] = {CVector3(p.x - h, p.y, p.z - h), CVector3(p.x + h, p.y, p.z - h),
                                         CVector3(p.x + h, p.y, p.z + h), CVector3(p.x - h, p.y, p.z + h)};
            for (int k = 0; k < 4; ++k)
                b.line(corners[k], corners[(k + 1) % 4], crossingColour);
            if (c.trafficLights) {
                b.triangle(corners[0], corners[1], corners[2], lightsFill);
                b.triangle(corners[0], corners[2], corners[3], lightsFill);
            }
            for (const CRoadSlot &slot : c.roads) {
                if (!slot.used())
                    continue;
                // Wider roads get longer stubs. Two lanes give 1 + 1.2 = 2.2, which with the half
                // square of 1 ends 3.2 from the centre. Angle 0 points along +z, as the sine goes
                // to x and the cosine to z.
                const float length = 1.0f + 0.6f * static_cast<float>(slot.laneCount());
                b.line(p,
                       CVector3(p.x + std::sin(slot.angle) * (h + length), p.y,
                                p.z + std::cos(slot.angle) * (h + length)),
                       crossingColour);
            }
        }
        b.finish(roadLines);
    }

    // Tree: triangles on the scene's meshes, volumes as wire shapes, the grid apart.
    if (hasTree) {
        // Emptied first so that a second build does not add to the old lists. They stay in step:
        // entry i of triangleMesh and triangleIndex belongs to corners 3i to 3i + 2.
        triangleCorners.clear();
        triangleMesh.clear();
        triangleIndex.clear();
        cylinderTops.clear();
        trianglesUnplaced = 0;
        for (std::size_t n = 0; n < tree.triangles.size(); ++n) {
            const CCollisionTriangle &t = tree.triangles[n];
            CVector3 corners[3];
            int mesh = -1;
            // Hides the placed() function inside this loop, which is why the corners are tested
            // with isPlace() further down.
            bool placed = true;
            // The first link alone decides the source: the file's own world vertices, or a mesh of
            // the scene model found by name. In the first case `mesh` stays -1 and the corners
            // need no transform.
            if (t.link[0] == CCollisionTree::WORLD_VERTEX_LINK) {
                for (int k = 0; k < 3; ++k) {
                    placed = placed && t.vertex[k] < tree.worldVertices.size();
                    if (placed)
                        corners[k] = tree.worldVertices[t.vertex[k]];
                }
            } else {
                const C4dsMesh *found = nullptr;
                if (sceneModel && t.link[0] < tree.links.size())
                    found = sceneModel->findMesh(tree.links[t.link[0]].name, &mesh);
                // All of this must hold before the loop below may touch lods[0] or the instance's
                // mesh entry. The vertices come from the first level of detail and are moved by
                // the mesh's world matrix.
                placed = found && sceneInstance &&
                         static_cast<std::size_t>(mesh) < sceneInstance->meshes.size() &&
                         !found->standard.lods.empty();
                for (int k = 0; placed && k < 3; ++k) {
                    const std::vector<C4dsVertex> &vertices = found->standard.lods[0].vertices;
                    // `placed` is also the loop's condition, so the first index outside the mesh
                    // ends the loop and drops the whole triangle.
                    placed = t.vertex[k] < vertices.size();
                    if (placed)
                        corners[k] = CVector3::transformed(
                            vertices[t.vertex[k]].point(),
                            sceneInstance->meshes[static_cast<std::size_t>(mesh)].world);
                }
            }
            for (int k = 0; placed && k < 3; ++k)
                placed = isPlace(corners[k]);
            if (!placed) {
                ++trianglesUnplaced;
                continue;
            }
            for (const CVector3 &c : corners)
                triangleCorners.push_back(c);
            triangleMesh.push_back(mesh);
            // Needed because dropped triangles leave no gap in the lists. If number 1 of 0 to 3 is
            // dropped, triangleIndex holds 0, 2, 3, and entry 1 leads back to triangle 2.
            triangleIndex.push_back(static_cast<int>(n));
            materialColour(t.property.material, colour);
            float fill[4] = {colour[0], colour[1], colour[2], 0.3f};
            // The fill lies 0.02 above the mesh and its edges 0.03, so neither flickers against
            // the surface and the edges stay above the fill.
            b.triangle(raised(corners[0], 0.02f), raised(corners[1], 0.02f), raised(corners[2], 0.02f), fill);
            for (int k = 0; k < 3; ++k)
                b.line(raised(corners[k], 0.03f), raised(corners[(k + 1) % 3], 0.03f), colour);
        }
        for (const CCollisionBox &box : tree.boxes) {
            if (!placed(box))
                continue;
            materialColour(box.property.material, colour);
            CVector3 corners[8];
            // Bits 0, 1 and 2 pick the upper x, y and z, as boxEdges() expects: corner 5 is
            // (max.x, min.y, max.z).
            for (int k = 0; k < 8; ++k)
                corners[k] = CVector3(k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                                      k & 4 ? box.max.z : box.min.z);
            boxEdges(b, corners, colour);
        }
        // Both lists hold the same type. The corners are built in the box's own space and moved by
        // its matrix after that, so the drawn edges follow its rotation.
        for (const std::vector<COrientedBox> *list : {&tree.orientedBoxes, &tree.extendedBoxes})
            for (const COrientedBox &box : *list) {
                if (!placed(box))
                    continue;
                materialColour(box.property.material, colour);
                CVector3 corners[8];
                for (int k = 0; k < 8; ++k)
                    corners[k] = CVector3::transformed(CVector3(k & 1 ? box.localMax.x : box.localMin.x,
                                                                k & 2 ? box.localMax.y : box.localMin.y,
                                                                k & 4 ? box.localMax.z : box.localMin.z),
                                                       box.matrix);
                boxEdges(b, corners, colour);
            }
        for (const CCollisionSphere &s : tree.spheres) {
            if (!placed(s))
                continue;
            materialColour(s.property.material, colour);
            // Three circles at right angles stand for the sphere.
            for (int plane = 0; plane < 3; ++plane)
                circle(b, s.centre, s.radius, plane, colour);
        }
        for (const CCollisionCylinder &c : tree.cylinders) {
            if (!placed(c)) {
                cylinderTops.push_back(ground); // kept in step with the list, never drawn
                continue;
            }
            materialColour(c.property.material, colour);
            // The file stores no height: from the ground up to the top of its cell.
            float top = ground + 3;
            if (tree.across && tree.along && tree.cellWidth > 0 && tree.cellLength > 0) {
                // Compared before the cell is taken as a whole number: a grid of no numbers or
                // of tiny cells gives a quotient no integer holds.
                const float fx = std::floor((c.x - tree.minX) / tree.cellWidth),
                            fz = std::floor((c.z - tree.minZ) / tree.cellLength);
                // A comparison with a value that is not a number is false, so such a quotient also
                // ends here and the cylinder keeps its default top of ground + 3.
                if (fx >= 0 && fz >= 0 && fx < static_cast<float>(tree.across) &&
                    fz < static_cast<float>(tree.along)) {
                    // Cells are stored row by row along x. With minX = -100, a cell width of 10
                    // and c.x = -75, the quotient 2.5 gives column 2. The top is held at least 0.5
                    // above the ground, so a low cell still leaves a visible cylinder.
                    const std::size_t x = static_cast<std::size_t>(fx), z = static_cast<std::size_t>(fz);
                    if (x < tree.across && z < tree.along)
                        top = std::max(ground + 0.5f, tree.cells[z * tree.across + x].top);
                }
            }
            cylinderTops.push_back(top);
            circle(b, CVector3(c.x, ground, c.z), c.radius, 0, colour);
            circle(b, CVector3(c.x, top, c.z), c.radius, 0, colour);
            // Four uprights a quarter turn apart, meeting the circles at their steps 0, 5, 10 and
            // 15.
            for (int k = 0; k < 4; ++k) {
                const float a = 1.5707963f * static_cast<float>(k);
                const float dx = std::cos(a) * c.radius, dz = std::sin(a) * c.radius;
                b.line(CVector3(c.x + dx, ground, c.z + dz), CVector3(c.x + dx, top, c.z + dz), colour);
            }
        }
        // Finished before the grid lines are added, so the grid gets a batch of its own that can
        // be switched separately.
        b.finish(treeLines);
        const float gridColour[4] = {0.9f, 0.9f, 0.9f, 0.5f};
        const float y = ground + 0.05f;
        // Drawn in pieces from bound to bound instead of as one long line, so each piece lands in
        // the tile where it starts and can be culled there. Writing i + 1 < size() also keeps an
        // empty list from wrapping below zero.
        for (float x : tree.xBounds)
            for (std::size_t i = 0; i + 1 < tree.zBounds.size(); ++i)
                b.line(CVector3(x, y, tree.zBounds[i]), CVector3(x, y, tree.zBounds[i + 1]), gridColour);
        for (float z : tree.zBounds)
            for (std::size_t i = 0; i + 1 < tree.xBounds.size(); ++i)
                b.line(CVector3(tree.xBounds[i], y, z), CVector3(tree.xBounds[i + 1], y, z), gridColour);
        b.finish(gridLines);
    }
}

namespace {

// Draws the fills first and the lines after them. A null `frustum` means no culling, so each tile
// that has vertices is drawn.
void drawBatch(const COverlayBatch &batch, const CFrustum *frustum)
{
    if (batch.empty())
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (!batch.fills.empty()) {
        // Translucent fills: blended, and they hide nothing drawn after them.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // The stride of 28 is seven floats of four bytes, with the colour starting after the first
        // three. These are addresses in the batch's own memory, so the batch must not change until
        // the draw calls are done.
        glVertexPointer(3, GL_FLOAT, 28, batch.fills.data());
        glColorPointer(4, GL_FLOAT, 28, batch.fills.data() + 3);
        for (const COverlayBatch::CTile &tile : batch.tiles)
            if (tile.fillCount && !(frustum && frustum->boxOutside(tile.bounds)))
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(tile.fillFirst),
                             static_cast<GLsizei>(tile.fillCount));
        // Depth writing has to be back on before the lines, and before the next batch drawn in the
        // same pass.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    if (!batch.lines.empty()) {
        glVertexPointer(3, GL_FLOAT, 28, batch.lines.data());
        glColorPointer(4, GL_FLOAT, 28, batch.lines.data() + 3);
        for (const COverlayBatch::CTile &tile : batch.tiles)
            if (tile.lineCount && !(frustum && frustum->boxOutside(tile.bounds)))
                glDrawArrays(GL_LINES, static_cast<GLint>(tile.lineFirst),
                             static_cast<GLsizei>(tile.lineCount));
    }
    // glPushAttrib() in drawNavigation() does not cover client array state, so it is switched off
    // here by hand.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

void drawNavigation(const CMissionNavigation &navigation, bool check, bool road, bool tree, bool grid,
                    const CCheckFilter &filter, const CFrustum *frustum, CShaders *shaders)
{
    // Leaves before touching the shader or any GL state when nothing would be drawn. The grid
    // switch is not asked, since the grid appears only together with the tree.
    if (!(check && navigation.hasCheck) && !(road && navigation.hasRoad) && !(tree && navigation.hasTree))
        return;
    if (shaders)
        shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    // Covers the enables, the line width, and the depth mask and blend function that drawBatch()
    // sets, so the glPopAttrib() at the end restores them all. There must be no return between the
    // two.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glLineWidth(1.5f);
    if (tree && navigation.hasTree) {
        drawBatch(navigation.treeLines, frustum);
        if (grid)
            drawBatch(navigation.gridLines, frustum);
    }
    if (road && navigation.hasRoad)
        drawBatch(navigation.roadLines, frustum);
    if (check && navigation.hasCheck) {
        // Indexed by group number, so the order here must match the CHECK_GROUP values that
        // build() used to fill the batches.
        const bool shown[CHECK_GROUP_COUNT] = {filter.pedestrian, filter.ai, filter.rail, filter.other};
        for (int group = 0; group < CHECK_GROUP_COUNT; ++group)
            if (shown[group]) {
                drawBatch(navigation.checkLinkLines[group], frustum);
                drawBatch(navigation.checkPointLines[group], frustum);
            }
    }
    glPopAttrib();
    // The current colour is undefined after drawing with a colour array, and the saved bits do not
    // include it. White keeps later drawing from being tinted.
    glColor4f(1, 1, 1, 1);
}
