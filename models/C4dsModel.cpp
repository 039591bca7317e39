// Model objects: prototypes and copies, and the per-object
// instance data (matrices, links, bounds, sectors).

#include "models/C4dsModel.h"

#include "engine/CFilesystem.h"
#include "engine/CLogger.h"
#include "engine/CProgress.h"

#include <algorithm>

// Runs in dependency order: createInstance sizes the mesh list the later steps check, link sets
// the parents the matrices are chained through, and updateBounds moves points by the world
// matrices just computed. The instance's worldMatrix is read here but not set, so the caller
// places the instance beforehand.
void C4dsModel::setUpInstance(C4dsModelInstance *instance) const
{
    createInstance(instance);
    link(instance);
    updateMatrices(instance);
    updateBounds(instance, -1);
}

// Gives the instance one default entry per mesh, in the model's order, so that the same index
// serves both lists. Anything the old entries held (links, matrices, flags) is discarded, so link
// and updateMatrices have to follow. Returns the mesh count, or 0 for a null instance.
int C4dsModel::createInstance(C4dsModelInstance *instance) const
{
    if (!instance)
        return 0;
    instance->meshes.assign(meshes.size(), C4dsMeshInstance());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const C4dsMesh &mesh = meshes[i];
        std::vector<C4dsLodInstance> &lods = instance->meshes[i].lods;
        if (mesh.hasStandardBody()) {
            const C4dsMesh *source = geometrySource(i);
            // A body with no geometry source keeps the empty level list from the assign above, so
            // updateBounds has no level to walk for it.
            if (!source)
                continue;
            lods.resize(source->standard.lods.size());
        } else if (mesh.isGlow()) {
            // One level entry per glow, not per level of detail.
            lods.resize(mesh.glow.glows.size());
        } else if (mesh.isMirror() || mesh.type == MESH_TYPE_SECTOR || mesh.type == MESH_TYPE_DUMMY ||
                   mesh.type == MESH_TYPE_TARGET || mesh.type == MESH_TYPE_BONE || mesh.isOccluder()) {
            // These kinds have no levels of detail, but bounds are computed per level, so they get
            // a single entry to hold their box.
            lods.resize(1);
        }
    }
    return static_cast<int>(meshes.size());
}

// Recomputes the flag from the children list, so it must run after that list has changed. The mesh
// is a 0-based index, while parent fields are 1-based; callers therefore pass parent - 1.
void C4dsModel::updateGlowChild(C4dsModelInstance &instance, std::uint32_t mesh) const
{
    if (mesh >= instance.meshes.size())
        return;
    C4dsMeshInstance &m = instance.meshes[mesh];
    m.hasGlowChild = 0;
    for (std::uint32_t child : m.children)
        if (child < meshes.size() && meshes[child].isGlow())
            m.hasGlowChild = 1;
}

// Rebuilds the parent, children and root lists from the model's records. Returns 0 without
// touching the instance when its mesh list does not match the model's, which is the case before
// createInstance.
int C4dsModel::link(C4dsModelInstance *instance) const
{
    if (!instance)
        return 0;
    if (instance->meshes.size() != meshes.size())
        return 0;
    instance->rootMeshes.clear();
    for (C4dsMeshInstance &m : instance->meshes)
        m.children.clear();
    for (std::size_t a = 0; a < meshes.size(); ++a) {
        // Parents are 1-based with 0 for none, so parent <= a means an earlier mesh. For a = 2,
        // parent 2 is mesh 1 and is kept, while parent 3 would be the mesh itself and is turned
        // into a root. This rules out cycles and lets one ascending pass meet parents before their
        // children.
        const std::uint32_t parent = meshes[a].parent > a ? 0 : meshes[a].parent;
        instance->meshes[a].parent = parent;
        if (parent == 0)
            instance->rootMeshes.push_back(static_cast<std::uint32_t>(a));
        else
            instance->meshes[parent - 1].children.push_back(static_cast<std::uint32_t>(a));
    }
    // Done in a second pass because the children lists are complete only once all meshes have been
    // linked.
    for (std::size_t a = 0; a < meshes.size(); ++a)
        updateGlowChild(*instance, static_cast<std::uint32_t>(a));
    return static_cast<int>(meshes.size());
}

