/*
 * Turns a mission's scene meshes, objects, cache, actor records and navigation data into a flat
 * list of rows linked into a tree by index, and answers filters and selections on it. build makes
 * the mesh, object and cache rows first, since the roles look them up, and calls limitDepth last,
 * since it rehangs rows already linked. The maps filled on the way serve rowOf, while view lists
 * what a filter shows and leaves the rows alone. Targets and map keys hold addresses inside the
 * mission, so the outline must be built again when those objects move or go.
 */
#include "scene/COutline.h"
#include "engine/TextHelpers.h"

#include "models/CModels.h"
#include "scene/CMissions.h"

#include <algorithm>
#include <map>

namespace {

std::string folded(const std::string &text) { return asciiLower(text); }

} // namespace

// A comma goes before a digit when the digits left, itself included, are a multiple of three: in
// 10546 that is at index 2, with 546 left. The test on i keeps 546 from becoming ",546".
std::string groupedNumber(std::size_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Appends a row and links it to its parent, which must exist already; -1 makes it a top row. The
// answer is an index because later additions may move the rows in memory. For the same reason name
// and kind must not refer to text inside rows.
int COutline::add(const std::string &name, const std::string &kind, int parent, const CSelection &target)
{
    const int row = static_cast<int>(rows.size());
    rows.emplace_back();
    COutlineRow &r = rows.back();
    r.name = name;
    r.kind = kind;
    r.folded = folded(name);
    r.parent = parent;
    r.target = target;
    if (parent >= 0)
        rows[static_cast<std::size_t>(parent)].children.push_back(row);
    else
        roots.push_back(row);
    return row;
}

void COutline::build(const CMission &mission, const CModels &models)
{
    rows.clear();
    roots.clear();
    rowByPointer.clear();
    rowByMesh.clear();
    rowByRecord.clear();
    objectCount = mission.scene.objects.size();
    cachedCount = mission.cache.instanceCount();
    rows.reserve(4 + objectCount + cachedCount + mission.cache.groups.size() +
                 mission.sceneModel.meshes.size());

    // The scene model's meshes, each under its parent mesh (1-based; 0 the model).
    const int sceneRow = add("scene.4ds", "scene model", -1, CSelection());
    const C4dsModelInstance &scene = mission.sceneModel;
    const C4dsModel *model =
        scene.modelIndex >= 0 && static_cast<std::size_t>(scene.modelIndex) < models.models.size()
            ? &models.models[static_cast<std::size_t>(scene.modelIndex)]
            : nullptr;
    // Parents come from the placed scene and names from the model, matched by index, so the counts
    // must agree. Otherwise scene.4ds stays without children, rowByMesh stays empty and objects
    // hung on a mesh fall to the scene2.bin row.
    if (model && model->meshes.size() == scene.meshes.size()) {
        const std::size_t count = model->meshes.size();
        rowByMesh.assign(count, -1);
        // Parents may come after their children in the file: rows are made first, then
        // hung in place.
        for (std::size_t i = 0; i < count; ++i) {
            CSelection target;
            target.kind = CSelection::SCENE_MESH;
            target.mesh = static_cast<int>(i);
            const C4dsMesh &mesh = model->meshes[i];
            const int row = static_cast<int>(rows.size());
            rows.emplace_back();
            rows.back().name = mesh.name;
            rows.back().kind = meshKind(mesh);
            rows.back().folded = folded(mesh.name);
            rows.back().target = target;
            rowByMesh[i] = row;
        }
        // Guard against cycles: a mesh stays under the model when its chain of parents, as
        // hung so far, comes back to it, that is when the top of its parent's chain is the
        // mesh itself. The tops are kept as a union-find over the meshes (path halving), so
        // a chain of 65,535 meshes takes no longer than 65,535 single ones.
        std::vector<std::int64_t> above(count, -1); // -1 a top, -2 hung on the model
        auto topOf = [&above](std::size_t mesh) {
            while (above[mesh] >= 0) {
                const std::size_t next = static_cast<std::size_t>(above[mesh]);
                // A top's -1 or -2 is not copied down: the mesh below would then count as a top
                // itself, and a loop through it would go unseen.
                if (above[next] >= 0)
                    above[mesh] = above[next]; // the same chain, half as long
                mesh = next;
            }
            return mesh;
        };
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t parent = scene.meshes[i].parent;
            // A parent that points at itself or past the list hangs the mesh on the model.
            int parentRow = sceneRow;
            if (parent >= 1 && parent <= count && parent - 1 != i) {
                const std::size_t p = parent - 1;
                // With two meshes naming each other, the first goes under the second; then the
                // second finds that the top above the first is itself, so it stays under the model
                // and the loop is cut.
                if (topOf(p) != i) {
                    parentRow = rowByMesh[p];
                    above[i] = static_cast<std::int64_t>(p);
                }
            }
            if (parentRow == sceneRow)
                above[i] = -2;
            rows[rowByMesh[i]].parent = parentRow;
        }
        // Children in file order.
        for (std::size_t i = 0; i < count; ++i)
            rows[rows[rowByMesh[i]].parent].children.push_back(rowByMesh[i]);
    }

    // The objects, linked once every row exists.
    const int objectsRow = add("scene2.bin", "scene objects", -1, CSelection());
    std::vector<int> objectRows;
    objectRows.reserve(objectCount);
    for (const CSceneObject &object : mission.scene.objects) {
        CSelection target;
        target.kind = CSelection::OBJECT;
        target.object = &object;
        const int row = static_cast<int>(rows.size());
        rows.emplace_back();
        rows.back().name = object.nameText();
        rows.back().kind = objectKind(object);
        rows.back().folded = folded(rows.back().name);
        if (object.modelName)
            rows.back().model = folded(*object.modelName);
        rows.back().target = target;
        rowByPointer[&object] = row;
        objectRows.push_back(row);
    }
    std::size_t n = 0;
    for (const CSceneObject &object : mission.scene.objects) {
        const int row = objectRows[n++];
        int parentRow = objectsRow;
        // An object parent wins over a mesh. When that parent has no row, the object goes to the
        // scene2.bin row and the mesh is not tried; an object that is its own parent counts as
        // having none.
        if (object.realParent && object.realParent != &object) {
            const auto found = rowByPointer.find(object.realParent);
            if (found != rowByPointer.end())
                parentRow = found->second;
        } else if ((object.linkType == LINK_SCENE_MESH || !object.typed()) && object.parentMeshIndex >= 0 &&
                   static_cast<std::size_t>(object.parentMeshIndex) < rowByMesh.size()) {
            // This index counts from 0, unlike the meshes' own parents, which count from 1.
            parentRow = rowByMesh[static_cast<std::size_t>(object.parentMeshIndex)];
        }
        // Rows stand in the objects' order and an object hangs only on one before it, so
        // a row's parent stands before it; one that does not would close a loop. (A walk
        // up the ancestors per row would take as long as the chain squared: hundreds of
        // thousands of objects hung one under the other.)
        if (parentRow >= row)
            parentRow = objectsRow;
        rows[row].parent = parentRow;
    }
    for (int row : objectRows)
        rows[rows[row].parent].children.push_back(row);

    const int cacheRow = add("cache.bin", "cache", -1, CSelection());
    for (const CCacheObject &group : mission.cache.groups) {
        CSelection target;
        target.kind = CSelection::CACHE_GROUP;
        target.cached = &group;
        const int groupRow =
            add(group.group ? group.group->name : std::string(), "cache group", cacheRow, target);
        rowByPointer[&group] = groupRow;
        for (const CCacheObject &placed : group.members) {
            CSelection member;
            member.kind = CSelection::CACHE_INSTANCE;
            member.cached = &placed;
            const int placedRow = add(placed.placement ? placed.placement->model : std::string(),
                                      "cache model", groupRow, member);
            rows[static_cast<std::size_t>(placedRow)].model =
                rows[static_cast<std::size_t>(placedRow)].folded;
            rowByPointer[&placed] = placedRow;
        }
    }
    addRoles(mission);
    addNavigation(mission.navigation);
    limitDepth();
}

