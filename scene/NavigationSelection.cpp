/*
 * Answers questions about a mission's navigation data: what a ray hits, and the box, name, kind
 * and property rows of a selected item. Picking tests the ray against each category that is
 * switched on and loaded, and hands every hit to a callback as a distance and a CSelection. The
 * other functions take such a selection back and look its item up again. A selection holds only a
 * kind, an index and a part, so it has meaning only with the CMissionNavigation it was made from.
 * Nothing is kept between calls.
 */
#include "scene/NavigationSelection.h"

#include "render/CRenderer.h"
#include "scene/NavigationOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Limits the rows describeNavigation writes for one check point; its "Connections" row still gives
// the full count.
const std::uint32_t MAX_LISTED_CONNECTIONS = 1000;

// %g keeps six significant digits and drops trailing zeros: 2.50 gives "2.5", 1234.567 gives
// "1234.57" and 1234567 gives "1.23457e+06". The text is for display and can't be read back
// exactly.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string place(const CVector3 &p) { return number(p.x) + ", " + number(p.y) + ", " + number(p.z); }

// Pads to at least four digits, so 0x12 gives "0x0012". A wider value is printed whole, and a full
// 32-bit one still fits the buffer.
std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04x", value);
    return text;
}

// The index is a place in the list that the kind, and for collision the part, chooses. Kinds
// without parts keep part at -1.
CSelection navigationTarget(CSelection::Kind kind, int index, int part = -1)
{
    CSelection s;
    s.kind = kind;
    s.index = index;
    s.part = part;
    return s;
}

// The distance along the ray to a sphere, or a negative number.
float raySphere(const CPickRay &ray, const CVector3 &centre, float radius)
{
    // Solves |origin + t * direction - centre| = radius as a quadratic in t. From (0, 0, -5) along
    // (0, 0, 1) to a sphere of radius 2 at the origin, a = 1, b = -10, c = 21 and d = 16, which
    // gives near = 3 and far = 7.
    const float ox = ray.origin.x - centre.x, oy = ray.origin.y - centre.y, oz = ray.origin.z - centre.z;
    const float a = ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                    ray.direction.z * ray.direction.z;
    const float b = 2 * (ox * ray.direction.x + oy * ray.direction.y + oz * ray.direction.z);
    const float c = ox * ox + oy * oy + oz * oz - radius * radius;
    const float d = b * b - 4 * a * c;
    // Must come before the root and the division: a is 0 for a ray without direction, and a
    // negative d means the line misses the sphere.
    if (a <= 0 || d < 0)
        return -1;
    const float root = std::sqrt(d);
    const float near = (-b - root) / (2 * a), far = (-b + root) / (2 * a);
    // Starting inside the sphere makes near negative, so the exit point counts as the hit. With
    // the sphere wholly behind, far is negative too, which the caller takes as a miss.
    return near >= 0 ? near : far;
}

// A cylinder has only x, z and a radius, so its vertical extent comes from the ground and the
// drawn top. Picking and framing both use this box, which keeps them in agreement.
CAabb cylinderBox(const CMissionNavigation &n, std::size_t i)
{
    const CCollisionCylinder &c = n.tree.cylinders[i];
    // Until a top has been worked out for this cylinder, it is taken to be 3 units high.
    const float top = i < n.cylinderTops.size() ? n.cylinderTops[i] : n.ground + 3;
    return CAabb(CVector3(c.x - c.radius, n.ground, c.z - c.radius),
                 CVector3(c.x + c.radius, top, c.z + c.radius));
}

// After a rotation any corner can be the outermost one, so all eight are taken to the world before
// the smallest and largest coordinates are kept.
CAabb orientedBounds(const COrientedBox &b)
{
    // Starts inside out, so that the first corner replaces both limits.
    CVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int k = 0; k < 8; ++k) {
        // Each bit of k picks the low or high side of one axis: k = 5 (binary 101) is max x, min
        // y, max z.
        const CVector3 p = CVector3::transformed(CVector3(k & 1 ? b.localMax.x : b.localMin.x,
                                                          k & 2 ? b.localMax.y : b.localMin.y,
                                                          k & 4 ? b.localMax.z : b.localMin.z),
                                                 b.matrix);
        lo = CVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = CVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    return CAabb(lo, hi);
}