// Chains one frame: modelSpace = parent's modelSpace * local, then world = instance's worldMatrix
// * modelSpace, each with its inverse. The parent's modelSpace must already be current, as it is
// read and not recomputed.
void C4dsModel::updateMeshMatrix(C4dsModelInstance &instance, std::size_t row, bool allowOverride) const
{
    C4dsMeshInstance &m = instance.meshes[row];
    const std::uint32_t p = m.parent;
    // A parent in a later row has not been computed yet during the ascending pass of
    // updateMatrices, so it is used only when the caller allows it and the mesh is marked
    // overridden. Otherwise the mesh is placed as if it were a root.
    const bool useParent =
        p != 0 && p - 1 < instance.meshes.size() && (p - 1 < row || (allowOverride && m.overridden));
    const CMatrix4 *parentSpace = useParent ? &instance.meshes[p - 1].modelSpace : nullptr;
    CMatrix4::multiply(parentSpace, &m.local, &m.modelSpace, &m.modelSpaceInverse);
    CMatrix4::multiply(&instance.worldMatrix, &m.modelSpace, &m.world, &m.worldInverse);
    CMatrix4::extractParts(m.world, m.worldNoRotation, CMatrix4::PART_TRANSLATION | CMatrix4::PART_SCALE);
}

void C4dsModel::updateMatrices(C4dsModelInstance *instance, const std::vector<CMatrix4> *locals) const
{
    // A pose with a different number of matrices than the model has meshes is refused whole,
    // leaving the previous matrices in place.
    if (!instance || instance->meshes.size() != meshes.size() || (locals && locals->size() != meshes.size()))
        return;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        C4dsMeshInstance &m = instance->meshes[i];
        m.local = locals ? (*locals)[i] : meshes[i].localMatrix;
        CMatrix4::invert(m.local, m.localInverse);
        updateMeshMatrix(*instance, i, false);
    }
}