// Packs a selection into one number: the kind from bit 48, part + 1 from bit 40, the index in the
// low 32 bits. A part of -1 becomes 0, so point 7 holds just its kind and 7. Parts must stay below
// 255, or they would run into the kind. The cast of the index keeps a negative one from filling
// the upper bits.
std::uint64_t COutline::recordKey(const CSelection &s)
{
    return static_cast<std::uint64_t>(s.kind) << 48 | static_cast<std::uint64_t>(s.part + 1) << 40 |
           static_cast<std::uint32_t>(s.index);
}

// The actor records grouped by kind ("Doors (9)"), each row the record's frame, which a
// double click flies to; and the role beside the frame's own row.
void COutline::addRoles(const CMission &mission)
{
    const CMissionRoles &roles = mission.roles;
    if (roles.logic.actors.empty())
        return;
    const int top = add("Roles", "actors", -1, CSelection());
    // The map is sorted, so the groups come in order of their kind number. They are all made
    // before the records' rows, which hang on them.
    std::map<std::uint32_t, std::size_t> counts = roles.logic.kindCounts();
    std::map<std::uint32_t, int> groupRows;
    for (const auto &kind : counts)
        groupRows[kind.first] = add(actorKindHeading(kind.first) + " (" + groupedNumber(kind.second) + ")",
                                    "role group", top, CSelection());
    for (std::size_t i = 0; i < roles.logic.actors.size(); ++i) {
        const CActorRecord &a = roles.logic.actors[i];
        const CActorPlace &place = roles.places[i];
        CSelection target;
        // OBJECT and OBJECT_MESH both select the object, but only OBJECT puts the role on the
        // object's own row further down. A place that is none of the three leaves the target
        // empty.
        if (place.where == CActorPlace::OBJECT || place.where == CActorPlace::OBJECT_MESH) {
            target.kind = CSelection::OBJECT;
            target.object = place.object;
        } else if (place.where == CActorPlace::SCENE_MESH) {
            target.kind = CSelection::SCENE_MESH;
            target.mesh = place.mesh;
        }
        const std::string word = actorKindName(a.kind);
        // These rows go into none of the lookup maps, so rowOf still leads from a selected frame
        // to its own row and not to the record's.
        const int row = add(a.frame, place.where == CActorPlace::UNBOUND ? word + ", unbound" : word,
                            groupRows[a.kind], target);
        rows[static_cast<std::size_t>(row)].role = word;
        // The frame's own row says what it is in the game.
        int own = -1;
        if (place.where == CActorPlace::OBJECT) {
            const auto found = rowByPointer.find(place.object);
            own = found != rowByPointer.end() ? found->second : -1;
        } else if (place.where == CActorPlace::SCENE_MESH &&
                   static_cast<std::size_t>(place.mesh) < rowByMesh.size()) {
            own = rowByMesh[static_cast<std::size_t>(place.mesh)];
        }
        // When several records share a frame, role keeps the last one's word while kind gathers
        // them all.
        if (own >= 0) {
            rows[static_cast<std::size_t>(own)].role = word;
            rows[static_cast<std::size_t>(own)].kind += " \xC2\xB7 " + word;
        }
    }
}

