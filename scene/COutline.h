#pragma once

#include "scene/Selection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CMission;
struct CMissionNavigation;
class CModels;

// One row of a mission's outline: a scene model mesh, a scene object, a cache group or
// placed model, or one of the three top rows (the files they come from).
struct COutlineRow {
    std::string name, kind;
    std::string folded; // the name in lower case, for the filter
    std::string model;  // the model file it places, in lower case; empty for none
    std::string role;   // the game's word for what its frame is ("door", "enemy"); empty for none
    int parent = -1;
    std::vector<int> children;
    CSelection target; // empty for the top rows
};

// The rows a filter leaves, in tree order: for every row its shown children and its
// place among its parent's. A row is shown because it matches or because a row under
// it does.
struct COutlineView {
    std::vector<int> roots;
    std::vector<std::vector<int>> children; // by row
    std::vector<int> position;              // by row; -1 for a row left out
    std::vector<char> matched;              // by row: the row matches itself
    std::size_t shown = 0, matches = 0;
    bool filtered = false; // false: every row, no filter
    bool contains(int row) const
    {
        return row >= 0 && static_cast<std::size_t>(row) < position.size() && position[row] >= 0;
    }
};

// A mission's objects as a tree: "scene.4ds" with the scene model's meshes under their
// parent meshes, "scene2.bin" with the objects under their parent objects (objects hung
// on a scene model mesh, and redefinitions of one, under that mesh), and "cache.bin"
// with the cache groups and their placed models.
class COutline {
public:
    // Deeper than this, rows are shown under their ancestor at this depth, in tree order:
    // a tree view lays out each level by calling itself, and a file may hang hundreds of
    // thousands of objects one under the other.
    enum { MAX_DEPTH = 100 };
    void build(const CMission &mission, const CModels &models);
    // The rows that match every word of the text, with their ancestors; every row for
    // an empty text. Case does not count. A plain word matches a row whose name, kind
    // or model file holds it; "kind:light" a row of that kind (or of that role in the
    // game: "kind:door"), "role:door" one whose frame is a door in the game ("role:" alone
    // any with a role), "model:p0252" one whose model file holds "p0252", "name:lamp" one
    // whose name holds "lamp".
    COutlineView view(const std::string &text) const;
    // The rows a filter can match: all but the top rows.
    std::size_t itemCount() const { return rows.size() - roots.size(); }
    // The row of a selection, or -1.
    int rowOf(const CSelection &selection) const;
    // "3,183 objects, 10,546 cached".
    std::string countText() const;

    std::vector<COutlineRow> rows;
    std::vector<int> roots;
    std::size_t objectCount = 0, cachedCount = 0;

private:
    void limitDepth();
    void addNavigation(const CMissionNavigation &navigation);
    void addRoles(const CMission &mission);
    static std::uint64_t recordKey(const CSelection &selection);
    std::unordered_map<std::uint64_t, int> rowByRecord;
    int add(const std::string &name, const std::string &kind, int parent, const CSelection &target);
    std::unordered_map<const void *, int> rowByPointer;
    std::vector<int> rowByMesh;
};

// A number with thousands separated by commas: 10546 gives "10,546".
std::string groupedNumber(std::size_t n);