// Recomputes the world boxes of one mesh, or of all when row is negative, and then the instance's
// box from all meshes. Reads the world matrices, so they have to be updated first. A row past the
// end refreshes just the instance's box.
void C4dsModel::updateBounds(C4dsModelInstance *instance, int row) const
{
    if (!instance || instance->meshes.size() != meshes.size())
        return;
    auto boxCorners = [](float half, std::vector<CVector3> &out) {
        std::vector<CVector3> corners;
        CAabb::corners(CVector3(-half, -half, -half), CVector3(half, half, half), corners);
        out.insert(out.end(), corners.begin(), corners.end());
    };
    auto update = [&](std::size_t i) {
        const C4dsMesh &mesh = meshes[i];
        C4dsMeshInstance &m = instance->meshes[i];
        for (std::size_t j = 0; j < m.lods.size(); ++j) {
            std::vector<CVector3> points;
            if (mesh.hasStandardBody()) {
                const C4dsMesh *source = geometrySource(i);
                if (source && j < source->standard.lods.size())
                    for (const C4dsVertex &v : source->standard.lods[j].vertices)
                        points.push_back(v.point());
            } else if (mesh.isGlow()) {
                boxCorners(0.75f, points);
            } else if (mesh.isMirror()) {
                points = mesh.mirror.vertices;
            } else if (mesh.type == MESH_TYPE_SECTOR) {
                // The box covers the sector's stated bounds together with its own vertices and
                // those of its portals, whichever reach further.
                CAabb::corners(mesh.sector.bounds.min, mesh.sector.bounds.max, points);
                points.insert(points.end(), mesh.sector.vertices.begin(), mesh.sector.vertices.end());
                for (const C4dsPortal &portal : mesh.sector.portals)
                    points.insert(points.end(), portal.vertices.begin(), portal.vertices.end());
            } else if (mesh.isOccluder()) {
                points = mesh.occluder.vertices;
            } else if (mesh.type == MESH_TYPE_DUMMY) {
                CAabb::corners(mesh.dummy.bounds.min, mesh.dummy.bounds.max, points);
            } else if (mesh.type == MESH_TYPE_TARGET) {
                boxCorners(0.125f, points);
            } else if (mesh.type == MESH_TYPE_BONE) {
                boxCorners(0.75f, points);
            }
            // The points are moved first and boxed afterwards, so the result is aligned to the
            // world axes even under a rotated matrix.
            for (CVector3 &p : points)
                p = CVector3::transformed(p, m.world);
            CAabb &box = m.lods[j].bounds;
            // With no points the box keeps its earlier value; on a new level that is the unset
            // bound with w = 0.
            CAabb::fromPoints(points, box);
            // A billboard's box becomes a cube about the same centre with the longest side as its
            // edge, so a thin axis does not matter when it turns. A box of 4 by 2 by 0 becomes 4
            // by 4 by 4.
            if (mesh.type == MESH_TYPE_VISUAL && mesh.visualType == VISUAL_TYPE_BILLBOARD) {
                const float side =
                    std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
                const float cx = (box.min.x + box.max.x) / 2, cy = (box.min.y + box.max.y) / 2,
                            cz = (box.min.z + box.max.z) / 2;
                box.min = CVector3(cx - side / 2, cy - side / 2, cz - side / 2);
                box.max = CVector3(cx + side / 2, cy + side / 2, cz + side / 2);
            }
        }
        std::vector<CVector3> minima, maxima;
        for (const C4dsLodInstance &lod : m.lods) {
            minima.push_back(lod.bounds.min);
            maxima.push_back(lod.bounds.max);
        }
        CAabb::fromBoundLists(minima, maxima, m.bounds);
    };
    if (row < 0) {
        for (std::size_t i = 0; i < meshes.size(); ++i)
            update(i);
    } else if (static_cast<std::size_t>(row) < meshes.size()) {
        update(static_cast<std::size_t>(row));
    }

    // A model that failed to load or has no meshes still gets a box: a cube of side 2 about its
    // origin, placed by the instance's world matrix.
    if (result != MODEL_OK || meshes.empty()) {
        std::vector<CVector3> corners;
        CAabb::corners(CVector3(-1, -1, -1), CVector3(1, 1, 1), corners);
        for (CVector3 &c : corners)
            c = CVector3::transformed(c, instance->worldMatrix);
        CAabb::fromPoints(corners, instance->bounds);
        return;
    }
    std::vector<CVector3> minima, maxima;
    for (const C4dsMeshInstance &m : instance->meshes) {
        minima.push_back(m.bounds.min);
        maxima.push_back(m.bounds.max);
    }
    CAabb::fromBoundLists(minima, maxima, instance->bounds);
}

// Gives a frame a new local matrix, or keeps the present one when local is null, and carries the
// change down its subtree. The null form is what the recursion and setMeshParent use, since there
// just the parent's space has changed.
void C4dsModel::setMeshTransform(C4dsModelInstance *instance, int row, const CMatrix4 *local) const
{
    if (!instance || instance->meshes.size() != meshes.size() || row < 0 ||
        static_cast<std::size_t>(row) >= meshes.size())
        return;
    C4dsMeshInstance &m = instance->meshes[row];
    if (local) {
        m.local = *local;
        CMatrix4::invert(m.local, m.localInverse);
    }
    // Comes before the recursion because the children read this frame's modelSpace.
    updateMeshMatrix(*instance, static_cast<std::size_t>(row), true);
    const std::vector<std::uint32_t> children = m.children;
    for (std::uint32_t child : children)
        if (child != static_cast<std::uint32_t>(row))
            setMeshTransform(instance, static_cast<int>(child), nullptr);
    updateBounds(instance, row);
}

