/*
 * Turns in-memory waypoint, road and static collision descriptions into three binary images, each
 * built front to back in a ByteWriter and returned as bytes. The waypoint and road writers need no
 * second look at what they wrote, since counts go out ahead of the records they count. The
 * collision writer also patches offsets into earlier bytes once later parts have a place. Its grid
 * cells then name primitives by byte offset, which ties those numbers to the order and size of the
 * records. Counts and indices are narrowed by cast without a check, so callers keep them in range.
 */
#include "tools/gamewriter/NavigationWriter.h"

#include "tools/gamewriter/ByteWriter.h"

#include <algorithm>
#include <cmath>

namespace gamewriter::navigation {

// Writes all point records first, 30 bytes each, then all connections in one run in the same point
// order. Nothing marks where one point's connections end, so a reader has to add up the per-point
// counts, and both loops must walk the points alike.
std::vector<std::uint8_t> writeCheck(const std::vector<CheckPoint> &points)
{
    ByteWriter out;
    out.u32(0x01ABCEDF);
    out.u32(static_cast<std::uint32_t>(points.size()));
    for (const CheckPoint &p : points) {
        out.floats(p.position.data(), 3);
        out.u16(p.flags);
        out.u16(p.id);
        out.u16(p.radius);
        out.u8(p.distance);
        out.u8(p.searchRange);
        for (std::uint8_t b : {0, 0, 0x21, 0})
            out.u8(b);
        out.u32(0); // a pointer in memory
        const std::size_t count = p.connections.size();
        // Capacity and count are single bytes, so a point can carry at most 255 connections. Only
        // a negative capacity is replaced by the count; zero is written as given.
        out.u8(static_cast<std::uint8_t>(p.capacity < 0 ? count : static_cast<std::size_t>(p.capacity)));
        out.u8(static_cast<std::uint8_t>(count));
    }
    for (const CheckPoint &p : points)
        for (const CheckConnection &c : p.connections) {
            out.u16(c.neighbour);
            out.u16(c.flags);
            float cost = c.cost;
            // A negative cost is resolved here and not in connect(), so points may still move
            // after they are joined. The neighbour is found by ID, the first match winning;
            // offsets of 3, 0 and 4 give a cost of 5, and an ID that no point has gives 0.
            if (cost < 0) {
                const auto other = std::find_if(points.begin(), points.end(),
                                                [&](const CheckPoint &q) { return q.id == c.neighbour; });
                cost = 0;
                if (other != points.end())
                    cost = std::sqrt(std::pow(other->position[0] - p.position[0], 2.0f) +
                                     std::pow(other->position[1] - p.position[1], 2.0f) +
                                     std::pow(other->position[2] - p.position[2], 2.0f));
            }
            out.f32(cost);
        }
    return out.bytes;
}

// Stores neighbours by ID, so both points need their final IDs before the call, while a and b are
// plain indices with no range check. The cost of -1 leaves the distance to writeCheck(). With kind
// 0x0002 and oneWay, a gets flags 0x0002 and b gets 0x0082.
void connect(std::vector<CheckPoint> &points, std::size_t a, std::size_t b, std::uint16_t kind, bool oneWay)
{
    points[a].connections.push_back({points[b].id, kind, -1});
    points[b].connections.push_back(
        {points[a].id, static_cast<std::uint16_t>(kind | (oneWay ? 0x0080 : 0)), -1});
}

// A crossing takes 236 bytes: 28 of its own and four road slots of 52, of which 32 are lanes. A
// road point takes 24. Both are referred to by index, so the order of the two vectors is part of
// the data.
std::vector<std::uint8_t> writeRoad(const std::vector<Crossing> &crossings,
                                    const std::vector<RoadPoint> &points)
{
    ByteWriter out;
    out.u32(2);
    out.u32(static_cast<std::uint32_t>(crossings.size()));
    for (const Crossing &c : crossings) {
        out.floats(c.position.data(), 3);
        out.u8(c.trafficLights ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            out.u8(0xcc);
        out.f32(c.speed);
        for (std::uint16_t first : c.firstPoint)
            out.u16(first);
        for (const RoadSlot &slot : c.roads) {
            out.u16(slot.otherEnd);
            out.u16(0);
            out.f32(slot.length);
            out.f32(slot.angle);
            out.u8(slot.claim);
            out.u8(0);
            out.u16(slot.capacity);
            out.u16(slot.cars);
            out.u16(0);
            for (const RoadLane &lane : slot.lanes) {
                out.u8(0);
                out.u8(0);
                // An unused slot still holds its default lanes, two of which have kind 2, so the
                // kind is forced to 0 when otherEnd is 0xffff. The width is written either way.
                out.u8(slot.otherEnd == 0xffff ? 0 : lane.kind);
                out.u8(0xcc);
                out.f32(lane.width);
            }
        }
    }
    out.u32(static_cast<std::uint32_t>(points.size()));
    for (const RoadPoint &p : points) {
        out.floats(p.position.data(), 3);
        out.f32(p.speed);
        out.u16(p.previous);
        out.u16(p.next);
        out.u16(p.behind);
        out.u16(p.ahead);
    }
    return out.bytes;
}

namespace {

// Starts each primitive record with four bytes. The kind must equal the top byte of the references
// to that record, built near the end of writeCollision().
void property(ByteWriter &out, std::uint8_t kind, std::uint8_t material)
{
    out.u8(kind);
    out.u8(0);
    out.u8(0);
    out.u8(material);
}

void vec(ByteWriter &out, const Vec3 &v) { out.floats(v.data(), 3); }

// The inverse of a rigid 4×4 (rotation and translation) in the 4DS layout.
std::array<float, 16> inverseOf(const std::array<float, 16> &m)
{
    std::array<float, 16> r{};
    // The inverse of a rotation is its transpose, which holds only for a matrix without scale or
    // shear.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[static_cast<std::size_t>(i * 4 + j)] = m[static_cast<std::size_t>(j * 4 + i)];
    // The translation is turned by the transposed rotation and negated, so the rotation part of r
    // has to be filled first. With no rotation, a translation of (5, 1, 2) becomes (-5, -1, -2).
    for (int i = 0; i < 3; ++i)
        r[static_cast<std::size_t>(12 + i)] =
            -(m[12] * r[static_cast<std::size_t>(i)] + m[13] * r[static_cast<std::size_t>(4 + i)] +
              m[14] * r[static_cast<std::size_t>(8 + i)]);
    r[15] = 1;
    return r;
}

} // namespace

// Lays out a 24-byte header, the table of link offsets, the link records, the grid description,
// the primitive arrays and the cells, in that order. across and along must be at least 1, since
// the extent is divided by them.
std::vector<std::uint8_t> writeCollision(const Collision &c)
{
    ByteWriter out;
    out.raw("GifC", 4);
    out.u32(5);
    const std::size_t gridOffsetAt = out.bytes.size();
    out.u32(0); // the grid's offset, filled in below
    out.u32(static_cast<std::uint32_t>(c.links.size()));
    out.u32(0);
    out.u32(0);
    const std::size_t tableAt = out.bytes.size();
    for (std::size_t i = 0; i < c.links.size(); ++i)
        out.u32(0);
    std::uint32_t firstAt = 0;
    for (std::size_t i = 0; i < c.links.size(); ++i) {
        // An entry holds the absolute offset of its link record, which begins at the current end
        // of the buffer. When the first link is shared, later entries repeat its offset and the
        // loop skips their records, so their names are not stored.
        const std::uint32_t at =
            c.shareFirstLink && i > 0 ? firstAt : static_cast<std::uint32_t>(out.bytes.size());
        for (int k = 0; k < 4; ++k)
            out.bytes[tableAt + i * 4 + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(at >> (8 * k));
        if (i == 0)
            firstAt = at;
        else if (c.shareFirstLink)
            continue;
        out.u32(1);
        out.raw(c.links[i].c_str(), c.links[i].size() + 1);
        // Keeps the next part on a four-byte boundary: the name "house" takes 4 + 6 bytes and gets
        // two more.
        while (out.bytes.size() % 4)
            out.u8(0);
    }
    const std::uint32_t grid = static_cast<std::uint32_t>(out.bytes.size());
    for (int k = 0; k < 4; ++k)
        out.bytes[gridOffsetAt + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(grid >> (8 * k));

    // The two sorts of oriented box have records of different size, so each gets its own array. A
    // box's position in these lists, not in c.orientedBoxes, gives the offset in its reference.
    std::vector<const CollisionOrientedBox *> plain, extended;
    for (const CollisionOrientedBox &b : c.orientedBoxes)
        (b.extended ? extended : plain).push_back(&b);
    const float cellWidth = (c.maxX - c.minX) / static_cast<float>(c.across);
    const float cellLength = (c.maxZ - c.minZ) / static_cast<float>(c.along);
    out.f32(c.minX);
    out.f32(c.minZ);
    out.f32(c.maxX);
    out.f32(c.maxZ);
    out.f32(cellWidth);
    out.f32(cellLength);
    out.u32(c.across);
    out.u32(c.along);
    for (int i = 0; i < 4; ++i)
        out.u32(0);
    // The counts follow another order than the arrays: extended boxes are counted before c.boxes
    // but stored after them.
    for (std::size_t count : {c.triangles.size(), extended.size(), c.boxes.size(), c.spheres.size(),
                              plain.size(), c.cylinders.size(), std::size_t(0)}) {
        out.u32(static_cast<std::uint32_t>(count));
        out.u32(0);
    }
    // There is one more line than cells, so both outer edges are included: -50 to 50 over 4 cells
    // gives -50, -25, 0, 25 and 50.
    for (std::uint32_t i = 0; i <= c.across; ++i)
        out.f32(c.minX + cellWidth * static_cast<float>(i));
    for (std::uint32_t i = 0; i <= c.along; ++i)
        out.f32(c.minZ + cellLength * static_cast<float>(i));
    out.u32(0);
    for (const CollisionTriangle &t : c.triangles) {
        property(out, 0, t.material);
        // The link is repeated beside each vertex index, which brings the record to the 32 bytes
        // that triangle references step by.
        for (std::uint16_t v : t.vertex) {
            out.u16(v);
            out.u16(t.link);
        }
        out.floats(t.plane.data(), 4);
    }
    for (const CollisionBox &b : c.boxes) {
        property(out, 0x81, b.material);
        out.u32(b.link);
        vec(out, b.min);
        vec(out, b.max);
    }
    // Finds the world-aligned bounds of an oriented box by moving its eight corners through the
    // matrix. The bits of k choose between minimum and maximum on x, y and z, so k = 5 takes max
    // x, min y and max z. lo and hi start inverted so that the first corner replaces both.
    auto corners = [](const CollisionOrientedBox &b, Vec3 &lo, Vec3 &hi) {
        lo = {1e30f, 1e30f, 1e30f};
        hi = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < 8; ++k) {
            const float p[3] = {k & 1 ? b.localMax[0] : b.localMin[0], k & 2 ? b.localMax[1] : b.localMin[1],
                                k & 4 ? b.localMax[2] : b.localMin[2]};
            for (int a = 0; a < 3; ++a) {
                const float w = p[0] * b.matrix[static_cast<std::size_t>(a)] +
                                p[1] * b.matrix[static_cast<std::size_t>(4 + a)] +
                                p[2] * b.matrix[static_cast<std::size_t>(8 + a)] +
                                b.matrix[static_cast<std::size_t>(12 + a)];
                lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], w);
                hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], w);
            }
        }
    };
    for (const CollisionOrientedBox *b : extended) {
        property(out, 0x80, b->material);
        out.u32(b->link);
        Vec3 lo, hi;
        corners(*b, lo, hi);
        vec(out, lo);
        vec(out, hi);
        vec(out, b->localMin);
        vec(out, b->localMax);
        out.floats(b->matrix.data(), 16);
        out.floats(inverseOf(b->matrix).data(), 16);
    }
    for (const CollisionCylinder &cy : c.cylinders) {
        property(out, 0x84, cy.material);
        out.u32(cy.link);
        out.f32(cy.x);
        out.f32(cy.z);
        out.f32(cy.radius);
    }
    for (const CollisionOrientedBox *b : plain) {
        property(out, 0x83, b->material);
        out.u32(b->link);
        vec(out, b->localMin);
        vec(out, b->localMax);
        out.floats(b->matrix.data(), 16);
        out.floats(inverseOf(b->matrix).data(), 16);
    }
    for (const CollisionSphere &s : c.spheres) {
        property(out, 0x82, s.material);
        out.u32(s.link);
        vec(out, s.centre);
        out.f32(s.radius);
    }
    out.u32(0);
    // Each cell names the primitives whose ground-plane bounds reach it; triangles (whose
    // place needs the scene's meshes) are named by every cell.
    struct Reference {
        // The top byte is the record's kind and the rest its byte offset within the array of that
        // kind: the third extended box is 0x80000000 | 2 * 184 = 0x80000170. Offsets must stay
        // below 0x1000000 or they would run into the kind.
        std::uint32_t value;
        float x0, z0, x1, z1;
    };
    const float all = 1e30f;
    std::vector<Reference> references;
    for (std::size_t i = 0; i < c.triangles.size(); ++i)
        references.push_back({static_cast<std::uint32_t>(i * 32), -all, -all, all, all});
    for (std::size_t i = 0; i < c.boxes.size(); ++i)
        references.push_back({0x81000000u | static_cast<std::uint32_t>(i * 32), c.boxes[i].min[0],
                              c.boxes[i].min[2], c.boxes[i].max[0], c.boxes[i].max[2]});
    // The multiplier has to equal the record size written above: 8 + 4 * 12 + 2 * 64 = 184. Plain
    // boxes lack the two world corners and take 160.
    for (std::size_t i = 0; i < extended.size(); ++i) {
        Vec3 lo, hi;
        corners(*extended[i], lo, hi);
        references.push_back({0x80000000u | static_cast<std::uint32_t>(i * 184), lo[0], lo[2], hi[0], hi[2]});
    }
    for (std::size_t i = 0; i < c.cylinders.size(); ++i) {
        const CollisionCylinder &cy = c.cylinders[i];
        references.push_back({0x84000000u | static_cast<std::uint32_t>(i * 20), cy.x - cy.radius,
                              cy.z - cy.radius, cy.x + cy.radius, cy.z + cy.radius});
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        Vec3 lo, hi;
        corners(*plain[i], lo, hi);
        references.push_back({0x83000000u | static_cast<std::uint32_t>(i * 160), lo[0], lo[2], hi[0], hi[2]});
    }
    // Like a cylinder, a sphere counts as the square around it on the ground, so a cell near a
    // corner of that square may name one that does not quite reach it.
    for (std::size_t i = 0; i < c.spheres.size(); ++i) {
        const CollisionSphere &sp = c.spheres[i];
        references.push_back({0x82000000u | static_cast<std::uint32_t>(i * 24), sp.centre[0] - sp.radius,
                              sp.centre[2] - sp.radius, sp.centre[0] + sp.radius, sp.centre[2] + sp.radius});
    }
    // Cells differ in length and follow each other row by row, x fastest, with no table of
    // offsets.
    for (std::uint32_t z = 0; z < c.along; ++z)
        for (std::uint32_t x = 0; x < c.across; ++x) {
            const float x0 = c.minX + cellWidth * static_cast<float>(x),
                        z0 = c.minZ + cellLength * static_cast<float>(z);
            std::vector<std::uint32_t> inCell;
            // The comparisons include the edges, so a primitive on a shared line is named by both
            // cells: in the default grid a box from x = 0 to 1 lands in the columns starting at
            // -25 and 0. One wholly outside the grid is named by none.
            for (const Reference &r : references)
                if (r.x1 >= x0 && r.x0 <= x0 + cellWidth && r.z1 >= z0 && r.z0 <= z0 + cellLength)
                    inCell.push_back(r.value);
            out.u32(static_cast<std::uint32_t>(inCell.size()));
            out.u32(0);
            out.u32(0);
            out.f32(c.cellTop);
            for (std::uint32_t r : inCell)
                out.u32(r);
            // Each reference also gets a zero byte after the list, so five references make a cell
            // of 16 + 20 + 5 bytes and 3 of padding.
            for (std::size_t i = 0; i < inCell.size(); ++i)
                out.u8(0);
            while (out.bytes.size() % 4)
                out.u8(0);
        }
    return out.bytes;
}

} // namespace gamewriter::navigation