void COutline::addNavigation(const CMissionNavigation &n)
{
    auto record = [this](int parent, CSelection::Kind kind, int index, int part, const std::string &name,
                         const std::string &kindName) {
        CSelection target;
        target.kind = kind;
        target.index = index;
        target.part = part;
        const int row = add(name, kindName, parent, target);
        rowByRecord[recordKey(target)] = row;
        return row;
    };
    if (n.hasCheck) {
        const int top = add("check.bin", "waypoints", -1, CSelection());
        for (std::size_t i = 0; i < n.check.points.size(); ++i)
            record(top, CSelection::CHECK_POINT, static_cast<int>(i), -1,
                   "point " + std::to_string(i) + " (ID " + std::to_string(n.check.points[i].id) + ")",
                   std::string(checkKindName(n.check.points[i].flags)) + " point");
    }
    if (n.hasRoad) {
        const int top = add("road.bin", "road network", -1, CSelection());
        for (std::size_t i = 0; i < n.road.crossings.size(); ++i)
            record(top, CSelection::CROSSING, static_cast<int>(i), -1, "crossing " + std::to_string(i),
                   "crossing");
        for (std::size_t i = 0; i < n.road.points.size(); ++i)
            record(top, CSelection::ROAD_POINT, static_cast<int>(i), -1, "road point " + std::to_string(i),
                   "road point");
    }
    if (n.hasTree) {
        // Under the scene mesh each primitive belongs to, so that a user sees what collides.
        const int top = add("tree.klz", "collision", -1, CSelection());
        std::vector<int> linkRows(n.tree.links.size(), -1);
        int own = -1;
        // Frame rows are made when the first primitive needs one, so links without primitives have
        // no row. Primitives whose link lies past the list share one row, kept in own.
        auto under = [&](std::uint32_t link) {
            if (link < linkRows.size()) {
                if (linkRows[link] < 0)
                    linkRows[link] = add(n.tree.links[link].name, "collision frame", top, CSelection());
                return linkRows[link];
            }
            if (own < 0)
                own = add(link == CCollisionTree::WORLD_VERTEX_LINK ? "(own vertices)" : "(no frame)",
                          "collision frame", top, CSelection());
            return own;
        };
        // A triangle goes under the first of its links. Each list of primitives counts from 0, so
        // box 0 and sphere 0 differ only in part, which is why the key holds it.
        for (std::size_t i = 0; i < n.tree.triangles.size(); ++i)
            record(under(n.tree.triangles[i].link[0]), CSelection::COLLISION, static_cast<int>(i),
                   CSelection::TRIANGLE, "triangle " + std::to_string(i), "collision triangle");
        for (std::size_t i = 0; i < n.tree.boxes.size(); ++i)
            record(under(n.tree.boxes[i].link), CSelection::COLLISION, static_cast<int>(i), CSelection::BOX,
                   "box " + std::to_string(i), "collision box");
        for (std::size_t i = 0; i < n.tree.orientedBoxes.size(); ++i)
            record(under(n.tree.orientedBoxes[i].link), CSelection::COLLISION, static_cast<int>(i),
                   CSelection::ORIENTED_BOX, "oriented box " + std::to_string(i), "collision oriented box");
        for (std::size_t i = 0; i < n.tree.extendedBoxes.size(); ++i)
            record(under(n.tree.extendedBoxes[i].link), CSelection::COLLISION, static_cast<int>(i),
                   CSelection::EXTENDED_BOX, "extended box " + std::to_string(i), "collision extended box");
        for (std::size_t i = 0; i < n.tree.spheres.size(); ++i)
            record(under(n.tree.spheres[i].link), CSelection::COLLISION, static_cast<int>(i),
                   CSelection::SPHERE, "sphere " + std::to_string(i), "collision sphere");
        for (std::size_t i = 0; i < n.tree.cylinders.size(); ++i)
            record(under(n.tree.cylinders[i].link), CSelection::COLLISION, static_cast<int>(i),
                   CSelection::CYLINDER, "cylinder " + std::to_string(i), "collision cylinder");
    }
}