// Finds the box a selection means, or null when the index is outside its list.
const COrientedBox *orientedOf(const CMissionNavigation &n, const CSelection &s)
{
    // Any part other than EXTENDED_BOX lands in orientedBoxes, so callers check the part first;
    // otherwise a sphere's index would fetch an unrelated box.
    const std::vector<COrientedBox> &list =
        s.part == CSelection::EXTENDED_BOX ? n.tree.extendedBoxes : n.tree.orientedBoxes;
    return s.index >= 0 && static_cast<std::size_t>(s.index) < list.size()
               ? &list[static_cast<std::size_t>(s.index)]
               : nullptr;
}

std::string linkName(const CCollisionTree &tree, std::uint32_t link)
{
    // This value is a marker and not a place in the links, so it is tested before the link is used
    // as an index.
    if (link == CCollisionTree::WORLD_VERTEX_LINK)
        return "(the file's own vertices)";
    return link < tree.links.size() ? tree.links[link].name : "(link " + std::to_string(link) + ", missing)";
}

// Returns string literals, so the pointer stays valid and nobody frees it.
const char *partName(int part)
{
    switch (part) {
    case CSelection::TRIANGLE: return "triangle";
    case CSelection::BOX: return "box";
    case CSelection::ORIENTED_BOX: return "oriented box";
    case CSelection::EXTENDED_BOX: return "extended box";
    case CSelection::SPHERE: return "sphere";
    case CSelection::CYLINDER: return "cylinder";
    default: return "primitive";
    }
}

// Turns a packed 16-bit reference into text. One that leads nowhere in this network keeps its text
// and gains " (missing)", so the stored value can still be recognised.
std::string roadName(const CRoadNetwork &road, std::uint16_t value)
{
    const CRoadRef ref = CRoadRef::decode(value);
    return road.valid(ref) ? ref.text() : ref.text() + " (missing)";
}

// The sign is tested first, so a negative index is never converted to an unsigned size. An empty
// list accepts no index.
bool inRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

} // namespace

