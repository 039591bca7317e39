#pragma once

#include "formats/Navigation.h"
#include "math/CAabb.h"

#include <cstdint>
#include <string>
#include <vector>

class C4dsModel;
class C4dsModelInstance;
class CFilesystem;
class CFrustum;
class CShaders;

// Which of the waypoint kinds the Check overlay shows (the settings' RendererCheck).
struct CCheckFilter {
    bool pedestrian = true, ai = true, rail = true, other = true;
    bool shows(std::uint16_t flags) const;
};

// Lines and triangles of one overlay, with a colour per vertex, cut into tiles of the
// ground plane so that drawing skips the tiles outside the view.
struct COverlayBatch {
    struct CTile {
        CAabb bounds;
        std::uint32_t lineFirst = 0, lineCount = 0, fillFirst = 0, fillCount = 0;
    };
    std::vector<float> lines, fills; // x, y, z, r, g, b, a per vertex
    std::vector<CTile> tiles;
    bool empty() const { return lines.empty() && fills.empty(); }
};

// A mission's check.bin, road.bin and tree.klz as read (each optional), and what draws
// them. Made after the mission's scene model is placed (collision triangles take their
// corners from its meshes).
struct CMissionNavigation {
    bool hasCheck = false, hasRoad = false, hasTree = false;
    CCheckGraph check;
    CRoadNetwork road;
    CCollisionTree tree;
    // The collision triangles in the world, three corners each, and for each the mesh
    // of scene.4ds it lies on (-1 for the file's own vertices or a link no mesh has).
    std::vector<CVector3> triangleCorners;
    std::vector<int> triangleMesh, triangleIndex; // and its place in tree.triangles
    std::vector<float> cylinderTops;              // where each cylinder is drawn up to
    std::size_t trianglesUnplaced = 0;            // a vertex outside its mesh, or a link no mesh has
    float ground = 0;                             // where cylinders start (the scene model's lowest point)
    // Per kind group (pedestrian, AI, rail, other) for the kind filter, then the road,
    // the collision and its grid.
    COverlayBatch checkPointLines[CHECK_GROUP_COUNT], checkLinkLines[CHECK_GROUP_COUNT], roadLines, treeLines,
        gridLines;

    // Reads the three files of a mission folder through the file service; a missing one
    // is no overlay, a damaged one one ERROR line in `lines`.
    void load(CFilesystem &filesystem, const std::string &missionFolder, int openMode,
              std::vector<std::string> &lines);
    // Places the collision triangles on the scene model's meshes and builds every batch.
    void build(const C4dsModel *sceneModel, const C4dsModelInstance *sceneInstance);
};

// The world box of one collision volume or check point, for picking and framing.
CAabb checkPointBox(const CCheckPoint &point);
CAabb crossingBox(const CRoadCrossing &crossing);
CAabb roadPointBox(const CRoadPoint &point);

// Draws the overlays the switches ask for; `view` loads the camera's view matrix.
void drawNavigation(const CMissionNavigation &navigation, bool check, bool road, bool tree, bool grid,
                    const CCheckFilter &filter, const CFrustum *frustum, CShaders *shaders);

// Colours, shared with the inspector and the export.
void checkKindColour(std::uint16_t flags, float out[4]);
void speedColour(float stored, float out[4]);
void materialColour(std::uint8_t material, float out[4]);