// Walks the tree with its own stack instead of calling itself, since a chain of rows can be very
// long. Top rows have depth 0. In a chain of 150 rows the one at depth 100 takes the 49 below it,
// depths 101 to 149, as direct children.
void COutline::limitDepth()
{
    struct Visit {
        int row, depth;
    };
    std::vector<Visit> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        pending.push_back({*it, 0});
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        COutlineRow &row = rows[static_cast<std::size_t>(visit.row)];
        if (visit.depth < MAX_DEPTH) {
            for (auto it = row.children.rbegin(); it != row.children.rend(); ++it)
                pending.push_back({*it, visit.depth + 1});
            continue;
        }
        // Everything under this row, in tree order, hangs on it directly.
        std::vector<int> below, walk(row.children.rbegin(), row.children.rend());
        // The stack is filled backwards so that rows come off in tree order: with children a and
        // b, and c under a, it gives a, c, b. A row's children go on the stack before its list is
        // cleared.
        while (!walk.empty()) {
            const int next = walk.back();
            walk.pop_back();
            below.push_back(next);
            COutlineRow &under = rows[static_cast<std::size_t>(next)];
            walk.insert(walk.end(), under.children.rbegin(), under.children.rend());
            under.children.clear();
            under.parent = visit.row;
        }
        row.children = std::move(below);
    }
}

namespace {

// One word of a filter: the text it looks for and where.
struct FilterTerm {
    enum Field { ANY, NAME, KIND, MODEL, ROLE };
    Field field = ANY;
    std::string text; // lower case
    // Names and model files were turned to lower case beforehand; kind and role are compared as
    // they stand, so a capital in them would never match.
    bool matches(const COutlineRow &row) const
    {
        // An empty text would be found in every value; filterTerms lets one through for ROLE only,
        // where it means any role.
        auto holds = [this](const std::string &value) { return value.find(text) != std::string::npos; };
        switch (field) {
        case NAME: return holds(row.folded);
        // Kinds are few and known: the whole kind, or the whole role in the game.
        case KIND: return row.kind == text || row.role == text;
        case ROLE: return text.empty() ? !row.role.empty() : row.role == text;
        case MODEL: return !row.model.empty() && holds(row.model);
        case ANY: break;
        }
        return holds(row.folded) || holds(row.kind) || holds(row.model) || holds(row.role);
    }
};

// Splits the text at spaces and tabs into terms, all of which a row must match. "kind:cache_model
// door" gives two: the kind "cache model" and the plain word "door".
std::vector<FilterTerm> filterTerms(const std::string &text)
{
    static const std::pair<const char *, FilterTerm::Field> prefixes[] = {{"name:", FilterTerm::NAME},
                                                                          {"kind:", FilterTerm::KIND},
                                                                          {"model:", FilterTerm::MODEL},
                                                                          {"role:", FilterTerm::ROLE}};
    std::vector<FilterTerm> terms;
    std::string word;
    const std::string lower = folded(text);
    // One step past the end a space is supplied, which closes the last word.
    for (std::size_t i = 0; i <= lower.size(); ++i) {
        const char c = i < lower.size() ? lower[i] : ' ';
        if (c != ' ' && c != '\t') {
            word += c;
            continue;
        }
        if (word.empty())
            continue;
        FilterTerm term;
        term.text = word;
        for (const auto &prefix : prefixes) {
            const std::string p = prefix.first;
            // "name:" with nothing after it stays a plain word, searched for with its colon;
            // "role:" alone is taken as a field. The whole word is compared, not the shortened
            // text, so "name:kind:x" looks for "kind:x" in names.
            if (word.compare(0, p.size(), p) == 0 &&
                (word.size() > p.size() || prefix.second == FilterTerm::ROLE)) {
                term.field = prefix.second;
                term.text = word.substr(p.size());
            }
        }
        // Kinds of two words ("cache model") are written with an underscore or a dash.
        if (term.field == FilterTerm::KIND)
            for (char &k : term.text)
                if (k == '_' || k == '-')
                    k = ' ';
        terms.push_back(term);
        word.clear();
    }
    return terms;
}

} // namespace