// Offers every hit in list order, not the nearest one; the callback has to compare the distances.
// They are comparable across all shapes because each t is measured in lengths of ray.direction,
// which need not be 1.
void pickNavigation(const CMissionNavigation &n, const CRenderContext &c, const CPickRay &ray,
                    const std::function<void(float t, const CSelection &target)> &offer)
{
    if (c.categoryCheck && n.hasCheck) {
        // Built from the context's switches, so a waypoint kind that is filtered out can't be
        // picked either.
        CCheckFilter filter;
        filter.pedestrian = c.checkPedestrian;
        filter.ai = c.checkAI;
        filter.rail = c.checkRail;
        filter.other = c.checkOther;
        for (std::size_t i = 0; i < n.check.points.size(); ++i) {
            // Entries that placed() turns down are skipped only while picking; navigationBounds
            // still returns a box for such an entry when it is selected by index.
            if (!filter.shows(n.check.points[i].flags) || !placed(n.check.points[i]))
                continue;
            const float t = rayBox(ray, checkPointBox(n.check.points[i]));
            if (t >= 0)
                offer(t, navigationTarget(CSelection::CHECK_POINT, static_cast<int>(i)));
        }
    }
    if (c.categoryRoad && n.hasRoad) {
        for (std::size_t i = 0; i < n.road.crossings.size(); ++i) {
            if (!placed(n.road.crossings[i]))
                continue;
            const float t = rayBox(ray, crossingBox(n.road.crossings[i]));
            if (t >= 0)
                offer(t, navigationTarget(CSelection::CROSSING, static_cast<int>(i)));
        }
        for (std::size_t i = 0; i < n.road.points.size(); ++i) {
            if (!placed(n.road.points[i]))
                continue;
            const float t = rayBox(ray, roadPointBox(n.road.points[i]));
            if (t >= 0)
                offer(t, navigationTarget(CSelection::ROAD_POINT, static_cast<int>(i)));
        }
    }
    if (c.categoryTree && n.hasTree) {
        // Runs over the triangles that got world corners, which may be fewer than tree.triangles.
        // Entry i owns corners 3i to 3i + 2, and triangleIndex gives its place in the file's list.
        // If only triangles 0 and 2 were placed, i = 1 reads corners 3 to 5 and offers index 2.
        for (std::size_t i = 0; i < n.triangleIndex.size(); ++i) {
            const float t = rayTriangle(ray, n.triangleCorners[i * 3], n.triangleCorners[i * 3 + 1],
                                        n.triangleCorners[i * 3 + 2]);
            if (t >= 0)
                offer(t, navigationTarget(CSelection::COLLISION, n.triangleIndex[i], CSelection::TRIANGLE));
        }
        for (std::size_t i = 0; i < n.tree.boxes.size(); ++i) {
            if (!placed(n.tree.boxes[i]))
                continue;
            const float t = rayBox(ray, CAabb(n.tree.boxes[i].min, n.tree.boxes[i].max));
            if (t >= 0)
                offer(t, navigationTarget(CSelection::COLLISION, static_cast<int>(i), CSelection::BOX));
        }
        // Both lists hold the same type and differ only in the part written into the selection.
        for (int part : {CSelection::ORIENTED_BOX, CSelection::EXTENDED_BOX}) {
            const std::vector<COrientedBox> &list =
                part == CSelection::EXTENDED_BOX ? n.tree.extendedBoxes : n.tree.orientedBoxes;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Met in the box's own space: the same distances along the ray.
                const COrientedBox &b = list[i];
                if (!placed(b))
                    continue;
                CPickRay local;
                local.origin = CVector3::transformed(ray.origin, b.inverse);
                // The direction is the difference of two transformed points, which cancels the
                // translation in the inverse matrix. It must not be normalised: if the inverse
                // halves sizes, a wall 10 away is 5 away in box space, but the direction is half
                // as long too, so t stays 10 and compares with the other hits.
                const CVector3 ahead = CVector3::transformed(CVector3(ray.origin.x + ray.direction.x,
                                                                      ray.origin.y + ray.direction.y,
                                                                      ray.origin.z + ray.direction.z),
                                                             b.inverse);
                local.direction =
                    CVector3(ahead.x - local.origin.x, ahead.y - local.origin.y, ahead.z - local.origin.z, 0);
                const float t = rayBox(local, CAabb(b.localMin, b.localMax));
                if (t >= 0)
                    offer(t, navigationTarget(CSelection::COLLISION, static_cast<int>(i), part));
            }
        }
        for (std::size_t i = 0; i < n.tree.spheres.size(); ++i) {
            if (!placed(n.tree.spheres[i]))
                continue;
            const float t = raySphere(ray, n.tree.spheres[i].centre, n.tree.spheres[i].radius);
            if (t >= 0)
                offer(t, navigationTarget(CSelection::COLLISION, static_cast<int>(i), CSelection::SPHERE));
        }
        for (std::size_t i = 0; i < n.tree.cylinders.size(); ++i) {
            if (!placed(n.tree.cylinders[i]))
                continue;
            const float t = rayBox(ray, cylinderBox(n, i));
            if (t >= 0)
                offer(t, navigationTarget(CSelection::COLLISION, static_cast<int>(i), CSelection::CYLINDER));
        }
    }
}