// Moves a frame under another parent, given 1-based with 0 for a root, so parent may equal the
// mesh count. The local matrix is kept, so the frame shifts in the world to wherever its new
// parent's space puts it.
void C4dsModel::setMeshParent(C4dsModelInstance *instance, int row, std::uint32_t parent) const
{
    if (!instance || instance->meshes.size() != meshes.size() || row < 0 ||
        static_cast<std::size_t>(row) >= meshes.size() || parent > meshes.size())
        return;
    const std::uint32_t mesh = static_cast<std::uint32_t>(row);
    C4dsMeshInstance &m = instance->meshes[mesh];
    auto removeFrom = [mesh](std::vector<std::uint32_t> &list) {
        auto it = std::find(list.begin(), list.end(), mesh);
        if (it != list.end())
            list.erase(it);
    };
    // The old entry is removed before the new one is added, so naming the same parent again leaves
    // one entry, moved to the end of the list. Both the old and the new parent get their glow flag
    // recomputed.
    if (m.parent == 0) {
        removeFrom(instance->rootMeshes);
    } else {
        removeFrom(instance->meshes[m.parent - 1].children);
        updateGlowChild(*instance, m.parent - 1);
    }
    m.parent = parent;
    if (parent == 0) {
        instance->rootMeshes.push_back(mesh);
    } else {
        instance->meshes[parent - 1].children.push_back(mesh);
        updateGlowChild(*instance, parent - 1);
    }
    // Recomputes matrices and boxes of the frame and its descendants under the new link.
    setMeshTransform(instance, row, nullptr);
}

// Names the sector each mesh belongs to and returns the sectors with their world boxes, which must
// be current. A mesh takes its parent's name, so a sector's name passes down the tree in the
// ascending walk until another sector replaces it; roots take the instance's own.
std::vector<std::pair<std::string, CAabb>> C4dsModel::collectSectors(C4dsModelInstance *instance,
                                                                     const std::string &prefix) const
{
    std::vector<std::pair<std::string, CAabb>> sectors;
    if (!instance || instance->meshes.size() != meshes.size())
        return sectors;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        C4dsMeshInstance &m = instance->meshes[i];
        if (meshes[i].type == MESH_TYPE_SECTOR) {
            // With prefix "a" a sector "b" is named "a.b"; without one it stays "b".
            m.sectorName = prefix.empty() ? meshes[i].name : prefix + "." + meshes[i].name;
            sectors.emplace_back(m.sectorName, m.bounds);
        } else if (m.parent != 0 && m.parent - 1 < instance->meshes.size()) {
            m.sectorName = instance->meshes[m.parent - 1].sectorName;
        } else {
            m.sectorName = instance->sectorName;
        }
    }
    return sectors;
}

// The mode and path are stored before anything can fail, so they are kept for a failed load too.
// Without a file service it returns at once and logs nothing.
int C4dsModel::load(const CModelSystems &systems, const std::string &modelPath, int mode)
{
    CFilesystem *const filesystem = systems.filesystem;
    CLogger *const logger = systems.log;
    openMode = mode;
    path = modelPath;
    if (!filesystem) {
        result = MODEL_OPEN_FAILED;
        return result;
    }
    // The file read whole, then its bytes read here: the same steps a worker takes.
    CFilesystem::CFileAhead file = filesystem->openAhead(path, openMode);
    // The messages from opening come first and the same list is handed to the reader, so the log
    // gets them in order, also when the file could not be opened.
    std::vector<std::string> messages = std::move(file.messages);
    if (!file.bytes) {
        result = MODEL_OPEN_FAILED;
    } else {
        std::uint64_t consumed = 0;
        read(file.bytes->data(), file.bytes->size(), file.openedAs, messages, consumed);
        filesystem->bytesRead += consumed;
    }
    if (logger)
        for (const std::string &line : messages)
            logger->print(line);
    return result;
}