COutlineView COutline::view(const std::string &text) const
{
    COutlineView out;
    const std::size_t count = rows.size();
    const std::vector<FilterTerm> terms = filterTerms(text);
    std::vector<char> keep(count, terms.empty() ? 1 : 0);
    out.matched.assign(count, terms.empty() ? 1 : 0);
    out.filtered = !terms.empty();
    if (!terms.empty()) {
        std::vector<char> isRoot(count, 0);
        for (int root : roots)
            isRoot[static_cast<std::size_t>(root)] = 1;
        for (std::size_t i = 0; i < count; ++i) {
            // Top rows never count as matches, in line with itemCount, which leaves them out; they
            // appear through the rows below them.
            if (isRoot[i])
                continue;
            bool all = true;
            for (const FilterTerm &term : terms)
                if (!term.matches(rows[i])) {
                    all = false;
                    break;
                }
            if (!all)
                continue;
            out.matched[i] = 1;
            ++out.matches;
            // The climb stops at the first kept row, because whatever is above it was kept by an
            // earlier climb. So each row is marked once, however many matches share its ancestors.
            for (int up = static_cast<int>(i); up >= 0 && !keep[up]; up = rows[up].parent)
                keep[up] = 1;
        }
    } else {
        out.matches = itemCount();
    }
    out.children.resize(count);
    out.position.assign(count, -1);
    for (int root : roots)
        if (keep[root]) {
            out.position[root] = static_cast<int>(out.roots.size());
            out.roots.push_back(root);
        }
    for (std::size_t i = 0; i < count; ++i) {
        if (!keep[i])
            continue;
        // Ancestors and top rows count here too: a single match at depth 3 gives shown 4 and
        // matches 1.
        ++out.shown;
        std::vector<int> &shown = out.children[i];
        for (int child : rows[i].children)
            if (keep[child]) {
                // The position counts shown siblings only: with the middle one of three left out,
                // the others get 0 and 1. A kept row's parent is kept as well, so every kept row
                // gets its position here or among the roots.
                out.position[child] = static_cast<int>(shown.size());
                shown.push_back(child);
            }
    }
    return out;
}

// Finds meshes by index, objects and cache entries by address, and navigation records by packed
// key. A copy of an object is therefore not found, even when equal. limitDepth may change a row's
// parent but not its index, so the answers hold after it.
int COutline::rowOf(const CSelection &selection) const
{
    switch (selection.kind) {
    case CSelection::NONE: return -1;
    case CSelection::SCENE_MESH:
        return selection.mesh >= 0 && static_cast<std::size_t>(selection.mesh) < rowByMesh.size()
                   ? rowByMesh[static_cast<std::size_t>(selection.mesh)]
                   : -1;
    case CSelection::OBJECT: {
        const auto found = rowByPointer.find(selection.object);
        return found == rowByPointer.end() ? -1 : found->second;
    }
    case CSelection::CACHE_GROUP:
    case CSelection::CACHE_INSTANCE: {
        const auto found = rowByPointer.find(selection.cached);
        return found == rowByPointer.end() ? -1 : found->second;
    }
    case CSelection::EFFECT:
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION: {
        const auto found = rowByRecord.find(recordKey(selection));
        return found == rowByRecord.end() ? -1 : found->second;
    }
    }
    return -1;
}

// Uses the counts taken at build, not the rows. One object and an empty cache give "1 object, 0
// cached".
std::string COutline::countText() const
{
    return groupedNumber(objectCount) + (objectCount == 1 ? " object, " : " objects, ") +
           groupedNumber(cachedCount) + " cached";
}