// Writes `box` only when it returns true; on false the caller's box is untouched. The first switch
// settles the kinds without parts, the second the collision parts.
bool navigationBounds(const CMissionNavigation &n, const CSelection &s, CAabb &box)
{
    switch (s.kind) {
    case CSelection::CHECK_POINT:
        if (!inRange(s.index, n.check.points.size()))
            return false;
        box = checkPointBox(n.check.points[static_cast<std::size_t>(s.index)]);
        return true;
    case CSelection::CROSSING:
        if (!inRange(s.index, n.road.crossings.size()))
            return false;
        box = crossingBox(n.road.crossings[static_cast<std::size_t>(s.index)]);
        return true;
    case CSelection::ROAD_POINT:
        if (!inRange(s.index, n.road.points.size()))
            return false;
        box = roadPointBox(n.road.points[static_cast<std::size_t>(s.index)]);
        return true;
    // The only kind that goes on to the switch over parts below.
    case CSelection::COLLISION: break;
    default: return false;
    }
    switch (s.part) {
    case CSelection::TRIANGLE:
        // The selection holds the place in tree.triangles, so the placed triangles are searched
        // for it; using s.index directly on triangleCorners would read another triangle once one
        // had been left out. A triangle that was never placed has no corners and gives false.
        for (std::size_t i = 0; i < n.triangleIndex.size(); ++i)
            if (n.triangleIndex[i] == s.index) {
                const CVector3 *c = &n.triangleCorners[i * 3];
                box = CAabb(CVector3(std::min({c[0].x, c[1].x, c[2].x}), std::min({c[0].y, c[1].y, c[2].y}),
                                     std::min({c[0].z, c[1].z, c[2].z})),
                            CVector3(std::max({c[0].x, c[1].x, c[2].x}), std::max({c[0].y, c[1].y, c[2].y}),
                                     std::max({c[0].z, c[1].z, c[2].z})));
                return true;
            }
        return false;
    case CSelection::BOX:
        if (!inRange(s.index, n.tree.boxes.size()))
            return false;
        box = CAabb(n.tree.boxes[static_cast<std::size_t>(s.index)].min,
                    n.tree.boxes[static_cast<std::size_t>(s.index)].max);
        return true;
    case CSelection::ORIENTED_BOX:
    case CSelection::EXTENDED_BOX:
        if (const COrientedBox *b = orientedOf(n, s)) {
            box = orientedBounds(*b);
            return true;
        }
        return false;
    case CSelection::SPHERE: {
        if (!inRange(s.index, n.tree.spheres.size()))
            return false;
        const CCollisionSphere &sp = n.tree.spheres[static_cast<std::size_t>(s.index)];
        const float r = sp.radius;
        box = CAabb(CVector3(sp.centre.x - r, sp.centre.y - r, sp.centre.z - r),
                    CVector3(sp.centre.x + r, sp.centre.y + r, sp.centre.z + r));
        return true;
    }
    case CSelection::CYLINDER:
        if (!inRange(s.index, n.tree.cylinders.size()))
            return false;
        box = cylinderBox(n, static_cast<std::size_t>(s.index));
        return true;
    default: return false;
    }
}

// Gives an empty string for a check point out of range and for kinds outside navigation. Crossings
// and road points are named from the index alone, so those names don't prove that the item exists.
std::string navigationName(const CMissionNavigation &n, const CSelection &s)
{
    switch (s.kind) {
    case CSelection::CHECK_POINT:
        if (!inRange(s.index, n.check.points.size()))
            return std::string();
        return "point " + std::to_string(s.index) + " (ID " +
               std::to_string(n.check.points[static_cast<std::size_t>(s.index)].id) + ")";
    case CSelection::CROSSING: return "crossing " + std::to_string(s.index);
    case CSelection::ROAD_POINT: return "road point " + std::to_string(s.index);
    case CSelection::COLLISION: {
        // Stays at this value when the part or index matches no primitive, and linkName then
        // supplies the wording.
        std::uint32_t link = 0xffffffffu;
        // A triangle carries more than one link; the first one names it, here and in
        // describeNavigation.
        if (s.part == CSelection::TRIANGLE && inRange(s.index, n.tree.triangles.size()))
            link = n.tree.triangles[static_cast<std::size_t>(s.index)].link[0];
        else if (s.part == CSelection::BOX && inRange(s.index, n.tree.boxes.size()))
            link = n.tree.boxes[static_cast<std::size_t>(s.index)].link;
        else if ((s.part == CSelection::ORIENTED_BOX || s.part == CSelection::EXTENDED_BOX) &&
                 orientedOf(n, s))
            link = orientedOf(n, s)->link;
        else if (s.part == CSelection::SPHERE && inRange(s.index, n.tree.spheres.size()))
            link = n.tree.spheres[static_cast<std::size_t>(s.index)].link;
        else if (s.part == CSelection::CYLINDER && inRange(s.index, n.tree.cylinders.size()))
            link = n.tree.cylinders[static_cast<std::size_t>(s.index)].link;
        return std::string(partName(s.part)) + " " + std::to_string(s.index) + " (" + linkName(n.tree, link) +
               ")";
    }
    default: return std::string();
    }
}

// A check point's kind comes from its flags, so an index out of range leaves the bare word
// "point".
std::string navigationKindName(const CMissionNavigation &n, const CSelection &s)
{
    switch (s.kind) {
    case CSelection::CHECK_POINT:
        return inRange(s.index, n.check.points.size())
                   ? std::string(checkKindName(n.check.points[static_cast<std::size_t>(s.index)].flags)) +
                         " point"
                   : "point";
    case CSelection::CROSSING: return "crossing";
    case CSelection::ROAD_POINT: return "road point";
    case CSelection::COLLISION: return std::string("collision ") + partName(s.part);
    default: return std::string();
    }
}

// Every selection gets the name and kind rows, then the rows of its own kind. A point or crossing
// out of range stops after those two, while a collision selection still gets its file, material
// and flags rows. Rows of depth 1 belong to the row of depth 0 above them.
std::vector<CRecordLine> describeNavigation(const CMissionNavigation &n, const CSelection &s)
{
    std::vector<CRecordLine> out;
    auto add = [&out](const std::string &key, const std::string &value, int depth = 0) {
        out.push_back(CRecordLine{key, value, depth});
    };
    add("Name", navigationName(n, s));
    add("Kind", navigationKindName(n, s));
    if (s.kind == CSelection::CHECK_POINT && inRange(s.index, n.check.points.size())) {
        const CCheckPoint &p = n.check.points[static_cast<std::size_t>(s.index)];
        add("File", "check.bin");
        add("Position", place(p.position));
        add("ID", std::to_string(p.id));
        add("Flags", hex(p.flags));
        // Stored in hundredths: 250 is shown as 2.5. The floating-point divisor keeps the
        // fraction.
        add("Radius", number(p.radius / 100.0));
        // Stored in quarters: 10 is shown as 2.5.
        add("Search range", number(p.searchRange / 4.0));
        add("Neighbours read by", CCheckGraph::readingName(n.check.reading));
        // The capacity appears only when it differs from the count, as in "3 (capacity 4)".
        add("Connections",
            std::to_string(p.count) +
                (p.capacity != p.count ? " (capacity " + std::to_string(p.capacity) + ")" : ""));
        // A point where thousands of links meet lists the first of them.
        const std::uint32_t listed = std::min<std::uint32_t>(p.count, MAX_LISTED_CONNECTIONS);
        // This row appears only when the list was cut: 1500 connections give "the first 1000 of
        // 1500".
        if (listed < p.count)
            add("Listed", "the first " + std::to_string(listed) + " of " + std::to_string(p.count));
        for (std::uint32_t k = 0; k < listed; ++k) {
            // The connections of all points share one vector, and each point owns a run of it:
            // firstConnection 40 with count 3 means entries 40 to 42. The run is not checked here,
            // so it has to lie inside the vector already.
            const CCheckConnection &c = n.check.connections[p.firstConnection + k];
            // A negative `to` means that the stored neighbour matched no point; the raw neighbour
            // value is shown instead, and the points must not be indexed with it.
            const std::string to =
                c.to < 0 ? "no point (" + std::to_string(c.neighbour) + ")"
                         : "point " + std::to_string(c.to) + " (ID " +
                               std::to_string(n.check.points[static_cast<std::size_t>(c.to)].id) + ")";
            // The kind comes from the connection's own flags, which can differ from those of the
            // points at its ends.
            add(to,
                std::string(checkKindName(c.flags)) + (c.flags & LINK_ONE_WAY ? ", closed this way" : "") +
                    ", cost " + number(c.cost),
                1);
        }
    } else if (s.kind == CSelection::CROSSING && inRange(s.index, n.road.crossings.size())) {
        const CRoadCrossing &c = n.road.crossings[static_cast<std::size_t>(s.index)];
        add("File", "road.bin");
        add("Position", place(c.position));
        add("Traffic lights", c.trafficLights ? "yes" : "no");
        add("Speed limit", number(c.speed) + " (" + number(speedKmh(c.speed)) + " km/h, read as m/s)");
        for (int r = 0; r < 4; ++r) {
            // Unused slots are skipped without renumbering, so a crossing using slots 0 and 2
            // lists "Road 0" and "Road 2", matching the places in the roads array.
            const CRoadSlot &slot = c.roads[r];
            if (!slot.used())
                continue;
            add("Road " + std::to_string(r), "to " + roadName(n.road, slot.otherEnd));
            // 0xffff means no point and has to be tested before the top bit is set. Other values
            // are given that bit to become a reference roadName can decode, so 5 is passed as
            // 0x8005. The cast is needed because the OR yields an int.
            add("First point",
                c.firstPoint[r] == 0xffff
                    ? "none"
                    : roadName(n.road, static_cast<std::uint16_t>(c.firstPoint[r] | 0x8000)),
                1);
            // Radians to degrees: 1.5708 is shown as about 90.
            add("Angle", number(slot.angle * 57.29578) + " degrees", 1);
            add("Length", number(slot.length), 1);
            add("Lanes", std::to_string(slot.laneCount()), 1);
        }
    } else if (s.kind == CSelection::ROAD_POINT && inRange(s.index, n.road.points.size())) {
        const CRoadPoint &p = n.road.points[static_cast<std::size_t>(s.index)];
        add("File", "road.bin");
        add("Position", place(p.position));
        add("Speed limit", number(p.speed) + " (" + number(speedKmh(p.speed)) + " km/h, read as m/s)");
        // These four fields are already complete references, so they go to roadName without the
        // top bit being added.
        add("Previous", roadName(n.road, p.previous));
        add("Next", roadName(n.road, p.next));
        add("Crossing behind", roadName(n.road, p.behind));
        add("Crossing ahead", roadName(n.road, p.ahead));
    } else if (s.kind == CSelection::COLLISION) {
        add("File", "tree.klz");
        // Each branch below copies its primitive's property here, so material and flags are
        // written in one place at the end. If no branch matches, the rows show a default property.
        CCollisionProperty property;
        if (s.part == CSelection::TRIANGLE && inRange(s.index, n.tree.triangles.size())) {
            const CCollisionTriangle &t = n.tree.triangles[static_cast<std::size_t>(s.index)];
            property = t.property;
            add("Scene mesh", linkName(n.tree, t.link[0]));
            // These are vertex numbers within the mesh, not positions; the world corners are in
            // triangleCorners.
            add("Vertices", std::to_string(t.vertex[0]) + ", " + std::to_string(t.vertex[1]) + ", " +
                                std::to_string(t.vertex[2]) + " (of its level 0)");
            add("Plane", number(t.plane[0]) + ", " + number(t.plane[1]) + ", " + number(t.plane[2]) + ", " +
                             number(t.plane[3]));
        } else if (s.part == CSelection::BOX && inRange(s.index, n.tree.boxes.size())) {
            const CCollisionBox &b = n.tree.boxes[static_cast<std::size_t>(s.index)];
            property = b.property;
            add("Scene mesh", linkName(n.tree, b.link));
            add("Corners", place(b.min) + " to " + place(b.max));
        } else if (const COrientedBox *b =
                       (s.part == CSelection::ORIENTED_BOX || s.part == CSelection::EXTENDED_BOX)
                           ? orientedOf(n, s)
                           : nullptr) {
            property = b->property;
            add("Scene mesh", linkName(n.tree, b->link));
            add("Local corners", place(b->localMin) + " to " + place(b->localMax));
            // Elements 12 to 14 hold the matrix's translation, which is where the local origin
            // lands in the world. That is the box's centre only if its local corners are symmetric
            // about the origin.
            add("At",
                number(b->matrix.m[12]) + ", " + number(b->matrix.m[13]) + ", " + number(b->matrix.m[14]));
        } else if (s.part == CSelection::SPHERE && inRange(s.index, n.tree.spheres.size())) {
            const CCollisionSphere &sp = n.tree.spheres[static_cast<std::size_t>(s.index)];
            property = sp.property;
            add("Scene mesh", linkName(n.tree, sp.link));
            add("Centre", place(sp.centre));
            add("Radius", number(sp.radius));
        } else if (s.part == CSelection::CYLINDER && inRange(s.index, n.tree.cylinders.size())) {
            const CCollisionCylinder &c = n.tree.cylinders[static_cast<std::size_t>(s.index)];
            property = c.property;
            add("Scene mesh", linkName(n.tree, c.link));
            // Only x and z, since a cylinder stores no height of its own.
            add("Centre", number(c.x) + ", " + number(c.z));
            add("Radius", number(c.radius));
            add("Height", "not stored: drawn from the ground to its cell's top");
        }
        // to_string promotes the 8-bit material to int, so it prints as a number and not as a
        // character.
        add("Material", std::to_string(property.material));
        add("Flags", hex(property.flags));
    }
    return out;
}
